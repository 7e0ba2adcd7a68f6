#pragma once
// A check shared by the tests of the UTF-8 forms of the calls that take text.

#include "platform/text/Unicode.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pressglint::test {

/// A UTF-8 setter, under the name its error message gives it.
using TUtf8Setter = std::pair<const char*, std::function<void(std::string_view)>>;

/// Each of `setters`, given each of `inputs` (bytes that are not UTF-8), raises EInvalidUtf8
/// with a message that names it.
inline void ExpectEachRaisesInvalidUtf8(const std::vector<TUtf8Setter>& setters,
                                        std::initializer_list<const char*> inputs) {
    for (const auto& [name, set] : setters) {
        for (const char* bytes : inputs) {
            SCOPED_TRACE(std::string(name) + " given " + ::testing::PrintToString(bytes));
            try {
                set(bytes);
                ADD_FAILURE() << "no error";
            } catch (const EInvalidUtf8& error) {
                EXPECT_EQ(error.ClassName(), "EInvalidUtf8");
                EXPECT_NE(error.Message().find(name), std::string::npos) << error.Message();
            }
        }
    }
}

} // namespace pressglint::test

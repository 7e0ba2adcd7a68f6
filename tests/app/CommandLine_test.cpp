// The pieces of the command line's parsing, in process: ParseWhole, which every option that
// takes a number uses.
#include "app/cli/CommandLine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pressglint::cli {
namespace {

/// One argument: the number it gives, or none when it is refused.
struct TWholeCase {
    std::string Value;
    std::optional<std::int64_t> Parsed;
};

/// Runs `cases` through ParseWhole<T>(value, option, lo, hi); a refused value must raise
/// EUsageError with `refusal` followed by the value and "'".
template <typename T>
void CheckWhole(const std::string& option, T lo, T hi, const std::string& refusal,
                const std::vector<TWholeCase>& cases) {
    for (const TWholeCase& c : cases) {
        SCOPED_TRACE(option + " '" + c.Value + "'");
        if (c.Parsed) {
            EXPECT_EQ(static_cast<std::int64_t>(ParseWhole<T>(c.Value, option, lo, hi)), *c.Parsed);
            continue;
        }
        try {
            ParseWhole<T>(c.Value, option, lo, hi);
            ADD_FAILURE() << "taken";
        } catch (const EUsageError& e) {
            EXPECT_EQ(e.Message(), refusal + c.Value + "'");
        }
    }
}

// The options' own ranges and messages (the process tests pin parts of them too), with the
// edges of each range and of each type.
TEST(ParseWhole, TakesWholeNumbersInRangeAndNothingElse) {
    // Shapes a number may not take, refused whatever the type and range.
    const std::vector<TWholeCase> malformed = {
        {"", {}},    {" 7", {}},  {"7 ", {}},  {"+7", {}}, {"7x", {}}, {"0x10", {}},
        {"1e2", {}}, {"3.0", {}}, {"3,0", {}}, {"--", {}}, {"٣", {}},  {"7\n", {}},
    };
    const auto with = [&malformed](std::vector<TWholeCase> cases) {
        cases.insert(cases.end(), malformed.begin(), malformed.end());
        return cases;
    };
    CheckWhole<int>("--quality", 1, 100, "--quality needs a whole number from 1 to 100, not '",
                    with({{"1", 1},
                          {"100", 100},
                          {"75", 75},
                          {"007", 7},
                          {"0", {}},
                          {"101", {}},
                          {"-1", {}},
                          {"-0", {}},
                          {"2147483648", {}},
                          {"99999999999999999999", {}}}));
    CheckWhole<unsigned>(
        "--jobs", 1, MaxJobs, "--jobs needs a whole number from 1 to 256, not '",
        with({{"1", 1}, {"256", 256}, {"0", {}}, {"257", {}}, {"-1", {}}, {"4294967297", {}}}));
    CheckWhole<std::uint64_t>("--max-pixels", 1, MaxMaxPixels,
                              "--max-pixels needs a whole number from 1 to 1099511627776, not '",
                              with({{"1", 1},
                                    {"268435456", 268435456},
                                    {"1099511627776", 1099511627776},
                                    {"1099511627777", {}},
                                    {"0", {}},
                                    {"-1", {}},
                                    {"18446744073709551615", {}},
                                    {"18446744073709551616", {}}}));
    // A signed range below zero takes a minus sign.
    CheckWhole<int>("--offset", -5, 5, "--offset needs a whole number from -5 to 5, not '",
                    with({{"-5", -5}, {"5", 5}, {"-6", {}}, {"6", {}}}));
}

} // namespace
} // namespace pressglint::cli

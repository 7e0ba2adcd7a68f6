#pragma once
/// \file
/// Checked conversions for sizes and offsets: a value that does not fit raises ERangeError
/// instead of wrapping silently.

#include "platform/Exception.h"

#include <concepts>
#include <cstdint>
#include <limits>
#include <utility>

namespace pressglint {

/// Converts `value` to `To`, raising ERangeError when it does not fit.
template <std::integral To, std::integral From> constexpr To narrow(From value) {
    if (!std::in_range<To>(value)) {
        throw ERangeError("Value out of range");
    }
    return static_cast<To>(value);
}

/// a * b in 64 bits, raising ERangeError on overflow.
constexpr std::uint64_t checkedMul(std::uint64_t a, std::uint64_t b) {
    std::uint64_t r = 0;
    if (__builtin_mul_overflow(a, b, &r)) {
        throw ERangeError("Size overflow");
    }
    return r;
}

/// a + b in 64 bits, raising ERangeError on overflow.
constexpr std::uint64_t checkedAdd(std::uint64_t a, std::uint64_t b) {
    std::uint64_t r = 0;
    if (__builtin_add_overflow(a, b, &r)) {
        throw ERangeError("Size overflow");
    }
    return r;
}

} // namespace pressglint

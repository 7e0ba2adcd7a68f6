#pragma once
// ICC profiles for the tests to embed in image files.

#include <cstdint>
#include <string>
#include <vector>

namespace pressglint::test {

/// A small ICC profile of colour space `space` ("RGB ", "GRAY", "CMYK"): the header, the
/// white point and a gamma 1.8 curve per channel (and sRGB's primaries for RGB).
std::vector<std::uint8_t> IccProfileOf(const std::string& space);

} // namespace pressglint::test

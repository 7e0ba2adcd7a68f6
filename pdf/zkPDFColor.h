#pragma once
/// \file
/// Colour profiles of the PDF writer (internal): the sRGB profile of ICC version 2 that a
/// PDF/A document's output intent carries, made with lcms2.

#include <cstdint>
#include <vector>

namespace pressglint {

/// The output condition a PDF/A document names for its sRGB output intent.
inline constexpr char CSRGBConditionName[] = "sRGB IEC61966-2.1";

/// An sRGB display profile of ICC version 2.1 (lcms2's sRGB primaries, white point and tone
/// curves), made once per process; its creation date is fixed, so the bytes never change.
const std::vector<std::uint8_t>& SRGBProfileV2();

} // namespace pressglint

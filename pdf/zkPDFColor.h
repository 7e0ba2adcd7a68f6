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

/// The ICC version of `profile` from its header (2 for 2.1), 0 when it is too short.
int IccMajorVersion(const std::vector<std::uint8_t>& profile);

/// `profile` (of ICC version 4) written again as version 2.1 by lcms2, which stores each tag
/// in its version-2 type (lut16 for the LUTs, curv for the curves); empty when lcms2 cannot
/// read or write it.
std::vector<std::uint8_t> IccProfileAsVersion2(const std::vector<std::uint8_t>& profile);

} // namespace pressglint

// Colour profiles of the PDF writer, made with lcms2.

#include "pdf/zkPDFColor.h"

#include "pdf/zkPDFObjWriter.h"

#include <lcms2.h>

#include <algorithm>
#include <array>
#include <memory>

namespace pressglint {

namespace {

struct TProfileCloser {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using TProfile = std::unique_ptr<void, TProfileCloser>;

/// Where the header of an ICC profile keeps its creation date: six big-endian 16-bit
/// numbers (year, month, day, hour, minute, second) from byte 24.
constexpr std::size_t CDateOffset = 24;
constexpr std::array<std::uint8_t, 12> CFixedDate{0x07, 0xE8, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0};

std::vector<std::uint8_t> MakeSRGBProfileV2() {
    const TProfile profile(cmsCreate_sRGBProfile());
    if (!profile) {
        throw EPDFWriterError("lcms2 cannot make the sRGB profile");
    }
    // Version 2 writes the tags in their version-2 types (curv, desc) that PDF/A-1 readers
    // take; the description says what the profile is.
    cmsSetProfileVersion(profile.get(), 2.1);
    cmsMLU* description = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(description, "en", "US", "sRGB IEC61966-2.1");
    cmsWriteTag(profile.get(), cmsSigProfileDescriptionTag, description);
    cmsMLUfree(description);
    cmsUInt32Number size = 0;
    if (!cmsSaveProfileToMem(profile.get(), nullptr, &size) || size < 128) {
        throw EPDFWriterError("lcms2 cannot write the sRGB profile");
    }
    std::vector<std::uint8_t> bytes(size);
    if (!cmsSaveProfileToMem(profile.get(), bytes.data(), &size)) {
        throw EPDFWriterError("lcms2 cannot write the sRGB profile");
    }
    bytes.resize(size);
    std::copy(CFixedDate.begin(), CFixedDate.end(), bytes.begin() + CDateOffset);
    return bytes;
}

} // namespace

int IccMajorVersion(const std::vector<std::uint8_t>& profile) {
    return profile.size() < 128 ? 0 : profile[8];
}

std::vector<std::uint8_t> IccProfileAsVersion2(const std::vector<std::uint8_t>& profile) {
    const TProfile h(
        cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size())));
    if (!h) {
        return {};
    }
    cmsSetProfileVersion(h.get(), 2.1);
    cmsUInt32Number size = 0;
    if (!cmsSaveProfileToMem(h.get(), nullptr, &size) || size < 128) {
        return {};
    }
    std::vector<std::uint8_t> bytes(size);
    if (!cmsSaveProfileToMem(h.get(), bytes.data(), &size) || IccMajorVersion(bytes) != 2) {
        return {};
    }
    bytes.resize(size);
    return bytes;
}

const std::vector<std::uint8_t>& SRGBProfileV2() {
    static const std::vector<std::uint8_t> profile = MakeSRGBProfileV2();
    return profile;
}

} // namespace pressglint

#include "app/FramePassthrough.h"

#include "engine/zkCstDocEng.h"
#include "engine/zkJPEGInfo.h"

namespace pressglint {

namespace {

constexpr std::uint16_t CCompressionGroup4 = 4;
constexpr std::uint16_t CCompressionOldJPEG = 6;
constexpr std::uint16_t CCompressionJPEG = 7;
constexpr std::uint16_t CPhotometricMinIsWhite = 0;
constexpr std::uint16_t CPhotometricMinIsBlack = 1;
constexpr std::uint16_t CPhotometricRGB = 2;
constexpr std::uint16_t CPhotometricYCbCr = 6;

bool StartsWithSOI(const std::vector<std::uint8_t>& data) {
    return data.size() >= 4 && data[0] == 0xFF && data[1] == 0xD8;
}

/// An APP14 "Adobe" segment with transform 0: the three components are stored as they are
/// (RGB), not as YCbCr.
const std::uint8_t CAdobeRGBMarker[] = {0xFF, 0xEE, 0x00, 0x0E, 'A',  'd',  'o',  'b',
                                        'e',  0x00, 0x64, 0x00, 0x00, 0x00, 0x00, 0x00};

} // namespace

bool IsGroup4Passthrough(const TFrameInfo& info) {
    return info.Compression == CCompressionGroup4 && info.Bilevel() && info.StripCount == 1 &&
           !info.Tiled && info.FillOrder == 1 && info.Orientation == 1 && info.Width > 0 &&
           info.Height > 0 &&
           (info.Photometric == CPhotometricMinIsWhite ||
            info.Photometric == CPhotometricMinIsBlack || IsPaletteFrame(info));
}

bool IsStoredAsJPEG(const TFrameInfo& info) {
    return info.Compression == CCompressionJPEG || info.Compression == CCompressionOldJPEG;
}

bool IsNewStyleJPEG(const TFrameInfo& info) {
    return info.Compression == CCompressionJPEG;
}

std::vector<std::uint8_t> StandaloneFrameJPEG(const TFrameInfo& info,
                                              const std::vector<std::uint8_t>& strip,
                                              const std::vector<std::uint8_t>& tables) {
    const bool gray = info.SamplesPerPixel == 1 && info.Photometric == CPhotometricMinIsBlack;
    const bool rgb = info.SamplesPerPixel == 3 && info.Photometric == CPhotometricRGB;
    const bool ycbcr = info.SamplesPerPixel == 3 && info.Photometric == CPhotometricYCbCr;
    const bool cmyk = IsCmykFrame(info) && info.SamplesPerPixel == 4;
    if (!IsNewStyleJPEG(info) || info.StripCount != 1 || info.Orientation != 1 ||
        info.BitsPerSample != 8 || !(gray || rgb || ycbcr || cmyk) || !StartsWithSOI(strip)) {
        return {};
    }
    std::vector<std::uint8_t> out(strip.begin(), strip.begin() + 2);
    if (!tables.empty()) {
        // A tables-only stream: SOI, the table segments, EOI.
        const std::size_t n = tables.size();
        if (!StartsWithSOI(tables) || tables[n - 2] != 0xFF || tables[n - 1] != 0xD9) {
            return {};
        }
        out.insert(out.end(), tables.begin() + 2, tables.end() - 2);
    }
    out.insert(out.end(), strip.begin() + 2, strip.end());
    TzkJPEGInfo jpeg;
    try {
        jpeg = ReadJPEGInfo(out.data(), out.size());
    } catch (const ExInvalidImageFormat&) {
        return {};
    }
    if (rgb && !jpeg.AdobeMarker) {
        out.insert(out.begin() + 2, std::begin(CAdobeRGBMarker), std::end(CAdobeRGBMarker));
        jpeg.AdobeMarker = true;
        jpeg.AdobeTransform = 0;
    }
    // CMYK inks pass as they are only without an Adobe marker, which would say they are
    // inverted (the merge writes them without one).
    const bool rightTransform = cmyk ? !jpeg.AdobeMarker
                                     : !jpeg.AdobeMarker || jpeg.AdobeTransform == (rgb ? 0 : 1) ||
                                           (gray && jpeg.AdobeTransform == 0);
    if (static_cast<std::uint32_t>(jpeg.Width) != info.Width ||
        static_cast<std::uint32_t>(jpeg.Height) != info.Height ||
        jpeg.Components != info.SamplesPerPixel || !rightTransform) {
        return {};
    }
    return out;
}

} // namespace pressglint

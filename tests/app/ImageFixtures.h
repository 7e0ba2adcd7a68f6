#pragma once
// Image files other than TIFF for the converter's tests: PNG files written here byte by byte
// (zlib for the data), JPEG files from libjpeg-turbo (gray, RGB, Adobe CMYK, with an EXIF
// orientation block added by hand) and BMP files written byte by byte.

#include <cstdint>
#include <string>
#include <vector>

namespace pressglint::test {

/// A PNG image: `Samples` holds each row's samples (Width * channels values, each below
/// 2^BitDepth), rows from the top; packed and filtered as the format says when written.
struct TPngImage {
    int Width = 0, Height = 0;
    int BitDepth = 8;
    int ColorType = 2; ///< 0 gray, 2 RGB, 3 palette, 4 gray + alpha, 6 RGBA
    std::vector<std::uint16_t> Samples = {};
    std::vector<std::uint8_t> Palette = {};      ///< RGB triples (colour type 3)
    std::vector<std::uint8_t> Transparency = {}; ///< tRNS payload as stored
    bool Interlaced = false;                     ///< Adam7
    double Dpi = 0;                              ///< pHYs, 0 for none
    std::vector<std::uint8_t> IccProfile = {};   ///< iCCP (compressed when written), or none
    bool Srgb = false;                           ///< an sRGB chunk (perceptual intent)
};

/// Channels per pixel of a PNG colour type.
int PngChannels(int colorType);
/// A test pattern for `image` (size, depth and type set): every sample value of the depth
/// occurs, neighbours differ.
void FillPngPattern(TPngImage& image);
void WritePng(const std::string& path, const TPngImage& image);
/// The RGB bytes a reader should show for `image`: samples reduced to 8 bits (rounded),
/// palettes looked up, transparency composited onto white.
std::vector<std::uint8_t> PngExpectedRgb(const TPngImage& image);

/// A JPEG of a smooth pattern: `components` 1 (gray), 3 (YCbCr) or 4 (Adobe CMYK).
std::vector<std::uint8_t> MakeJpeg(int width, int height, int components, int quality = 90);
/// A JPEG of `pixels` (rows from the top, `components` bytes a pixel: gray, RGB, or CMYK
/// stored inverted as Adobe files have it, 255 no ink).
std::vector<std::uint8_t> MakeJpegOf(int width, int height, int components,
                                     const std::vector<std::uint8_t>& pixels, int quality = 90);
/// `jpeg` with an EXIF block holding orientation `orientation` after its start marker.
std::vector<std::uint8_t> WithExifOrientation(const std::vector<std::uint8_t>& jpeg,
                                              int orientation);

/// `jpeg` with `profile` in APP2 "ICC_PROFILE" segments after its start marker: split into
/// `chunks` pieces, numbered 1 to `count` (0: `chunks`), so a count above them leaves some out.
std::vector<std::uint8_t> WithIccProfile(const std::vector<std::uint8_t>& jpeg,
                                         const std::vector<std::uint8_t>& profile, int chunks,
                                         int count = 0);

/// A 24-bit BMP file of `rgb` (rows from the top, 3 bytes a pixel).
std::vector<std::uint8_t> MakeBmp24(int width, int height, const std::vector<std::uint8_t>& rgb);

} // namespace pressglint::test

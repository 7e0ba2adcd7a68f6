#pragma once
/// \file
/// Row codecs shared by the bitmap, canvas and file code: one row of a pixel format to RGB
/// colours and back. Internal to the graphics layer.

#include "platform/graphics/Graphics.h"

#include <cstdint>
#include <vector>

namespace pressglint::bitmaprows {

/// Rec. 601 luminance 0-255 of an RGB colour.
int Luminance(TColor c);

/// The 256-entry gray palette (entry i is RGB(i, i, i)) and its test.
std::vector<TColor> GrayRamp();
bool IsGrayRamp(const std::vector<TColor>& palette);

/// Maps RGB colours to palette indices: the gray ramp by luminance, black and white by a
/// luminance threshold, any other palette by the nearest entry.
class TQuantizer {
public:
    explicit TQuantizer(const std::vector<TColor>& palette);
    std::uint8_t Index(TColor c);

private:
    const std::vector<TColor>* FPalette;
    bool FGrayRamp = false;
    bool FBlackWhite = false;
    int FWhiteIndex = 1;
    bool FHaveLast = false;
    TColor FLastColor = 0;
    std::uint8_t FLastIndex = 0;
};

/// Decodes `width` pixels of `row` (in `format`) into RGB colours.
void DecodeRow(TPixelFormat format, const std::vector<TColor>& palette, int width,
               const std::uint8_t* row, TColor* out);
/// Encodes `width` RGB colours into `row` (in `format`).
void EncodeRow(TPixelFormat format, TQuantizer& quantizer, int width, const TColor* in,
               std::uint8_t* row);

} // namespace pressglint::bitmaprows

#pragma once
// TIFF fixtures written with libtiff itself, and the pixels they are expected to decode to.

#include <cstdint>
#include <string>
#include <vector>

namespace pressglint::test {

/// One frame to write. `Samples` holds the stored rows (Width x Height, packed as the tags
/// say, rows padded to whole bytes); `Colormap` holds 3 x 2^bits entries for palettes.
struct TiffFrame {
    std::uint32_t Width = 0, Height = 0;
    std::uint16_t BitsPerSample = 8, SamplesPerPixel = 3;
    std::uint16_t Photometric = 2; // RGB
    std::uint16_t Compression = 1; // none
    std::uint16_t Orientation = 1;
    std::uint16_t ExtraSample = 0;  // 0: none; else the EXTRASAMPLES value of the last sample
    std::uint16_t InkSet = 0;       // 1 = CMYK for separated data
    std::uint16_t FillOrder = 1;    // 2: libtiff writes the bits of each byte reversed
    std::uint32_t TileSize = 0;     // 0: strips; else square tiles of this size
    std::uint32_t RowsPerStrip = 0; // 0: the whole frame in one strip
    std::vector<std::uint16_t> Colormap;
    std::vector<std::uint8_t> Samples;
};

/// A frame of the given shape with no samples yet.
TiffFrame Frame(std::uint32_t w, std::uint32_t h, std::uint16_t bitsPerSample,
                std::uint16_t samplesPerPixel, std::uint16_t photometric);

/// Writes the frames into one file with libtiff; raises std::runtime_error on failure.
void WriteTiff(const std::string& path, const std::vector<TiffFrame>& frames);

/// A deterministic 8-bit RGB frame (x, y pattern with every channel varying).
TiffFrame RgbFrame(std::uint32_t w, std::uint32_t h);
/// Expected colour of stored pixel (x, y) of RgbFrame as (r, g, b).
void RgbAt(std::uint32_t x, std::uint32_t y, std::uint8_t& r, std::uint8_t& g, std::uint8_t& b);

/// A bilevel frame whose stored bit at (x, y) is BilevelBit(x, y) (min-is-white or
/// min-is-black as `photometric` says).
TiffFrame BilevelFrame(std::uint32_t w, std::uint32_t h, std::uint16_t photometric);
bool BilevelBit(std::uint32_t x, std::uint32_t y);

} // namespace pressglint::test

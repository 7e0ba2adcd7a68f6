#pragma once
// TIFF files for the tests, written two ways, and the pixels they are expected to decode to:
// MakeTiff with libtiff's own tools (ppm2tiff, tiffset, tiffcp) from frames of known, smooth
// pixels, in any compression and layout the tools make; WriteTiff with libtiff's library from
// stored samples given exactly (bit depths, palettes, fill order, extra samples, ...).

#include <cstdint>
#include <string>
#include <vector>

namespace pressglint::test {

// ---- Through libtiff's tools

/// A frame for MakeTiff: its size and kind, and how the tools store it. Its pixels are
/// TestFramePixels'.
struct TTestFrame {
    int Width = 0, Height = 0;
    bool Gray = false;
    bool Bilevel = false;            ///< black and white (a PBM; Compression may be g3, g4)
    double XRes = 0, YRes = 0;       ///< pixels per inch; 0 leaves the resolution tags out
    std::string Compression = "lzw"; ///< a ppm2tiff -c value: none, lzw, zip, packbits, jpeg
    /// tiffcp options the frame is rewritten with ({"-t", "-w", "16", "-l", "16"} for tiles,
    /// {"-p", "separate"} for planes, ...); none keeps ppm2tiff's strips.
    std::vector<std::string> Rewrite = {};
};

/// The pixels of frame `index` (from 0) as RGB bytes, rows from the top; gray frames have
/// three equal components, bilevel ones only 0 and 255.
std::vector<std::uint8_t> TestFramePixels(const TTestFrame& frame, int index);

/// Writes `frames` as one multi-frame TIFF at `path`, combined by tiffcp with `fileOptions`
/// ({"-B"} for big-endian, {"-8"} for BigTIFF); throws when a tool fails.
void MakeTiff(const std::string& path, const std::vector<TTestFrame>& frames,
              const std::vector<std::string>& fileOptions = {});

// ---- Through libtiff's library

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
    double XResolution = 200, YResolution = 100; ///< pixels per inch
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

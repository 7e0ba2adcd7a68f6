#pragma once
// TIFF files for the converter's tests, made by libtiff's own tools (ppm2tiff, tiffset,
// tiffcp) from frames with known, smooth pixels.

#include <cstdint>
#include <string>
#include <vector>

namespace pressglint::test {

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

/// The engine's exact message for a file that cannot be created.
inline const std::string FileCreateMessage =
    "File could not be created!\r\n\r\nPossible cause: It could be in use by some other "
    "application";

/// The names in directory `dir`, sorted.
std::vector<std::string> DirectoryNames(const std::string& dir);

/// Page sizes in points as pdfinfo reports them ("Page    N size: W x H pts").
struct PageSize {
    double Width = 0, Height = 0;
};
std::vector<PageSize> PdfPageSizes(const std::string& pdf);

/// One field of pdfinfo's output ("Title", "Author", ...), empty when absent.
std::string PdfInfoField(const std::string& pdf, const std::string& field);

/// A small ICC profile of colour space `space` ("RGB ", "GRAY", "CMYK"): the header, the
/// white point and a gamma 1.8 curve per channel (and sRGB's primaries for RGB).
std::vector<std::uint8_t> IccProfileOf(const std::string& space);

} // namespace pressglint::test

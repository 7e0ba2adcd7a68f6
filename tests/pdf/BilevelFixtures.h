#pragma once
// Two-colour test images for the fax encoder and the CCITT roads of the PDF engine: filled
// pages, checkerboards, noise, text-like blocks and a ladder of every run length; reading
// such an image back out of a PDF.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace pressglint::test {

/// A two-colour test image, one byte a pixel: 1 black, 0 white.
struct TImage {
    int Width = 0;
    int Height = 0;
    std::vector<std::uint8_t> Black;

    TImage(int w, int h) : Width(w), Height(h), Black(static_cast<std::size_t>(w) * h, 0) {}
    std::uint8_t& At(int x, int y) { return Black[static_cast<std::size_t>(y) * Width + x]; }
    std::uint8_t At(int x, int y) const { return Black[static_cast<std::size_t>(y) * Width + x]; }
};

TImage Filled(int w, int h, bool black);
TImage Checkerboard(int w, int h, int cell);
/// Random pixels; with `firstBlack` every row starts black.
TImage Noise(int w, int h, unsigned seed, bool firstBlack = false);
/// Random black rectangles on white, like text and rules on a page: long runs, runs that
/// shift a little from row to row (vertical mode) and edges that end above others (pass).
TImage Blocks(int w, int h, unsigned seed);
/// Every run length that selects a different code: each row is a white run and a black run
/// (both from 0..127, each multiple of 64 with 0, 1, 31 and 63 over it, and lengths around
/// one and two extended make-up codes of 2560), then white to the end. Rows come in an
/// order that keeps neighbours unlike, so the two-dimensional coding takes horizontal mode.
TImage RunLadder();

struct TCase {
    std::string Name;
    TImage Image;
};

/// Extracts the only image of a PDF with pdfimages, which decodes it with poppler's own
/// fax decoder into a PBM file; 1 where the pixel is black (empty, with a test failure, when
/// the image is not a w x h bitmap).
std::vector<std::uint8_t> ExtractWithPdfimages(const std::string& pdfPath,
                                               const std::string& prefix, int width, int height);

/// Whether `got` (1 black, 0 white) is the image, naming the first difference.
::testing::AssertionResult SamePixels(const TImage& img, const std::vector<std::uint8_t>& got);

/// Group 4 data as libtiff's own encoder writes it into the single strip of a TIFF at `path`,
/// with the given photometric (PHOTOMETRIC_MINISWHITE or _MINISBLACK); `img` is what the
/// strip shows.
std::vector<std::uint8_t> LibtiffGroup4Strip(const TImage& img, std::uint16_t photometric,
                                             const std::string& path);

/// The fixture set: every pattern at widths 1, 7, 8, 9 and 2561, and the larger images.
std::vector<TCase> Fixtures();

} // namespace pressglint::test

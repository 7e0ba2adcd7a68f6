#pragma once
// Two-colour test images for the fax encoder and the CCITT roads of the PDF engine: filled
// pages, checkerboards, noise, text-like blocks and a ladder of every run length; reading
// such an image back out of a PDF.

#include "support/TestSupport.h"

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

/// A PBM file (P4, 1 black) of exactly W x H as one byte a pixel, 1 where the pixel is black
/// (empty, with a test failure, when it is not such a file).
std::vector<std::uint8_t> ReadPbmPixels(const std::string& path, int width, int height);

/// Whether `got` (1 black, 0 white) is the image, naming the first difference.
::testing::AssertionResult SamePixels(const TImage& img, const std::vector<std::uint8_t>& got);

/// Group 4 data as libtiff's own encoder writes it into the single strip of a TIFF at `path`,
/// with the given photometric (PHOTOMETRIC_MINISWHITE or _MINISBLACK); `img` is what the
/// strip shows.
std::vector<std::uint8_t> LibtiffGroup4Strip(const TImage& img, std::uint16_t photometric,
                                             const std::string& path);

/// The fixture set: every pattern at widths 1, 7, 8, 9 and 2561, and the larger images.
std::vector<TCase> Fixtures();

/// Rows packed 1 bit a pixel, 1 white, with the unused low bits of each row's last byte set
/// to the opposite of the last pixel so that an encoder reading past the width shows; a spare
/// byte a row (`stride` receives the row length).
std::vector<std::uint8_t> PackRows(const TImage& img, std::size_t& stride);

/// A one-page PDF that shows the data as a W × H image at one point a pixel; `filter` holds
/// the image's /Filter and /DecodeParms entries.
std::string SingleImagePdf(const std::vector<std::uint8_t>& data, int width, int height,
                           const std::string& filter);

/// Renders page 1 of the PDF with mutool at one pixel a point; 1 where the pixel is black.
std::vector<std::uint8_t> RenderWithMutool(const std::string& pdfPath, const std::string& pgmPath,
                                           int width, int height);

/// Shows `data` (the image's stream, declared by `filter`: its /Filter and /DecodeParms) on a
/// one-page PDF in `dir` named after `name`, checks it with qpdf, and expects mutool's page and
/// poppler's decoded image to be exactly `img`.
void ExpectReadersShowTheImage(const TImage& img, const std::vector<std::uint8_t>& data,
                               const std::string& filter, const std::string& name,
                               const TempDir& dir);

} // namespace pressglint::test

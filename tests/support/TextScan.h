#pragma once
// Scans of known text for the recognition tests: lines of prose drawn into a white frame
// with FreeType (Liberation Serif of the fixed font set), with the box of every word's ink,
// as 8-bit gray or two-colour TIFF frames; and the character error rate of a text read back.

#include "support/TiffWriter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pressglint::test {

/// One line to draw: its text, where its baseline starts (pixels) and its size (points at
/// the scan's resolution).
struct TScanLine {
    std::string Text;
    int X = 0, Baseline = 0;
    double Points = 12;
};

/// A box in a scan's pixels (Right and Bottom just outside).
struct TScanBox {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
};

/// A word as drawn: its text, the box of its ink, and the box of its line's band across it
/// (the word's extent along the line, the face's ascent above the baseline to its descent
/// below): where a reader's box of the word belongs.
struct TScanWord {
    std::string Text;
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    TScanBox Band;
};

struct TScan {
    int Width = 0, Height = 0;
    double Dpi = 300;
    std::vector<std::uint8_t> Gray; ///< Width x Height levels, 255 white
    std::vector<TScanWord> Words;   ///< in the order of the lines and along them
    std::string Text;               ///< the lines, one '\n' after each
};

/// `text` broken at spaces into lines no wider than `width` pixels at `points` and `dpi`
/// (a word wider than that stands alone on its line).
std::vector<std::string> WrapToWidth(const std::string& text, double points, double dpi, int width);

/// A white frame of `width` x `height` pixels at `dpi` with `lines` drawn in black.
TScan RenderScan(int width, int height, double dpi, const std::vector<TScanLine>& lines);

/// `scan` turned 90 degrees clockwise (its lines then read downwards), boxes with it.
TScan TurnedClockwise(const TScan& scan);

/// `scan` turned by `degrees` counter-clockwise about its middle, as a page fed in askew
/// (bilinear samples, white outside); each word's box becomes the box around its turned box.
TScan Skewed(const TScan& scan, double degrees);

/// The scan as an uncompressed 8-bit gray TIFF frame, or as a two-colour one (threshold at
/// half, min-is-white) in Group 4; both with the scan's resolution.
TiffFrame GrayFrameOf(const TScan& scan);
TiffFrame Group4FrameOf(const TScan& scan);

/// The character error rate of `text` against `reference`: edit distance over code points,
/// after runs of white space became one space (and none at either end), divided by the
/// reference's length.
double CharacterErrorRate(const std::string& reference, const std::string& text);

} // namespace pressglint::test

#pragma once
/// \file
/// JPEG data of one frame stored in pieces (the strips or tiles of a TIFF frame), merged into
/// one JPEG without decoding it: the DCT coefficients of every piece are placed into one
/// image's coefficient arrays, turned by lossless transforms where the frame has an
/// orientation, and entropy-coded again with optimal Huffman tables. The pixels a decoder
/// makes of each block are the ones it makes of the pieces.

#include <cstdint>
#include <string>
#include <vector>

namespace pressglint {

/// One piece: complete JPEG data (perhaps abbreviated: its tables in a separate tables-only
/// stream) placed at (X, Y) of the stored frame.
struct TJpegPiece {
    std::vector<std::uint8_t> Data;
    std::uint32_t X = 0, Y = 0;
};

/// What MergeJpegPieces needs besides the pieces.
struct TJpegMergeFrame {
    std::uint32_t Width = 0, Height = 0; ///< the stored frame's size
    /// TIFF orientation 1 to 8 (the result is upright: turned frames swap width and height).
    std::uint16_t Orientation = 1;
    /// A tables-only stream (TIFF's JPEGTables) read before each piece; may be empty.
    std::vector<std::uint8_t> Tables;
    /// The three components are red, green and blue, not YCbCr: the result says so with an
    /// Adobe marker of transform 0.
    bool Rgb = false;
    /// Four components of CMYK inks as a TIFF frame stores them (0 no ink, not inverted): the
    /// result has no Adobe marker, so readers take the inks as they are.
    bool Cmyk = false;
    /// The size of a piece (a tile, or a strip of the frame's width): no piece may say it is
    /// wider or higher (a hostile header asking for the memory of a far larger image).
    std::uint32_t PieceWidth = 0, PieceHeight = 0;
};

/// The merged JPEG, or empty with `reason` set when it cannot be made losslessly: a piece that
/// is no 8-bit JPEG, pieces whose component count, sampling or quantization tables differ, a
/// piece off the MCU grid, pieces that leave part of the frame uncovered, or an orientation
/// that would move the partial MCUs of an edge (the frame's size not a whole number of MCUs
/// along a mirrored axis).
std::vector<std::uint8_t> MergeJpegPieces(const TJpegMergeFrame& frame,
                                          const std::vector<TJpegPiece>& pieces,
                                          std::string& reason);

} // namespace pressglint

#pragma once
/// \file
/// The CCITT fax encoder of the PDF writer: two-colour rows in, the data of a
/// /CCITTFaxDecode stream out. Two codings: one-dimensional modified Huffman (T.4, /K 0) and
/// two-dimensional Group 4 (T.6, /K -1). Both write rows back to back, with no end-of-line
/// codes and no byte alignment (the filter's defaults EndOfLine false, EncodedByteAlign
/// false); Group 4 data ends with the end-of-facsimile-block pattern, one-dimensional data
/// ends with nothing (declare /EndOfBlock false for it). A decoded 0 bit is black (no
/// /BlackIs1 entry needed).

#include "platform/graphics/Graphics.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace pressglint {

/// The coding of CCITT fax data.
enum class TzkCCITTCoding {
    ccOneDimensional, ///< modified Huffman run lengths, /K 0
    ccGroup4          ///< two-dimensional coding, /K -1
};

/// How the bytes of one row hold the pixels.
enum class TzkBilevelRowFormat {
    brPacked1Bit, ///< 1 bit a pixel, most significant first; 0 black, 1 white
    brBytes       ///< 1 byte a pixel; 0 black, any other value white
};

/// Rows of a two-colour image as the encoder reads them, from the top. `Row(y)` gives the
/// bytes of row y; the pointer needs to stay valid only until the next call.
struct TzkBilevelRows {
    int Width = 0;
    int Height = 0;
    TzkBilevelRowFormat Format = TzkBilevelRowFormat::brPacked1Bit;
    std::function<const std::uint8_t*(int row)> Row;
};

/// Encodes the rows. An image without pixels gives no data in the one-dimensional coding
/// and only the end-of-block pattern in Group 4. Raises ERangeError for a negative size or
/// when Row is empty for an image with pixels.
std::vector<std::uint8_t> EncodeCCITT(const TzkBilevelRows& rows, TzkCCITTCoding coding);

/// Rows that lie in memory one after the other, `stride` bytes apart.
TzkBilevelRows BilevelRowsFromMemory(const std::uint8_t* data, std::size_t stride, int width,
                                     int height, TzkBilevelRowFormat format);

/// Reads a bitmap as two-colour rows (brPacked1Bit, 0 black) and gives them to `use`: a pf1bit
/// bitmap with a black-and-white palette (either order) as it stands, any other bitmap reduced
/// to two colours on a copy, the way SetMonochrome reduces it (light pixels white, dark pixels
/// black); an empty bitmap gives rows without pixels.
void ReadBitmapAsBilevelRows(const TBitmap& bitmap,
                             const std::function<void(const TzkBilevelRows&)>& use);

/// Encodes a bitmap of any pixel format, read by ReadBitmapAsBilevelRows.
std::vector<std::uint8_t> EncodeBitmapAsCCITT(const TBitmap& bitmap, TzkCCITTCoding coding);

/// The colour changes of one decoded row: the columns at which the colour changes, from
/// white at the left edge, in increasing order (a row that starts black has 0 first).
using TzkRowChanges = std::vector<int>;

/// Whether `data` is Group 4 data (T.6, /K -1, no byte alignment, most significant bit first)
/// of exactly `height` rows of `width` pixels that any decoder reads alike: every code valid,
/// every row ending exactly at the width, no uncompressed-mode extension codes and no
/// end-of-line codes before the last row, and no bit read past the data. What follows the last
/// row (the end-of-block pattern, padding) is not examined. Follows the codes without producing
/// pixels, at a cost in proportion to the colour changes; `onRow`, when given, receives each
/// row's changes as it is decoded. A negative or zero size is never well formed, and data whose
/// rows could hold more than 4 Mi changes (wider than that, with as many bits) is not followed
/// (false): it is left to a decoder with its own limits.
bool IsWellFormedGroup4(const std::uint8_t* data, std::size_t size, int width, int height,
                        const std::function<void(const TzkRowChanges&)>& onRow = {});

} // namespace pressglint

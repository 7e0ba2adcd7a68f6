#pragma once
/// \file
/// The JBIG2 encoder of the PDF writer: two-colour rows in, the data of a /JBIG2Decode stream
/// out. The rows become one lossless generic region (arithmetic coding, template 0 with its
/// nominal adaptive pixels, typical prediction on) on one page, in the embedded organisation a
/// PDF stream takes: a page information segment and an immediate generic region segment, with
/// no file header, no end-of-page or end-of-file segment and no shared globals (no
/// /JBIG2Globals). The decoded bits are the rows' bits as given: a 0 bit is black under
/// /DeviceGray, as for the CCITT encoder, and a palette index under /Indexed.

#include "pdf/zkCCITT.h"
#include "platform/graphics/Graphics.h"

#include <cstdint>
#include <vector>

namespace pressglint {

/// Encodes the rows (zkCCITT's TzkBilevelRows, either row format; brBytes rows give 0 for a 0
/// byte and 1 for any other). Holds three rows at a time besides the coded data. An image
/// without pixels gives a page of that size with an empty region. Raises ERangeError for a
/// negative size or when Row is empty for an image with pixels.
std::vector<std::uint8_t> EncodeJBIG2(const TzkBilevelRows& rows);

/// Encodes a bitmap of any pixel format, read as EncodeBitmapAsCCITT reads it (a pf1bit
/// bitmap with a black-and-white palette as it stands, any other reduced to two colours), so
/// that the decoded 0 bits are black.
std::vector<std::uint8_t> EncodeBitmapAsJBIG2(const TBitmap& bitmap);

} // namespace pressglint

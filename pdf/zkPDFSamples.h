#pragma once
/// \file
/// Flate data of image samples for direct images (TzkDirectImage): PNG prediction where it
/// measures smaller, compressed by libdeflate in one pass over the whole frame.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pressglint {

/// Rows of samples laid out for prediction: `Height` rows of 1 + RowBytes bytes, the first
/// byte of each row free for its PNG predictor tag.
struct TzkSampleRows {
    std::vector<std::uint8_t> Data;
    std::size_t RowBytes = 0;
    std::uint32_t Height = 0;
    /// Bytes a pixel (at least 1): the distance of the PNG Sub and Paeth predictors.
    unsigned PixelBytes = 1;
};

/// The zlib data of `rows`, and in `predictor` how it is to be read: 15 when the rows were
/// predicted (each row's tag byte says how; the rows are changed in place), 1 when they are
/// compressed as they are (the tag bytes are dropped from the data then). Prediction is
/// tried on a band of rows and kept only when it makes that band smaller; `predict` false
/// skips it (palette indexes, packed bits). `level`: libdeflate's 1-12. The rows are used up:
/// their memory is given back before the result is made. Prediction runs on up to 8 threads.
std::vector<std::uint8_t> DeflateSampleRows(TzkSampleRows& rows, bool predict, int level,
                                            int& predictor);

/// The level DeflateSampleRows is used with for image samples. Measured on an 8000 x 8000 RGB
/// photo (PNG prediction): level 1 gives 106.4 MB in 4.0 s for the whole conversion, level 6
/// 100.4 MB in 5.6 s; the rows without prediction at zlib's default level are 161 MB.
inline constexpr int SampleDeflateLevel = 1;

/// The level for samples that are not predicted (palette indexes, packed bits): measured on
/// four 2400 x 1600 photos of 256 colours, level 1 gives 2.71 MB in 0.25 s, level 6 2.60 MB in
/// 0.36 s, level 9 2.56 MB in 2.2 s.
inline constexpr int IndexDeflateLevel = 6;

} // namespace pressglint

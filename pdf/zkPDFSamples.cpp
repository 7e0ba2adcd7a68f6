#include "pdf/zkPDFSamples.h"

#include "platform/Narrow.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace pressglint {

namespace {

struct TCompressorFree {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};
using TCompressor = std::unique_ptr<libdeflate_compressor, TCompressorFree>;

TCompressor NewCompressor(int level) {
    TCompressor c(libdeflate_alloc_compressor(std::clamp(level, 1, 12)));
    if (!c) {
        throw std::bad_alloc();
    }
    return c;
}

std::vector<std::uint8_t> Compress(libdeflate_compressor* c, const std::uint8_t* data,
                                   std::size_t size) {
    // The bound is reserved, but only the pages written become resident.
    std::vector<std::uint8_t> out(libdeflate_zlib_compress_bound(c, size));
    const std::size_t n = libdeflate_zlib_compress(c, data, size, out.data(), out.size());
    if (n == 0) {
        throw std::bad_alloc(); // cannot happen with the bound's room
    }
    out.resize(n);
    return out;
}

inline std::uint8_t Paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return static_cast<std::uint8_t>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

/// PNG predictor `type` (1 Sub, 2 Up, 3 Average, 4 Paeth) of `row` over `prior` (nullptr on
/// the first row) into `out`.
void Predict(int type, const std::uint8_t* row, const std::uint8_t* prior, std::size_t n,
             unsigned bpp, std::uint8_t* out) {
    const std::size_t lead = std::min<std::size_t>(bpp, n);
    if (!prior) {
        // The first row is predicted from a row of zeros.
        const std::vector<std::uint8_t> none(n, 0);
        Predict(type, row, none.data(), n, bpp, out);
        return;
    }
    switch (type) {
    case 1:
        std::memcpy(out, row, lead);
        for (std::size_t i = lead; i < n; ++i) {
            out[i] = static_cast<std::uint8_t>(row[i] - row[i - bpp]);
        }
        break;
    case 2:
        for (std::size_t i = 0; i < n; ++i) {
            out[i] = static_cast<std::uint8_t>(row[i] - prior[i]);
        }
        break;
    case 3:
        for (std::size_t i = 0; i < lead; ++i) {
            out[i] = static_cast<std::uint8_t>(row[i] - prior[i] / 2);
        }
        for (std::size_t i = lead; i < n; ++i) {
            out[i] = static_cast<std::uint8_t>(row[i] - (row[i - bpp] + prior[i]) / 2);
        }
        break;
    default:
        for (std::size_t i = 0; i < lead; ++i) {
            out[i] = static_cast<std::uint8_t>(row[i] - prior[i]);
        }
        for (std::size_t i = lead; i < n; ++i) {
            out[i] =
                static_cast<std::uint8_t>(row[i] - Paeth(row[i - bpp], prior[i], prior[i - bpp]));
        }
        break;
    }
}

/// Predicts the rows [first, last) in place, each with the predictor whose output has the
/// smallest sum of magnitudes (the usual PNG heuristic). Works from the last row up and from
/// the end of each row, so every row is predicted from rows and bytes not yet changed.
void PredictRows(TzkSampleRows& rows, std::uint32_t first, std::uint32_t last) {
    const std::size_t n = rows.RowBytes;
    const std::size_t stride = n + 1;
    std::vector<std::uint8_t> candidate(n), best(n);
    for (std::uint32_t y = last; y-- > first;) {
        std::uint8_t* row = rows.Data.data() + std::size_t{y} * stride;
        const std::uint8_t* prior = y > first ? row - stride + 1 : nullptr;
        std::uint64_t bestCost = 0;
        for (std::size_t i = 0; i < n; ++i) {
            bestCost += row[1 + i] < 128 ? row[1 + i] : 256 - row[1 + i];
        }
        int bestType = 0;
        for (int type = 1; type <= 4; ++type) {
            Predict(type, row + 1, prior, n, rows.PixelBytes, candidate.data());
            std::uint64_t cost = 0;
            for (std::size_t i = 0; i < n && cost < bestCost; ++i) {
                cost += candidate[i] < 128 ? candidate[i] : 256 - candidate[i];
            }
            if (cost < bestCost) {
                bestCost = cost;
                bestType = type;
                best.swap(candidate);
            }
        }
        row[0] = static_cast<std::uint8_t>(bestType);
        if (bestType != 0) {
            std::memcpy(row + 1, best.data(), n);
        }
    }
}

/// Drops the tag bytes: the rows packed one after the other.
void PackRows(TzkSampleRows& rows) {
    std::uint8_t* data = rows.Data.data();
    for (std::uint32_t y = 0; y < rows.Height; ++y) {
        std::memmove(data + std::size_t{y} * rows.RowBytes,
                     data + std::size_t{y} * (rows.RowBytes + 1) + 1, rows.RowBytes);
    }
}

} // namespace

std::vector<std::uint8_t> DeflateSampleRows(TzkSampleRows& rows, bool predict, int level,
                                            int& predictor) {
    const std::size_t stride = rows.RowBytes + 1;
    if (rows.Data.size() < checkedMul(stride, std::uint64_t{rows.Height})) {
        throw ERangeError("sample rows shorter than their size");
    }
    TCompressor compressor = NewCompressor(level);
    if (predict && rows.Height > 1) {
        // A band from the middle of the frame, as it is and predicted.
        const std::uint32_t band = std::min<std::uint32_t>(rows.Height, 64);
        const std::uint32_t first = (rows.Height - band) / 2;
        TzkSampleRows sample;
        sample.RowBytes = rows.RowBytes;
        sample.Height = band;
        sample.PixelBytes = rows.PixelBytes;
        sample.Data.assign(rows.Data.begin() + static_cast<std::ptrdiff_t>(first * stride),
                           rows.Data.begin() +
                               static_cast<std::ptrdiff_t>((first + band) * stride));
        TzkSampleRows plain = sample;
        PackRows(plain);
        const std::size_t asIs =
            Compress(compressor.get(), plain.Data.data(), rows.RowBytes * band).size();
        PredictRows(sample, 0, band);
        const std::size_t predicted =
            Compress(compressor.get(), sample.Data.data(), stride * band).size();
        predict = predicted < asIs;
    }
    if (predict) {
        PredictRows(rows, 0, rows.Height);
        predictor = 15;
        return Compress(compressor.get(), rows.Data.data(), stride * rows.Height);
    }
    PackRows(rows);
    predictor = 1;
    return Compress(compressor.get(), rows.Data.data(), rows.RowBytes * rows.Height);
}

} // namespace pressglint

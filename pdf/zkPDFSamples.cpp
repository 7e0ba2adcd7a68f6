#include "pdf/zkPDFSamples.h"

#include "platform/Narrow.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <thread>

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

/// zlib data of `size` bytes at `data`: the bytes written into a buffer of libdeflate's bound
/// that is not cleared first, so that only the pages written become resident.
struct TCompressed {
    std::unique_ptr<std::uint8_t[]> Bytes;
    std::size_t Size = 0;
    std::vector<std::uint8_t> Take() const {
        return std::vector<std::uint8_t>(Bytes.get(), Bytes.get() + Size);
    }
};

TCompressed Compress(libdeflate_compressor* c, const std::uint8_t* data, std::size_t size) {
    TCompressed out;
    const std::size_t bound = libdeflate_zlib_compress_bound(c, size);
    out.Bytes.reset(new std::uint8_t[bound]);
    out.Size = libdeflate_zlib_compress(c, data, size, out.Bytes.get(), bound);
    if (out.Size == 0) {
        throw std::bad_alloc(); // cannot happen with the bound's room
    }
    return out;
}

inline std::uint8_t Paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return static_cast<std::uint8_t>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

/// The sums of magnitudes (bytes as signed) that the five PNG predictors (None, Sub, Up,
/// Average, Paeth) give `row` over `prior`, in one pass without writing. Every fourth pixel
/// is looked at: enough to tell the predictors apart, at a quarter of the work.
void RowCosts(const std::uint8_t* row, const std::uint8_t* prior, std::size_t n, unsigned bpp,
              std::uint64_t cost[5]) {
    const auto magnitude = [](int v) {
        const auto b = static_cast<std::uint8_t>(v);
        return b < 128 ? b : 256 - b;
    };
    std::uint64_t c0 = 0, c1 = 0, c2 = 0, c3 = 0, c4 = 0;
    const std::size_t step = std::size_t{bpp} * 4;
    for (std::size_t p = bpp; p < n; p += step) {
        for (std::size_t i = p; i < p + bpp && i < n; ++i) {
            const int x = row[i];
            const int a = row[i - bpp];
            const int b = prior[i];
            const int c = prior[i - bpp];
            c0 += magnitude(x);
            c1 += magnitude(x - a);
            c2 += magnitude(x - b);
            c3 += magnitude(x - (a + b) / 2);
            c4 += magnitude(x - Paeth(a, b, c));
        }
    }
    cost[0] = c0, cost[1] = c1, cost[2] = c2, cost[3] = c3, cost[4] = c4;
}

/// Applies PNG predictor `type` to `row` in place, from the end of the row, so that every
/// byte is predicted from bytes not yet changed.
void PredictInPlace(int type, std::uint8_t* row, const std::uint8_t* prior, std::size_t n,
                    unsigned bpp) {
    const std::size_t lead = std::min<std::size_t>(bpp, n);
    switch (type) {
    case 1:
        for (std::size_t i = n; i-- > lead;) {
            row[i] = static_cast<std::uint8_t>(row[i] - row[i - bpp]);
        }
        break;
    case 2:
        for (std::size_t i = 0; i < n; ++i) {
            row[i] = static_cast<std::uint8_t>(row[i] - prior[i]);
        }
        break;
    case 3:
        for (std::size_t i = n; i-- > lead;) {
            row[i] = static_cast<std::uint8_t>(row[i] - (row[i - bpp] + prior[i]) / 2);
        }
        for (std::size_t i = 0; i < lead; ++i) {
            row[i] = static_cast<std::uint8_t>(row[i] - prior[i] / 2);
        }
        break;
    default:
        for (std::size_t i = n; i-- > lead;) {
            row[i] =
                static_cast<std::uint8_t>(row[i] - Paeth(row[i - bpp], prior[i], prior[i - bpp]));
        }
        for (std::size_t i = 0; i < lead; ++i) {
            row[i] = static_cast<std::uint8_t>(row[i] - prior[i]); // Paeth of (0, b, 0) is b
        }
        break;
    }
}

/// Predicts the rows [first, last) in place, each with the predictor whose output has the
/// smallest sum of magnitudes (the usual PNG heuristic), from the last row up, so that each
/// row is predicted from the row above as it was. `above`: the row above `first` as it was
/// (zeros for the first row of the frame).
void PredictRows(TzkSampleRows& rows, std::uint32_t first, std::uint32_t last,
                 const std::uint8_t* above) {
    const std::size_t n = rows.RowBytes;
    const std::size_t stride = n + 1;
    for (std::uint32_t y = last; y-- > first;) {
        std::uint8_t* row = rows.Data.data() + std::size_t{y} * stride;
        const std::uint8_t* prior = y > first ? row - stride + 1 : above;
        std::uint64_t cost[5];
        RowCosts(row + 1, prior, n, rows.PixelBytes, cost);
        int best = 0;
        for (int type = 1; type < 5; ++type) {
            if (cost[type] < cost[best]) {
                best = type;
            }
        }
        row[0] = static_cast<std::uint8_t>(best);
        if (best != 0) {
            PredictInPlace(best, row + 1, prior, n, rows.PixelBytes);
        }
    }
}

/// PredictRows over the whole frame, in bands on up to `threads` threads: the row above each
/// band is copied before any band is changed.
void PredictFrame(TzkSampleRows& rows, unsigned threads) {
    const std::size_t stride = rows.RowBytes + 1;
    const std::uint32_t bands =
        std::max<std::uint32_t>(1, std::min<std::uint32_t>(threads, rows.Height / 64));
    const std::uint32_t per = (rows.Height + bands - 1) / bands;
    std::vector<std::vector<std::uint8_t>> above(bands);
    for (std::uint32_t b = 0; b < bands; ++b) {
        const std::uint32_t first = b * per;
        if (b == 0 || first >= rows.Height) {
            above[b].assign(rows.RowBytes, 0);
        } else {
            const std::uint8_t* row = rows.Data.data() + std::size_t{first - 1} * stride + 1;
            above[b].assign(row, row + rows.RowBytes);
        }
    }
    const auto band = [&](std::uint32_t b) {
        const std::uint32_t first = b * per;
        const std::uint32_t last = std::min(rows.Height, first + per);
        if (first < last) {
            PredictRows(rows, first, last, above[b].data());
        }
    };
    std::vector<std::thread> workers;
    for (std::uint32_t b = 1; b < bands; ++b) {
        workers.emplace_back(band, b);
    }
    band(0);
    for (std::thread& w : workers) {
        w.join();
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
            Compress(compressor.get(), plain.Data.data(), rows.RowBytes * band).Size;
        PredictFrame(sample, 1);
        const std::size_t predicted =
            Compress(compressor.get(), sample.Data.data(), stride * band).Size;
        predict = predicted < asIs;
    }
    std::size_t size = rows.RowBytes * rows.Height;
    if (predict) {
        PredictFrame(rows, std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
        size = stride * rows.Height;
    } else {
        PackRows(rows);
    }
    predictor = predict ? 15 : 1;
    const TCompressed compressed = Compress(compressor.get(), rows.Data.data(), size);
    // The rows are given back before the data is copied out: the frame is not held twice.
    std::vector<std::uint8_t>().swap(rows.Data);
    return compressed.Take();
}

} // namespace pressglint

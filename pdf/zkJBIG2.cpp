#include "pdf/zkJBIG2.h"

#include "platform/Exception.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace pressglint {

namespace {

// The adaptive probability estimates of the arithmetic (MQ) coder: for each of the 47 states
// its probability of the less probable symbol (Qe), the next state after a more or a less
// probable symbol that renormalises, and whether a less probable symbol swaps the meaning of
// the two symbols.
struct TQeRow {
    std::uint16_t Qe;
    std::uint8_t Nmps, Nlps, Switch;
};

constexpr std::array<TQeRow, 47> CQeRows = {{
    {0x5601, 1, 1, 1},   {0x3401, 2, 6, 0},   {0x1801, 3, 9, 0},   {0x0AC1, 4, 12, 0},
    {0x0521, 5, 29, 0},  {0x0221, 38, 33, 0}, {0x5601, 7, 6, 1},   {0x5401, 8, 14, 0},
    {0x4801, 9, 14, 0},  {0x3801, 10, 14, 0}, {0x3001, 11, 17, 0}, {0x2401, 12, 18, 0},
    {0x1C01, 13, 20, 0}, {0x1601, 29, 21, 0}, {0x5601, 15, 14, 1}, {0x5401, 16, 14, 0},
    {0x5101, 17, 15, 0}, {0x4801, 18, 16, 0}, {0x3801, 19, 17, 0}, {0x3401, 20, 18, 0},
    {0x3001, 21, 19, 0}, {0x2801, 22, 19, 0}, {0x2401, 23, 20, 0}, {0x2201, 24, 21, 0},
    {0x1C01, 25, 22, 0}, {0x1801, 26, 23, 0}, {0x1601, 27, 24, 0}, {0x1401, 28, 25, 0},
    {0x1201, 29, 26, 0}, {0x1101, 30, 27, 0}, {0x0AC1, 31, 28, 0}, {0x09C1, 32, 29, 0},
    {0x08A1, 33, 30, 0}, {0x0521, 34, 31, 0}, {0x0441, 35, 32, 0}, {0x02A1, 36, 33, 0},
    {0x0221, 37, 34, 0}, {0x0141, 38, 35, 0}, {0x0111, 39, 36, 0}, {0x0085, 40, 37, 0},
    {0x0049, 41, 38, 0}, {0x0025, 42, 39, 0}, {0x0015, 43, 40, 0}, {0x0009, 44, 41, 0},
    {0x0005, 45, 42, 0}, {0x0001, 45, 43, 0}, {0x5601, 46, 46, 0},
}};

// A context's state in one byte: the estimate's index times two plus the more probable symbol.
// The tables give for each such byte its Qe and the byte after each kind of symbol, so that
// coding a symbol needs no branch on the symbol's meaning.
struct TStateTables {
    std::array<std::uint16_t, 94> Qe{};
    std::array<std::uint8_t, 94> AfterMps{};
    std::array<std::uint8_t, 94> AfterLps{};
};

constexpr TStateTables MakeStateTables() {
    TStateTables t;
    for (unsigned s = 0; s < 94; ++s) {
        const TQeRow& row = CQeRows[s >> 1];
        const unsigned mps = s & 1;
        t.Qe[s] = row.Qe;
        t.AfterMps[s] = static_cast<std::uint8_t>(row.Nmps * 2 + mps);
        t.AfterLps[s] = static_cast<std::uint8_t>(row.Nlps * 2 + (row.Switch ? 1 - mps : mps));
    }
    return t;
}

constexpr TStateTables CStates = MakeStateTables();

/// The arithmetic encoder: interval register A, code register C, the count CT of shifts left
/// before a byte is out, and the bytes so far (the last of them, B, may still take a carry).
class TMQEncoder {
public:
    explicit TMQEncoder(std::vector<std::uint8_t>& out) : FOut(out), FStart(out.size()) {
        // The byte before the first one written: it takes the first byte's place as B and is
        // dropped by Flush.
        FOut.push_back(0);
    }

    void Encode(std::uint8_t& state, unsigned bit) {
        const unsigned s = state;
        const std::uint32_t q = CStates.Qe[s];
        FA -= q;
        if (((bit ^ s) & 1) == 0) {
            if (FA & 0x8000) {
                FC += q;
                return;
            }
            // The more probable symbol gets the larger part of the interval.
            if (FA < q) {
                FA = q;
            } else {
                FC += q;
            }
            state = CStates.AfterMps[s];
        } else {
            if (FA < q) {
                FC += q;
            } else {
                FA = q;
            }
            state = CStates.AfterLps[s];
        }
        Renormalise();
    }

    /// Codes `count` symbols that are each the more probable one of `state` when coded: as
    /// many as leave A at 0x8000 or above at once, then one that renormalises, and so on.
    void EncodeMpsRun(std::uint8_t& state, std::uint64_t count) {
        while (count > 0) {
            const std::uint32_t q = CStates.Qe[state];
            const std::uint64_t room = FA - 0x8000;
            if (room >= count * q) {
                const auto step = static_cast<std::uint32_t>(count * q);
                FA -= step;
                FC += step;
                return;
            }
            const std::uint64_t quiet = room / q;
            const auto step = static_cast<std::uint32_t>(quiet * q);
            FA -= step;
            FC += step;
            Encode(state, state & 1);
            count -= quiet + 1;
        }
    }

    /// Ends the data: the code register's bits that fix the interval, then the marker 0xFF 0xAC.
    void Flush() {
        const std::uint32_t top = FC + FA;
        FC |= 0xFFFF;
        if (FC >= top) {
            FC -= 0x8000;
        }
        FC <<= FCT;
        ByteOut();
        FC <<= FCT;
        ByteOut();
        if (FOut.back() != 0xFF) {
            FOut.push_back(0xFF);
        }
        FOut.push_back(0xAC);
        FOut.erase(FOut.begin() + static_cast<std::ptrdiff_t>(FStart));
    }

private:
    void Renormalise() {
        int shifts = std::countl_zero(FA) - 16;
        while (shifts >= FCT) {
            FA <<= FCT;
            FC <<= FCT;
            shifts -= FCT;
            ByteOut();
        }
        FA <<= shifts;
        FC <<= shifts;
        FCT -= shifts;
    }

    void ByteOut() {
        if (FOut.back() == 0xFF) {
            PutStuffed();
            return;
        }
        if (FC >= 0x8000000) {
            ++FOut.back(); // the carry
            FC &= 0x7FFFFFF;
            if (FOut.back() == 0xFF) {
                PutStuffed();
                return;
            }
        }
        FOut.push_back(static_cast<std::uint8_t>(FC >> 19));
        FC &= 0x7FFFF;
        FCT = 8;
    }

    /// After a 0xFF byte the next one takes seven bits, so that no marker appears in the data.
    void PutStuffed() {
        FOut.push_back(static_cast<std::uint8_t>(FC >> 20));
        FC &= 0xFFFFF;
        FCT = 7;
    }

    std::vector<std::uint8_t>& FOut;
    std::size_t FStart;
    std::uint32_t FA = 0x8000;
    std::uint32_t FC = 0;
    int FCT = 12;
};

// Template 0 with its nominal adaptive pixels reads, for pixel x of row y, the pixels x-2..x+2
// of row y-2 (context bits 15..11), x-3..x+3 of row y-1 (bits 10..4) and x-4..x-1 of row y
// (bits 3..0), the leftmost pixel in the highest bit of each group.
constexpr std::array<std::int8_t, 8> CNominalPixels = {3, -1, -3, -1, 2, -2, -2, -2};
/// The context in which typical prediction codes whether a row differs from the one above.
constexpr unsigned CTypicalContext = 0x9B25;

constexpr unsigned CSegmentPageInformation = 48;
constexpr unsigned CSegmentImmediateGenericRegion = 38;

void PutUint32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 24));
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

/// A segment header of segment `number` on page 1 that refers to no other segment, with
/// `length` bytes of data.
void PutSegmentHeader(std::vector<std::uint8_t>& out, std::uint32_t number, unsigned type,
                      std::uint32_t length) {
    PutUint32(out, number);
    out.push_back(static_cast<std::uint8_t>(type)); // one-byte page association, retained
    out.push_back(0);                               // no referred-to segments
    out.push_back(1);                               // page 1
    PutUint32(out, length);
}

/// Rows as 64-bit words, the leftmost pixel in the highest bit, a black pixel (a 0 bit of the
/// rows given) 1 as the coding has it, and a zero word on either side, so that the pixels
/// left and right of the row read as white.
class TRowWords {
public:
    explicit TRowWords(const TzkBilevelRows& rows)
        : FRows(rows), FWords((static_cast<std::size_t>(rows.Width) + 63) / 64),
          FBytes(FWords * 8) {
        for (auto& row : FRow) {
            row.assign(FWords + 2, 0);
        }
    }

    /// Reads row y into the newest place, the older two moving up.
    void Advance(int y) {
        std::rotate(FRow.begin(), FRow.begin() + 1, FRow.end());
        const std::uint8_t* data = FRows.Row(y);
        if (data == nullptr) {
            throw ERangeError("Missing bitmap row");
        }
        const auto width = static_cast<std::size_t>(FRows.Width);
        if (FRows.Format == TzkBilevelRowFormat::brBytes) {
            std::uint64_t* words = FRow[2].data() + 1;
            std::fill(words, words + FWords, 0);
            for (std::size_t x = 0; x < width; ++x) {
                if (data[x] == 0) {
                    words[x >> 6] |= std::uint64_t{1} << (63 - (x & 63));
                }
            }
            return;
        }
        const std::size_t bytes = (width + 7) / 8;
        for (std::size_t i = 0; i < bytes; ++i) {
            FBytes[i] = static_cast<std::uint8_t>(~data[i]);
        }
        std::fill(FBytes.begin() + static_cast<std::ptrdiff_t>(bytes), FBytes.end(), 0);
        if (width % 8 != 0) {
            FBytes[bytes - 1] &= static_cast<std::uint8_t>(0xFF00 >> (width % 8));
        }
        for (std::size_t k = 0; k < FWords; ++k) {
            std::uint64_t w;
            std::memcpy(&w, FBytes.data() + k * 8, 8);
            if constexpr (std::endian::native == std::endian::little) {
                w = __builtin_bswap64(w);
            }
            FRow[2][k + 1] = w;
        }
    }

    /// Row y (age 0), y-1 (age 1) or y-2 (age 2), from its zero word on the left.
    const std::uint64_t* Row(int age) const { return FRow[2 - age].data(); }

    bool SameAsAbove() const { return FRow[2] == FRow[1]; }

    /// The 64 pixels of `row` (as Row gives it) from pixel x0-4, where x0 % 32 is 0.
    static std::uint64_t Window(const std::uint64_t* row, std::size_t x0) {
        const std::size_t at = x0 + 60; // past the zero word; never a whole word
        const unsigned shift = at & 63;
        const std::uint64_t* w = row + (at >> 6);
        return (w[0] << shift) | (w[1] >> (64 - shift));
    }

private:
    const TzkBilevelRows& FRows;
    std::size_t FWords;
    std::vector<std::uint8_t> FBytes;
    std::array<std::vector<std::uint64_t>, 3> FRow;
};

/// Codes `count` white pixels in context 0 (`state`): at once while white is the more probable
/// symbol there, as it is on paper.
void EncodeWhiteRun(TMQEncoder& coder, std::uint8_t& state, std::uint64_t count) {
    if ((state & 1) == 0) {
        coder.EncodeMpsRun(state, count);
        return;
    }
    for (; count != 0; --count) {
        coder.Encode(state, 0);
    }
}

/// The generic region's coded data: each row behind typical prediction, then its pixels in
/// groups of 32. A pixel whose context is all white and which is white itself (the paper
/// around and between the marks) joins a run coded at once in context 0; every other pixel
/// gets its context from three windows of 64 pixels read for its group.
void EncodeGenericRegion(const TzkBilevelRows& rows, std::vector<std::uint8_t>& out) {
    TMQEncoder coder(out);
    std::vector<std::uint8_t> states(65536, 0);
    TRowWords words(rows);
    const auto width = static_cast<std::size_t>(rows.Width);
    bool typical = false; // LTP: the previous row was the same as the one above it
    for (int y = 0; y < rows.Height; ++y) {
        words.Advance(y);
        const bool same = words.SameAsAbove();
        coder.Encode(states[CTypicalContext], same != typical ? 1 : 0);
        typical = same;
        if (same) {
            continue;
        }
        const std::uint64_t* r0 = words.Row(0);
        const std::uint64_t* r1 = words.Row(1);
        const std::uint64_t* r2 = words.Row(2);
        std::uint64_t run = 0; // white pixels in a white context, not yet coded
        for (std::size_t x0 = 0; x0 < width; x0 += 32) {
            const auto n = static_cast<unsigned>(std::min<std::size_t>(32, width - x0));
            // Each window starts at pixel x0-4: pixel x0+i is its bit 59-i.
            const std::uint64_t w0 = TRowWords::Window(r0, x0);
            const std::uint64_t w1 = TRowWords::Window(r1, x0);
            const std::uint64_t w2 = TRowWords::Window(r2, x0);
            // A pixel is busy when it or a pixel of its context is black: in the top 32
            // bits, bit 31-i gathers offsets i..i+4 of w0, i+1..i+7 of w1, i+2..i+6 of w2.
            std::uint64_t b0 = w0 | (w0 << 1);
            b0 |= b0 << 2;
            b0 |= b0 << 1;
            std::uint64_t b1 = w1 << 1;
            b1 |= b1 << 1;
            b1 |= b1 << 2;
            b1 |= b1 << 3;
            std::uint64_t b2 = w2 << 2;
            b2 |= b2 << 1;
            b2 |= b2 << 2;
            b2 |= b2 << 1;
            auto busy = static_cast<std::uint32_t>((b0 | b1 | b2) >> 32);
            if (n < 32) {
                busy &= ~(0xFFFFFFFFu >> n);
            }
            unsigned next = 0; // the first pixel of the group not yet counted or coded
            while (busy != 0) {
                const auto i = static_cast<unsigned>(std::countl_zero(busy));
                busy &= ~(0x80000000u >> i);
                run += i - next;
                EncodeWhiteRun(coder, states[0], run);
                run = 0;
                const unsigned context = static_cast<unsigned>(((w2 >> (57 - i)) & 0x1F) << 11) |
                                         static_cast<unsigned>(((w1 >> (56 - i)) & 0x7F) << 4) |
                                         static_cast<unsigned>((w0 >> (60 - i)) & 0xF);
                coder.Encode(states[context], static_cast<unsigned>(w0 >> (59 - i)) & 1);
                next = i + 1;
            }
            run += n - next;
        }
        EncodeWhiteRun(coder, states[0], run);
    }
    coder.Flush();
}

} // namespace

std::vector<std::uint8_t> EncodeJBIG2(const TzkBilevelRows& rows) {
    if (rows.Width < 0 || rows.Height < 0) {
        throw ERangeError("Invalid bitmap size for JBIG2 coding");
    }
    if (rows.Width > 0 && rows.Height > 0 && !rows.Row) {
        throw ERangeError("No rows to encode");
    }
    const auto width = static_cast<std::uint32_t>(rows.Width);
    const auto height = static_cast<std::uint32_t>(rows.Height);
    std::vector<std::uint8_t> out;
    // The page: its size, no resolution, eventually lossless, white by default, combined by OR.
    PutSegmentHeader(out, 0, CSegmentPageInformation, 19);
    PutUint32(out, width);
    PutUint32(out, height);
    PutUint32(out, 0);
    PutUint32(out, 0);
    out.push_back(0x01);
    out.push_back(0); // not striped
    out.push_back(0);

    // The region over the whole page; its data length is known once it is coded.
    PutSegmentHeader(out, 1, CSegmentImmediateGenericRegion, 0);
    const std::size_t lengthAt = out.size() - 4;
    const std::size_t dataAt = out.size();
    PutUint32(out, width);
    PutUint32(out, height);
    PutUint32(out, 0);
    PutUint32(out, 0);
    out.push_back(0);    // combined by OR
    out.push_back(0x08); // arithmetic coding, template 0, typical prediction on
    for (const std::int8_t a : CNominalPixels) {
        out.push_back(static_cast<std::uint8_t>(a));
    }
    if (width > 0 && height > 0) {
        EncodeGenericRegion(rows, out);
    } else {
        TMQEncoder(out).Flush();
    }
    const std::size_t length = out.size() - dataAt;
    for (int i = 0; i < 4; ++i) {
        out[lengthAt + static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(length >> (24 - 8 * i));
    }
    return out;
}

std::vector<std::uint8_t> EncodeBitmapAsJBIG2(const TBitmap& bitmap) {
    std::vector<std::uint8_t> out;
    ReadBitmapAsBilevelRows(bitmap, [&](const TzkBilevelRows& rows) { out = EncodeJBIG2(rows); });
    return out;
}

} // namespace pressglint

// Follows Group 4 data code by code to tell whether it decodes cleanly, without producing
// pixels: a row is kept as its colour changes only, so the cost follows the number of codes.

#include "pdf/zkCCITT.h"

#include "pdf/zkCCITTTables.h"

#include <algorithm>
#include <cstring>

namespace pressglint {

namespace {

/// Reads the data a few bits at a time, the first bit the most significant of the first byte.
/// Bits past the end read as 0 (no code is all zeros, so decoding stops there), and Overrun
/// tells whether any was consumed.
class TBitReader {
public:
    TBitReader(const std::uint8_t* data, std::size_t size) : FData(data), FSize(size) {}

    /// The buffered bits, left-aligned: at least 32 of them (0 bits below those).
    [[gnu::always_inline]] std::uint64_t Word() {
        if (FCount < 32) {
            Refill();
        }
        return FBits;
    }

    /// The next `n` bits (1 to 25) as a number.
    [[gnu::always_inline]] unsigned Peek(int n) {
        if (FCount < n) {
            Refill();
        }
        return static_cast<unsigned>(FBits >> (64 - n));
    }

    /// Consumes `n` bits (0 to 63) of those buffered.
    [[gnu::always_inline]] void Skip(int n) {
        FBits <<= n;
        FCount -= n;
    }

    bool Overrun() const {
        return std::uint64_t{FPos} * 8 - static_cast<std::uint64_t>(FCount) >
               std::uint64_t{FSize} * 8;
    }

private:
    /// Fills the buffer to more than 56 bits.
    void Refill() {
        if (FPos + 8 <= FSize) {
            std::uint64_t word = 0;
            std::memcpy(&word, FData + FPos, 8);
            word = __builtin_bswap64(word);
            const int take = (64 - FCount) / 8; // whole bytes that fit
            const int filled = FCount + 8 * take;
            word >>= FCount;
            if (filled < 64) {
                word &= ~((std::uint64_t{1} << (64 - filled)) - 1);
            }
            FBits |= word;
            FCount = filled;
            FPos += static_cast<std::size_t>(take);
            return;
        }
        while (FCount <= 56) {
            const std::uint64_t byte = FPos < FSize ? FData[FPos] : 0;
            ++FPos;
            FBits |= byte << (56 - FCount);
            FCount += 8;
        }
    }

    const std::uint8_t* FData;
    std::size_t FSize;
    std::size_t FPos = 0;    // bytes taken into FBits, the zeros past the end counted
    std::uint64_t FBits = 0; // the next FCount bits, left-aligned
    int FCount = 0;
};

/// A run-length code found by its first CRunPeekBits bits (the longest code's length).
struct TRunEntry {
    std::uint16_t Run = 0;
    std::uint8_t Length = 0; // 0: these bits start no code
};
constexpr int CRunPeekBits = 13;

struct TRunTable {
    TRunEntry Entries[1 << CRunPeekBits];
};

TRunTable MakeRunTable(const TzkCCITTCode* terminating, const TzkCCITTCode* makeUp) {
    TRunTable table{};
    const auto add = [&table](TzkCCITTCode code, int run) {
        const int spare = CRunPeekBits - code.Length;
        const unsigned first = unsigned{code.Bits} << spare;
        for (unsigned i = 0; i < (1u << spare); ++i) {
            table.Entries[first + i] = {static_cast<std::uint16_t>(run), code.Length};
        }
    };
    for (int run = 0; run < 64; ++run) {
        add(terminating[run], run);
    }
    for (int i = 1; i <= CMaxMakeUpRun / 64; ++i) {
        add(makeUp[i], 64 * i);
    }
    return table;
}

const TRunTable& WhiteRuns() {
    static const TRunTable table = MakeRunTable(CWhiteCodes, CWhiteMakeUpCodes);
    return table;
}

const TRunTable& BlackRuns() {
    static const TRunTable table = MakeRunTable(CBlackCodes, CBlackMakeUpCodes);
    return table;
}

/// A mode code found by its first 7 bits (the longest mode code's length).
enum class TMode : std::uint8_t { mNone, mPass, mHorizontal, mVertical };
struct TModeEntry {
    TMode Mode = TMode::mNone; // mNone: an extension code, an end of line or no code
    std::uint8_t Length = 0;
    std::int8_t Offset = 0; // a1 - b1 of a vertical mode
};
constexpr int CModePeekBits = 7;

struct TModeTable {
    TModeEntry Entries[1 << CModePeekBits];
};

constexpr TModeTable MakeModeTable() {
    TModeTable table{};
    const auto add = [&table](TzkCCITTCode code, TMode mode, int offset) {
        const int spare = CModePeekBits - code.Length;
        const unsigned first = unsigned{code.Bits} << spare;
        for (unsigned i = 0; i < (1u << spare); ++i) {
            table.Entries[first + i] = {mode, code.Length, static_cast<std::int8_t>(offset)};
        }
    };
    add(CPassCode, TMode::mPass, 0);
    add(CHorizontalCode, TMode::mHorizontal, 0);
    for (int k = -3; k <= 3; ++k) {
        add(CVerticalCodes[k + 3], TMode::mVertical, k);
    }
    return table;
}
constexpr TModeTable CModes = MakeModeTable();

/// Reads one run: make-up codes, then a terminating code. False for bits that are no code of
/// the colour, or a run longer than `limit`.
[[gnu::always_inline]] inline bool ReadRun(TBitReader& bits, const TRunTable& table, int limit,
                                           int& run) {
    run = 0;
    for (;;) {
        const TRunEntry e = table.Entries[bits.Peek(CRunPeekBits)];
        if (e.Length == 0) {
            return false;
        }
        bits.Skip(e.Length);
        run += e.Run;
        if (run > limit) {
            return false;
        }
        if (e.Run < 64) {
            return true;
        }
    }
}

/// Three copies of the width past a row's last change, so that b1 and b2 can always be read
/// without a bounds test.
constexpr int CSentinels = 3;

/// The most changes a row may need for its data to be followed (two rows of them take 32 MiB).
constexpr std::size_t CMaxChanges = std::size_t{1} << 22;

} // namespace

bool IsWellFormedGroup4(const std::uint8_t* data, std::size_t size, int width, int height,
                        const std::function<void(const TzkRowChanges&)>& onRow) {
    if (width <= 0 || height <= 0 || data == nullptr) {
        return false;
    }
    const TRunTable& white = WhiteRuns();
    const TRunTable& black = BlackRuns();
    TBitReader bits(data, size);
    // Changes of the row above (the first row's reference is white) and of the row decoded:
    // at most one a column, then the sentinels. Even entries of a row are changes to black,
    // odd ones changes to white.
    // Every change takes at least one bit of the data, which bounds the room for changes when
    // the width is large; rows that could need more room than CMaxChanges are not followed.
    const std::size_t most = std::min(static_cast<std::size_t>(width), size * 8);
    if (most > CMaxChanges) {
        return false;
    }
    // Each row's changes follow a guard of -1, left of every a0 but the imaginary one.
    const std::size_t room = 1 + most + CSentinels;
    std::vector<int> buffers(2 * room, width);
    buffers[0] = buffers[room] = -1;
    int* ref = buffers.data() + 1;
    int* row = ref + room;
    TzkRowChanges changes;
    const int* refEnd = ref; // ref's first sentinel
    for (int y = 0; y < height; ++y) {
        int* end = row;
        int a0 = -1; // the imaginary white pixel before the row
        // b1: the first change of ref right of a0 of the other colour than a0's. Its index is
        // even while a0's colour is white, so it also tells that colour. It is found anew after
        // the codes that may move a0 past it (horizontal mode, VR); while a0 is left of the
        // right edge, the sentinels stop the search.
        const int* b1 = ref;
        const auto findB1 = [&b1, &a0, width] {
            if (a0 < width) {
                while (*b1 <= a0) {
                    b1 += 2;
                }
            }
        };
        while (a0 < width) {
            const std::uint64_t word = bits.Word();
            if (word >> 63) [[likely]] {
                // V0 codes (a single 1 bit each): the row takes the changes from b1 on as they
                // are, each new b1 being the next change of ref, up to the right edge.
                // At most 63 at a time, so that no shift is by the word's width.
                const int n = __builtin_clzll(~word | 1);
                // b1 may lie on the second sentinel: no change of ref is left then.
                const int left = b1 < refEnd ? static_cast<int>(refEnd - b1) : 0;
                const int k = n <= left ? n : left;
                for (int i = 0; i < k; ++i) {
                    end[i] = b1[i];
                }
                end += k;
                if (k < n) { // V0 onto the right edge ends the row
                    bits.Skip(k + 1);
                    a0 = width;
                } else {
                    bits.Skip(n);
                    a0 = b1[n - 1];
                    b1 += n;
                }
                continue;
            }
            const TModeEntry mode = CModes.Entries[word >> (64 - CModePeekBits)];
            bits.Skip(mode.Length);
            if (mode.Mode == TMode::mVertical) {
                const int a1 = *b1 + mode.Offset;
                if (a1 <= a0 || a1 > width) {
                    return false;
                }
                if (a1 < width) {
                    *end++ = a1; // right of every change so far
                }
                a0 = a1;
                --b1; // the guard when b1 was the first change
                findB1();
            } else if (mode.Mode == TMode::mHorizontal) {
                const bool isBlack = ((b1 - ref) & 1) != 0;
                const int start = a0 < 0 ? 0 : a0;
                int run1 = 0, run2 = 0;
                if (!ReadRun(bits, isBlack ? black : white, width - start, run1) ||
                    !ReadRun(bits, isBlack ? white : black, width - start - run1, run2)) {
                    return false;
                }
                const int a1 = start + run1, a2 = a1 + run2;
                // A run of no pixels is coded only for a row that starts black (a0a1) or where
                // a1 is the right edge (a1a2). Anywhere else it is a change that changes
                // nothing, and decoders disagree on the reference row it leaves: libtiff keeps
                // it as a pair of changes, others drop it.
                if ((run1 == 0 && a0 >= 0) || (run2 == 0 && a1 < width)) {
                    return false;
                }
                if (a1 < width) {
                    *end++ = a1;
                }
                if (a2 < width) {
                    *end++ = a2;
                }
                a0 = a2;
                findB1();
            } else if (mode.Mode == TMode::mPass) {
                const int b2 = b1[1];
                if (b2 >= width) {
                    return false;
                }
                a0 = b2;
                b1 += 2; // right of b2, as changes only increase
            } else {
                return false;
            }
        }
        if (bits.Overrun()) {
            return false;
        }
        std::fill(end, end + CSentinels, width);
        if (onRow) {
            changes.assign(row, end);
            onRow(changes);
        }
        std::swap(ref, row);
        refEnd = end;
    }
    return true;
}

} // namespace pressglint

#include "pdf/zkCCITT.h"

#include "pdf/zkCCITTTables.h"
#include "platform/Narrow.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdlib>

namespace pressglint {

namespace {

/// Packs code words into bytes, the first bit of the data in the most significant bit of the
/// first byte. Whole bytes leave as soon as they are complete.
class TBitPacker {
public:
    explicit TBitPacker(std::vector<std::uint8_t>& out) : FOut(out) {}

    void Put(TzkCCITTCode code) {
        FBits = (FBits << code.Length) | code.Bits;
        FCount += code.Length;
        while (FCount >= 8) {
            FCount -= 8;
            FOut.push_back(static_cast<std::uint8_t>(FBits >> FCount));
        }
    }

    /// Pads the pending bits with 0 bits to a whole byte and writes it.
    void Finish() {
        if (FCount > 0) {
            FOut.push_back(static_cast<std::uint8_t>(FBits << (8 - FCount)));
            FCount = 0;
        }
    }

private:
    std::vector<std::uint8_t>& FOut;
    std::uint64_t FBits = 0; // only the low FCount bits are pending
    int FCount = 0;
};

/// Codes a run of `length` pixels: make-up codes of 2560 while the run is that long, then
/// the make-up code for the largest multiple of 64 below it, then the terminating code.
void PutRun(TBitPacker& packer, int length, bool black) {
    const TzkCCITTCode* terminating = black ? CBlackCodes : CWhiteCodes;
    const TzkCCITTCode* makeUp = black ? CBlackMakeUpCodes : CWhiteMakeUpCodes;
    while (length >= CMaxMakeUpRun) {
        packer.Put(makeUp[CMaxMakeUpRun / 64]);
        length -= CMaxMakeUpRun;
    }
    if (length > 63) {
        packer.Put(makeUp[length / 64]);
        length %= 64;
    }
    packer.Put(terminating[length]);
}

bool PackedIsBlack(const std::uint8_t* row, int x) {
    return ((row[x >> 3] >> (7 - (x & 7))) & 1) == 0;
}

/// The first pixel from x on whose colour is not `black`, or width when there is none.
/// Skips whole bytes of the current colour.
int NextChangePacked(const std::uint8_t* row, int x, int width, bool black) {
    while (x < width && (x & 7) != 0) {
        if (PackedIsBlack(row, x) != black) {
            return x;
        }
        ++x;
    }
    const std::uint8_t same = black ? 0x00 : 0xFF;
    while (x + 8 <= width && row[x >> 3] == same) {
        x += 8;
    }
    if (x + 8 <= width) {
        return x + std::countl_zero(static_cast<std::uint8_t>(row[x >> 3] ^ same));
    }
    while (x < width && PackedIsBlack(row, x) == black) {
        ++x;
    }
    return x;
}

int NextChangeBytes(const std::uint8_t* row, int x, int width, bool black) {
    while (x < width && (row[x] == 0) == black) {
        ++x;
    }
    return x;
}

/// Fills `changes` with the changing elements of one row: the positions (pixel x is
/// position x + 1) where the colour differs from the pixel before, the line starting white,
/// so that even indexes turn to black and odd ones to white. Three entries width + 1 close
/// the list (the imaginary element after the line and two guards), so no search runs past
/// it. Returns the number of changes.
int FindChanges(const std::uint8_t* row, int width, TzkBilevelRowFormat format,
                std::vector<int>& changes) {
    int count = 0;
    bool black = false;
    int x = 0;
    for (;;) {
        x = format == TzkBilevelRowFormat::brPacked1Bit ? NextChangePacked(row, x, width, black)
                                                        : NextChangeBytes(row, x, width, black);
        if (x >= width) {
            break;
        }
        changes[static_cast<std::size_t>(count++)] = x + 1;
        black = !black;
    }
    for (std::size_t i = 0; i < 3; ++i) {
        changes[static_cast<std::size_t>(count) + i] = width + 1;
    }
    return count;
}

/// One row in modified Huffman runs: white and black alternate from a white run, which is
/// coded even when it is empty.
void EncodeRowOneDimensional(TBitPacker& packer, const std::vector<int>& changes, int count) {
    int position = 1;
    bool black = false;
    for (std::size_t i = 0; i <= static_cast<std::size_t>(count); ++i) {
        PutRun(packer, changes[i] - position, black);
        position = changes[i];
        black = !black;
    }
}

/// One row coded against the reference line (T.4 4.2, T.6 2.2). Both lines are changing
/// element lists as FindChanges makes them; a0 = 0 is the imaginary white element before the
/// line. The search positions only move forward (b1's by at most one step back), so the
/// row costs time linear in its changes.
void EncodeRowTwoDimensional(TBitPacker& packer, const std::vector<int>& coding,
                             const std::vector<int>& reference, int width) {
    const int end = width + 1;
    int a0 = 0;
    bool black = false; // colour of a0
    std::size_t ai = 0;
    std::size_t bi = 0;
    while (a0 < end) {
        while (coding[ai] <= a0) {
            ++ai;
        }
        const int a1 = coding[ai];
        // b1: the first reference element right of a0 whose colour is opposite to a0's.
        // Every element before the previous b1's predecessor lies at or left of the old a0.
        if (bi > 0) {
            --bi;
        }
        while (reference[bi] <= a0) {
            ++bi;
        }
        if (((bi & 1) == 0) == black) {
            ++bi;
        }
        const int b1 = reference[bi];
        const int b2 = reference[bi + 1];
        if (b2 < a1) {
            packer.Put(CPassCode);
            a0 = b2;
        } else if (std::abs(a1 - b1) <= 3) {
            packer.Put(CVerticalCodes[a1 - b1 + 3]);
            a0 = a1;
            black = !black;
        } else {
            const int a2 = coding[ai + 1];
            packer.Put(CHorizontalCode);
            // At the line start a0 is the imaginary element before the first pixel.
            PutRun(packer, a0 == 0 ? a1 - 1 : a1 - a0, black);
            PutRun(packer, a2 - a1, !black);
            a0 = a2;
        }
    }
}

} // namespace

std::vector<std::uint8_t> EncodeCCITT(const TzkBilevelRows& rows, TzkCCITTCoding coding) {
    if (rows.Width < 0 || rows.Height < 0 || rows.Width > INT_MAX - 4) {
        throw ERangeError("Invalid bitmap size for CCITT coding");
    }
    std::vector<std::uint8_t> out;
    TBitPacker packer(out);
    const bool twoDimensional = coding == TzkCCITTCoding::ccGroup4;
    if (rows.Width > 0 && rows.Height > 0) {
        if (!rows.Row) {
            throw ERangeError("No rows to encode");
        }
        const std::size_t entries = static_cast<std::size_t>(rows.Width) + 3;
        std::vector<int> line(entries);
        std::vector<int> reference(entries);
        // The line above the first is imaginary and white: no changes.
        std::fill(reference.begin(), reference.begin() + 3, rows.Width + 1);
        for (int y = 0; y < rows.Height; ++y) {
            const std::uint8_t* row = rows.Row(y);
            if (row == nullptr) {
                throw ERangeError("Missing bitmap row");
            }
            const int count = FindChanges(row, rows.Width, rows.Format, line);
            if (twoDimensional) {
                EncodeRowTwoDimensional(packer, line, reference, rows.Width);
                line.swap(reference);
            } else {
                EncodeRowOneDimensional(packer, line, count);
            }
        }
    }
    if (twoDimensional) {
        packer.Put(CEndOfLineCode);
        packer.Put(CEndOfLineCode);
    }
    packer.Finish();
    return out;
}

TzkBilevelRows BilevelRowsFromMemory(const std::uint8_t* data, std::size_t stride, int width,
                                     int height, TzkBilevelRowFormat format) {
    TzkBilevelRows rows;
    rows.Width = width;
    rows.Height = height;
    rows.Format = format;
    rows.Row = [data, stride](int row) { return data + static_cast<std::size_t>(row) * stride; };
    return rows;
}

void ReadBitmapAsBilevelRows(const TBitmap& bitmap,
                             const std::function<void(const TzkBilevelRows&)>& use) {
    const TBitmap* source = &bitmap;
    bool inverted = false;
    TBitmap reduced;
    if (bitmap.PixelFormat() == TPixelFormat::pf1bit && bitmap.Palette().size() == 2) {
        const TColor first = bitmap.Palette()[0] & 0xFFFFFF;
        const TColor second = bitmap.Palette()[1] & 0xFFFFFF;
        if (first == clWhite && second == clBlack) {
            inverted = true;
        } else if (first != clBlack || second != clWhite) {
            source = nullptr;
        }
    } else {
        source = nullptr;
    }
    if (bitmap.Empty()) {
        use(TzkBilevelRows{});
        return;
    }
    if (source == nullptr) {
        // Through 24 bits, so a two-colour palette other than black and white is resolved
        // by the colours it holds.
        reduced.Assign(bitmap);
        reduced.SetPixelFormat(TPixelFormat::pf24bit);
        reduced.SetPixelFormat(TPixelFormat::pf1bit);
        source = &reduced;
    }
    TzkBilevelRows rows;
    rows.Width = source->Width();
    rows.Height = source->Height();
    rows.Format = TzkBilevelRowFormat::brPacked1Bit;
    std::vector<std::uint8_t> flipped;
    if (inverted) {
        flipped.resize((static_cast<std::size_t>(rows.Width) + 7) / 8);
        rows.Row = [source, &flipped](int y) {
            const std::uint8_t* row = source->ScanLine(y);
            for (std::size_t i = 0; i < flipped.size(); ++i) {
                flipped[i] = static_cast<std::uint8_t>(~row[i]);
            }
            return static_cast<const std::uint8_t*>(flipped.data());
        };
    } else {
        rows.Row = [source](int y) { return source->ScanLine(y); };
    }
    use(rows);
}

std::vector<std::uint8_t> EncodeBitmapAsCCITT(const TBitmap& bitmap, TzkCCITTCoding coding) {
    std::vector<std::uint8_t> out;
    ReadBitmapAsBilevelRows(bitmap,
                            [&](const TzkBilevelRows& rows) { out = EncodeCCITT(rows, coding); });
    return out;
}

} // namespace pressglint

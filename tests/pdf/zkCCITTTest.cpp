// The CCITT fax encoder: its output is decoded by libtiff and by two PDF readers (mutool,
// poppler) and must give back the exact bitmap, in both codings; a few byte-exact cases pin the
// code words.

#include "pdf/zkCCITT.h"

#include "BilevelFixtures.h"
#include "pdf/zkCCITTTables.h"
#include "pdf/zkJBIG2.h"
#include "platform/Exception.h"
#include "support/TestSupport.h"

#include <tiffio.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace pressglint {
namespace {

using test::Blocks;
using test::Checkerboard;
using test::Filled;
using test::Fixtures;
using test::Noise;
using test::PackRows;
using test::RunLadder;
using test::SamePixels;
using test::TImage;

/// Rows of one byte a pixel: 0 black, white as `whiteValue(x, y)` (non-zero).
template <class F> std::vector<std::uint8_t> ByteRows(const TImage& img, F whiteValue) {
    std::vector<std::uint8_t> out(img.Black.size());
    for (int y = 0; y < img.Height; ++y) {
        for (int x = 0; x < img.Width; ++x) {
            out[static_cast<std::size_t>(y) * img.Width + x] = img.At(x, y) ? 0 : whiteValue(x, y);
        }
    }
    return out;
}

std::vector<std::uint8_t> Encode(const TImage& img, TzkCCITTCoding coding) {
    std::size_t stride = 0;
    const auto packed = PackRows(img, stride);
    return EncodeCCITT(BilevelRowsFromMemory(packed.data(), stride, img.Width, img.Height,
                                             TzkBilevelRowFormat::brPacked1Bit),
                       coding);
}

std::string g_tiffMessages;

void CollectTiffMessage(const char* module, const char* fmt, va_list ap) {
    char buf[512];
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    g_tiffMessages += std::string(module ? module : "") + ": " + buf + "\n";
}

/// Wraps the data as the single strip of a TIFF file and decodes it with libtiff. Group 4 is
/// compression 4; the one-dimensional data is modified Huffman (compression 2) with the
/// row alignment switched off, since our rows follow each other bit by bit.
std::vector<std::uint8_t> DecodeWithLibtiff(const std::vector<std::uint8_t>& data, int width,
                                            int height, TzkCCITTCoding coding,
                                            const std::string& path) {
    g_tiffMessages.clear();
    TIFFSetErrorHandler(CollectTiffMessage);
    TIFFSetWarningHandler(CollectTiffMessage);
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (tif == nullptr) {
        ADD_FAILURE() << "cannot create " << path;
        return {};
    }
    const bool g4 = coding == TzkCCITTCoding::ccGroup4;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, g4 ? COMPRESSION_CCITTFAX4 : COMPRESSION_CCITTRLE);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(height));
    std::vector<std::uint8_t> copy = data;
    EXPECT_EQ(TIFFWriteRawStrip(tif, 0, copy.data(), static_cast<tmsize_t>(copy.size())),
              static_cast<tmsize_t>(copy.size()));
    TIFFClose(tif);

    tif = TIFFOpen(path.c_str(), "r");
    if (tif == nullptr) {
        ADD_FAILURE() << "cannot read back " << path << ": " << g_tiffMessages;
        return {};
    }
    if (!g4) {
        TIFFSetField(tif, TIFFTAG_FAXMODE, FAXMODE_NORTC | FAXMODE_NOEOL);
    }
    const std::size_t rowBytes = (static_cast<std::size_t>(width) + 7) / 8;
    std::vector<std::uint8_t> decoded(rowBytes * height, 0xAA);
    const tmsize_t got =
        TIFFReadEncodedStrip(tif, 0, decoded.data(), static_cast<tmsize_t>(decoded.size()));
    TIFFClose(tif);
    EXPECT_EQ(got, static_cast<tmsize_t>(decoded.size())) << g_tiffMessages;
    EXPECT_EQ(g_tiffMessages, "");
    // libtiff fills black runs with 1 bits.
    std::vector<std::uint8_t> black(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            black[static_cast<std::size_t>(y) * width + x] =
                (decoded[y * rowBytes + (x >> 3)] >> (7 - (x & 7))) & 1;
        }
    }
    return black;
}

/// The /Filter and /DecodeParms entries of the coding's data.
std::string CCITTFilter(TzkCCITTCoding coding, int width, int height) {
    const std::string parms =
        coding == TzkCCITTCoding::ccGroup4 ? "/K -1" : "/K 0 /EndOfBlock false";
    return "/Filter /CCITTFaxDecode /DecodeParms << " + parms + " /Columns " +
           std::to_string(width) + " /Rows " + std::to_string(height) + " >>";
}

class CCITTDecodeBack : public ::testing::TestWithParam<TzkCCITTCoding> {};

TEST_P(CCITTDecodeBack, LibtiffGivesBackTheBitmap) {
    test::TempDir dir;
    for (const auto& c : Fixtures()) {
        SCOPED_TRACE(c.Name);
        const auto data = Encode(c.Image, GetParam());
        const auto decoded = DecodeWithLibtiff(data, c.Image.Width, c.Image.Height, GetParam(),
                                               dir.File(c.Name + ".tif"));
        EXPECT_TRUE(SamePixels(c.Image, decoded));
    }
}

// Two PDF readers: mutool renders the page one pixel a point; poppler's pdfimages decodes
// the image stream on its own (its page rendering resamples, so it is not used for pixels).
TEST_P(CCITTDecodeBack, PdfReadersGiveBackTheBitmap) {
    if (!test::HaveProgram("mutool") || !test::HaveProgram("pdfimages")) {
        GTEST_SKIP() << "mutool or pdfimages is not installed";
    }
    test::TempDir dir;
    for (const auto& c : Fixtures()) {
        SCOPED_TRACE(c.Name);
        test::ExpectReadersShowTheImage(c.Image, Encode(c.Image, GetParam()),
                                        CCITTFilter(GetParam(), c.Image.Width, c.Image.Height),
                                        c.Name, dir);
    }
}

// The row formats agree: packed bits, bytes of 0/255 and bytes whose white is any non-zero
// value all give the same data.
TEST_P(CCITTDecodeBack, RowFormatsGiveTheSameData) {
    for (const auto& c : {Noise(37, 13, 3), Blocks(300, 50, 8), RunLadder()}) {
        const auto packed = Encode(c, GetParam());
        const auto full = ByteRows(c, [](int, int) { return std::uint8_t{255}; });
        const auto grey = ByteRows(
            c, [](int x, int y) { return static_cast<std::uint8_t>(1 + (x * 7 + y * 13) % 255); });
        for (const auto* bytes : {&full, &grey}) {
            EXPECT_EQ(
                EncodeCCITT(BilevelRowsFromMemory(bytes->data(), static_cast<std::size_t>(c.Width),
                                                  c.Width, c.Height, TzkBilevelRowFormat::brBytes),
                            GetParam()),
                packed);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Codings, CCITTDecodeBack,
                         ::testing::Values(TzkCCITTCoding::ccOneDimensional,
                                           TzkCCITTCoding::ccGroup4),
                         [](const auto& param) {
                             return param.param == TzkCCITTCoding::ccGroup4 ? "Group4"
                                                                            : "OneDimensional";
                         });

// ----------------------------------------------------------------------------------------
// Code words

std::string Bits(const std::vector<std::uint8_t>& data) {
    std::string s;
    for (std::uint8_t b : data) {
        for (int i = 7; i >= 0; --i) {
            s += ((b >> i) & 1) ? '1' : '0';
        }
    }
    return s;
}

const std::string EOFB = "000000000001000000000001";

TEST(CCITTCodeWords, PinnedRows) {
    struct TRow {
        const char* Name;
        TImage Image;
        TzkCCITTCoding Coding;
        std::string Expected; // without the padding
    };
    TImage firstBlack(8, 1);
    firstBlack.At(0, 0) = 1;
    TImage run2559(2600, 1);
    for (int x = 2559; x < 2600; ++x) {
        run2559.At(x, 0) = 1;
    }
    const std::vector<TRow> rows = {
        // An all-white row against the white line above: V0, then the end of the block.
        {"g4_white_row", Filled(8, 1, false), TzkCCITTCoding::ccGroup4, "1" + EOFB},
        // First pixel black: horizontal mode with the white run 0, then V0 to the end.
        {"g4_first_black", firstBlack, TzkCCITTCoding::ccGroup4,
         "001"
         "00110101"
         "010"
         "1" +
             EOFB},
        // A black row under white: horizontal with white 0 and black 8 (a2 is the line end).
        {"g4_black_row", Filled(8, 1, true), TzkCCITTCoding::ccGroup4,
         "001"
         "00110101"
         "000101" +
             EOFB},
        // A black row in one dimension starts with the white run 0.
        {"1d_black_row", Filled(8, 1, true), TzkCCITTCoding::ccOneDimensional,
         "00110101"
         "000101"},
        // A run of exactly 64: make-up 64, then the terminating code for 0.
        {"1d_white_64", Filled(64, 1, false), TzkCCITTCoding::ccOneDimensional,
         "11011"
         "00110101"},
        // White 2559 = make-up 2496 + terminating 63, then black 41.
        {"1d_white_2559", run2559, TzkCCITTCoding::ccOneDimensional,
         "000000011110"
         "00110100"
         "000001101101"},
        {"g4_white_2559", run2559, TzkCCITTCoding::ccGroup4,
         "001"
         "000000011110"
         "00110100"
         "000001101101" +
             EOFB},
        // 2560 and more start with the extended make-up code 2560 for each full 2560.
        {"1d_white_5121", Filled(5121, 1, false), TzkCCITTCoding::ccOneDimensional,
         "000000011111"
         "000000011111"
         "000111"},
        // Two rows run on without end-of-line codes or alignment.
        {"1d_two_rows", Filled(3, 2, false), TzkCCITTCoding::ccOneDimensional,
         "1000"
         "1000"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Name);
        const std::string bits = Bits(Encode(r.Image, r.Coding));
        std::string expected = r.Expected;
        expected.append((8 - expected.size() % 8) % 8, '0');
        EXPECT_EQ(bits, expected);
    }
}

TEST(CCITTCodeWords, TablesMatchTheSpotValues) {
    EXPECT_EQ(CWhiteCodes[0].Bits, 0b00110101);
    EXPECT_EQ(CWhiteCodes[0].Length, 8);
    EXPECT_EQ(CBlackCodes[0].Bits, 0b0000110111);
    EXPECT_EQ(CBlackCodes[0].Length, 10);
    EXPECT_EQ(CWhiteMakeUpCodes[1].Bits, 0b11011);
    EXPECT_EQ(CBlackMakeUpCodes[1].Length, 10);
    for (int i = 28; i <= 40; ++i) {
        EXPECT_EQ(CWhiteMakeUpCodes[i].Bits, CBlackMakeUpCodes[i].Bits) << i;
        EXPECT_EQ(CWhiteMakeUpCodes[i].Length, CBlackMakeUpCodes[i].Length) << i;
    }
    EXPECT_EQ(CWhiteMakeUpCodes[40].Bits, 0b000000011111);
    EXPECT_EQ(CWhiteMakeUpCodes[40].Length, 12);
}

// A bitmap is read through its palette whatever its format: packed rows of either palette
// order, indexed and true-colour pixels (light white, dark black) all code the same image.
TEST(CCITTBitmaps, EveryPixelFormatCodesTheSameImage) {
    const TImage img = Blocks(77, 23, 4);
    struct TVariant {
        const char* Name;
        TPixelFormat Format;
        std::vector<TColor> Palette; // empty: the format's own
        TColor Black, White;
    };
    const std::vector<TVariant> variants = {
        {"pf1bit", TPixelFormat::pf1bit, {}, clBlack, clWhite},
        {"pf1bit_white_first", TPixelFormat::pf1bit, {clWhite, clBlack}, clBlack, clWhite},
        {"pf1bit_coloured",
         TPixelFormat::pf1bit,
         {RGB(0, 0, 128), RGB(255, 255, 0)},
         RGB(0, 0, 128),
         RGB(255, 255, 0)},
        {"pf8bit_grey", TPixelFormat::pf8bit, {}, RGB(90, 90, 90), RGB(200, 200, 200)},
        {"pf24bit", TPixelFormat::pf24bit, {}, RGB(0, 0, 128), RGB(255, 255, 0)},
    };
    std::size_t stride = 0;
    const auto packed = PackRows(img, stride);
    const auto jbig2 = EncodeJBIG2(BilevelRowsFromMemory(
        packed.data(), stride, img.Width, img.Height, TzkBilevelRowFormat::brPacked1Bit));
    for (const auto& v : variants) {
        SCOPED_TRACE(v.Name);
        TBitmap bmp(img.Width, img.Height, v.Format);
        if (!v.Palette.empty()) {
            bmp.Palette() = v.Palette;
        }
        for (int y = 0; y < img.Height; ++y) {
            for (int x = 0; x < img.Width; ++x) {
                bmp.SetPixel(x, y, img.At(x, y) ? v.Black : v.White);
            }
        }
        for (const auto coding : {TzkCCITTCoding::ccOneDimensional, TzkCCITTCoding::ccGroup4}) {
            EXPECT_EQ(EncodeBitmapAsCCITT(bmp, coding), Encode(img, coding));
        }
        // The JBIG2 encoder reads bitmaps alike.
        EXPECT_EQ(EncodeBitmapAsJBIG2(bmp), jbig2);
    }
    TBitmap empty;
    EXPECT_EQ(Bits(EncodeBitmapAsCCITT(empty, TzkCCITTCoding::ccGroup4)), EOFB);
}

TEST(CCITTEdges, EmptyImagesAndBadSizes) {
    TzkBilevelRows none;
    EXPECT_TRUE(EncodeCCITT(none, TzkCCITTCoding::ccOneDimensional).empty());
    EXPECT_EQ(Bits(EncodeCCITT(none, TzkCCITTCoding::ccGroup4)), EOFB);
    TzkBilevelRows noRows;
    noRows.Width = 10;
    EXPECT_EQ(Bits(EncodeCCITT(noRows, TzkCCITTCoding::ccGroup4)), EOFB);

    TzkBilevelRows negative;
    negative.Width = -1;
    negative.Height = 3;
    EXPECT_THROW(EncodeCCITT(negative, TzkCCITTCoding::ccGroup4), ERangeError);
    TzkBilevelRows noSource;
    noSource.Width = 4;
    noSource.Height = 4;
    EXPECT_THROW(EncodeCCITT(noSource, TzkCCITTCoding::ccOneDimensional), ERangeError);
    noSource.Row = [](int) -> const std::uint8_t* { return nullptr; };
    EXPECT_THROW(EncodeCCITT(noSource, TzkCCITTCoding::ccGroup4), ERangeError);
}

// ----------------------------------------------------------------------------------------
// The Group 4 check

/// Bytes from a text of bits, the last byte padded with 0 bits.
std::vector<std::uint8_t> FromBits(const std::string& bits) {
    std::vector<std::uint8_t> out((bits.size() + 7) / 8, 0);
    for (std::size_t i = 0; i < bits.size(); ++i) {
        if (bits[i] == '1') {
            out[i / 8] = static_cast<std::uint8_t>(out[i / 8] | (0x80 >> (i % 8)));
        }
    }
    return out;
}

/// The image whose rows have these colour changes.
TImage FromChanges(const std::vector<TzkRowChanges>& rows, int width) {
    TImage img(width, static_cast<int>(rows.size()));
    for (int y = 0; y < img.Height; ++y) {
        bool black = false;
        std::size_t next = 0;
        for (int x = 0; x < width; ++x) {
            while (next < rows[y].size() && rows[y][next] == x) {
                black = !black;
                ++next;
            }
            img.At(x, y) = black ? 1 : 0;
        }
    }
    return img;
}

/// Whether the data is judged well formed as a w x h image, and the image its changes give.
bool CheckGroup4(const std::vector<std::uint8_t>& data, int width, int height,
                 TImage* decoded = nullptr) {
    std::vector<TzkRowChanges> rows;
    const bool ok = IsWellFormedGroup4(data.data(), data.size(), width, height,
                                       [&rows](const TzkRowChanges& r) { rows.push_back(r); });
    if (decoded != nullptr) {
        *decoded = FromChanges(rows, width);
    }
    return ok;
}

// Data from both encoders (ours, and libtiff's, which takes pass mode where ours may not) is
// well formed, and the changes the check follows are exactly the image's.
TEST(Group4Check, WellFormedDataGivesTheImage) {
    test::TempDir dir;
    // Rows that repeat the one above in hundreds of V0 codes, a long run of 1 bits.
    TImage stripes(1000, 8);
    for (int y = 0; y < stripes.Height; ++y) {
        for (int x = 0; x < stripes.Width; ++x) {
            stripes.At(x, y) = (x / (1 + y / 4)) % 2 == 1 ? 1 : 0;
        }
    }
    std::vector<test::TCase> cases = Fixtures();
    cases.push_back({"stripes", stripes});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::vector<std::uint8_t> ours = Encode(c.Image, TzkCCITTCoding::ccGroup4);
        const std::vector<std::uint8_t> theirs =
            test::LibtiffGroup4Strip(c.Image, PHOTOMETRIC_MINISWHITE, dir.File("g4.tif"));
        for (const auto* data : {&ours, &theirs}) {
            TImage decoded(0, 0);
            EXPECT_TRUE(CheckGroup4(*data, c.Image.Width, c.Image.Height, &decoded));
            EXPECT_TRUE(SamePixels(c.Image, decoded.Black));
        }
    }
}

TEST(Group4Check, DamagedOrMismatchedDataIsNot) {
    const TImage img = Blocks(300, 40, 5);
    const std::vector<std::uint8_t> good = Encode(img, TzkCCITTCoding::ccGroup4);
    ASSERT_TRUE(CheckGroup4(good, 300, 40));
    // What follows the last row is not examined: the end-of-block pattern may be missing.
    EXPECT_TRUE(CheckGroup4({good.begin(), good.end() - 3}, 300, 40));

    // Each white row over a white row is one V0 code.
    ASSERT_EQ(Bits(Encode(Filled(64, 2, false), TzkCCITTCoding::ccGroup4)), "11" + EOFB + "000000");
    std::mt19937 random(5);
    std::vector<std::uint8_t> noise(64);
    for (auto& b : noise) {
        b = static_cast<std::uint8_t>(random());
    }
    struct TCase {
        const char* Name;
        std::vector<std::uint8_t> Data;
        int Width, Height;
    } cases[] = {
        {"cut in half", {good.begin(), good.begin() + static_cast<long>(good.size() / 2)}, 300, 40},
        {"one row more than coded", good, 300, 41},
        {"one column fewer", good, 299, 40},
        {"one column more", good, 301, 40},
        {"noise", noise, 64, 16},
        {"all zero bits", std::vector<std::uint8_t>(64, 0), 64, 16},
        {"no data", {}, 64, 16},
        {"an end of line between rows",
         FromBits("1"
                  "000000000001"
                  "1" +
                  EOFB),
         64, 2},
        {"an extension code",
         FromBits("1"
                  "0000001111" +
                  EOFB),
         64, 2},
        {"a pass beyond the right edge", FromBits("0001" + EOFB), 64, 1},
        // Horizontal mode: white 4, black 0 (a change that changes nothing), then V0 to the
        // edge; libtiff keeps such a pair of changes in the reference row, others drop it.
        {"a run of no pixels inside a row",
         FromBits("001"
                  "1011"
                  "0000110111"
                  "1" +
                  EOFB),
         16, 1},
        {"zero width", good, 0, 40},
        {"negative height", good, 300, -1},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(CheckGroup4(c.Data, c.Width, c.Height)) << c.Name;
    }
    EXPECT_FALSE(IsWellFormedGroup4(nullptr, 0, 10, 10));
}

} // namespace
} // namespace pressglint

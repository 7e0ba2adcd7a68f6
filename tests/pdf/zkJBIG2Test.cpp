// The JBIG2 encoder: its data is decoded by the reference decoder (libjbig2dec, and its
// command in the embedded organisation) and by two PDF readers (mutool, poppler), and each must
// give back the exact bitmap; the segments are pinned where the PDF format fixes them.

#include "pdf/zkJBIG2.h"

#include "BilevelFixtures.h"
#include "platform/Exception.h"
#include "support/Jbig2Reference.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace pressglint {
namespace {

using test::Blocks;
using test::Checkerboard;
using test::Filled;
using test::Noise;
using test::PackRows;
using test::SamePixels;
using test::TCase;
using test::TImage;

std::vector<std::uint8_t> Encode(const TImage& img) {
    std::size_t stride = 0;
    const auto packed = PackRows(img, stride);
    return EncodeJBIG2(BilevelRowsFromMemory(packed.data(), stride, img.Width, img.Height,
                                             TzkBilevelRowFormat::brPacked1Bit));
}

/// A text-like page with scanner noise: black specks on the paper and white ones in the marks.
TImage NoisyScan(int w, int h, unsigned seed) {
    TImage img = Blocks(w, h, seed);
    std::mt19937 rng(seed);
    for (auto& p : img.Black) {
        if (rng() % 50 == 0) {
            p ^= 1;
        }
    }
    return img;
}

/// A page of text lines: rows of glyph-sized marks with white between lines and words.
TImage TextPage(int w, int h, unsigned seed) {
    TImage img(w, h);
    std::mt19937 rng(seed);
    for (int line = h / 20; line + 30 < h - h / 20; line += 50) {
        for (int x = w / 12; x + 20 < w - w / 12;) {
            const int gw = 8 + static_cast<int>(rng() % 14);
            const int top = line + static_cast<int>(rng() % 8);
            const int bottom = line + 24 + static_cast<int>(rng() % 8);
            for (int y = top; y < bottom; ++y) {
                for (int dx = 0; dx < gw; ++dx) {
                    // Strokes: the glyph's edges and a bar in the middle.
                    if (dx < 3 || dx >= gw - 3 || (y - top) % 12 < 3) {
                        img.At(x + dx, y) = 1;
                    }
                }
            }
            x += gw + 3 + (rng() % 6 == 0 ? 18 : 0);
        }
    }
    return img;
}

/// The frames every reader must give back: the bilevel fixture set (widths 1, 7, 8, 9, 2561,
/// white, black, checkerboards, noise, blocks) and pages the size of real ones.
std::vector<TCase> Frames() {
    std::vector<TCase> cases = test::Fixtures();
    cases.push_back({"a4_text_300dpi", TextPage(2480, 3508, 1)});
    cases.push_back({"noisy_scan", NoisyScan(1240, 1754, 2)});
    cases.push_back({"fax_200dpi", Blocks(1728, 1100, 3)});
    cases.push_back({"one_by_one_black", Filled(1, 1, true)});
    cases.push_back({"one_by_one_white", Filled(1, 1, false)});
    cases.push_back({"one_by_n", Noise(1, 300, 4)});
    cases.push_back({"n_by_one", Noise(300, 1, 5)});
    cases.push_back({"width_33_noise", Noise(33, 40, 6)});
    cases.push_back({"width_65_blocks", Blocks(65, 70, 7)});
    cases.push_back({"width_127_checker", Checkerboard(127, 31, 2)});
    cases.push_back({"random_large", Noise(517, 389, 8)});
    cases.push_back({"black_large", Filled(700, 300, true)});
    cases.push_back({"white_large", Filled(700, 300, false)});
    return cases;
}

TEST(JBIG2DecodeBack, ReferenceDecoderGivesBackTheBitmap) {
    for (const auto& c : Frames()) {
        SCOPED_TRACE(c.Name);
        const auto decoded = test::DecodeJbig2Embedded(Encode(c.Image));
        ASSERT_TRUE(decoded.Ok) << decoded.Messages;
        EXPECT_EQ(decoded.Messages, "");
        EXPECT_EQ(decoded.Width, static_cast<std::uint32_t>(c.Image.Width));
        EXPECT_EQ(decoded.Height, static_cast<std::uint32_t>(c.Image.Height));
        EXPECT_TRUE(SamePixels(c.Image, decoded.Black));
    }
}

TEST(JBIG2DecodeBack, DecoderCommandGivesBackTheBitmap) {
    if (!test::HaveProgram("jbig2dec")) {
        GTEST_SKIP() << "jbig2dec is not installed";
    }
    test::TempDir dir;
    for (const auto& c : Frames()) {
        SCOPED_TRACE(c.Name);
        const std::string in = dir.File(c.Name + ".jb2");
        const std::string out = dir.File(c.Name + ".pbm");
        const auto data = Encode(c.Image);
        test::WriteFileText(in, std::string(data.begin(), data.end()));
        const auto r = test::Run({"jbig2dec", "-e", "-t", "pbm", "-o", out, in});
        EXPECT_EQ(r.ExitCode, 0) << r.Errors;
        EXPECT_EQ(r.Errors, "");
        EXPECT_TRUE(SamePixels(c.Image, test::ReadPbmPixels(out, c.Image.Width, c.Image.Height)));
    }
}

// mutool renders the page one pixel a point; poppler's pdfimages decodes the image stream on
// its own. The stream is declared as the writer declares it: /DeviceGray, no /Decode, so the
// filter's 0 bits are black.
TEST(JBIG2DecodeBack, PdfReadersGiveBackTheBitmap) {
    if (!test::HaveProgram("mutool") || !test::HaveProgram("pdfimages")) {
        GTEST_SKIP() << "mutool or pdfimages is not installed";
    }
    test::TempDir dir;
    for (const auto& c : Frames()) {
        SCOPED_TRACE(c.Name);
        test::ExpectReadersShowTheImage(c.Image, Encode(c.Image), "/Filter /JBIG2Decode", c.Name,
                                        dir);
    }
}

// Packed bits and bytes of any non-zero white give the same data.
TEST(JBIG2Rows, RowFormatsGiveTheSameData) {
    for (const auto& c : {Noise(37, 13, 3), Blocks(300, 50, 8), Checkerboard(70, 9, 1)}) {
        const auto packed = Encode(c);
        std::vector<std::uint8_t> bytes(c.Black.size());
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = c.Black[i] ? 0 : static_cast<std::uint8_t>(1 + (i * 7) % 255);
        }
        EXPECT_EQ(
            EncodeJBIG2(BilevelRowsFromMemory(bytes.data(), static_cast<std::size_t>(c.Width),
                                              c.Width, c.Height, TzkBilevelRowFormat::brBytes)),
            packed);
    }
}

std::uint32_t Uint32At(const std::vector<std::uint8_t>& d, std::size_t at) {
    return (std::uint32_t{d[at]} << 24) | (std::uint32_t{d[at + 1]} << 16) |
           (std::uint32_t{d[at + 2]} << 8) | d[at + 3];
}

// What a /JBIG2Decode stream of one page holds: no file header; the page information segment
// (type 48, page 1, 19 bytes: the size, eventually lossless); the immediate generic region
// (type 38) over the whole page, arithmetic coded with template 0, its nominal adaptive pixels
// and typical prediction, its length exactly the rest of the stream, the coded data ending in
// the 0xFF 0xAC marker; and no end-of-page or end-of-file segment, which PDF leaves out.
TEST(JBIG2Segments, OnePageInTheEmbeddedOrganisation) {
    const auto d = Encode(Blocks(300, 77, 9));
    ASSERT_GT(d.size(), 11u + 19 + 11 + 26);
    const std::vector<std::uint8_t> pageHeader = {0, 0, 0, 0, 48, 0, 1, 0, 0, 0, 19};
    EXPECT_EQ(std::vector<std::uint8_t>(d.begin(), d.begin() + 11), pageHeader);
    EXPECT_EQ(Uint32At(d, 11), 300u);
    EXPECT_EQ(Uint32At(d, 15), 77u);
    EXPECT_EQ(d[27], 0x01); // eventually lossless, white default, OR
    const std::size_t region = 11 + 19;
    const std::vector<std::uint8_t> regionHeader = {0, 0, 0, 1, 38, 0, 1};
    EXPECT_EQ(std::vector<std::uint8_t>(d.begin() + region, d.begin() + region + 7), regionHeader);
    EXPECT_EQ(Uint32At(d, region + 7), d.size() - region - 11);
    const std::size_t info = region + 11;
    EXPECT_EQ(Uint32At(d, info), 300u);
    EXPECT_EQ(Uint32At(d, info + 4), 77u);
    EXPECT_EQ(Uint32At(d, info + 8), 0u);
    EXPECT_EQ(Uint32At(d, info + 12), 0u);
    const std::vector<std::uint8_t> flags = {0, 0x08, 3, 0xFF, 0xFD, 0xFF, 2, 0xFE, 0xFE, 0xFE};
    EXPECT_EQ(std::vector<std::uint8_t>(d.begin() + info + 16, d.begin() + info + 26), flags);
    EXPECT_EQ(d[d.size() - 2], 0xFF);
    EXPECT_EQ(d.back(), 0xAC);
}

// Typical prediction and the adaptive contexts at work: a page of text lines is a fraction of
// its Group 4 data, and a white page a few bytes whatever its size.
TEST(JBIG2Segments, TextPagesCodeSmallerThanGroup4) {
    const TImage page = TextPage(2480, 3508, 10);
    std::size_t stride = 0;
    const auto packed = PackRows(page, stride);
    const auto g4 =
        EncodeCCITT(BilevelRowsFromMemory(packed.data(), stride, page.Width, page.Height,
                                          TzkBilevelRowFormat::brPacked1Bit),
                    TzkCCITTCoding::ccGroup4);
    const auto jbig2 = Encode(page);
    EXPECT_LT(jbig2.size() * 10, g4.size() * 8) << jbig2.size() << " vs " << g4.size();
    EXPECT_LT(Encode(Filled(5000, 7000, false)).size(), 80u);
}

/// Rows of a size, with no Row function.
TzkBilevelRows Sized(int width, int height) {
    TzkBilevelRows rows;
    rows.Width = width;
    rows.Height = height;
    return rows;
}

TEST(JBIG2Edges, EmptyImagesAndBadSizes) {
    for (const auto& [w, h] : {std::pair{0, 0}, std::pair{0, 5}, std::pair{5, 0}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        const auto d = EncodeJBIG2(Sized(w, h));
        EXPECT_EQ(Uint32At(d, 11), static_cast<std::uint32_t>(w));
        EXPECT_EQ(Uint32At(d, 15), static_cast<std::uint32_t>(h));
    }
    EXPECT_THROW(EncodeJBIG2(Sized(-1, 3)), ERangeError);
    EXPECT_THROW(EncodeJBIG2(Sized(3, -1)), ERangeError);
    EXPECT_THROW(EncodeJBIG2(Sized(3, 3)), ERangeError); // no rows
    TzkBilevelRows missing = Sized(3, 3);
    missing.Row = [](int) -> const std::uint8_t* { return nullptr; };
    EXPECT_THROW(EncodeJBIG2(missing), ERangeError);
}

} // namespace
} // namespace pressglint

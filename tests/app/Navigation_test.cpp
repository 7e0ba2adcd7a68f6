// Bookmarks and thumbnails of converted documents: the reduced copy a thumbnail is made
// of, and the pressglint command's --bookmarks and --thumbnails as mutool and qpdf see them.
#include "app/Navigation.h"
#include "support/TestSupport.h"
#include "support/TiffWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>

namespace pressglint::test {
namespace {

CommandResult Cli(std::vector<std::string> args) {
    args.insert(args.begin(), PRESSGLINT_CLI);
    return test::Run(args);
}

/// The mean of the RGB samples of `rgb` (w pixels a row) in [x0, x1) x [y0, y1).
std::array<double, 3> Mean(const std::vector<std::uint8_t>& rgb, int w, int x0, int x1, int y0,
                           int y1) {
    std::array<double, 3> sum{};
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            for (int c = 0; c < 3; ++c) {
                sum[static_cast<std::size_t>(c)] +=
                    rgb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                         static_cast<std::size_t>(x)) *
                            3 +
                        static_cast<std::size_t>(c)];
            }
        }
    }
    const double n = static_cast<double>((x1 - x0) * (y1 - y0));
    return {sum[0] / n, sum[1] / n, sum[2] / n};
}

TEST(ReducedCopy, EveryPixelIsTheMeanOfTheBlockItCovers) {
    struct Case {
        int SourceW, SourceH, W, H, ExpectW, ExpectH;
    };
    const Case cases[] = {
        {16, 8, 2, 1, 2, 1},  // whole blocks
        {10, 7, 3, 2, 3, 2},  // blocks of unequal sizes
        {5, 5, 9, 9, 5, 5},   // never larger than the source
        {33, 17, 0, -3, 1, 1} // at least one pixel
    };
    for (const Case& c : cases) {
        TBitmap source(c.SourceW, c.SourceH);
        std::vector<std::uint8_t> rgb;
        for (int y = 0; y < c.SourceH; ++y) {
            for (int x = 0; x < c.SourceW; ++x) {
                const auto r = static_cast<std::uint8_t>(x * 23 + y * 7);
                const auto g = static_cast<std::uint8_t>(255 - x * 11);
                const auto b = static_cast<std::uint8_t>(y * 31);
                source.SetPixel(x, y, TColor(r | g << 8 | b << 16));
                rgb.insert(rgb.end(), {r, g, b});
            }
        }
        const auto copy = ReducedCopy(source, c.W, c.H);
        ASSERT_EQ(copy->Width(), c.ExpectW);
        ASSERT_EQ(copy->Height(), c.ExpectH);
        EXPECT_EQ(copy->PixelFormat(), TPixelFormat::pf24bit);
        for (int y = 0; y < c.ExpectH; ++y) {
            for (int x = 0; x < c.ExpectW; ++x) {
                const auto m =
                    Mean(rgb, c.SourceW, x * c.SourceW / c.ExpectW, (x + 1) * c.SourceW / c.ExpectW,
                         y * c.SourceH / c.ExpectH, (y + 1) * c.SourceH / c.ExpectH);
                const TColor got = copy->Pixel(x, y);
                EXPECT_EQ(got & 0xFF, static_cast<TColor>(std::lround(m[0]))) << x << "," << y;
                EXPECT_EQ((got >> 8) & 0xFF, static_cast<TColor>(std::lround(m[1])));
                EXPECT_EQ((got >> 16) & 0xFF, static_cast<TColor>(std::lround(m[2])));
            }
        }
    }
}

TEST(PageBookmarkTitle, CountsFromOne) {
    EXPECT_EQ(PageBookmarkTitle(1), u"Page 1");
    EXPECT_EQ(PageBookmarkTitle(1234), u"Page 1234");
}

class CliNavigationTest : public ::testing::Test {
protected:
    void SetUp() override {
        FIn = FDir.File("scan.tiff");
        MakeTiff(FIn, FFrames);
    }
    std::string Pdf() const { return FDir.File("scan.pdf"); }
    /// The /Thumb object of every page, in file order (0: none).
    std::vector<int> Thumbs() const {
        const std::string pdf = ReadFileText(Pdf());
        std::vector<int> thumbs;
        static const std::regex page("/Type/Page/[^\n]*?(/Thumb ([0-9]+) 0 R)?\r\n");
        for (auto it = std::sregex_iterator(pdf.begin(), pdf.end(), page);
             it != std::sregex_iterator(); ++it) {
            thumbs.push_back((*it)[2].matched ? std::stoi((*it)[2]) : 0);
        }
        return thumbs;
    }

    // The second frame at 192 dpi: its page is half its pixel size in each direction.
    const std::vector<TTestFrame> FFrames = {
        {.Width = 160, .Height = 120},
        {.Width = 100, .Height = 203, .Gray = true, .XRes = 192, .YRes = 192},
        {.Width = 48, .Height = 30, .Bilevel = true, .Compression = "g4"},
    };
    TempDir FDir;
    std::string FIn;
};

TEST_F(CliNavigationTest, HelpListsTheOptions) {
    const CommandResult help = Cli({"--help"});
    EXPECT_NE(help.Output.find("--bookmarks"), std::string::npos);
    EXPECT_NE(help.Output.find("--thumbnails"), std::string::npos);
    EXPECT_EQ(Cli({"--bookmarks=yes", FIn}).ExitCode, 2);
}

TEST_F(CliNavigationTest, BookmarksGoToTheTopOfEveryPage) {
    const CommandResult r = Cli({"-q", "--bookmarks", FIn});
    ASSERT_EQ(r.ExitCode, 0) << r.Errors;
    ASSERT_TRUE(QpdfCheck(Pdf()));
    const CommandResult outline = test::Run({"mutool", "show", Pdf(), "outline"});
    ASSERT_EQ(outline.ExitCode, 0) << outline.Errors;
    // Also the page drawn at 192 dpi: the target is its top, not above it.
    EXPECT_EQ(outline.Output, "|\t\"Page 1\"\t#page=1&zoom=nan,0,0\n"
                              "|\t\"Page 2\"\t#page=2&zoom=nan,0,0\n"
                              "|\t\"Page 3\"\t#page=3&zoom=nan,0,0\n");
    EXPECT_EQ(Thumbs(), (std::vector<int>{0, 0, 0}));
}

TEST_F(CliNavigationTest, ThumbnailsAreAnEighthOfEveryFrame) {
    const CommandResult r = Cli({"-q", "--thumbnails", "--bookmarks", FIn});
    ASSERT_EQ(r.ExitCode, 0) << r.Errors;
    ASSERT_TRUE(QpdfCheck(Pdf()));
    const std::vector<int> thumbs = Thumbs();
    ASSERT_EQ(thumbs.size(), 3u);
    for (std::size_t i = 0; i < thumbs.size(); ++i) {
        SCOPED_TRACE("page " + std::to_string(i + 1));
        ASSERT_GT(thumbs[i], 0);
        if (i > 0) {
            EXPECT_NE(thumbs[i], thumbs[i - 1]); // each page shows its own frame
        }
        const TTestFrame& frame = FFrames[i];
        const int w = std::max(1, (frame.Width + 4) / 8), h = std::max(1, (frame.Height + 4) / 8);
        const CommandResult dict = test::Run({"mutool", "show", Pdf(), std::to_string(thumbs[i])});
        ASSERT_EQ(dict.ExitCode, 0) << dict.Errors;
        EXPECT_NE(dict.Output.find("/Width " + std::to_string(w) + "\n"), std::string::npos)
            << dict.Output;
        EXPECT_NE(dict.Output.find("/Height " + std::to_string(h) + "\n"), std::string::npos)
            << dict.Output;

        // The decoded image is the frame reduced by block means (within JPEG's error).
        const CommandResult data =
            test::Run({"qpdf", "--show-object=" + std::to_string(thumbs[i]),
                       "--filtered-stream-data", "--decode-level=all", Pdf()});
        ASSERT_EQ(data.ExitCode, 0) << data.Errors;
        // Gray and two-colour pages have gray thumbnails: one sample a pixel.
        const bool gray = frame.Gray || frame.Bilevel;
        EXPECT_NE(dict.Output.find(gray ? "/DeviceGray" : "/DeviceRGB"), std::string::npos)
            << dict.Output;
        const int samples = gray ? 1 : 3;
        ASSERT_EQ(data.Output.size(), static_cast<std::size_t>(w * h * samples));
        const std::vector<std::uint8_t> rgb = TestFramePixels(frame, static_cast<int>(i));
        double worst = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const auto m =
                    Mean(rgb, frame.Width, x * frame.Width / w, (x + 1) * frame.Width / w,
                         y * frame.Height / h, (y + 1) * frame.Height / h);
                for (int c = 0; c < 3; ++c) {
                    const auto got =
                        static_cast<unsigned char>(data.Output[static_cast<std::size_t>(
                            (y * w + x) * samples + (gray ? 0 : c))]);
                    worst = std::max(worst, std::abs(got - m[static_cast<std::size_t>(c)]));
                }
            }
        }
        EXPECT_LE(worst, 24) << "largest difference from the block means";
    }
}

TEST_F(CliNavigationTest, WithoutTheOptionsNoOutlineAndNoThumbnails) {
    ASSERT_EQ(Cli({"-q", FIn}).ExitCode, 0);
    ASSERT_TRUE(QpdfCheck(Pdf()));
    const std::string pdf = ReadFileText(Pdf());
    EXPECT_EQ(pdf.find("/Outlines"), std::string::npos);
    EXPECT_EQ(Thumbs(), (std::vector<int>{0, 0, 0}));
}

} // namespace
} // namespace pressglint::test

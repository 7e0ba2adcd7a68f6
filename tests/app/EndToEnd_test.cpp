// Whole conversions through the pressglint command, looked at by readers nobody here wrote:
// qpdf --check, pdfinfo for pages and sizes, pdfimages for the page images, and mutool draw
// for the pixels of each page against its source frame.
#include "support/PdfProbe.h"
#include "support/TestSupport.h"
#include "support/TiffWriter.h"

#include <gtest/gtest.h>

namespace pressglint::test {
namespace {

CommandResult Cli(std::vector<std::string> args) {
    args.insert(args.begin(), PRESSGLINT_CLI);
    return Run(args);
}

RgbImage SourceFrame(const TTestFrame& frame, int index) {
    return {frame.Width, frame.Height, TestFramePixels(frame, index)};
}

/// Converts `frames` with `options` by the window's road (--mode jpeg) and checks every page:
/// its size, its one JPEG image of the frame's pixel size, and its pixels against the
/// frame's.
void CheckConversion(const std::vector<TTestFrame>& frames, const std::vector<std::string>& options,
                     const std::vector<PageSize>& expectedSizes,
                     const std::vector<std::string>& fileOptions = {}) {
    TempDir dir;
    const std::string in = dir.File("in.tiff");
    const std::string out = dir.File("out.pdf");
    MakeTiff(in, frames, fileOptions);
    std::vector<std::string> args = {"--mode", "jpeg"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {"-q", in, out});
    const CommandResult r = Cli(args);
    ASSERT_EQ(r.ExitCode, 0) << r.Errors;
    ASSERT_TRUE(QpdfCheck(out));

    const std::vector<PageSize> sizes = PdfPageSizes(out);
    ASSERT_EQ(sizes.size(), frames.size());
    const std::vector<ListedImage> images = ListImages(out);
    ASSERT_EQ(images.size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE("page " + std::to_string(i + 1));
        const TTestFrame& f = frames[i];
        EXPECT_NEAR(sizes[i].Width, expectedSizes[i].Width, 0.01);
        EXPECT_NEAR(sizes[i].Height, expectedSizes[i].Height, 0.01);
        EXPECT_EQ(images[i].Page, static_cast<int>(i + 1));
        EXPECT_EQ(images[i].Type, "image");
        EXPECT_EQ(images[i].Encoding, "jpeg");
        EXPECT_EQ(images[i].Width, f.Width);
        // A frame one pixel high is stored two pixels high.
        EXPECT_EQ(images[i].Height, f.Height == 1 ? 2 : f.Height);
        if (f.Height == 1) {
            continue; // mutool does not draw a page under a point high at its pixel size
        }
        const RgbImage page =
            RenderPage(out, static_cast<int>(i + 1), f.Width, f.Height, dir.Path().string());
        EXPECT_GE(Psnr(page, SourceFrame(f, static_cast<int>(i))), 25.0);
    }
}

TEST(EndToEndTest, WindowRuleOnePixelIsThreeQuartersOfAPoint) {
    CheckConversion({{.Width = 160, .Height = 120, .XRes = 300, .YRes = 300},
                     {.Width = 90, .Height = 200, .Gray = true, .Compression = "zip"},
                     {.Width = 250, .Height = 70, .Compression = "none"}},
                    {"--page-size", "pixels"}, {{120, 90}, {67.5, 150}, {187.5, 52.5}});
}

TEST(EndToEndTest, ResolutionRuleGivesPhysicalSizes) {
    CheckConversion({{.Width = 300, .Height = 150, .XRes = 300, .YRes = 150},
                     {.Width = 120, .Height = 96, .XRes = 72, .YRes = 72},
                     {.Width = 80, .Height = 80}},
                    {}, {{72, 72}, {120, 96}, {60, 60}});
}

TEST(EndToEndTest, FramesFromOtherEncodings) {
    // JPEG-compressed YCbCr, tiled, separate planes, bilevel Group 4 and Group 3, PackBits
    // gray one row high.
    const std::vector<std::string> tiles = {"-t", "-w", "16", "-l", "16"};
    CheckConversion(
        {{.Width = 128, .Height = 96, .Compression = "jpeg"},
         {.Width = 100, .Height = 60, .Compression = "lzw", .Rewrite = tiles},
         {.Width = 70, .Height = 50, .Compression = "none", .Rewrite = {"-p", "separate"}},
         {.Width = 144, .Height = 100, .Bilevel = true, .Compression = "g4"},
         {.Width = 96, .Height = 40, .Bilevel = true, .Compression = "g3"},
         {.Width = 50, .Height = 1, .Gray = true, .Compression = "packbits"}},
        {"--page-size=pixels"}, {{96, 72}, {75, 45}, {52.5, 37.5}, {108, 75}, {72, 30}, {150, 3}});
}

TEST(EndToEndTest, BigEndianAndBigTiffFiles) {
    const std::vector<TTestFrame> frames = {{.Width = 64, .Height = 48, .XRes = 128, .YRes = 128},
                                            {.Width = 30, .Height = 90, .Gray = true}};
    for (const char* option : {"-B", "-8"}) {
        SCOPED_TRACE(option);
        CheckConversion(frames, {}, {{36, 27}, {22.5, 67.5}}, {option});
    }
}

TEST(EndToEndTest, TheShippedSample) {
    TempDir dir;
    const std::string out = dir.File("sample.pdf");
    const CommandResult r = Cli({std::string(PRESSGLINT_SOURCE_DIR) + "/samples/sample.tiff", out});
    ASSERT_EQ(r.ExitCode, 0) << r.Errors;
    EXPECT_EQ(r.Output, out + "\n");
    ASSERT_TRUE(QpdfCheck(out));
    const std::vector<PageSize> sizes = PdfPageSizes(out);
    ASSERT_EQ(sizes.size(), 3u);
    // 240 x 320 at 96 dpi, 360 x 200 at 150 dpi, 200 x 200 without a resolution. Pages
    // are whole 1/96 inch, as their images are: 360 pixels at 150 dpi are 230.4 of them.
    EXPECT_NEAR(sizes[0].Width, 180, 0.01);
    EXPECT_NEAR(sizes[0].Height, 240, 0.01);
    EXPECT_NEAR(sizes[1].Width, 230 * 0.75, 0.01);
    EXPECT_NEAR(sizes[1].Height, 96, 0.01);
    EXPECT_NEAR(sizes[2].Width, 150, 0.01);
    EXPECT_NEAR(sizes[2].Height, 150, 0.01);
    EXPECT_EQ(ListImages(out).size(), 3u);
}

} // namespace
} // namespace pressglint::test

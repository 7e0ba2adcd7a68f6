// The converter's inputs besides TIFF, through the pressglint command: JPEG files keep their
// bytes (pdfimages -j gives them back) and their embedded ICC profile, EXIF orientations turn the
// page, PNG files of every depth and colour type are exact as mutool draws them, BMP files through
// the bitmap code; and what the converter writes honestly: one JPEG encoding in --mode jpeg, no
// page duration, small gray thumbnails, pages scaled into the sizes readers draw.
#include "ImageFixtures.h"
#include "support/IccProfile.h"
#include "support/PdfProbe.h"
#include "support/TestSupport.h"
#include "support/TiffWriter.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <filesystem>

namespace pressglint::test {
namespace {

// Puts the program's path in front, so callers list only what follows it on a command line. `args`
// is taken by value because the insertion changes it. The exit code goes back unchecked: tests
// that expect a failure, or that read the warnings, call this directly, the others go through
// Convert.
CommandResult Cli(std::vector<std::string> args) {
    args.insert(args.begin(), PRESSGLINT_CLI);
    return Run(args);
}

/// Converts `args` (the last one the PDF) and checks the PDF with qpdf.
void Convert(const std::vector<std::string>& args, const std::string& pdf) {
    // `pdf` must name the file that `args` produce, even when they leave the output out. A failed
    // ASSERT here returns from this helper alone; the calling test runs on and may report further
    // failures that follow from the first.
    const CommandResult r = Cli(args);
    ASSERT_EQ(r.ExitCode, 0) << r.Errors;
    ASSERT_TRUE(QpdfCheck(pdf));
}

/// Decodes `jpeg` to RGB with libjpeg-turbo.
RgbImage DecodeJpeg(const std::vector<std::uint8_t>& jpeg) {
    tjhandle h = tjInitDecompress();
    int w = 0, hgt = 0, sub = 0, cs = 0;
    // The header is read first because the size of the pixel buffer depends on it.
    tjDecompressHeader3(h, jpeg.data(), jpeg.size(), &w, &hgt, &sub, &cs);
    RgbImage image{w, hgt, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * hgt * 3)};
    // A pitch of 0 means rows without padding, w * 3 bytes each. The callers' index (y * w + x) *
    // 3 + c relies on that.
    tjDecompress2(h, jpeg.data(), jpeg.size(), image.Pixels.data(), w, 0, hgt, TJPF_RGB, 0);
    tjDestroy(h);
    return image;
}

TEST(InputsTest, JpegFilesKeepTheirBytesWhateverTheirName) {
    TempDir dir;
    // Color is what the listing of the PDF's images must report. The cases with {.., 2, 3} cut the
    // profile into two segments that each announce three, so it can't be put together and the
    // colour falls back to the device's "rgb".
    const struct {
        int Components;
        const char* Color;
        const char* Name;
        const char* Profile = nullptr; ///< an embedded ICC profile of this colour space
        int Chunks = 1, Count = 0;     ///< ... in so many APP2 segments, numbered 1 to Count
    } cases[] = {
        {1, "gray", "gray.jpg"},
        {3, "rgb", "photo.png"},
        {4, "cmyk", "print.jpeg"},
        // The colours are the embedded profile's: /ICCBased, the bytes unchanged.
        {3, "icc", "profiled.jpg", "RGB "},
        {1, "icc", "gray-profiled.jpg", "GRAY", 3},
        {4, "icc", "print-profiled.jpg", "CMYK", 2},
        // A profile with chunks missing, or of other components, is not used.
        {3, "rgb", "chunk-missing.jpg", "RGB ", 2, 3},
        {3, "rgb", "gray-profile.jpg", "GRAY"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<std::uint8_t> jpeg = MakeJpeg(48, 32, c.Components);
        if (c.Profile != nullptr) {
            // The profile goes in before the file is written, so the comparison of bytes further
            // down covers the profile's segments as well as the picture.
            jpeg = WithIccProfile(jpeg, IccProfileOf(c.Profile), c.Chunks, c.Count);
        }
        // Told by content: a JPEG named .png is a JPEG.
        const std::string in = dir.File(c.Name);
        WriteFileBytes(in, jpeg);
        const std::string out = dir.File(std::string(c.Name) + ".pdf");
        // Both names are given because some inputs carry an extension that does not match their
        // content; the output is the input's whole name with .pdf added, such as photo.png.pdf.
        Convert({"-q", in, out}, out);
        const std::vector<ListedImage> images = ListImages(out);
        ASSERT_EQ(images.size(), 1u);
        EXPECT_EQ(images[0].Encoding, "jpeg");
        EXPECT_EQ(images[0].Color, c.Color);
        const std::string prefix = dir.File("extracted");
        // pdfimages adds -000.jpg to the prefix for the first image. With -j it writes a JPEG
        // stream out as stored, so the comparison shows a second encoding even where the picture
        // looks the same.
        ASSERT_EQ(test::Run({"pdfimages", "-j", out, prefix}).ExitCode, 0);
        EXPECT_EQ(ReadFileBytes(prefix + "-000.jpg"), jpeg);
        const std::vector<PageSize> sizes = PdfPageSizes(out);
        ASSERT_EQ(sizes.size(), 1u);
        // 48 pixels * 72 / 96 = 36 points, and 32 pixels give 24.
        EXPECT_NEAR(sizes[0].Width, 36, 0.01); // no resolution: 96 dpi
        EXPECT_NEAR(sizes[0].Height, 24, 0.01);
    }
}

TEST(InputsTest, EveryJpegPageGetsAThumbnailCmykOnesInTheirColours) {
    TempDir dir;
    // Adobe CMYK stores its inks inverted (255: no ink). Left half bare paper, right half
    // full cyan: white and (0, 255, 255) in any reader's conversion, on the page and in its
    // thumbnail alike.
    const int w = 64, h = 32;
    std::vector<std::uint8_t> inks;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The colour changes at column 32, a multiple of 8, so no 8 x 8 block that a thumbnail
            // pixel stands for holds both colours. Stored 0 is full ink; the other three inks stay
            // at 255, none.
            const std::uint8_t cyan = x < w / 2 ? 255 : 0;
            inks.insert(inks.end(), {cyan, 255, 255, 255});
        }
    }
    // The order counts: pages follow the inputs, so the CMYK file must stay last for the checks of
    // page 3 below.
    const std::vector<std::string> inputs = {dir.File("gray.jpg"), dir.File("photo.jpg"),
                                             dir.File("print.jpg")};
    WriteFileBytes(inputs[0], MakeJpeg(w, h, 1));
    WriteFileBytes(inputs[1], MakeJpeg(w, h, 3));
    WriteFileBytes(inputs[2], MakeJpegOf(w, h, 4, inks));
    const std::string out = dir.File("all.pdf");
    std::vector<std::string> args = {"-q", "--thumbnails"};
    args.insert(args.end(), inputs.begin(), inputs.end());
    args.insert(args.end(), {"-o", out});
    Convert(args, out);
    ASSERT_EQ(ListImages(out).size(), 3u);
    // Overwritten on each round; after the loop it holds the object number from page 3, the CMYK
    // page.
    int cmykThumb = 0;
    for (int page = 1; page <= 3; ++page) {
        SCOPED_TRACE(page);
        const CommandResult dict = test::Run(
            {"mutool", "show", "-g", out, "trailer/Root/Pages/Kids/" + std::to_string(page)});
        // With -g mutool prints the dictionary on one line, where the entry reads like "/Thumb 12
        // 0 R". The number starts 7 characters on, and stoi stops at the space after it.
        const std::size_t at = dict.Output.find("/Thumb ");
        ASSERT_NE(at, std::string::npos) << dict.Output;
        cmykThumb = std::stoi(dict.Output.substr(at + 7));
    }
    const CommandResult thumb = test::Run({"mutool", "show", "-g", out, std::to_string(cmykThumb)});
    // An eighth of the page image: 64 / 8 = 8 and 32 / 8 = 4. The search text has no space between
    // the entries and depends on their order in the dictionary.
    EXPECT_NE(thumb.Output.find("/Width 8/Height 4"), std::string::npos) << thumb.Output;
    EXPECT_NE(thumb.Output.find("/DeviceRGB"), std::string::npos) << thumb.Output;
    // Decode level "all" also undoes lossy filters, so the output is plain RGB samples however the
    // thumbnail is stored.
    const CommandResult data = test::Run({"qpdf", "--show-object=" + std::to_string(cmykThumb),
                                          "--filtered-stream-data", "--decode-level=all", out});
    ASSERT_EQ(data.ExitCode, 0) << data.Errors;
    // 8 * 4 pixels of 3 bytes are 96. The loop below indexes the output by that size, so the test
    // has to stop here if it differs.
    ASSERT_EQ(data.Output.size(), 8u * 4 * 3);
    const RgbImage shown = RenderPage(out, 3, w, h, dir.Path().string());
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 8; ++x) {
            const bool bare = x < 4;
            for (int c = 0; c < 3; ++c) {
                // Cyan is (0, 255, 255): red alone drops to 0, and that in the right half. For x =
                // 5, c = 0 the value is 0; for c = 1 or 2, or any x below 4, it is 255.
                const int expected = bare || c > 0 ? 255 : 0;
                // Where plain char is signed, a sample of 255 would read as -1 and miss the
                // expected value.
                const auto got = static_cast<unsigned char>(
                    data.Output[static_cast<std::size_t>((y * 8 + x) * 3 + c)]);
                EXPECT_NEAR(got, expected, 12) << "thumbnail " << x << "," << y << " " << c;
                // Thumbnail columns 3 and 4 look at page columns 28 and 36, four pixels either
                // side of the colour change at 32, so blurring right at the edge does not reach
                // the samples.
                const int px = x * 8 + 4, py = y * 8 + 4; // the middle of the block on the page
                EXPECT_NEAR(shown.Pixels[static_cast<std::size_t>((py * w + px) * 3 + c)], expected,
                            12)
                    << "page " << px << "," << py << " " << c;
            }
        }
    }
}

TEST(InputsTest, ExifOrientationTurnsThePageNotTheData) {
    TempDir dir;
    const int w = 40, h = 24;
    const std::vector<std::uint8_t> plain = MakeJpeg(w, h, 3, 95);
    // Decoded once, from the file without the EXIF block: the eight variants share this picture
    // data and differ in the tag alone.
    const RgbImage stored = DecodeJpeg(plain);
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        const std::vector<std::uint8_t> jpeg = WithExifOrientation(plain, orientation);
        const std::string in = dir.File("o.jpg"), out = dir.File("o.pdf");
        WriteFileBytes(in, jpeg);
        // With one pixel as 0.75 point the page size shows the turn directly: 40 x 24 pixels give
        // 30 x 18 points, or 18 x 30 when the axes swap.
        Convert({"-q", "--page-size=pixels", in, out}, out);
        // The data is the file's; the page is turned.
        const std::string prefix = dir.File("x" + std::to_string(orientation));
        ASSERT_EQ(test::Run({"pdfimages", "-j", out, prefix}).ExitCode, 0);
        EXPECT_EQ(ReadFileBytes(prefix + "-000.jpg"), jpeg);
        // Orientations 5 to 8 exchange rows and columns, 1 to 4 keep them. All sizes below follow
        // from this.
        const bool turned = orientation >= 5;
        const int pw = turned ? h : w, ph = turned ? w : h;
        const std::vector<PageSize> sizes = PdfPageSizes(out);
        ASSERT_EQ(sizes.size(), 1u);
        EXPECT_NEAR(sizes[0].Width, pw * 0.75, 0.01);
        EXPECT_NEAR(sizes[0].Height, ph * 0.75, 0.01);
        // The pixel shown at (X, Y) is the stored pixel the orientation tag puts there.
        RgbImage expected{pw, ph, std::vector<std::uint8_t>(static_cast<std::size_t>(pw) * ph * 3)};
        // Walks the shown page and looks up the stored pixel for each place, so no place is left
        // unfilled or written twice.
        for (int Y = 0; Y < ph; ++Y) {
            for (int X = 0; X < pw; ++X) {
                int x = X, y = Y;
                // Capitals are page coordinates, small letters stored ones. Orientation 6 takes
                // page corner (0, 0) from stored (0, 23), the bottom left, which is a quarter turn
                // clockwise; orientation 8 takes it from (39, 0), the top right, a quarter turn
                // the other way. 5 and 7 mirror across a diagonal. Orientation 1 falls to the
                // default and stays as it is.
                switch (orientation) {
                case 2:
                    x = w - 1 - X;
                    break;
                case 3:
                    x = w - 1 - X, y = h - 1 - Y;
                    break;
                case 4:
                    y = h - 1 - Y;
                    break;
                case 5:
                    x = Y, y = X;
                    break;
                case 6:
                    x = Y, y = h - 1 - X;
                    break;
                case 7:
                    x = w - 1 - Y, y = h - 1 - X;
                    break;
                case 8:
                    x = w - 1 - Y, y = X;
                    break;
                default:
                    break;
                }
                for (int c = 0; c < 3; ++c) {
                    // The two strides differ: rows of the page are pw pixels long, rows of the
                    // stored image w. Confusing them would go unnoticed for orientations 1 to 4,
                    // where both are 40.
                    expected.Pixels[(static_cast<std::size_t>(Y) * pw + X) * 3 + c] =
                        stored.Pixels[(static_cast<std::size_t>(y) * w + x) * 3 + c];
                }
            }
        }
        const RgbImage shown = RenderPage(out, 1, pw, ph, dir.Path().string());
        // A bound, not equality, because mutool draws the page while the expected pixels come from
        // libjpeg-turbo, and two decoders may round differently. 35 dB is a root mean square error
        // of about 4.5 levels out of 255.
        EXPECT_GT(Psnr(shown, expected), 35.0);
        // The thumbnail shows the page as it is turned.
        const std::string thumbed = dir.File("t.pdf");
        Convert({"-q", "--thumbnails", "--page-size=pixels", in, thumbed}, thumbed);
        const CommandResult thumb =
            test::Run({"mutool", "show", "-g", thumbed, "trailer/Root/Pages/Kids/1/Thumb"});
        // An eighth of the turned page, rounded to nearest: 40 gives 44 / 8 = 5 and 24 gives 28 /
        // 8 = 3, so "/Width 5/Height 3", and 3 by 5 for orientations 5 to 8.
        EXPECT_NE(thumb.Output.find("/Width " + std::to_string((pw + 4) / 8) + "/Height " +
                                    std::to_string((ph + 4) / 8)),
                  std::string::npos)
            << thumb.Output;
    }
}

TEST(InputsTest, PngFilesOfEveryDepthAndColourTypeAreExact) {
    TempDir dir;
    std::vector<std::uint8_t> palette;
    for (int i = 0; i < 256; ++i) {
        // The casts wrap modulo 256: entry 7 has 7 * 37 = 259, stored as 3. As 37 and 11 are odd,
        // no two entries share a value in any channel, so a wrong index shows as a wrong colour.
        palette.insert(palette.end(),
                       {static_cast<std::uint8_t>(i * 37), static_cast<std::uint8_t>(255 - i),
                        static_cast<std::uint8_t>(i * 11)});
    }
    // The first 2^depth entries of three bytes, as many as the depth can address: depth 2 takes 12
    // bytes.
    const auto paletteOf = [&palette](int depth) {
        return std::vector<std::uint8_t>(palette.begin(), palette.begin() + 3 * (1 << depth));
    };
    // Encoding and Color are the words expected from the listing of the PDF's images; "index"
    // stands for an image that still has a palette.
    struct TCase {
        const char* Name;
        TPngImage Image;
        const char* Encoding;
        const char* Color;
    };
    // The expected words tell the roads apart. One-bit gray comes out as "ccitt", but as "image"
    // once it has transparency. The palette with partly transparent entries turns to "rgb", since
    // blending with white makes colours the palette does not hold.
    std::vector<TCase> cases = {
        {"gray 1", {.BitDepth = 1, .ColorType = 0}, "ccitt", "gray"},
        {"gray 2", {.BitDepth = 2, .ColorType = 0}, "image", "gray"},
        {"gray 4", {.BitDepth = 4, .ColorType = 0}, "image", "gray"},
        {"gray 8", {.BitDepth = 8, .ColorType = 0}, "image", "gray"},
        {"gray 16", {.BitDepth = 16, .ColorType = 0}, "image", "gray"},
        {"gray 8 tRNS", {.BitDepth = 8, .ColorType = 0, .Transparency = {0, 20}}, "image", "gray"},
        {"gray 1 tRNS", {.BitDepth = 1, .ColorType = 0, .Transparency = {0, 1}}, "image", "gray"},
        {"gray alpha 8", {.BitDepth = 8, .ColorType = 4}, "image", "gray"},
        {"gray alpha 16", {.BitDepth = 16, .ColorType = 4}, "image", "gray"},
        {"rgb 8", {.BitDepth = 8, .ColorType = 2}, "image", "rgb"},
        {"rgb 16", {.BitDepth = 16, .ColorType = 2}, "image", "rgb"},
        {"rgb 8 tRNS",
         {.BitDepth = 8, .ColorType = 2, .Transparency = {0, 40, 0, 69, 0, 98}},
         "image",
         "rgb"},
        {"rgba 8", {.BitDepth = 8, .ColorType = 6}, "image", "rgb"},
        {"rgba 16", {.BitDepth = 16, .ColorType = 6}, "image", "rgb"},
        {"palette 1", {.BitDepth = 1, .ColorType = 3, .Palette = paletteOf(1)}, "image", "index"},
        {"palette 2", {.BitDepth = 2, .ColorType = 3, .Palette = paletteOf(2)}, "image", "index"},
        {"palette 4 tRNS",
         {.BitDepth = 4, .ColorType = 3, .Palette = paletteOf(4), .Transparency = {0, 128, 255, 7}},
         "image",
         "rgb"},
        {"palette 8", {.BitDepth = 8, .ColorType = 3, .Palette = paletteOf(8)}, "image", "index"},
        {"rgb 8 interlaced", {.BitDepth = 8, .ColorType = 2, .Interlaced = true}, "image", "rgb"},
        {"gray 1 interlaced", {.BitDepth = 1, .ColorType = 0, .Interlaced = true}, "ccitt", "gray"},
    };
    // Files a PDF takes as they are keep their compressed rows (palettes stay palettes);
    // the others are decoded and stored exactly.
    for (TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // 23 is no multiple of 8, so rows of low depth end inside a byte: at 1 bit a row takes 3
        // bytes with one bit left over. Interlaced passes come out uneven too. Both sizes must be
        // set before the pattern is filled in, which depends on them.
        c.Image.Width = 23;
        c.Image.Height = 17;
        FillPngPattern(c.Image);
        const std::string in = dir.File("in.png"), out = dir.File("in.pdf");
        WritePng(in, c.Image);
        // No output is named here: the command puts the PDF beside the input under the same stem,
        // and `out` must match that.
        Convert({"-q", in}, out);
        const std::vector<ListedImage> images = ListImages(out);
        ASSERT_EQ(images.size(), 1u);
        EXPECT_EQ(images[0].Encoding, c.Encoding);
        EXPECT_EQ(images[0].Color, c.Color);
        const RgbImage shown = RenderPage(out, 1, 23, 17, dir.Path().string());
        // Drawn at one output pixel per sample, so no scaling blurs the result and the bytes can
        // be compared for equality.
        EXPECT_EQ(shown.Pixels, PngExpectedRgb(c.Image));
    }
}

// A PNG's embedded ICC profile (iCCP) gives the page's colours on every road but the
// window's: the file's own rows, decoded rows, one JPEG encoding. The profile is the file's,
// byte for byte; the samples stay exact. A profile of other colours, or one whose header
// claims another size, is left out; a file with an sRGB chunk or none keeps device colours.
TEST(InputsTest, PngIccProfilesBecomeThePagesColourSpace) {
    TempDir dir;
    std::vector<std::uint8_t> palette;
    for (int i = 0; i < 16; ++i) {
        // Sixteen entries fill a depth of 4. Nothing wraps here: red runs from 0 to 15 * 17 = 255,
        // green from 200 down to 65.
        palette.insert(palette.end(), {static_cast<std::uint8_t>(i * 17),
                                       static_cast<std::uint8_t>(200 - i * 9), 90});
    }
    std::vector<std::uint8_t> cut = IccProfileOf("RGB ");
    // An ICC profile starts with its own length as a big-endian 32-bit number, and byte 3 is the
    // lowest of it. The data keeps its length, so the claim and the content disagree.
    cut[3] = static_cast<std::uint8_t>(cut[3] + 16); // the header says 16 bytes more
    // The defaults describe the common case, automatic mode and a lossless image; the cases that
    // differ spell out Encoding and Mode.
    struct TCase {
        const char* Name;
        TPngImage Image;
        const char* Color; ///< "icc" and "index": with the file's profile, byte for byte
        const char* Encoding = "image";
        const char* Mode = "auto";
    };
    std::vector<TCase> cases = {
        {"rgb 8, its own rows",
         {.BitDepth = 8, .ColorType = 2, .IccProfile = IccProfileOf("RGB ")},
         "icc"},
        {"gray 4, its own rows",
         {.BitDepth = 4, .ColorType = 0, .IccProfile = IccProfileOf("GRAY")},
         "icc"},
        {"palette, its own rows",
         {.BitDepth = 4, .ColorType = 3, .Palette = palette, .IccProfile = IccProfileOf("RGB ")},
         "index"},
        {"rgba 16, decoded",
         {.BitDepth = 16, .ColorType = 6, .IccProfile = IccProfileOf("RGB ")},
         "icc"},
        {"gray alpha interlaced, lossless",
         {.BitDepth = 8, .ColorType = 4, .Interlaced = true, .IccProfile = IccProfileOf("GRAY")},
         "icc",
         "image",
         "lossless"},
        {"rgb 8, one JPEG encoding",
         {.BitDepth = 8, .ColorType = 2, .IccProfile = IccProfileOf("RGB ")},
         "icc",
         "jpeg",
         "jpeg"},
        {"gray profile in rgb",
         {.BitDepth = 8, .ColorType = 2, .IccProfile = IccProfileOf("GRAY")},
         "rgb"},
        {"rgb profile in gray alpha",
         {.BitDepth = 8, .ColorType = 4, .IccProfile = IccProfileOf("RGB ")},
         "gray"},
        {"cmyk profile in rgb 16",
         {.BitDepth = 16, .ColorType = 2, .IccProfile = IccProfileOf("CMYK")},
         "rgb"},
        {"profile claiming more bytes", {.BitDepth = 8, .ColorType = 2, .IccProfile = cut}, "rgb"},
        {"sRGB chunk", {.BitDepth = 8, .ColorType = 2, .Srgb = true}, "rgb"},
        {"no colour chunk", {.BitDepth = 8, .ColorType = 2}, "rgb"},
    };
    for (TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Image.Width = 23;
        c.Image.Height = 17;
        FillPngPattern(c.Image);
        const std::string in = dir.File("in.png"), out = dir.File("in.pdf");
        WritePng(in, c.Image);
        Convert({"-q", "--mode", c.Mode, in}, out);
        const std::vector<ListedImage> images = ListImages(out);
        ASSERT_EQ(images.size(), 1u);
        EXPECT_EQ(images[0].Encoding, c.Encoding);
        EXPECT_EQ(images[0].Color, c.Color);
        const CommandResult image =
            test::Run({"qpdf", "--show-object=" + std::to_string(images[0].Object), out});
        // For a palette the profile belongs to the colours the palette is made of, so the entry
        // sits inside the indexed colour space. Searching the image's whole dictionary text finds
        // it in either place.
        const std::size_t at = image.Output.find("/ICCBased ");
        const std::string color = c.Color;
        // A refused profile must leave no trace: a listing of "rgb" or "gray" alone would not show
        // whether the reference is absent from the dictionary.
        if (color != "icc" && color != "index") {
            EXPECT_EQ(at, std::string::npos) << image.Output;
        } else {
            ASSERT_NE(at, std::string::npos) << image.Output;
            // The reference reads like "/ICCBased 9 0 R", so the object number starts 10
            // characters on. The stream is asked for with its filters undone, because the
            // comparison is with the profile as it was before compression.
            const CommandResult profile = test::Run(
                {"qpdf", "--show-object=" + std::to_string(std::stoi(image.Output.substr(at + 10))),
                 "--filtered-stream-data", out});
            EXPECT_EQ(profile.Output,
                      std::string(c.Image.IccProfile.begin(), c.Image.IccProfile.end()));
        }
        // JPEG loses detail, so exact pixels can be asked of the other modes alone. They are asked
        // of pages with a profile as well, so the test profiles must not shift the colours mutool
        // draws.
        if (std::string(c.Mode) != "jpeg") {
            EXPECT_EQ(RenderPage(out, 1, 23, 17, dir.Path().string()).Pixels,
                      PngExpectedRgb(c.Image));
        }
    }
}

TEST(InputsTest, PngAndBmpResolutionsGiveThePageSize) {
    TempDir dir;
    // The PNG gets its 300 dpi here, while MakeBmp24 takes no resolution and has to write the same
    // one itself. At the fallback of 96 dpi the pages would be 22.5 x 15 points.
    TPngImage png{.Width = 30, .Height = 20, .BitDepth = 8, .ColorType = 2, .Dpi = 300};
    FillPngPattern(png);
    WritePng(dir.File("a.png"), png);
    // One set of pixels serves as the BMP's content and as the expected picture for both files.
    const std::vector<std::uint8_t> rgb = PngExpectedRgb(png);
    WriteFileBytes(dir.File("b.bmp"), MakeBmp24(30, 20, rgb));
    for (const char* name : {"a.png", "b.bmp"}) {
        SCOPED_TRACE(name);
        const std::string out = dir.File(std::string(name) + ".pdf");
        Convert({"-q", dir.File(name), out}, out);
        const std::vector<PageSize> sizes = PdfPageSizes(out);
        ASSERT_EQ(sizes.size(), 1u);
        // 30 pixels at 300 dpi are 9.6 units of 1/96 inch, rounded to 10, or 7.5 points; 20 pixels
        // are 6.4, rounded to 6, or 4.5 points.
        EXPECT_NEAR(sizes[0].Width, 7.5, 0.01); // 30 pixels at 300 dpi, to the nearest 1/96 in
        EXPECT_NEAR(sizes[0].Height, 4.5, 0.01);
        EXPECT_EQ(RenderPage(out, 1, 30, 20, dir.Path().string()).Pixels, rgb);
    }
}

// A PNG a PDF can take as it is goes in with its own compressed rows: the PDF is the PNG's
// size and a little.
TEST(InputsTest, PngDataPassesThroughWhereItCan) {
    TempDir dir;
    TPngImage png{.Width = 300, .Height = 200, .BitDepth = 8, .ColorType = 2};
    FillPngPattern(png);
    WritePng(dir.File("a.png"), png);
    const std::string out = dir.File("a.pdf");
    Convert({"-q", dir.File("a.png"), out}, out);
    // The 1500 bytes have to cover all the PDF adds around the rows: page objects, dictionaries,
    // cross-references. Anything that makes these grow for each file counts against the limit.
    EXPECT_LT(std::filesystem::file_size(out),
              std::filesystem::file_size(dir.File("a.png")) + 1500);
    EXPECT_EQ(RenderPage(out, 1, 300, 200, dir.Path().string()).Pixels, PngExpectedRgb(png));
}

TEST(InputsTest, DamagedPngAndBmpFailCleanly) {
    TempDir dir;
    TPngImage png{.Width = 30, .Height = 20, .BitDepth = 8, .ColorType = 2};
    FillPngPattern(png);
    WritePng(dir.File("a.png"), png);
    std::vector<std::uint8_t> bytes = ReadFileBytes(dir.File("a.png"));
    // The closing chunk of a PNG takes 12 bytes, so dropping 40 also reaches into what stands
    // before it.
    bytes.resize(bytes.size() - 40);
    WriteFileBytes(dir.File("cut.png"), bytes);
    std::vector<std::uint8_t> bmp = MakeBmp24(30, 20, PngExpectedRgb(png));
    // A row of 30 pixels takes 90 bytes, padded to 92, so the picture needs 1840. What is left
    // after the header is less than two of the twenty rows.
    bmp.resize(200);
    WriteFileBytes(dir.File("cut.bmp"), bmp);
    for (const char* name : {"cut.png", "cut.bmp"}) {
        SCOPED_TRACE(name);
        const CommandResult r = Cli({dir.File(name), dir.File("out.pdf")});
        EXPECT_EQ(r.ExitCode, 1);
        // rfind with position 0 can match at the very start alone, so this asks that the message
        // begins with the text. What follows the file name is left open.
        EXPECT_EQ(
            r.Errors.rfind("pressglint: EGdipError: (GDI+ Error) Generic Error\npressglint: " +
                               dir.File(name) + ": ",
                           0),
            0u)
            << r.Errors;
        // A failed conversion must leave no partial PDF behind. Both inputs aim at the same output
        // name, so a file left by the first would fail the second as well.
        EXPECT_FALSE(std::filesystem::exists(dir.File("out.pdf")));
    }
}

TEST(InputsTest, ModeJpegEncodesOnceAndGrayAsGray) {
    TempDir dir;
    const std::string in = dir.File("in.tiff");
    MakeTiff(in, {{.Width = 160, .Height = 120},
                  {.Width = 64, .Height = 48, .Gray = true},
                  {.Width = 96, .Height = 64, .Bilevel = true, .Compression = "g4"}});
    const std::string out = dir.File("out.pdf");
    Convert({"-q", "--mode", "jpeg", "--page-size=pixels", in, out}, out);
    const std::vector<ListedImage> images = ListImages(out);
    ASSERT_EQ(images.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(images[i].Encoding, "jpeg") << i;
        // The first frame alone has colour. The gray and the bilevel frame must both be stored as
        // gray, not spread over three channels.
        EXPECT_EQ(images[i].Color, i == 0 ? "rgb" : "gray") << i;
    }
    // At quality 100 one encoding keeps the frame to within what JPEG at 100 loses; a first
    // encoding at 75 (the window's road) loses visibly more.
    RgbImage frame{160, 120, TestFramePixels({.Width = 160, .Height = 120}, 0)};
    // 45 dB allows a root mean square error of about 1.4 levels out of 255.
    EXPECT_GT(Psnr(RenderPage(out, 1, 160, 120, dir.Path().string()), frame), 45.0);
}

TEST(InputsTest, PagesCarryNoDurationAndTinyOrHugePagesAreScaled) {
    TempDir dir;
    const std::string in = dir.File("in.tiff");
    // At 0.75 point a pixel the first page is too small both ways. The second is 15000 x 2.25
    // points, too wide and too low at once.
    MakeTiff(in, {{.Width = 1, .Height = 1}, {.Width = 20000, .Height = 3, .Gray = true}});
    const std::string out = dir.File("out.pdf");
    // Run without -q, since the warnings are part of what is tested.
    const CommandResult r = Cli({"--page-size=pixels", in, out});
    ASSERT_EQ(r.ExitCode, 0) << r.Errors;
    ASSERT_TRUE(QpdfCheck(out));
    // The text is compared whole: the first scaled page is described with its sizes, the rest are
    // only counted, so a long document does not give a warning for each page.
    EXPECT_EQ(r.Errors,
              "pressglint: warning: page 1 of " + in +
                  " (0.75 x 0.75 pt) is scaled to 3 x 3 pt: readers draw pages of 3 to 14400 pt "
                  "a side\npressglint: warning: 1 more page of " +
                  in + " is scaled likewise\n");
    const std::vector<PageSize> sizes = PdfPageSizes(out);
    ASSERT_EQ(sizes.size(), 2u);
    EXPECT_NEAR(sizes[0].Width, 3, 0.01);
    // Each side is brought into range by itself. Shrinking 15000 to 14400 in proportion would
    // leave the height at 2.16 points, yet 3 is expected, so the proportions are given up here.
    EXPECT_NEAR(sizes[1].Width, 14400, 0.01);
    EXPECT_NEAR(sizes[1].Height, 3, 0.01);
    // The page dictionaries hold a transition but no duration: nothing advances by itself.
    const std::string pages = test::Run({"qpdf", "--show-pages", "--with-images", out}).Output;
    // qpdf lists a page as "page 1: " and then its object number; the text before the number is 8
    // characters long.
    const CommandResult page = test::Run(
        {"qpdf",
         "--show-object=" + std::to_string(std::stoi(pages.substr(pages.find("page 1: ") + 8))),
         out});
    // Finding the transition also shows that the page's dictionary was really read; without it,
    // the missing duration below would prove nothing.
    EXPECT_NE(page.Output.find("/Trans"), std::string::npos) << page.Output;
    EXPECT_EQ(page.Output.find("/Dur"), std::string::npos) << page.Output;
}

TEST(InputsTest, ThumbnailsOfTwoColourPagesAreSmallGrayImages) {
    TempDir dir;
    const std::string in = dir.File("scan.tiff");
    MakeTiff(in, {{.Width = 1240,
                   .Height = 1754,
                   .Bilevel = true,
                   .XRes = 150,
                   .YRes = 150,
                   .Compression = "g4"}});
    const std::string out = dir.File("scan.pdf");
    Convert({"-q", "--thumbnails", in, out}, out);
    const std::vector<ListedImage> images = ListImages(out);
    // The thumbnail is not listed among the page images, so the one entry is the scan itself, and
    // its object number is used below.
    ASSERT_EQ(images.size(), 1u);
    const CommandResult shown =
        test::Run({"mutool", "show", "-g", out, "trailer/Root/Pages/Kids/1/Thumb"});
    ASSERT_EQ(shown.ExitCode, 0) << shown.Errors;
    EXPECT_NE(shown.Output.find("/DeviceGray"), std::string::npos) << shown.Output;
    EXPECT_NE(shown.Output.find("/DCTDecode"), std::string::npos) << shown.Output;
    const CommandResult thumb =
        test::Run({"mutool", "show", "-b", out, "trailer/Root/Pages/Kids/1/Thumb"});
    const CommandResult page =
        test::Run({"mutool", "show", "-b", out, std::to_string(images[0].Object)});
    // Stops with mutool's own message if nothing came back, before the sizes are compared.
    ASSERT_FALSE(page.Output.empty()) << page.Errors;
    // The thumbnail must come to less than half of the page image. Both streams are read with the
    // same mutool options, so the two sizes can be set against each other.
    EXPECT_LT(thumb.Output.size() * 2, page.Output.size())
        << thumb.Output.size() << " vs " << page.Output.size();
}

} // namespace
} // namespace pressglint::test

// The CCITT roads of the PDF engine: an image item with ifCCITT3 / ifCCITT4 becomes a
// one-bit /CCITTFaxDecode XObject (with BilevelCoding bcJBIG2, ifCCITT4 a /JBIG2Decode one)
// that the readers draw pixel for pixel, and Group 4 data drawn with DrawCCITTDirect is
// embedded byte for byte.

#include "BilevelFixtures.h"
#include "PdfEngineFixture.h"
#include "pdf/zkPDFEng.h"
#include "support/Json.h"
#include "support/PdfProbe.h"

#include <tiffio.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace pressglint {
namespace {

using test::TImage;

/// The image as a pf1bit bitmap (default palette: 0 black, 1 white).
std::unique_ptr<TBitmap> ToBitmap(const TImage& img) {
    // Each pixel's bit is written below, set or cleared, so the result does not depend on what the
    // new bitmap holds. Only the padding bits after the last column keep their initial value.
    auto bmp = std::make_unique<TBitmap>(img.Width, img.Height, TPixelFormat::pf1bit);
    for (int y = 0; y < img.Height; ++y) {
        std::uint8_t* row = bmp->ScanLine(y);
        for (int x = 0; x < img.Width; ++x) {
            // The leftmost pixel is the high bit of its byte. For x = 10 the byte is 10 >> 3 = 1
            // and the mask is 0x80 >> 2 = 0x20; a black pixel clears that bit and a white one sets
            // it.
            const auto bit = static_cast<std::uint8_t>(0x80 >> (x & 7));
            row[x >> 3] =
                static_cast<std::uint8_t>(img.At(x, y) ? row[x >> 3] & ~bit : row[x >> 3] | bit);
        }
    }
    return bmp;
}

/// Where the rendering first differs from the image (black 000000, white FFFFFF).
::testing::AssertionResult RendersAs(const test::RgbImage& page, const TImage& img) {
    // Sizes are compared first, so the loops below never ask the rendered page for a pixel it
    // lacks.
    if (page.Width != img.Width || page.Height != img.Height) {
        return ::testing::AssertionFailure() << "rendered " << page.Width << " x " << page.Height
                                             << ", expected " << img.Width << " x " << img.Height;
    }
    for (int y = 0; y < img.Height; ++y) {
        for (int x = 0; x < img.Width; ++x) {
            // The match is exact: a single grey, antialiased pixel fails the comparison.
            const std::uint32_t want = img.At(x, y) ? 0x000000 : 0xFFFFFF;
            if (page.At(x, y) != want) {
                // std::hex comes after the coordinates, so they print in decimal and only the
                // colour in hexadecimal.
                return ::testing::AssertionFailure()
                       << "pixel " << x << ", " << y << " is " << std::hex << page.At(x, y);
            }
        }
    }
    return ::testing::AssertionSuccess();
}

/// A way the engine stores a two-colour image item.
struct TBilevelRoad {
    const char* Name;
    TzkOutputImageFormat Format;
    TzkBilevelCoding Coding;
};

/// pdf.js (tests/node/images.mjs) on page 1: the page it drew and the images it decoded.
test::JsonValue PdfjsImages(const std::string& pdf) {
    const test::CommandResult r = test::Run(
        {"node", std::string(PRESSGLINT_SOURCE_DIR) + "/tests/node/images.mjs", pdf, "1"});
    EXPECT_EQ(r.ExitCode, 0) << r.Errors;
    return test::JsonValue::Parse(r.Output.empty() ? "{}" : r.Output);
}

class CCITTImageRoad : public test::PdfEngineTest,
                       public ::testing::WithParamInterface<TBilevelRoad> {
protected:
    /// One page of the image's size showing it through the parameter's road.
    std::string WriteImagePage(const TImage& img, const std::string& name) {
        TzkPDFEngine e;
        const std::string path = Dir.File(name);
        Configure(e, path, img.Width, img.Height);
        e.ImageSettings().SetOutputImageFormat(GetParam().Format);
        e.SetBilevelCoding(GetParam().Coding);
        e.BeginDoc();
        e.DrawImage(0, 0, *ToBitmap(img));
        e.EndDoc();
        return path + ".pdf";
    }
};

TEST_P(CCITTImageRoad, ReadersDrawTheBitmapExactly) {
    const bool oneDimensional = GetParam().Format == TzkOutputImageFormat::ifCCITT3;
    const bool jbig2 = GetParam().Coding == TzkBilevelCoding::bcJBIG2 && !oneDimensional;
    std::vector<test::TCase> cases;
    for (auto& c : test::Fixtures()) {
        if (c.Name.find("_w7") == std::string::npos && c.Name.find("_w8") == std::string::npos) {
            cases.push_back(std::move(c)); // widths 7 and 8 add nothing the codec tests miss
        }
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string pdf = WriteImagePage(c.Image, c.Name);
        ASSERT_TRUE(test::QpdfCheck(pdf));
        // mutool draws a page narrower than a point inexactly, whatever the image; poppler's
        // decoder reads the image itself.
        if (c.Image.Width > 1) {
            EXPECT_TRUE(RendersAs(
                test::RenderPage(pdf, 1, c.Image.Width, c.Image.Height, Dir.Path().string()),
                c.Image));
        }
        EXPECT_TRUE(
            test::SamePixels(c.Image, test::ExtractWithPdfimages(pdf, Dir.File(c.Name),
                                                                 c.Image.Width, c.Image.Height)));
        const auto images = test::ListImages(pdf);
        ASSERT_EQ(images.size(), 1u);
        EXPECT_EQ(images[0].Encoding, jbig2 ? "jbig2" : "ccitt");
        EXPECT_EQ(images[0].Bits, 1);
        EXPECT_EQ(images[0].Color, "gray");
        EXPECT_EQ(images[0].Width, c.Image.Width);
        EXPECT_EQ(images[0].Height, c.Image.Height);
        const std::string text = test::ReadFileText(pdf);
        if (jbig2) {
            // One page of its own and nothing shared: no parameters, no globals.
            EXPECT_NE(text.find("/Filter/JBIG2Decode/ColorSpace/DeviceGray/Length"),
                      std::string::npos);
            EXPECT_EQ(text.find("/JBIG2Globals"), std::string::npos);
            // pdf.js decodes the same pixels and draws the page with them.
            const test::JsonValue drawn = PdfjsImages(pdf);
            ASSERT_EQ(drawn["images"].Items().size(), 1u);
            const std::string& black = drawn["images"].At(0)["black"].Text();
            std::string expected;
            for (const std::uint8_t b : c.Image.Black) {
                expected += b ? '1' : '0';
            }
            EXPECT_TRUE(black == expected) << "pdf.js decodes other pixels";
            EXPECT_EQ(drawn["width"].Number(), c.Image.Width);
            EXPECT_EQ(drawn["height"].Number(), c.Image.Height);
            const auto dark =
                static_cast<double>(std::count(expected.begin(), expected.end(), '1'));
            EXPECT_NEAR(drawn["black"].Number(), dark, 0.02 * static_cast<double>(expected.size()));
            continue;
        }
        const std::string parms =
            std::string("/DecodeParms [<</K ") + (oneDimensional ? "0" : "-1") + " /Columns " +
            std::to_string(c.Image.Width) + " /Rows " + std::to_string(c.Image.Height) +
            (oneDimensional ? " /EndOfBlock false" : "") + " >>]";
        EXPECT_NE(text.find(parms), std::string::npos) << parms;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, CCITTImageRoad,
    ::testing::Values(
        TBilevelRoad{"CCITT3", TzkOutputImageFormat::ifCCITT3, TzkBilevelCoding::bcGroup4},
        TBilevelRoad{"CCITT4", TzkOutputImageFormat::ifCCITT4, TzkBilevelCoding::bcGroup4},
        // The JBIG2 setting leaves the one-dimensional road as it is.
        TBilevelRoad{"CCITT3_with_JBIG2_set", TzkOutputImageFormat::ifCCITT3,
                     TzkBilevelCoding::bcJBIG2},
        TBilevelRoad{"JBIG2", TzkOutputImageFormat::ifCCITT4, TzkBilevelCoding::bcJBIG2}),
    [](const auto& param) { return std::string(param.param.Name); });

class CCITTPassthrough : public test::PdfEngineTest {};

TEST_F(CCITTPassthrough, LibtiffGroup4StripsAreEmbeddedUnchangedAndDrawnExactly) {
    const TImage img = test::Blocks(1728, 300, 11);
    // Both polarities start from the same picture and must end as the same picture; only the
    // meaning of the coded bits differs.
    for (const std::uint16_t photometric : {PHOTOMETRIC_MINISWHITE, PHOTOMETRIC_MINISBLACK}) {
        SCOPED_TRACE(photometric);
        const auto strip = test::LibtiffGroup4Strip(img, photometric, Dir.File("frame.tif"));
        ASSERT_FALSE(strip.empty());
        TzkPDFEngine e;
        // The photometric value is part of the name, so the second pass does not overwrite the
        // first PDF.
        const std::string path = Dir.File("pass" + std::to_string(photometric));
        Configure(e, path, img.Width, img.Height);
        e.BeginDoc();
        TMemoryStream data(strip);
        e.DrawCCITTDirect(zkRect(0, 0, img.Width, img.Height), img.Width, img.Height, data,
                          photometric == PHOTOMETRIC_MINISBLACK);
        e.EndDoc();
        const std::string pdf = path + ".pdf";
        ASSERT_TRUE(test::QpdfCheck(pdf));
        const std::string text = test::ReadFileText(pdf);
        // Building the string from the iterator range keeps zero bytes, so the search covers the
        // whole strip.
        EXPECT_NE(text.find(std::string(strip.begin(), strip.end())), std::string::npos);
        // The closing ">>" pins the number's end: without it, a length of 120 would also match
        // 1205.
        EXPECT_NE(text.find("/Length " + std::to_string(strip.size()) + ">>"), std::string::npos);
        // BlackIs1 defaults to false in PDF, so the key is expected as true only for min-is-black
        // data.
        EXPECT_EQ(text.find("/BlackIs1 true") != std::string::npos,
                  photometric == PHOTOMETRIC_MINISBLACK);
        EXPECT_TRUE(
            RendersAs(test::RenderPage(pdf, 1, img.Width, img.Height, Dir.Path().string()), img));
        const auto images = test::ListImages(pdf);
        ASSERT_EQ(images.size(), 1u);
        EXPECT_EQ(images[0].Encoding, "ccitt");
        EXPECT_EQ(images[0].Bits, 1);
    }
}

// A passthrough image in a band shows on every page from the one XObject.
TEST_F(CCITTPassthrough, AReplayedItemReusesItsXObject) {
    const TImage img = test::Checkerboard(40, 30, 5);
    const auto strip = test::LibtiffGroup4Strip(img, PHOTOMETRIC_MINISWHITE, Dir.File("frame.tif"));
    TzkPDFEngine e;
    Configure(e, Dir.File("doc"), 40, 30);
    e.BeginDoc();
    // The image is drawn once, between BeginHeader and EndHeader, and then has to appear on both
    // pages.
    e.BeginHeader();
    TMemoryStream data(strip);
    e.DrawCCITTDirect(zkRect(0, 0, 40, 30), 40, 30, data, false);
    e.EndHeader();
    e.NewPage();
    e.EndDoc();
    ASSERT_TRUE(test::QpdfCheck(Path()));
    const auto images = test::ListImages(Path());
    // The list has one entry per use on a page, so two entries are expected although the data is
    // stored once; the equal object numbers below prove the sharing.
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0].Object, images[1].Object);
    // Rendering both pages shows that the second use draws the picture too, beyond merely
    // referring to it.
    for (int page : {1, 2}) {
        EXPECT_TRUE(RendersAs(test::RenderPage(Path(), page, 40, 30, Dir.Path().string()), img));
    }
}

} // namespace
} // namespace pressglint

// Image XObjects as real readers see them: pdfimages for what was written, mupdf renders
// for where it lands, qpdf for the file.

#include "PdfEngineFixture.h"
#include "engine/zkImageItems.h"
#include "engine/zkJPEGInfo.h"
#include "pdf/zkPDFImages.h"
#include "platform/graphics/Jpeg.h"
#include "support/PdfProbe.h"

#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <regex>
#include <set>

namespace pressglint::test {
namespace {

using PdfImages = PdfEngineTest;

/// A photo-like picture: smooth colour fields with a little structure.
std::unique_ptr<TBitmap> Photo(int w, int h) {
    // The waves stay within 28 to 228, so the clamping below does not flatten them. Smooth colours
    // lose little in JPEG encoding, which the signal-to-noise limits in the tests rely on.
    auto b = std::make_unique<TBitmap>(w, h, TPixelFormat::pf24bit);
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = b->ScanLine(y);
        for (int x = 0; x < w; ++x) {
            const double fx = static_cast<double>(x) / w, fy = static_cast<double>(y) / h;
            const double r = 128 + 100 * std::sin(6.0 * fx + 2.0 * fy);
            const double g = 128 + 90 * std::cos(4.0 * fy - 3.0 * fx);
            const double bl = 120 + 80 * std::sin(5.0 * (fx + fy)) + 10 * std::sin(x * 0.9);
            // A scan line stores blue, green, red, in that order.
            row[x * 3] = static_cast<std::uint8_t>(std::clamp(bl, 0.0, 255.0));
            row[x * 3 + 1] = static_cast<std::uint8_t>(std::clamp(g, 0.0, 255.0));
            row[x * 3 + 2] = static_cast<std::uint8_t>(std::clamp(r, 0.0, 255.0));
        }
    }
    return b;
}

/// A bitmap whose every pixel differs from its neighbours (exactness shows).
std::unique_ptr<TBitmap> Noise(int w, int h) {
    // A linear congruential generator with a fixed start gives the same picture on every run. The
    // unsigned arithmetic wraps as intended, and bits 16 to 23 are used because the lowest bits of
    // such a generator repeat quickly.
    auto b = std::make_unique<TBitmap>(w, h, TPixelFormat::pf24bit);
    std::uint32_t s = 12345;
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = b->ScanLine(y);
        for (int i = 0; i < w * 3; ++i) {
            s = s * 1103515245 + 12345;
            row[i] = static_cast<std::uint8_t>(s >> 16);
        }
    }
    return b;
}

/// Solid colour `c` (0xBBGGRR), or left half `c` and right half `right`.
std::unique_ptr<TBitmap> Solid(int w, int h, TColor c, TColor right = clNone) {
    // clNone stands for "no second colour" and so cannot be asked for as the right half. With an
    // odd width the right half is the wider one: width 5 splits into 2 and 3.
    auto b = std::make_unique<TBitmap>(w, h, TPixelFormat::pf24bit);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            b->SetPixel(x, y, (right != clNone && x >= w / 2) ? right : c);
        }
    }
    return b;
}

// The quality is set before Assign so that it is in force when the bitmap is taken over. Callers
// pass temporary bitmaps, so the result must not depend on `b` after the return.
std::unique_ptr<TJPEGImage> JpegOf(const TBitmap& b, int quality = 95) {
    auto j = std::make_unique<TJPEGImage>();
    j->SetCompressionQuality(quality);
    j->Assign(b);
    return j;
}

/// An RgbImage of a bitmap (for comparisons with renders).
RgbImage RgbOf(const TBitmap& b) {
    RgbImage img;
    img.Width = b.Width();
    img.Height = b.Height();
    // Three bytes a pixel without row padding. The cast comes first so that the product is not
    // computed as int.
    img.Pixels.resize(static_cast<std::size_t>(img.Width) * img.Height * 3);
    std::size_t i = 0;
    for (int y = 0; y < img.Height; ++y) {
        for (int x = 0; x < img.Width; ++x) {
            const TColor c = b.Pixel(x, y);
            // TColor keeps red in its lowest byte, so clRed, 0x0000FF, becomes the bytes 255, 0,
            // 0.
            img.Pixels[i++] = static_cast<std::uint8_t>(c);
            img.Pixels[i++] = static_cast<std::uint8_t>(c >> 8);
            img.Pixels[i++] = static_cast<std::uint8_t>(c >> 16);
        }
    }
    return img;
}

// Compares channel by channel, with the limit itself still allowed: at tolerance 8, 0xF70000 is
// near 0xFF0000 and 0xF60000 is not. Both values must use the same channel order.
bool Near(std::uint32_t a, std::uint32_t b, int tolerance = 8) {
    for (int shift : {0, 8, 16}) {
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) -
                     static_cast<int>((b >> shift) & 0xFF)) > tolerance) {
            return false;
        }
    }
    return true;
}

/// Distinct image objects among the images pdfimages lists (it lists every placement).
std::size_t Objects(const std::vector<ListedImage>& images) {
    // The set drops repeated object numbers, so an XObject placed twice counts once.
    std::set<int> objects;
    for (const auto& img : images) {
        objects.insert(img.Object);
    }
    return objects.size();
}

// Moves on by one character after each hit, so overlapping occurrences are counted too.
int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

/// The names of the Do operators in `pdf`, in file order (compression off).
std::vector<std::string> DoNames(const std::string& pdf) {
    // Looks for the operators in the raw file text, which works only while content streams are
    // uncompressed. The names are copied out, so the result does not depend on `pdf`.
    std::vector<std::string> names;
    static const std::regex re("/(Img[0-9_]+) Do");
    for (auto it = std::sregex_iterator(pdf.begin(), pdf.end(), re); it != std::sregex_iterator();
         ++it) {
        names.push_back((*it)[1]);
    }
    return names;
}

/// JPEG bytes made by TurboJPEG from a CMYK raster (it adds the Adobe marker).
std::vector<std::uint8_t> CmykJpeg(int w, int h) {
    // Four bytes a pixel, the same colour everywhere, so a test may probe any point of the image.
    std::vector<std::uint8_t> cmyk(static_cast<std::size_t>(w) * h * 4);
    for (std::size_t i = 0; i < cmyk.size(); i += 4) {
        cmyk[i] = 200; // stored as Adobe writes it
        cmyk[i + 1] = 40;
        cmyk[i + 2] = 90;
        cmyk[i + 3] = 250;
    }
    tjhandle h0 = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // With a null output pointer TurboJPEG allocates the buffer itself. It has to go back through
    // tjFree, after its bytes have been copied into the vector.
    EXPECT_EQ(tjCompress2(h0, cmyk.data(), w, w * 4, h, TJPF_CMYK, &out, &size, TJSAMP_444, 90, 0),
              0);
    std::vector<std::uint8_t> bytes(out, out + size);
    tjFree(out);
    tjDestroy(h0);
    return bytes;
}

// Draws two JPEG frames on pages of their own size, with each page processed as soon as it ends,
// and checks the XObjects, their placement and the picture quality.
TEST_F(PdfImages, TheConvertersRoadWritesOneJpegXObjectPerPage) {
    TzkPDFEngine e;
    Configure(e, Dir.File("doc"), 160, 120);
    e.Preferences().SetProcessAfterEachPage(true);
    // Without compression the operators can be searched for in the file text.
    e.Compression().SetEnabled(false);
    auto frame1 = JpegOf(*Photo(160, 120), 90);
    auto frame2 = JpegOf(*Photo(90, 200), 90);
    e.BeginDoc();
    e.DrawImage(0, 0, *frame1);
    // The new size is set before NewPage and holds for the page that begins there. The first page
    // keeps its 160 x 120 pixels.
    e.Page().SetWidth(90);
    e.Page().SetHeight(200);
    e.NewPage();
    e.DrawImage(0, 0, *frame2);
    e.EndDoc();
    ASSERT_TRUE(QpdfCheck(Path()));

    const auto images = ListImages(Path());
    // Stops the test here if the count is wrong, since the loop below indexes the list.
    ASSERT_EQ(images.size(), 2u);
    const int sizes[2][2] = {{160, 120}, {90, 200}};
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(images[i].Page, i + 1);
        EXPECT_EQ(images[i].Width, sizes[i][0]);
        EXPECT_EQ(images[i].Height, sizes[i][1]);
        EXPECT_EQ(images[i].Color, "rgb");
        EXPECT_EQ(images[i].Components, 3);
        EXPECT_EQ(images[i].Bits, 8);
        EXPECT_EQ(images[i].Encoding, "jpeg");
    }
    const std::string pdf = ReadFileText(Path());
    // The name joins the resource number and the variant number: Img00 is variant 0 of resource 0,
    // and Img10 on the second page is variant 0 of resource 1.
    EXPECT_NE(pdf.find("/Name/Img00/Width 160/Height 120/BitsPerComponent 8/Filter/DCTDecode"
                       "/ColorSpace/DeviceRGB/Length "),
              std::string::npos);
    // 160 x 120 pixels at 0.75 point each are 120 x 90 points. The offset is zero because the
    // image fills the page.
    EXPECT_NE(pdf.find("\r\nq\r\n120.0000 0 0 90.0000 0.0000 0.0000 cm\r\n/Img00 Do\r\nQ"),
              std::string::npos);
    EXPECT_NE(pdf.find("\r\nq\r\n67.5000 0 0 150.0000 0.0000 0.0000 cm\r\n/Img10 Do\r\nQ"),
              std::string::npos);

    // The re-encoding at quality 100 stays close to the frame it was given.
    TBitmap decoded;
    // The comparison uses the decoded frame, not the photo, because the loss from the frame's own
    // quality of 90 is not the engine's doing.
    frame1->DecodeTo(decoded);
    const RgbImage page = RenderPage(Path(), 1, 160, 120, Dir.Path().string());
    EXPECT_GE(Psnr(page, RgbOf(decoded)), 40.0);
    TBitmap decoded2;
    frame2->DecodeTo(decoded2);
    EXPECT_GE(Psnr(RenderPage(Path(), 2, 90, 200, Dir.Path().string()), RgbOf(decoded2)), 40.0);
}

// In colour, and in gray: a gray bitmap drawn with the 8-bit pixel format keeps one sample a
// pixel.
TEST_F(PdfImages, RawSamplesArePixelExact) {
    // Runs the four combinations of colour or gray and compressed or not, and expects each sample
    // to come back unchanged.
    for (bool gray : {false, true}) {
        for (bool compressed : {false, true}) {
            SCOPED_TRACE(std::string(gray ? "gray, " : "colour, ") +
                         (compressed ? "Flate" : "uncompressed"));
            TzkPDFEngine e;
            Configure(e, Dir.File("doc"), 61, 37);
            e.Compression().SetEnabled(compressed);
            e.ImageSettings().SetOutputImageFormat(TzkOutputImageFormat::ifBMP);
            // A row of 61 colour pixels takes 183 bytes, which is not a multiple of four. Padding
            // bytes that slipped into the samples would shift the rows and show at once.
            auto source = Noise(61, 37);
            if (gray) {
                // The source itself is turned to gray before it is drawn, so the comparison at the
                // end is against gray pixels as well. The engine's pixel format has to be set too
                // for the image to be written with one sample a pixel.
                source->SetPixelFormat(TPixelFormat::pf8bit);
                ASSERT_TRUE(source->IsGrayscale());
                e.ImageSettings().SetImagePixelFormat(TPixelFormat::pf8bit);
            }
            e.BeginDoc();
            e.DrawImage(0, 0, *source);
            e.EndDoc();
            ASSERT_TRUE(QpdfCheck(Path()));
            const auto images = ListImages(Path());
            ASSERT_EQ(images.size(), 1u);
            // pdfimages names Flate and unfiltered samples alike; the dictionaries below differ.
            EXPECT_EQ(images[0].Encoding, "image");
            EXPECT_EQ(images[0].Color, gray ? "gray" : "rgb");
            const std::string space = gray ? "/ColorSpace/DeviceGray" : "/ColorSpace/DeviceRGB";
            const std::string pdf = ReadFileText(Path());
            if (compressed) {
                EXPECT_NE(pdf.find("/BitsPerComponent 8/Filter/FlateDecode" + space),
                          std::string::npos);
            } else {
                // The length must be exactly width x height x samples: 61 * 37 * 3 = 6771 bytes in
                // colour and 2257 in gray.
                EXPECT_NE(pdf.find("/BitsPerComponent 8" + space + "/Length " +
                                   std::to_string(61 * 37 * (gray ? 1 : 3)) + ">>"),
                          std::string::npos);
            }
            // The page is rendered at one pixel for each sample, so no scaling blurs the
            // comparison.
            const RgbImage page = RenderPage(Path(), 1, 61, 37, Dir.Path().string());
            EXPECT_TRUE(page.Pixels == RgbOf(*source).Pixels);
        }
    }
}

// Each case draws into an open document and states how many XObjects must result and which names
// the Do operators use, in drawing order. A variant is a resource in the form it is written: its
// crop, format, quality and so on.
TEST_F(PdfImages, ItemsShowingTheSameVariantShareOneXObject) {
    using Draw = std::function<void(TzkPDFEngine&)>;
    // The source is 40 x 30 pixels, and the rectangles below are chosen around that size.
    const auto jpeg = JpegOf(*Photo(40, 30));
    const auto at = [](double l, double t, double r, double b) { return zkRect(l, t, r, b); };
    struct Case {
        const char* name;
        Draw draw;
        std::size_t objects;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"same size twice",
         [&](TzkPDFEngine& e) {
             // One resource at one size is a single variant, wherever it is placed.
             const int i = e.AddImageAsResource(*jpeg);
             e.DrawImage(at(0, 0, 100, 100), i);
             e.DrawImage(at(100, 100, 200, 200), i);
         },
         1,
         {"Img00", "Img00"}},
        {"two sizes",
         [&](TzkPDFEngine& e) {
             // A 100 x 100 rectangle has room for the whole image, while 20 x 20 crops it. The
             // cropped samples differ, so a second XObject is needed.
             const int i = e.AddImageAsResource(*jpeg);
             e.DrawImage(at(0, 0, 100, 100), i);
             e.DrawImage(at(0, 0, 20, 20), i);
         },
         2,
         {"Img00", "Img01"}},
        {"stretched at two sizes",
         [&](TzkPDFEngine& e) {
             // Stretching is done by the placement matrix, so the samples stay the same for both
             // rectangles and one XObject serves both.
             e.ImageSettings().SetStretch(true);
             const int i = e.AddImageAsResource(*jpeg);
             e.DrawImage(at(0, 0, 100, 100), i);
             e.DrawImage(at(0, 0, 20, 50), i);
         },
         1,
         {"Img00", "Img00"}},
        {"stretched, then at the image's own size",
         [&](TzkPDFEngine& e) {
             // Drawn at exactly 40 x 30 the image is neither cropped nor padded, so it needs the
             // same samples as the stretched one and shares its XObject.
             const int i = e.AddImageAsResource(*jpeg);
             e.ImageSettings().SetStretch(true);
             e.DrawImage(at(0, 0, 100, 100), i);
             e.ImageSettings().SetStretch(false);
             e.DrawImage(at(0, 0, 40, 30), i);
         },
         1,
         {"Img00", "Img00"}},
        {"stretched, then cropped to the image's width",
         [&](TzkPDFEngine& e) {
             // The width matches but ten rows are cut off, so agreement in one dimension must not
             // be enough to share.
             const int i = e.AddImageAsResource(*jpeg);
             e.ImageSettings().SetStretch(true);
             e.DrawImage(at(0, 0, 100, 100), i);
             e.ImageSettings().SetStretch(false);
             e.DrawImage(at(0, 0, 40, 20), i);
         },
         2,
         {"Img00", "Img01"}},
        {"quality 100, then 80",
         [&](TzkPDFEngine& e) {
             // The quality changes the encoded bytes, so the second draw cannot reuse the first
             // XObject.
             const int i = e.AddImageAsResource(*jpeg);
             e.DrawImage(at(0, 0, 100, 100), i);
             e.ImageSettings().SetJPEGQuality(80);
             e.DrawImage(at(0, 0, 100, 100), i);
         },
         2,
         {"Img00", "Img01"}},
        {"raw samples at two qualities",
         [&](TzkPDFEngine& e) {
             // Raw samples do not depend on the JPEG quality, so a change of it must not produce a
             // second copy.
             e.ImageSettings().SetOutputImageFormat(TzkOutputImageFormat::ifBMP);
             const int i = e.AddImageAsResource(*jpeg);
             e.DrawImage(at(0, 0, 100, 100), i);
             e.ImageSettings().SetJPEGQuality(80);
             e.DrawImage(at(0, 0, 100, 100), i);
         },
         1,
         {"Img00", "Img00"}},
        {"a later page reuses an earlier page's XObject",
         [&](TzkPDFEngine& e) {
             // When pages are processed one by one, the first page is already done at this point,
             // and its XObject must still be known to the second.
             const int i = e.AddImageAsResource(*jpeg);
             e.DrawImage(at(0, 0, 100, 100), i);
             e.NewPage();
             e.DrawImage(at(50, 50, 150, 150), i);
         },
         1,
         {"Img00", "Img00"}},
        {"JPEG-direct twice",
         [&](TzkPDFEngine& e) {
             // Each direct call adds a resource of its own, even for equal bytes. That is why the
             // second name is Img10 and not Img01.
             e.DrawJPEGDirect(at(0, 0, 40, 30), *jpeg);
             e.DrawJPEGDirect(at(0, 0, 40, 30), *jpeg);
         },
         2,
         {"Img00", "Img10"}},
    };
    // Both ways of processing must lead to the same names and the same number of objects.
    for (bool eachPage : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (eachPage ? ", page by page" : ""));
            TzkPDFEngine e;
            Configure(e, Dir.File("doc"), 300, 300);
            e.Preferences().SetProcessAfterEachPage(eachPage);
            e.Compression().SetEnabled(false);
            e.BeginDoc();
            c.draw(e);
            e.EndDoc();
            ASSERT_TRUE(QpdfCheck(Path()));
            EXPECT_EQ(Objects(ListImages(Path())), c.objects);
            const std::string pdf = ReadFileText(Path());
            EXPECT_EQ(DoNames(pdf), c.names);
            // Counts the image dictionaries in the file itself, which would also reveal an XObject
            // that was written but not placed on a page.
            EXPECT_EQ(Count(pdf, "/Subtype/Image"), static_cast<int>(c.objects));
        }
    }
}

TEST_F(PdfImages, NamesStayApartBeyondTenVariants) {
    // Resource 1 at thirteen sizes and resource 11 at three: "Img1" + "12" and "Img11" + "2"
    // would both be Img112.
    TzkPDFEngine e;
    Configure(e, Dir.File("doc"), 400, 300);
    e.Compression().SetEnabled(false);
    e.ImageSettings().SetOutputImageFormat(TzkOutputImageFormat::ifBMP);
    e.BeginDoc();
    std::vector<int> index;
    // Twelve resources are added so that numbers 1 and 11 exist, but just these two are drawn. Red
    // and blue tell them apart in the render.
    for (int r = 0; r < 12; ++r) {
        const TColor c = r == 1 ? clRed : (r == 11 ? clBlue : clGreen);
        index.push_back(e.AddImageAsResource(*Solid(30, 30, c)));
    }
    for (int v = 0; v <= 12; ++v) {
        // The sides run from 30 down to 18 pixels. Ten squares fill a row, and the rest go on the
        // next one, 40 pixels lower, so none covers another.
        const double s = 30 - v; // thirteen different crops: thirteen variants
        e.DrawImage(zkRect(10 + 30 * (v % 10), 10 + 40 * (v / 10), 10 + 30 * (v % 10) + s,
                           10 + 40 * (v / 10) + s),
                    index[1]);
    }
    for (int v = 0; v < 3; ++v) {
        const double s = 30 - v;
        e.DrawImage(zkRect(10 + 40 * v, 200, 10 + 40 * v + s, 200 + s), index[11]);
    }
    e.EndDoc();
    ASSERT_TRUE(QpdfCheck(Path()));
    // Thirteen variants of resource 1 and three of resource 11. The ten resources that are not
    // drawn add nothing.
    EXPECT_EQ(ListImages(Path()).size(), 16u);
    const std::string pdf = ReadFileText(Path());
    // Variant numbers from 10 on are set off by an underscore: Img1_12 is resource 1, variant 12,
    // while Img112 is resource 11, variant 2. Img19 shows the last short form of resource 1.
    for (const char* name : {"Img1_12", "Img1_10", "Img19", "Img112", "Img110"}) {
        SCOPED_TRACE(name);
        // The character after the name is part of the search, so a name cannot be found as the
        // beginning of a longer one.
        EXPECT_EQ(Count(pdf, "/Name/" + std::string(name) + "/"), 1);
        EXPECT_EQ(Count(pdf, "/" + std::string(name) + " Do"), 1);
        EXPECT_EQ(Count(pdf, "/" + std::string(name) + " "), 2); // the Do and the resource
    }
    // Img1_12 (red) is the last of resource 1, at (70, 50); Img112 (blue) at (90, 200).
    const RgbImage page = RenderPage(Path(), 1, 400, 300, Dir.Path().string());
    EXPECT_TRUE(Near(page.At(80, 60), 0xFF0000));
    EXPECT_TRUE(Near(page.At(100, 210), 0x0000FF));
}

// Embeds an RGB, a gray and a CMYK JPEG and checks that the file describes each one correctly and
// holds its bytes unchanged.
TEST_F(PdfImages, JpegDirectEmbedsTheBytesAsTheyAre) {
    // The gray setting comes before Assign so that the photo is encoded with one component.
    auto gray = std::make_unique<TJPEGImage>();
    gray->SetGrayscale(true);
    gray->Assign(*Photo(50, 20));
    const auto rgb = JpegOf(*Photo(70, 40));
    const std::vector<std::uint8_t> cmyk = CmykJpeg(24, 16);
    // Makes sure the test data really has inverted inks, since the /Decode check below would
    // otherwise have nothing to prove.
    ASSERT_TRUE(ReadJPEGInfo(cmyk.data(), cmyk.size()).InvertedCMYK());

    TzkPDFEngine e;
    Configure(e, Dir.File("doc"), 300, 300);
    e.Compression().SetEnabled(false);
    e.BeginDoc();
    TMemoryStream rgbBytes(rgb->Data());
    e.DrawJPEGDirect(zkRect(0, 0, 140, 80), 1, 1, rgbBytes); // the pixel size given is wrong
    e.DrawJPEGDirect(zkRect(0, 100, 50, 120), *gray);
    TMemoryStream cmykBytes(cmyk);
    e.DrawJPEGDirect(zkRect(100, 100, 124, 116), 24, 16, cmykBytes);
    e.EndDoc();
    ASSERT_TRUE(QpdfCheck(Path()));

    const auto images = ListImages(Path());
    ASSERT_EQ(images.size(), 3u);
    // The call named 1 x 1 pixels, yet the file says 70 x 40, so the size comes from the JPEG data
    // itself.
    EXPECT_EQ(images[0].Width, 70);
    EXPECT_EQ(images[0].Height, 40);
    EXPECT_EQ(images[0].Color, "rgb");
    EXPECT_EQ(images[1].Color, "gray");
    EXPECT_EQ(images[1].Components, 1);
    EXPECT_EQ(images[2].Color, "cmyk");
    EXPECT_EQ(images[2].Components, 4);
    for (const auto& img : images) {
        EXPECT_EQ(img.Encoding, "jpeg");
        EXPECT_EQ(img.Bits, 8);
    }
    const std::string pdf = ReadFileText(Path());
    // Each pair "1 0" reverses one of the four inks, which undoes the inverted storage.
    EXPECT_NE(pdf.find("/ColorSpace/DeviceCMYK/Decode [1 0 1 0 1 0 1 0]/Filter/DCTDecode"),
              std::string::npos);

    // pdfimages -j gives the bytes back unchanged.
    const std::string prefix = Dir.File("x");
    // pdfimages numbers its output from 000 in the order of the images, so the first two files are
    // the RGB and the gray one.
    ASSERT_EQ(test::Run({"pdfimages", "-j", Path(), prefix}).ExitCode, 0);
    EXPECT_EQ(ReadFileBytes(prefix + "-000.jpg"), rgb->Data());
    EXPECT_EQ(ReadFileBytes(prefix + "-001.jpg"), gray->Data());
    WriteFileBytes(Dir.File("in.jpg"), rgb->Data());
    EXPECT_EQ(test::Run({"cmp", prefix + "-000.jpg", Dir.File("in.jpg")}).ExitCode, 0);
    // The CMYK image shows its inks the right way round: a reader inverts Adobe's data.
    const RgbImage page = RenderPage(Path(), 1, 300, 300, Dir.Path().string());
    // Stored 200 40 90 250 means little cyan and black, much magenta: a pink red.
    const std::uint32_t ink = page.At(112, 108);
    // Taken from 255, the stored values give cyan 55, magenta 215, yellow 165 and black 5, which
    // leaves red well above green. Without the inversion black would be 250 and the pixel almost
    // black, with hardly any difference between the channels.
    EXPECT_GT(static_cast<int>(ink >> 16) - static_cast<int>((ink >> 8) & 0xFF), 0x60)
        << std::hex << ink;
}

TEST_F(PdfImages, PlacementsLandWhereTheSizingRulesPutThem) {
    // A point on the page in pixels from the top left, and the colour expected there as 0xRRGGBB.
    struct Probe {
        int x, y;
        std::uint32_t rgb;
    };
    // gw and gh are the size of the picture drawn into rect. Probes sit two or more pixels away
    // from an edge: a 40 x 20 picture at (20, 30) ends at x = 60, so 58 must be blue and 62 white.
    struct Case {
        const char* name;
        std::function<void(TzkImageSettings&)> settings;
        TzkRect rect;
        int gw, gh;
        std::vector<Probe> probes;
    };
    const std::uint32_t red = 0xFF0000, blue = 0x0000FF, white = 0xFFFFFF;
    // Images are red on the left half and blue on the right half.
    const Case cases[] = {
        {"own size",
         [](TzkImageSettings&) {},
         zkRect(20, 30, 120, 130),
         40,
         20,
         {{22, 32, red}, {58, 48, blue}, {62, 32, white}, {22, 52, white}}},
        {"stretched",
         [](TzkImageSettings& s) { s.SetStretch(true); },
         zkRect(20, 30, 120, 80),
         10,
         10,
         {{22, 32, red}, {68, 78, red}, {72, 32, blue}, {118, 78, blue}, {122, 82, white}}},
        {"kept ratio, centred",
         [](TzkImageSettings& s) {
             // The 200 x 100 picture is scaled to 100 x 50 to fit the square and then centred, so
             // it covers y 25 to 75. Hence the probes at 27 and 73 inside and at 22 and 78
             // outside.
             s.SetKeepAspectRatio(true);
             s.SetCenter(true);
         },
         zkRect(0, 0, 100, 100),
         200,
         100,
         {{2, 27, red}, {98, 73, blue}, {50, 22, white}, {50, 78, white}}},
        {"centred, fits",
         [](TzkImageSettings& s) { s.SetCenter(true); },
         zkRect(0, 0, 100, 100),
         20,
         20,
         {{41, 41, red}, {58, 58, blue}, {38, 50, white}, {62, 50, white}}},
        {"centred, cropped",
         [](TzkImageSettings& s) { s.SetCenter(true); },
         zkRect(10, 10, 30, 30),
         40,
         40,
         {{12, 12, red}, {28, 28, blue}, {32, 20, white}}},
        {"turned 90 degrees",
         [](TzkImageSettings& s) { s.SetInclination(90); },
         zkRect(50, 50, 150, 150),
         40,
         20,
         // Counter-clockwise about (50, 50): x 50..70, y 10..50, the left half at the bottom.
         {{60, 45, red}, {60, 15, blue}, {75, 60, white}, {45, 30, white}}},
        {"turned 180 degrees",
         [](TzkImageSettings& s) { s.SetInclination(180); },
         zkRect(100, 100, 200, 200),
         40,
         20,
         {{98, 98, red}, {62, 82, blue}, {102, 102, white}}},
        {"turned 360 degrees is not turned",
         [](TzkImageSettings& s) { s.SetInclination(360); },
         zkRect(20, 30, 120, 130),
         40,
         20,
         {{22, 32, red}, {58, 48, blue}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TzkPDFEngine e;
        Configure(e, Dir.File("doc"), 200, 200);
        // Raw samples keep the border between red and blue sharp, where JPEG encoding could tint
        // the pixels near it.
        e.ImageSettings().SetOutputImageFormat(TzkOutputImageFormat::ifBMP);
        e.BeginDoc();
        // The settings are changed after BeginDoc and before the draw, so they must be read when
        // the item is added.
        c.settings(e.ImageSettings());
        e.DrawImage(c.rect, *Solid(c.gw, c.gh, clRed, clBlue));
        e.EndDoc();
        ASSERT_TRUE(QpdfCheck(Path()));
        const RgbImage page = RenderPage(Path(), 1, 200, 200, Dir.Path().string());
        for (const Probe& p : c.probes) {
            EXPECT_TRUE(Near(page.At(p.x, p.y), p.rgb))
                << "at " << p.x << "," << p.y << ": " << std::hex << page.At(p.x, p.y);
        }
    }
}

// Draws a resource again after its data has been released and then a picture without area, and
// expects neither to leave a trace in the file.
TEST_F(PdfImages, AnEmptiedResourceWritesNothing) {
    TzkPDFEngine e;
    Configure(e, Dir.File("doc"), 100, 100);
    e.Compression().SetEnabled(false);
    e.Preferences().SetProcessAfterEachPage(true);
    e.BeginDoc();
    // With false the image is not kept beyond the page that uses it, and page-by-page processing
    // lets that release happen at NewPage.
    const int index = e.AddImageAsResource(*JpegOf(*Photo(20, 20)), false);
    e.DrawImage(zkRect(0, 0, 50, 50), index);
    e.NewPage();
    e.DrawImage(zkRect(0, 0, 50, 50), index);          // released after page 1
    e.DrawImage(zkRect(10, 10, 10, 40), *Photo(8, 8)); // no area: nothing to show
    e.EndDoc();
    ASSERT_TRUE(QpdfCheck(Path()));
    EXPECT_EQ(ListImages(Path()).size(), 1u);
    // A single Do operator shows that the later draws did not leave a reference to an XObject that
    // is not there.
    EXPECT_EQ(DoNames(ReadFileText(Path())), std::vector<std::string>{"Img00"});
}

// The header picture is drawn once but shown on every page, so releasing each page's images must
// spare it.
TEST_F(PdfImages, BandImagesSurviveThePerPageRelease) {
    TzkPDFEngine e;
    Configure(e, Dir.File("doc"), 100, 100);
    e.Page().SetHeaderHeight(20);
    e.Preferences().SetProcessAfterEachPage(true);
    // Pictures are not kept as resources here, which makes every body image subject to the release
    // after its page.
    e.Preferences().SetUseImagesAsResources(false);
    e.ImageSettings().SetOutputImageFormat(TzkOutputImageFormat::ifBMP);
    e.BeginDoc();
    e.BeginHeader();
    e.DrawImage(0, 0, *Solid(100, 20, clRed));
    e.EndHeader();
    for (int page = 0; page < 3; ++page) {
        if (page > 0) {
            e.NewPage();
        }
        // The position counts from below the 20-pixel header, so the square covers y 30 to 60 on
        // the page. The probe at y 45 lies inside it, but would miss a square placed from the top
        // of the page.
        e.DrawImage(0, 10, *Solid(30, 30, clBlue));
    }
    e.EndDoc();
    ASSERT_TRUE(QpdfCheck(Path()));
    for (int page = 1; page <= 3; ++page) {
        const RgbImage img = RenderPage(Path(), page, 100, 100, Dir.Path().string());
        EXPECT_TRUE(Near(img.At(50, 10), 0xFF0000)) << "page " << page;
        EXPECT_TRUE(Near(img.At(15, 45), 0x0000FF)) << "page " << page;
    }
    EXPECT_EQ(Objects(ListImages(Path())), 4u); // the header once, a blue square a page
}

// Neither draw sets a format, so both pictures are written as JPEG. The height grows from 1 to 2
// while the widths of 1 and 30 stay as they are.
TEST_F(PdfImages, AOnePixelHighJpegIsWrittenTwoRowsHigh) {
    TzkPDFEngine e;
    Configure(e, Dir.File("doc"), 100, 100);
    e.BeginDoc();
    e.DrawImage(0, 0, *Solid(1, 1, clRed));
    e.DrawImage(10, 10, *Solid(30, 1, clBlue));
    e.EndDoc();
    ASSERT_TRUE(QpdfCheck(Path()));
    const auto images = ListImages(Path());
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0].Width, 1);
    EXPECT_EQ(images[0].Height, 2);
    EXPECT_EQ(images[1].Width, 30);
    EXPECT_EQ(images[1].Height, 2);
}

TEST_F(PdfImages, TheBackgroundPictureIsWrittenOnTheFirstOutputPage) {
    // pagesToRender is a page range, with an empty string for all pages. written tells whether any
    // page is output, and with it whether the background belongs in the file.
    struct Case {
        const char* name;
        std::string pagesToRender;
        TzkOutputImageFormat format;
        int pages;
        bool written;
        const char* dictionary; ///< found in the XObject dictionary
    };
    // Raw samples of the 40 x 30 picture take 40 * 30 * 3 = 3600 bytes. Page 7 does not exist in a
    // document of two pages, so nothing is output. A fax format set for the engine still leaves
    // the coloured background as JPEG.
    const Case cases[] = {
        {"every page", "", TzkOutputImageFormat::ifJPEG, 2, true, "/Filter/DCTDecode"},
        {"raw samples", "", TzkOutputImageFormat::ifBMP, 1, true, "/DeviceRGB/Length 3600"},
        {"page 1 not output", "2-3", TzkOutputImageFormat::ifJPEG, 3, true, "/Filter/DCTDecode"},
        {"no page output", "7", TzkOutputImageFormat::ifJPEG, 2, false, ""},
        {"CCITT engine format", "", TzkOutputImageFormat::ifCCITT4, 1, true, "/Filter/DCTDecode"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TzkPDFEngine e;
        Configure(e, Dir.File("doc"), 120, 90);
        e.Compression().SetEnabled(false);
        e.SetPagesToRender(c.pagesToRender);
        e.ImageSettings().SetOutputImageFormat(c.format);
        TPicture picture;
        auto green = Solid(40, 30, clLime);
        picture.SetGraphic(green.get());
        e.SetBackgroundImage(picture);
        e.SetBackgroundImageDisplayType(TzkBackgroundDisplayType::dtTopLeft);
        WriteDoc(e, c.pages);
        ASSERT_TRUE(QpdfCheck(Path()));
        const std::string pdf = ReadFileText(Path());
        // One dictionary however many pages are output, since all of them share the same picture.
        EXPECT_EQ(Count(pdf, "/Name/Img0/"), c.written ? 1 : 0);
        EXPECT_EQ(Count(pdf, "/Img0 "), c.written ? 3 : 0); // resources, pattern, its content
        EXPECT_EQ(Count(pdf, "/PatternType 1"), c.written ? 1 : 0);
        // Without a background there is no dictionary to cut out and no page colour to probe.
        if (!c.written) {
            continue;
        }
        const std::size_t at = pdf.find("/Name/Img0/");
        // Cuts the text down to this one dictionary, so a filter named elsewhere in the file
        // cannot satisfy the check.
        const std::size_t end = pdf.find(">>", at);
        EXPECT_NE(pdf.substr(at, end - at).find(c.dictionary), std::string::npos);
        // Page 1 of the file is the first page that was output. For the range "2-3" that is the
        // document's second page.
        const RgbImage page = RenderPage(Path(), 1, 120, 90, Dir.Path().string());
        EXPECT_TRUE(Near(page.At(5, 5), 0x00FF00)) << std::hex << page.At(5, 5);
        // This point lies just inside the lower right corner of the 40 x 30 picture, and the next
        // one well outside it. Together they show that the picture appears once and is not
        // repeated.
        EXPECT_TRUE(Near(page.At(38, 28), 0x00FF00));
        EXPECT_TRUE(Near(page.At(60, 60), 0xFFFFFF));
    }
}

// Asks about a format first and then tries to set it, and expects both ways to agree.
TEST(PdfImageFormats, ThePdfEngineTakesRawJpegAndFaxFormatsOnly) {
    TzkPDFEngine e;
    for (auto f : {TzkOutputImageFormat::ifBMP, TzkOutputImageFormat::ifJPEG,
                   TzkOutputImageFormat::ifCCITT3, TzkOutputImageFormat::ifCCITT4}) {
        std::string message;
        // On success the message must stay empty, so that a caller can show it without testing the
        // result first.
        EXPECT_TRUE(e.CheckOutputImageFormat(f, message));
        EXPECT_TRUE(message.empty());
        e.ImageSettings().SetOutputImageFormat(f);
        EXPECT_EQ(e.ImageSettings().OutputImageFormat(), f);
    }
    for (auto f : {TzkOutputImageFormat::ifGIF, TzkOutputImageFormat::ifPNG,
                   TzkOutputImageFormat::ifMetafile}) {
        std::string message;
        EXPECT_FALSE(e.CheckOutputImageFormat(f, message));
        EXPECT_EQ(message, "The PDF Engine does not support image format");
        EXPECT_THROW(e.ImageSettings().SetOutputImageFormat(f), ExInvalidImageFormat);
        // A refused format must not disturb the current one. CCITT4 is the last one that the loop
        // above set.
        EXPECT_EQ(e.ImageSettings().OutputImageFormat(), TzkOutputImageFormat::ifCCITT4);
    }
    EXPECT_EQ(e.GetImageFilter(TzkOutputImageFormat::ifJPEG), "/Filter/DCTDecode");
    EXPECT_EQ(e.GetImageFilter(TzkOutputImageFormat::ifCCITT3), "/Filter[/CCITTFaxDecode]");
    EXPECT_EQ(e.GetImageFilter(TzkOutputImageFormat::ifBMP), "/Filter/FlateDecode");
    // Raw samples are written through the Flate filter just while compression is on, so the same
    // question now has an empty answer.
    e.Compression().SetEnabled(false);
    EXPECT_EQ(e.GetImageFilter(TzkOutputImageFormat::ifBMP), "");
    EXPECT_EQ(e.GetImageFilter(TzkOutputImageFormat::ifGIF), "");
}

TEST_F(PdfImages, TransparencyAndBrushPaddingGetTheirOwnXObject) {
    TzkPDFEngine e;
    Configure(e, Dir.File("doc"), 100, 100);
    e.ImageSettings().SetOutputImageFormat(TzkOutputImageFormat::ifBMP);
    e.BeginDoc();
    // The resource is white, so any red or green in the render must come from the brush.
    const int i = e.AddImageAsResource(*Solid(20, 20, clWhite));
    e.Brush().Color = clRed;
    e.DrawImage(zkRect(0, 0, 20, 20), i);
    // White ANDed with the brush leaves the brush colour: 0xFFFFFF & 0x0000FF is 0x0000FF, which
    // is clRed. The samples change, so this is a second variant.
    e.ImageSettings().SetTransparent(true); // ANDed onto the brush: red
    e.DrawImage(zkRect(40, 0, 60, 20), i);
    e.ImageSettings().SetTransparent(false);
    // 10 x 30 pixels: cropped across, padded with the brush below the image.
    e.DrawImage(zkRect(0, 40, 10, 70), i);
    // The padding below the image is part of the samples. Size and crop are the same as in the
    // draw before, yet the new brush colour alone calls for another XObject.
    e.Brush().Color = clLime;
    e.DrawImage(zkRect(40, 40, 50, 70), i);
    e.EndDoc();
    ASSERT_TRUE(QpdfCheck(Path()));
    EXPECT_EQ(ListImages(Path()).size(), 4u);
    const RgbImage page = RenderPage(Path(), 1, 100, 100, Dir.Path().string());
    EXPECT_EQ(page.At(10, 10), 0xFFFFFFu);
    EXPECT_EQ(page.At(50, 10), 0xFF0000u);
    // The image is 20 rows high and starts at y 40, so y 50 shows the image and y 65 the padding.
    EXPECT_EQ(page.At(5, 50), 0xFFFFFFu);
    EXPECT_EQ(page.At(5, 65), 0xFF0000u);
    EXPECT_EQ(page.At(45, 50), 0xFFFFFFu);
    EXPECT_EQ(page.At(45, 65), 0x00FF00u);
}

// Checks both the order of the drawing operators in the file and the result on the page, because a
// frame drawn last would paint its background over the image.
TEST_F(PdfImages, AFramedImageDrawsItsFrameFirst) {
    TzkPDFEngine e;
    Configure(e, Dir.File("doc"), 200, 150);
    e.Compression().SetEnabled(false);
    e.ImageSettings().SetOutputImageFormat(TzkOutputImageFormat::ifBMP);
    e.ImageSettings().SetIsFrame(true);
    // The 60 x 40 picture is centred in the 120 x 90 rectangle and covers x 70 to 130 and y 55 to
    // 95, which leaves background on all sides.
    e.ImageSettings().SetCenter(true);
    e.Pen().Color = clBlue;
    e.Pen().Width = 4;
    e.Brush().Color = clYellow;
    e.BeginDoc();
    e.DrawImage(zkRect(40, 30, 160, 120), *Solid(60, 40, clRed));
    e.EndDoc();
    ASSERT_TRUE(QpdfCheck(Path()));
    const std::string pdf = ReadFileText(Path());
    // Background fill, then the stroked outline, then the image's own q-block.
    const std::size_t fill = pdf.find(" rg\r\n");
    const std::size_t stroke = pdf.find(" RG\r\n");
    // 60 x 40 pixels are 45 x 30 points, so these numbers single out the image's own matrix.
    const std::size_t image = pdf.find("\r\nq\r\n45.0000 0 0 30.0000 ");
    ASSERT_NE(fill, std::string::npos);
    ASSERT_NE(stroke, std::string::npos);
    ASSERT_NE(image, std::string::npos);
    EXPECT_LT(fill, stroke);
    EXPECT_LT(stroke, image);
    // The frame must close its own graphics state before the image opens another, so that pen and
    // brush settings do not carry over.
    EXPECT_NE(pdf.find(" s Q\r\n\r\nq\r\n45.0000 0 0 30.0000 "), std::string::npos);
    // The image lies centred on the background inside the frame.
    const RgbImage page = RenderPage(Path(), 1, 200, 150, Dir.Path().string());
    EXPECT_EQ(page.At(40, 75), 0x0000FFu);   // left side
    EXPECT_EQ(page.At(100, 120), 0x0000FFu); // bottom side
    EXPECT_EQ(page.At(55, 40), 0xFFFF00u);   // background
    EXPECT_EQ(page.At(100, 75), 0xFF0000u);  // image
    EXPECT_EQ(page.At(30, 75), 0xFFFFFFu);   // outside
}

// The image is 40 x 20 pixels at (50, 50). Turned by 90 degrees it covers x 50 to 70 and y 10 to
// 50, with red below y 30 and blue above.
TEST_F(PdfImages, ATurnedJpegDirectImageTurnsAboutItsOwnCorner) {
    TzkPDFEngine e;
    Configure(e, Dir.File("doc"), 200, 200);
    e.BeginDoc();
    e.ImageSettings().SetInclination(90);
    e.DrawJPEGDirect(zkRect(50, 50, 90, 70), *JpegOf(*Solid(40, 20, clRed, clBlue)));
    e.EndDoc();
    ASSERT_TRUE(QpdfCheck(Path()));
    // As an ordinary item: counter-clockwise about (50, 50), the left half at the bottom.
    const RgbImage page = RenderPage(Path(), 1, 200, 200, Dir.Path().string());
    // The wider tolerance leaves room for the colour error of JPEG encoding, which direct
    // embedding keeps as it is.
    EXPECT_TRUE(Near(page.At(60, 45), 0xFF0000, 40)) << std::hex << page.At(60, 45);
    EXPECT_TRUE(Near(page.At(60, 15), 0x0000FF, 40)) << std::hex << page.At(60, 15);
    // This point would be covered if the image were not turned, so white here proves the turn.
    EXPECT_TRUE(Near(page.At(75, 60), 0xFFFFFF));
}

} // namespace
} // namespace pressglint::test

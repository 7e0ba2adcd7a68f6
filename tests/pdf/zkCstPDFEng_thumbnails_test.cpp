// Page thumbnails: one image object per resource and encoding, shared between pages; the
// image as qpdf decodes it; registrations that come too late or for pages never written.

#include "PdfEngineFixture.h"
#include "support/PdfProbe.h"

#include <regex>

namespace pressglint::test {
namespace {

using PdfThumbnails = PdfEngineTest;

/// Left half `left`, right half `right` (0xBBGGRR), with a gradient row at the top so that
/// every row and column position shows.
std::unique_ptr<TBitmap> Picture(int w, int h, TColor left, TColor right) {
    auto b = std::make_unique<TBitmap>(w, h, TPixelFormat::pf24bit);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            TColor c = x < w / 2 ? left : right;
            if (y == 0) {
                // The top row replaces both halves with a ramp in the green byte. At width 40 it
                // runs from 0 at x = 0 through 6 at x = 1 to 255 at x = 39. The max keeps a
                // picture one column wide from dividing by zero.
                c = static_cast<TColor>((x * 255 / std::max(w - 1, 1)) << 8);
            }
            b->SetPixel(x, y, c);
        }
    }
    return b;
}

/// The page dictionaries' object numbers in file order.
std::vector<int> PageObjects(const std::string& pdf) {
    std::vector<int> pages;
    // The slash after "/Type/Page" keeps the page tree node, "/Type/Pages", from matching. The
    // leading newline anchors the object number to the start of its line, and the CR LF pairs tie
    // the match to the layout the engine writes.
    static const std::regex re("\n([0-9]+) 0 obj\r\n<<\r\n/Type/Page/");
    for (auto it = std::sregex_iterator(pdf.begin(), pdf.end(), re); it != std::sregex_iterator();
         ++it) {
        pages.push_back(std::stoi((*it)[1]));
    }
    return pages;
}

/// The /Thumb object of every page in file order (0: none).
std::vector<int> Thumbs(const std::string& pdf) {
    std::vector<int> thumbs;
    for (const int page : PageObjects(pdf)) {
        const std::string obj = ObjectText(pdf, page);
        const std::size_t at = obj.find("/Thumb ");
        // The key with its space is 7 characters long, and std::stoi stops at the first non-digit,
        // so "/Thumb 12 0 R" gives 12. Object 0 is never an ordinary object in a PDF, which leaves
        // 0 free to mean a page without a thumbnail.
        thumbs.push_back(at == std::string::npos ? 0 : std::stoi(obj.substr(at + 7)));
    }
    return thumbs;
}

/// How often "n 0 obj" heads object `objNo` in the file.
int Heads(const std::string& pdf, int objNo) {
    int n = 0;
    const std::string head = "\n" + std::to_string(objNo) + " 0 obj\r\n";
    for (std::size_t at = pdf.find(head); at != std::string::npos; at = pdf.find(head, at + 1)) {
        ++n;
    }
    return n;
}

/// The samples of image object `objNo` as qpdf decodes them (Flate and DCT alike).
std::string Decoded(const std::string& pdf, int objNo, const std::string& password = "") {
    // Unlike the helpers above, which search the file's text, this one takes a path in `pdf` and
    // hands it to qpdf.
    std::vector<std::string> argv = {"qpdf", "--show-object=" + std::to_string(objNo),
                                     "--filtered-stream-data", "--decode-level=all"};
    if (!password.empty()) {
        argv.push_back("--password=" + password);
    }
    argv.push_back(pdf);
    const CommandResult r = test::Run(argv);
    EXPECT_EQ(r.ExitCode, 0) << r.Errors;
    return r.Output;
}

/// RGB samples of a bitmap, rows from the top.
std::string Samples(const TBitmap& b) {
    std::string s;
    for (int y = 0; y < b.Height(); ++y) {
        for (int x = 0; x < b.Width(); ++x) {
            // TColor holds red in its low byte, so taking the bytes from low to high gives the R,
            // G, B order of /DeviceRGB. Rows follow each other with no padding: a 33 x 17 picture
            // gives 1683 bytes.
            const TColor c = b.Pixel(x, y);
            s += static_cast<char>(c & 0xFF);
            s += static_cast<char>((c >> 8) & 0xFF);
            s += static_cast<char>((c >> 16) & 0xFF);
        }
    }
    return s;
}

/// Largest difference of one sample between two sample strings of one size.
int MaxDiff(const std::string& a, const std::string& b) {
    EXPECT_EQ(a.size(), b.size());
    int worst = 0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        // Going through unsigned char matters where char is signed: 0xFF against 0x00 would
        // otherwise count as a difference of 1 instead of 255. The loop stops at the shorter
        // string, so unequal sizes are reported above without reading past an end.
        worst = std::max(
            worst, std::abs(static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i])));
    }
    return worst;
}

TEST_F(PdfThumbnails, PagesOfOneResourceShareOneObject) {
    const auto red = Picture(40, 30, 0x0000FF, 0x00FF00);
    const auto blue = Picture(24, 18, 0xFF0000, 0xFFFFFF);
    // Both ways of writing are covered: with true a page goes out as soon as the next one begins,
    // with false the pages wait for the end of the document. A thumbnail therefore has to be
    // registered before the NewPage that follows its page, or the first round would miss it.
    for (const bool eachPage : {true, false}) {
        SCOPED_TRACE(eachPage ? "each page" : "at the end");
        TzkPDFEngine e;
        Configure(e, Dir.File("doc"));
        e.Preferences().SetProcessAfterEachPage(eachPage);
        e.ImageSettings().SetOutputImageFormat(TzkOutputImageFormat::ifBMP);
        e.BeginDoc();
        const int shared = e.AddImageAsResource(*red);
        e.AddThumbnailImage(shared, 1);
        e.NewPage();
        e.AddThumbnailImage(shared, 2);
        e.NewPage();
        e.AddThumbnailImage(*blue, 3);
        e.NewPage(); // page 4 has none
        e.EndDoc();
        ASSERT_TRUE(QpdfCheck(Path()));
        const std::string pdf = ReadFileText(Path());

        const std::vector<int> thumbs = Thumbs(pdf);
        ASSERT_EQ(thumbs.size(), 4u);
        EXPECT_GT(thumbs[0], 0);
        EXPECT_EQ(thumbs[1], thumbs[0]);
        EXPECT_GT(thumbs[2], 0);
        EXPECT_NE(thumbs[2], thumbs[0]);
        EXPECT_EQ(thumbs[3], 0);
        EXPECT_EQ(Heads(pdf, thumbs[0]), 1);

        // Each image at its resource's size, exactly its pixels.
        const std::string a = ObjectText(pdf, thumbs[0]);
        EXPECT_NE(a.find("/Width 40/Height 30/ColorSpace /DeviceRGB /BitsPerComponent 8 "
                         "/Length "),
                  std::string::npos)
            << a;
        EXPECT_NE(a.find("/Filter/FlateDecode"), std::string::npos);
        EXPECT_EQ(Decoded(Path(), thumbs[0]), Samples(*red));
        EXPECT_NE(ObjectText(pdf, thumbs[2]).find("/Width 24/Height 18/"), std::string::npos);
        EXPECT_EQ(Decoded(Path(), thumbs[2]), Samples(*blue));

        // Written by Finish right after the catalog, in the order they were registered.
        const std::size_t catalog = pdf.find("\n1 0 obj\r\n");
        const std::size_t first = pdf.find("\n" + std::to_string(thumbs[0]) + " 0 obj\r\n");
        const std::size_t second = pdf.find("\n" + std::to_string(thumbs[2]) + " 0 obj\r\n");
        const std::size_t tree = pdf.find("\n2 0 obj\r\n");
        EXPECT_LT(catalog, first);
        EXPECT_LT(first, second);
        EXPECT_LT(second, tree);
        // "endobj\r\n" has 8 characters, so adding 7 gives the position of its line feed. That
        // same line feed is the first character of the pattern that found `first`, hence the
        // equality when the thumbnail follows the catalog directly.
        EXPECT_EQ(pdf.find("endobj\r\n", catalog) + 7, first); // nothing between
    }
}

TEST_F(PdfThumbnails, FormatsQualitiesAndPixelFormats) {
    const auto picture = Picture(33, 17, 0x2040C0, 0xC08020);
    struct Case {
        const char* Name;
        TzkOutputImageFormat Format;
        int Quality;
        TPixelFormat PixelFormat;
        bool Compressed;
        const char* Filter; // "" for none
        int Tolerance;      // largest sample difference from the picture after conversion
    };
    const Case cases[] = {
        {"raw", TzkOutputImageFormat::ifBMP, 100, TPixelFormat::pf24bit, true,
         "/Filter/FlateDecode", 0},
        {"uncompressed", TzkOutputImageFormat::ifBMP, 100, TPixelFormat::pf24bit, false, "", 0},
        {"jpeg", TzkOutputImageFormat::ifJPEG, 95, TPixelFormat::pf24bit, true, "/Filter/DCTDecode",
         40},
        // Fax formats cannot carry a colour thumbnail: written as raw samples.
        {"ccitt falls back", TzkOutputImageFormat::ifCCITT4, 100, TPixelFormat::pf24bit, true,
         "/Filter/FlateDecode", 0},
        {"gray", TzkOutputImageFormat::ifBMP, 100, TPixelFormat::pf8bit, true,
         "/Filter/FlateDecode", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TzkPDFEngine e;
        Configure(e, Dir.File("doc"));
        e.Compression().SetEnabled(c.Compressed);
        e.ImageSettings().SetOutputImageFormat(c.Format);
        e.ImageSettings().SetJPEGQuality(c.Quality);
        e.ImageSettings().SetImagePixelFormat(c.PixelFormat);
        e.BeginDoc();
        e.AddThumbnailImage(*picture, 1);
        e.EndDoc();
        ASSERT_TRUE(QpdfCheck(Path()));
        const std::string pdf = ReadFileText(Path());
        const int thumb = Thumbs(pdf).at(0);
        ASSERT_GT(thumb, 0);
        const std::string obj = ObjectText(pdf, thumb);
        EXPECT_NE(obj.find("/Width 33/Height 17/ColorSpace /DeviceRGB /BitsPerComponent 8 "),
                  std::string::npos)
            << obj;
        if (*c.Filter != 0) {
            EXPECT_NE(obj.find(c.Filter), std::string::npos) << obj;
        } else {
            EXPECT_EQ(obj.find("/Filter"), std::string::npos) << obj;
            EXPECT_NE(obj.find("/Length " + std::to_string(33 * 17 * 3) + "\r\n"),
                      std::string::npos)
                << obj;
        }
        // The reference goes through the same pixel format conversion that the engine's setting
        // asks for, so the gray case is compared with gray samples at tolerance 0. The conversion
        // is done on a separate bitmap because `picture` serves the remaining cases as well.
        TBitmap expected;
        expected.Assign(*picture);
        expected.SetPixelFormat(c.PixelFormat);
        EXPECT_LE(MaxDiff(Decoded(Path(), thumb), Samples(expected)), c.Tolerance);
    }
}

TEST_F(PdfThumbnails, EncodingDecidesWhetherAnImageIsShared) {
    TzkPDFEngine e;
    Configure(e, Dir.File("doc"));
    const auto picture = Picture(16, 16, 0x000000, 0xFFFFFF);
    e.BeginDoc();
    const int index = e.AddImageAsResource(*picture);
    struct Step {
        TzkOutputImageFormat Format;
        int Quality;
    };
    // Pages 1 to 5 should end up with objects A, B, A, C, C. Page 3 returns to page 1's object
    // although another encoding was used in between, so sharing is not limited to neighbouring
    // pages.
    const Step steps[] = {
        {TzkOutputImageFormat::ifJPEG, 100}, {TzkOutputImageFormat::ifJPEG, 50},
        {TzkOutputImageFormat::ifJPEG, 100}, {TzkOutputImageFormat::ifBMP, 50},
        {TzkOutputImageFormat::ifBMP, 100},
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        // BeginDoc has already opened page 1. The settings change after the new page is opened and
        // before its thumbnail is registered, so each encoding belongs to the page it is meant
        // for.
        if (i > 0) {
            e.NewPage();
        }
        e.ImageSettings().SetOutputImageFormat(steps[i].Format);
        e.ImageSettings().SetJPEGQuality(steps[i].Quality);
        e.AddThumbnailImage(index, e.CurrentPage());
    }
    e.EndDoc();
    ASSERT_TRUE(QpdfCheck(Path()));
    const std::vector<int> t = Thumbs(ReadFileText(Path()));
    ASSERT_EQ(t.size(), 5u);
    EXPECT_NE(t[1], t[0]); // another JPEG quality
    EXPECT_EQ(t[2], t[0]);
    EXPECT_NE(t[3], t[0]);
    EXPECT_EQ(t[4], t[3]); // raw samples do not depend on the quality
}

TEST_F(PdfThumbnails, ThumbnailsThatNeverGetANumberAreNotWritten) {
    TzkPDFEngine e;
    Configure(e, Dir.File("doc"));
    e.Preferences().SetProcessAfterEachPage(true);
    // Pages 1 and 2 reach the file though three are begun, which is why two page dictionaries are
    // expected below. Page 2 is the one page whose thumbnail is registered in time and which is
    // also output.
    e.SetPagesToRender("1,2");
    const auto picture = Picture(8, 8, 0x0000FF, 0xFF0000);
    e.BeginDoc();
    e.NewPage();                      // page 1 is written now
    e.AddThumbnailImage(*picture, 1); // too late for page 1
    e.AddThumbnailImage(*picture, 2);
    e.AddThumbnailImage(*picture, 9); // a page that never exists
    e.NewPage();
    e.AddThumbnailImage(*picture, 3); // page 3 is not output
    e.EndDoc();
    ASSERT_TRUE(QpdfCheck(Path()));
    const std::string pdf = ReadFileText(Path());
    // An image that was written without having received an object number would appear under the
    // head "0 0 obj".
    EXPECT_EQ(pdf.find("\n0 0 obj"), std::string::npos);
    const std::vector<int> t = Thumbs(pdf);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0], 0);
    EXPECT_GT(t[1], 0);
    std::size_t images = 0;
    for (std::size_t at = pdf.find("/BitsPerComponent 8 /Length"); at != std::string::npos;
         at = pdf.find("/BitsPerComponent 8 /Length", at + 1)) {
        ++images;
    }
    EXPECT_EQ(images, 1u);
}

TEST_F(PdfThumbnails, FirstRegistrationCountsPageByPageLastOneOtherwise) {
    const auto first = Picture(10, 10, 0x0000FF, 0x0000FF);
    const auto second = Picture(12, 12, 0x00FF00, 0x00FF00);
    for (const bool eachPage : {true, false}) {
        TzkPDFEngine e;
        Configure(e, Dir.File("doc"));
        e.Preferences().SetProcessAfterEachPage(eachPage);
        e.ImageSettings().SetOutputImageFormat(TzkOutputImageFormat::ifBMP);
        e.BeginDoc();
        e.AddThumbnailImage(*first, 1);
        e.AddThumbnailImage(*second, 1);
        // The two pictures become resources 0 and 1 in the order they are added. Page by page, the
        // page stays with resource 0 and the second registration changes nothing; otherwise the
        // second replaces the first. The sizes differ too, 300 against 432 bytes of samples, so a
        // mix-up cannot pass.
        EXPECT_EQ(e.PageThumbnail(1)->IndexNo(), eachPage ? 0 : 1);
        e.EndDoc();
        ASSERT_TRUE(QpdfCheck(Path()));
        const std::string pdf = ReadFileText(Path());
        EXPECT_EQ(Decoded(Path(), Thumbs(pdf).at(0)), Samples(eachPage ? *first : *second))
            << (eachPage ? "each page" : "at the end");
    }
}

TEST_F(PdfThumbnails, EncodedWhileTheResourceStillExists) {
    // Resources are released after every page; each page's thumbnail is still its own.
    TzkPDFEngine e;
    Configure(e, Dir.File("doc"));
    e.Preferences().SetProcessAfterEachPage(true);
    // Both settings are needed for the release checked in the loop: pages are written one at a
    // time, and images are not kept as resources for later pages.
    e.Preferences().SetUseImagesAsResources(false);
    e.ImageSettings().SetOutputImageFormat(TzkOutputImageFormat::ifBMP);
    const TColor colours[] = {0x0000FF, 0x00FF00, 0xFF0000};
    std::vector<std::unique_ptr<TBitmap>> pictures;
    e.BeginDoc();
    for (std::size_t i = 0; i < std::size(colours); ++i) {
        if (i > 0) {
            e.NewPage();
            EXPECT_EQ(e.GetGraphicResource(static_cast<int>(i) - 1), nullptr); // released
        }
        pictures.push_back(Picture(6, 4, colours[i], colours[i]));
        e.AddThumbnailImage(*pictures.back(), e.CurrentPage());
    }
    // A resource of page 3 registered for page 4 is gone by then: page 4 has no thumbnail.
    e.AddThumbnailImage(*pictures.back(), 4);
    // Opening page 4 finishes page 3 and releases its resource, before the registration made for
    // page 4 comes up for writing.
    e.NewPage();
    e.EndDoc();
    ASSERT_TRUE(QpdfCheck(Path()));
    const std::string pdf = ReadFileText(Path());
    const std::vector<int> t = Thumbs(pdf);
    ASSERT_EQ(t.size(), 4u);
    for (std::size_t i = 0; i < std::size(colours); ++i) {
        ASSERT_GT(t[i], 0);
        EXPECT_EQ(Decoded(Path(), t[i]), Samples(*pictures[i])) << "page " << i + 1;
    }
    EXPECT_EQ(t[3], 0);
}

TEST_F(PdfThumbnails, EncryptedThumbnailsAndOutlinesDecrypt) {
    TzkPDFEngine e;
    Configure(e, Dir.File("doc"));
    e.Encryption().SetEnabled(true);
    e.Encryption().SetUserPassword("user");
    e.Encryption().SetOwnerPassword("owner");
    e.ImageSettings().SetOutputImageFormat(TzkOutputImageFormat::ifBMP);
    const auto picture = Picture(20, 10, 0x3070B0, 0xB07030);
    e.BeginDoc();
    e.AddThumbnailImage(*picture, 1);
    e.AddTOCItem(u"Gesch\u00FCtzt", -1, 1, 0);
    e.AddTOCItem(u"Web", 0, "https://example.org/");
    e.EndDoc();
    ASSERT_TRUE(QpdfCheck(Path(), "user"));
    const std::string pdf = ReadFileText(Path());
    // qpdf decrypts with the user password before it decodes, so a thumbnail stream written in the
    // clear would not come out as the picture's samples.
    EXPECT_EQ(Decoded(Path(), Thumbs(pdf).at(0), "user"), Samples(*picture));
    const CommandResult r = test::Run({"mutool", "show", "-p", "user", Path(), "outline"});
    ASSERT_EQ(r.ExitCode, 0) << r.Errors;
    // The title has a letter outside ASCII, so finding it in mutool's output checks the encoding
    // of the string as well as its decryption.
    EXPECT_NE(r.Output.find("\"Gesch\u00FCtzt\""), std::string::npos) << r.Output;
    EXPECT_NE(r.Output.find("https://example.org/"), std::string::npos) << r.Output;
}

} // namespace
} // namespace pressglint::test

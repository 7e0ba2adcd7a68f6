// pressglint --pdfa: every input kind in every mode, with bookmarks and thumbnails and document
// information in several scripts, passes the PDF/A-1 clause checker and the readers
// (tests/support/pdfa_check.py); --pdfa with --encrypt is a usage error that writes nothing.
#include "ImageFixtures.h"
#include "support/IccProfile.h"
#include "support/PdfProbe.h"
#include "support/TestSupport.h"
#include "support/TiffWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace pressglint::test {
namespace {

CommandResult Cli(std::vector<std::string> args) {
    args.insert(args.begin(), PRESSGLINT_CLI);
    return test::Run(args);
}

std::vector<std::uint8_t> Pattern(int w, int h) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w * h * 3));
    for (std::size_t i = 0; i < rgb.size(); ++i) {
        rgb[i] = static_cast<std::uint8_t>(i * 7 % 251);
    }
    return rgb;
}

/// An ICC profile of version 4 (the RGB fixture profile with a version-4 header).
std::vector<std::uint8_t> Version4Profile() {
    std::vector<std::uint8_t> p = IccProfileOf("RGB ");
    p[8] = 4;
    p[9] = 0x30;
    return p;
}

struct TInput {
    std::string Name;
    std::function<void(const std::string& path)> Write;
};

std::vector<TInput> Inputs() {
    return {
        {"scan.tiff",
         [](const std::string& p) {
             MakeTiff(p, {{.Width = 64, .Height = 40, .XRes = 150, .YRes = 150},
                          {.Width = 40, .Height = 64, .Gray = true},
                          {.Width = 80, .Height = 50, .Bilevel = true, .Compression = "g4"},
                          {.Width = 48, .Height = 32, .Compression = "jpeg"}});
         }},
        {"gray.jpg", [](const std::string& p) { WriteFileBytes(p, MakeJpeg(40, 30, 1)); }},
        {"rgb.jpg", [](const std::string& p) { WriteFileBytes(p, MakeJpeg(40, 30, 3)); }},
        {"cmyk.jpg", [](const std::string& p) { WriteFileBytes(p, MakeJpeg(40, 30, 4)); }},
        {"turned-v4-profile.jpg",
         [](const std::string& p) {
             WriteFileBytes(p, WithIccProfile(WithExifOrientation(MakeJpeg(40, 30, 3), 6),
                                              Version4Profile(), 1));
         }},
        {"rgb.png",
         [](const std::string& p) {
             TPngImage png{.Width = 30, .Height = 20, .ColorType = 2};
             FillPngPattern(png);
             WritePng(p, png);
         }},
        {"palette.png",
         [](const std::string& p) {
             TPngImage png{.Width = 30, .Height = 20, .BitDepth = 4, .ColorType = 3};
             for (int i = 0; i < 16; ++i) {
                 png.Palette.insert(png.Palette.end(),
                                    {static_cast<std::uint8_t>(i * 16), 40, 200});
             }
             FillPngPattern(png);
             WritePng(p, png);
         }},
        {"gray-alpha.png",
         [](const std::string& p) {
             TPngImage png{.Width = 30, .Height = 20, .BitDepth = 8, .ColorType = 4};
             FillPngPattern(png);
             WritePng(p, png);
         }},
        {"picture.bmp",
         [](const std::string& p) { WriteFileBytes(p, MakeBmp24(33, 21, Pattern(33, 21))); }},
    };
}

TEST(CliPdfA, EveryInputKindInEveryModeIsPdfA1b) {
    TempDir dir;
    for (const TInput& input : Inputs()) {
        SCOPED_TRACE(input.Name);
        const std::string in = dir.File(input.Name);
        input.Write(in);
        for (const char* mode : {"auto", "lossless", "jpeg"}) {
            SCOPED_TRACE(mode);
            const std::string pdf = dir.File("out.pdf");
            const CommandResult r = Cli({"-q", "--pdfa", "--mode", mode, "--bookmarks",
                                         "--thumbnails", "--title", "Scan " + input.Name, in, pdf});
            ASSERT_EQ(r.ExitCode, 0) << r.Errors;
            EXPECT_TRUE(PdfACheck(pdf));
            for (const ListedImage& image : ListImages(pdf)) {
                EXPECT_NE(image.Color, "cmyk") << "object " << image.Object;
            }
        }
    }
}

TEST(CliPdfA, TwoColourFramesAsJBIG2ArePdfA1b) {
    TempDir dir;
    const std::string in = dir.File("scan.tiff"), pdf = dir.File("out.pdf");
    MakeTiff(in, {{.Width = 80, .Height = 50, .Bilevel = true, .Compression = "g4"},
                  {.Width = 64, .Height = 40, .Bilevel = true}});
    for (const char* mode : {"auto", "lossless"}) {
        SCOPED_TRACE(mode);
        const CommandResult r =
            Cli({"-q", "--pdfa", "--mode", mode, "--bilevel", "jbig2", in, pdf});
        ASSERT_EQ(r.ExitCode, 0) << r.Errors;
        EXPECT_TRUE(PdfACheck(pdf));
        for (const ListedImage& image : ListImages(pdf)) {
            EXPECT_EQ(image.Encoding, "jbig2");
        }
    }
}

TEST(CliPdfA, DocumentInformationInSeveralScriptsIsTheXmpsToo) {
    TempDir dir;
    const std::string in = dir.File("in.png");
    TPngImage png{.Width = 20, .Height = 20, .ColorType = 0};
    FillPngPattern(png);
    WritePng(in, png);
    struct TInfo {
        std::string Title, Author, Subject, Keywords, Creator;
    };
    const TInfo cases[] = {
        {"Zeugnis – Prüfung & <Noten>", "Jürgen O'Brien", "\"quoted\" text", "a, b; c",
         "Scanner 3000"},
        {"Ελληνικά και русский", "Иван Петров", "日本語の文書", "עברית, العربية", "स्कैनर"},
        {"😀 beyond the BMP 𝄞", "", "", "", ""},
    };
    for (const TInfo& c : cases) {
        SCOPED_TRACE(c.Title);
        const std::string pdf = dir.File("out.pdf");
        std::vector<std::string> args = {"-q", "--pdfa", "--title", c.Title};
        for (const auto& [option, value] : {std::pair{"--author", &c.Author},
                                            {"--subject", &c.Subject},
                                            {"--keywords", &c.Keywords},
                                            {"--creator", &c.Creator}}) {
            if (!value->empty()) {
                args.insert(args.end(), {option, *value});
            }
        }
        args.insert(args.end(), {in, pdf});
        const CommandResult r = Cli(args);
        ASSERT_EQ(r.ExitCode, 0) << r.Errors;
        // The checker compares every XMP value with the information dictionary's.
        EXPECT_TRUE(PdfACheck(pdf));
        EXPECT_EQ(PdfInfoField(pdf, "Title"), c.Title);
        const CommandResult xmp = test::Run({"pdfinfo", "-meta", pdf});
        EXPECT_NE(xmp.Output.find("<pdfaid:part>1</pdfaid:part>"), std::string::npos);
    }
}

TEST(CliPdfA, WithEncryptionIsAUsageErrorThatWritesNothing) {
    TempDir dir;
    const std::string in = dir.File("in.bmp");
    WriteFileBytes(in, MakeBmp24(8, 8, Pattern(8, 8)));
    const std::string password = dir.File("password");
    WriteFileText(password, "secret\n");
    for (const std::vector<std::string>& order :
         {std::vector<std::string>{"--pdfa", "--encrypt", "128"},
          std::vector<std::string>{"--encrypt", "40", "--user-password-file", password,
                                   "--pdfa"}}) {
        std::vector<std::string> args = order;
        const std::string pdf = dir.File("out.pdf");
        args.insert(args.end(), {in, pdf});
        const CommandResult r = Cli(args);
        EXPECT_EQ(r.ExitCode, 2);
        EXPECT_NE(r.Errors.find("--pdfa and --encrypt cannot be used together"), std::string::npos)
            << r.Errors;
        EXPECT_FALSE(std::filesystem::exists(pdf));
    }
}

} // namespace
} // namespace pressglint::test

// examples/text checked with the PDF readers: the fonts pdffonts lists for each embedding
// setting, the text of every script from poppler and mupdf, where each line lands, RC4, and
// identical pixels from whole and subset fonts.

#include "PdfEngineFixture.h"

#include "FontChecks.h"
#include "support/PdfProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <regex>
#include <sstream>

#ifndef PRESSGLINT_TEXT_EXAMPLE
#error "PRESSGLINT_TEXT_EXAMPLE names the examples/text program"
#endif

namespace pressglint::test {
namespace {

class TextExample : public ::testing::Test {
protected:
    std::string Make(const std::string& name, const std::vector<std::string>& options = {}) {
        const std::string pdf = Dir.File(name + ".pdf");
        std::vector<std::string> argv{PRESSGLINT_TEXT_EXAMPLE, pdf};
        argv.insert(argv.end(), options.begin(), options.end());
        const auto r = test::Run(argv);
        EXPECT_EQ(r.ExitCode, 0) << r.Errors;
        return pdf;
    }

    /// name -> (type, emb, sub, uni) of pdffonts.
    static std::map<std::string, std::vector<std::string>> Fonts(const std::string& pdf,
                                                                 const std::string& password = {}) {
        std::vector<std::string> argv{"pdffonts"};
        if (!password.empty()) {
            argv.push_back("-upw");
            argv.push_back(password);
        }
        argv.push_back(pdf);
        const auto r = test::Run(argv);
        EXPECT_EQ(r.ExitCode, 0) << r.Errors;
        EXPECT_EQ(r.Errors, "");
        std::map<std::string, std::vector<std::string>> fonts;
        std::istringstream lines(r.Output);
        std::string line;
        const std::regex row(
            R"(^(\S+)\s+(TrueType|CID TrueType|\S+)\s+\S+\s+(yes|no)\s+(yes|no)\s+(yes|no)\s+\d+\s+\d+\s*$)");
        while (std::getline(lines, line)) {
            std::smatch m;
            if (std::regex_match(line, m, row)) {
                std::string name = m[1];
                if (name.size() > 7 && name[6] == '+') {
                    name = name.substr(7);
                }
                fonts[name + (m[2] == "CID TrueType" ? " (CID)" : "")] = {m[2], m[3], m[4], m[5]};
            }
        }
        return fonts;
    }

    TempDir Dir;
};

// The text of every script the example writes, as it must come back.
const std::vector<std::string> CScripts{
    "Latin: The quick brown fox jumps over the lazy dog. Caf\xC3\xA9 na\xC3\xAFve",
    "Greek: \xCE\x9E\xCE\xB5\xCF\x83\xCE\xBA\xCE\xB5\xCF\x80\xCE\xAC\xCE\xB6\xCF\x89",
    "Cyrillic: \xD0\xA1\xD1\x8A\xD0\xB5\xD1\x88\xD1\x8C \xD0\xB6\xD0\xB5",
    "\xE0\xA4\xA8\xE0\xA4\xAE\xE0\xA4\xB8\xE0\xA5\x8D\xE0\xA4\xA4\xE0\xA5\x87",
    "Chinese: \xE4\xBD\xA0\xE5\xA5\xBD\xE4\xB8\x96\xE7\x95\x8C",
    "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D",
    "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 "
    "\xD8\xA8\xD8\xA7\xD9\x84\xD8\xB9\xD8\xA7\xD9\x84\xD9\x85",
    "Right-aligned at the margin",
    "Page 1 of 3",
    "Links: www.example.com, mail info@example.com or open C:\\docs\\readme.txt",
};

/// `s` without the directional marks poppler puts around right-to-left lines.
std::string WithoutMarks(std::string s) {
    for (const char* mark : {"\xE2\x80\xAB", "\xE2\x80\xAC", "\xE2\x80\x8F"}) {
        for (auto at = s.find(mark); at != std::string::npos; at = s.find(mark)) {
            s.erase(at, 3);
        }
    }
    return s;
}

TEST_F(TextExample, FontsAreTrueTypeAndEmbeddedAsAsked) {
    // The simple fonts follow the option; the CID fonts are always embedded, as subsets unless
    // the whole fonts are asked for.
    struct Case {
        std::vector<std::string> Options;
        const char* Emb;
        const char* Sub;
        const char* CIDSub;
    };
    const std::vector<Case> cases{
        {{}, "yes", "yes", "yes"},
        {{"--embed", "full"}, "yes", "no", "no"},
        {{"--embed", "none"}, "no", "no", "yes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Options.empty() ? "subset" : c.Options[1]);
        const std::string pdf = Make("fonts", c.Options);
        EXPECT_TRUE(QpdfCheck(pdf));
        const auto fonts = Fonts(pdf);
        ASSERT_GE(fonts.size(), 6u);
        for (const auto& [name, f] : fonts) {
            EXPECT_TRUE(f[0] == "TrueType" || f[0] == "CID TrueType") << name << " " << f[0];
            const bool cid = f[0] == "CID TrueType";
            EXPECT_EQ(f[1], cid ? "yes" : c.Emb) << name;
            EXPECT_EQ(f[2], cid ? c.CIDSub : c.Sub) << name;
            EXPECT_EQ(f[3], cid ? "yes" : "no") << name;
        }
        EXPECT_TRUE(fonts.count("Arial"));
        EXPECT_TRUE(fonts.count("Arial,Bold"));
        EXPECT_TRUE(fonts.count("DroidSansFallback (CID)"));
        EXPECT_TRUE(fonts.count("NotoSansDevanagari (CID)"));
    }
    // An excluded font's simple fonts are neither embedded nor subset; its CID font and the
    // other fonts still are.
    const auto fonts = Fonts(Make("excluded", {"--exclude", "arial"}));
    for (const auto& [name, f] : fonts) {
        const bool plain = name.rfind("Arial", 0) == 0 && f[0] == "TrueType";
        EXPECT_EQ(f[1], plain ? "no" : "yes") << name;
        EXPECT_EQ(f[2], plain ? "no" : "yes") << name;
    }
}

TEST_F(TextExample, EveryScriptComesBackFromPopplerAndMupdf) {
    const std::string pdf = Make("scripts");
    const auto poppler = test::Run({"pdftotext", "-enc", "UTF-8", pdf, "-"});
    ASSERT_EQ(poppler.ExitCode, 0) << poppler.Errors;
    EXPECT_EQ(poppler.Errors, "");
    const auto mupdf = test::Run({"mutool", "draw", "-F", "txt", pdf});
    ASSERT_EQ(mupdf.ExitCode, 0) << mupdf.Errors;
    const std::string popplerText = WithoutMarks(poppler.Output);
    for (const auto& s : CScripts) {
        EXPECT_NE(popplerText.find(s), std::string::npos) << "poppler: " << s;
        EXPECT_NE(mupdf.Output.find(s), std::string::npos) << "mupdf: " << s;
    }
    // The boxes, the markup and the paragraph on its second page.
    for (const std::string& s :
         {std::string("A text box wraps its text"),
          std::string("Markup: bold, italic, underlined and struck."), std::string("Up the page"),
          std::string("to both margins. Paragraph text flows")}) {
        EXPECT_NE(popplerText.find(s), std::string::npos) << s;
    }
    // poppler lays text at angles other than multiples of 90 degrees out letter by letter.
    EXPECT_NE(mupdf.Output.find("Rotated by thirty degrees"), std::string::npos);
}

TEST_F(TextExample, RightToLeftParagraphAndCharactersNoFaceHas) {
    const std::string pdf = Make("rtl");
    EXPECT_TRUE(QpdfCheck(pdf));
    // The Hebrew paragraph reads right to left: it ends at the right margin (the page's edge:
    // the example's pages have no margins), and its final "2024." stands at its left end.
    const double margin = 794 * 0.75;
    double lineTop = -1, hebrewLeft = 1e9, hebrewRight = 0, numberRight = 0;
    for (const auto& w : PdfWords(pdf)) {
        if (w.Page == 3 && w.Text.find("2024") != std::string::npos) {
            numberRight = w.XMax;
            lineTop = w.YMin;
        }
    }
    ASSERT_GT(lineTop, 0);
    for (const auto& w : PdfWords(pdf)) {
        // Hebrew letters are two bytes from 0xD7 0x90 to 0xD7 0xAA.
        if (w.Page == 3 && std::abs(w.YMin - lineTop) < 1 && w.Text.rfind("\xD7", 0) == 0) {
            hebrewLeft = std::min(hebrewLeft, w.XMin);
            hebrewRight = std::max(hebrewRight, w.XMax);
        }
    }
    EXPECT_NEAR(hebrewRight, margin, 1.0);
    EXPECT_LT(numberRight, hebrewLeft);
    // Korean, which no face of the fixed set has, is drawn as missing-glyph boxes and still
    // extracts as itself (poppler reads the line's /ActualText; mupdf, which does not, gives
    // every missing character of a font as the first one).
    const auto poppler = test::Run({"pdftotext", "-enc", "UTF-8", pdf, "-"});
    ASSERT_EQ(poppler.ExitCode, 0) << poppler.Errors;
    EXPECT_NE(
        poppler.Output.find("No installed face has Korean: \xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4"),
        std::string::npos)
        << poppler.Output;
}

TEST_F(TextExample, LinesLandWhereTheEngineMeasuredThem) {
    const std::string lines = Dir.File("lines.txt");
    const std::string pdf = Make("lines", {"--lines", lines});
    const std::vector<PdfWord> words = PdfWords(pdf);
    std::string row;
    const double pageHeight = 1123 * 0.75;
    std::istringstream log(ReadFileText(lines));
    int checked = 0;
    while (std::getline(log, row)) {
        std::istringstream fields(row);
        std::string text, anchor;
        int linePage = 0;
        double left = 0, top = 0, right = 0, bottom = 0;
        std::getline(fields, text, '\t');
        fields >> linePage >> left >> top >> right >> bottom >> anchor;
        // The words of this line: same page, overlapping the measured band, one of its words.
        std::vector<std::string> tokens;
        std::istringstream split(text);
        for (std::string token; split >> token;) {
            tokens.push_back(token);
        }
        // The line stands on its item font's baseline, so the band's top is where that font's
        // ascent reaches: the top of the line's first word (in the item font). A fallback
        // face with a taller ascent reaches higher. (Right-to-left words come letter by
        // letter: all of them count.)
        double xMin = 1e9, xMax = -1e9, yMin = 1e9, yMinAll = 1e9;
        for (const auto& w : words) {
            const double bandTop = pageHeight - top, bandBottom = pageHeight - bottom;
            if (w.Page == linePage && w.YMax > bandTop && w.YMin < bandBottom &&
                (std::find(tokens.begin(), tokens.end(), WithoutMarks(w.Text)) != tokens.end() ||
                 // right-to-left words come letter by letter (shown in reading order)
                 (anchor == "right" && text.find(WithoutMarks(w.Text)) != std::string::npos))) {
                xMin = std::min(xMin, w.XMin);
                xMax = std::max(xMax, w.XMax);
                yMinAll = std::min(yMinAll, w.YMin);
                if (WithoutMarks(w.Text) == tokens.front()) {
                    yMin = std::min(yMin, w.YMin);
                }
            }
        }
        SCOPED_TRACE(text);
        ASSERT_LT(xMin, 1e9) << "no words found";
        if (yMin == 1e9) {
            yMin = yMinAll;
        }
        EXPECT_NEAR(yMin, pageHeight - top, 1.0);
        if (anchor != "right") {
            EXPECT_NEAR(xMin, left, 1.0);
        }
        if (anchor != "left") {
            EXPECT_NEAR(xMax, right, 1.0);
        }
        ++checked;
    }
    EXPECT_GE(checked, 10);
}

TEST_F(TextExample, Rc4GivesTheSameTextAndFonts) {
    const std::string plain = Make("plain");
    const std::string locked = Make("locked", {"--rc4", "secret"});
    EXPECT_TRUE(QpdfCheck(locked, "secret"));
    const std::string decrypted = Dir.File("decrypted.pdf");
    const auto d = test::Run({"qpdf", "--password=secret", "--decrypt", locked, decrypted});
    ASSERT_EQ(d.ExitCode, 0) << d.Errors;
    const auto a = test::Run({"pdftotext", plain, "-"});
    const auto b = test::Run({"pdftotext", decrypted, "-"});
    EXPECT_EQ(a.Output, b.Output);
    const auto fa = Fonts(plain), fb = Fonts(decrypted);
    EXPECT_EQ(fa.size(), fb.size());
    for (const auto& [name, f] : fa) {
        ASSERT_TRUE(fb.count(name)) << name;
        EXPECT_EQ(fb.at(name), f) << name;
    }
    EXPECT_EQ(ExtractFontFiles(locked, "secret").size(), ExtractFontFiles(plain).size());
}

TEST_F(TextExample, WholeAndSubsetFontsRenderTheSamePixelsWithoutWarnings) {
    const std::string subset = Make("subset");
    const std::string whole = Make("whole", {"--embed", "full"});
    for (int page = 1; page <= 3; ++page) {
        SCOPED_TRACE(page);
        EXPECT_EQ(RenderPage(subset, page, 397, 562, Dir.Path().string()).Pixels,
                  RenderPage(whole, page, 397, 562, Dir.Path().string()).Pixels)
            << "mupdf";
        std::vector<std::string> rasters;
        for (const auto& pdf : {subset, whole}) {
            const std::string out = Dir.File("poppler");
            const auto r = test::Run({"pdftoppm", "-r", "48", "-f", std::to_string(page), "-l",
                                      std::to_string(page), "-singlefile", pdf, out});
            ASSERT_EQ(r.ExitCode, 0) << r.Errors;
            EXPECT_EQ(r.Errors, "") << "poppler warned";
            rasters.push_back(ReadFileText(out + ".ppm"));
        }
        EXPECT_EQ(rasters[0], rasters[1]) << "poppler";
        const auto m = test::Run(
            {"mutool", "draw", "-q", "-o", Dir.File("m.png"), subset, std::to_string(page)});
        EXPECT_EQ(m.ExitCode, 0);
        std::string errors = m.Errors;
        const std::string icc = "warning: ICC support is not available\n";
        if (errors.rfind(icc, 0) == 0) {
            errors.erase(0, icc.size()); // mutool's own build, said for every file
        }
        EXPECT_EQ(errors, "") << "mupdf warned";
    }
}

} // namespace
} // namespace pressglint::test

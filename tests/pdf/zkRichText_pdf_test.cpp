// Rich text laid out by the engine, as the PDF readers see it: its text (pdftotext), bold and
// italic runs in bold and italic faces (pdffonts), long documents over several pages, and
// metafile text through the translation.
#include "pdf/PdfEngineFixture.h"

#include "engine/zkRichText.h"
#include "platform/graphics/Metafile.h"
#include "platform/text/FontService.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>

namespace pressglint::test {
namespace {

class RichTextPdf : public PdfEngineTest {
protected:
    void SetUp() override {
        PdfEngineTest::SetUp();
        if (!HaveProgram("pdftotext") || !HaveProgram("pdffonts")) {
            GTEST_SKIP() << "poppler-utils are not installed";
        }
    }
    std::string Text(int first = 1, int last = 0) {
        std::vector<std::string> argv = {"pdftotext", "-f", std::to_string(first)};
        if (last > 0) {
            argv.insert(argv.end(), {"-l", std::to_string(last)});
        }
        argv.insert(argv.end(), {Path(), "-"});
        return test::Run(argv).Output;
    }
    /// Writes `rtf` as a file, lays it out on a 600 x 400 page and returns whether the PDF
    /// passes qpdf --check.
    bool WriteRichText(const std::string& rtf, const char* name) {
        const std::string file = Dir.File(name);
        WriteFileText(file, rtf);
        TzkPDFEngine engine;
        Configure(engine, Path(), 600, 400);
        engine.BeginDoc();
        engine.ExportRichText(file, 20, 20, 580, 380, 0, -1, clWhite);
        engine.EndDoc();
        return QpdfCheck(Path());
    }
};

TEST_F(RichTextPdf, TextComesBackAndBoldAndItalicRunsUseBoldAndItalicFaces) {
    const std::string rtf =
        R"({\rtf1\ansi{\fonttbl{\f0\fswiss Arial;}}\f0\fs24 Plain words, {\b strong words}, )"
        R"({\i slanted words} and caf\'e9 \u8364?.\par})";
    ASSERT_TRUE(WriteRichText(rtf, "doc.rtf"));
    const std::string text = Text();
    EXPECT_NE(text.find("Plain words, strong words, slanted words and caf\xC3\xA9 \xE2\x82\xAC."),
              std::string::npos)
        << text;
    const std::string fonts = test::Run({"pdffonts", Path()}).Output;
    EXPECT_NE(fonts.find("Arial,Bold"), std::string::npos) << fonts;
    EXPECT_NE(fonts.find("Arial,Italic"), std::string::npos) << fonts;
}

TEST_F(RichTextPdf, ALongDocumentContinuesOverPagesAndNonRtfIsRefused) {
    std::string rtf = R"({\rtf1\fs24 )";
    for (int i = 1; i <= 60; ++i) {
        rtf += "Line number " + std::to_string(i) + " of the document.\\par ";
    }
    rtf += "}";
    TMemoryStream stream(std::vector<std::uint8_t>(rtf.begin(), rtf.end()));
    TzkPDFEngine engine;
    Configure(engine, Path(), 600, 400);
    engine.BeginDoc();
    engine.ExportRichText(stream, 20, 20, 580, 380, 0, -1, clWhite);
    TMemoryStream notRtf(std::vector<std::uint8_t>{'h', 'e', 'l', 'l', 'o'});
    EXPECT_THROW(engine.ExportRichText(notRtf, 20, 20, 580, 380, 0, -1, clWhite), ERichTextError);
    engine.EndDoc();
    ASSERT_TRUE(QpdfCheck(Path()));
    const std::string pages = test::Run({"pdfinfo", Path()}).Output;
    EXPECT_EQ(pages.find("Pages:          1\n"), std::string::npos) << pages;
    EXPECT_NE(Text(1, 1).find("Line number 1 of"), std::string::npos);
    EXPECT_EQ(Text(1, 1).find("Line number 60 of"), std::string::npos);
    const std::string all = Text();
    for (int i : {1, 30, 60}) {
        EXPECT_NE(all.find("Line number " + std::to_string(i) + " of"), std::string::npos) << i;
    }
}

TEST_F(RichTextPdf, RunsOfDifferentFontsAndSizesOnALineShareItsBaseline) {
    const std::string rtf =
        R"({\rtf1\ansi{\fonttbl{\f0\fswiss Arial;}{\f1\froman Times New Roman;}{\f2\fmodern )"
        R"(Courier New;}}\f0\fs24 plain {\b bold} {\fs48 big} {\f1 serif} {\f2\fs16 mono}\par})";
    ASSERT_TRUE(WriteRichText(rtf, "line.rtf"));
    const std::string text = Text();
    for (const char* word : {"plain", "bold", "big", "serif", "mono"}) {
        EXPECT_NE(text.find(word), std::string::npos) << word << ": " << text;
    }
    const std::string qdf = Dir.File("qdf.pdf");
    ASSERT_EQ(test::Run({"qpdf", "--qdf", "--object-streams=disable", Path(), qdf}).ExitCode, 0);
    const std::string content = ReadFileText(qdf);
    // Every text object starts at its baseline (Td); all lie on one.
    std::vector<double> baselines;
    for (std::size_t at = content.find(" Td"); at != std::string::npos;
         at = content.find(" Td", at + 1)) {
        const std::size_t line = content.rfind('\n', at);
        std::istringstream in(content.substr(line + 1, at - line - 1));
        double x = 0, y = 0;
        if (in >> x >> y) {
            baselines.push_back(y);
        }
    }
    ASSERT_GE(baselines.size(), 5u) << content;
    for (double y : baselines) {
        EXPECT_NEAR(y, baselines.front(), 0.01);
    }
}

TEST_F(RichTextPdf, HiddenTextIsNotDrawnSuperscriptsStandHigherAndSectionsStartPages) {
    const std::string rtf = R"({\rtf1\ansi{\fonttbl{\f0\fswiss Arial;}}\f0\fs24 E=mc{\super 2})"
                            R"({\v secret} and H{\sub 2}O\sect Second section\page Third page})";
    ASSERT_TRUE(WriteRichText(rtf, "breaks.rtf"));
    const std::string info = test::Run({"pdfinfo", Path()}).Output;
    EXPECT_TRUE(std::regex_search(info, std::regex(R"(Pages:\s+3\n)"))) << info;
    const std::string first = Text(1, 1);
    EXPECT_EQ(first.find("secret"), std::string::npos) << first;
    EXPECT_NE(first.find("E=mc"), std::string::npos) << first;
    EXPECT_NE(Text(2, 2).find("Second section"), std::string::npos);
    EXPECT_NE(Text(3, 3).find("Third page"), std::string::npos);
    // Page 1's text objects: the superscript's baseline above the line's, the subscript's
    // below, both in the smaller size.
    const std::string bbox =
        test::Run({"pdftotext", "-bbox", "-f", "1", "-l", "1", Path(), "-"}).Output;
    std::vector<std::pair<std::string, double>> words; // word, yMax
    const std::regex word(R"re(yMax="([0-9.]+)">([^<]+)</word>)re");
    for (auto it = std::sregex_iterator(bbox.begin(), bbox.end(), word);
         it != std::sregex_iterator(); ++it) {
        words.emplace_back((*it)[2].str(), std::stod((*it)[1].str()));
    }
    ASSERT_GE(words.size(), 3u) << bbox;
    // Word by word: E=mc, 2, and, H, 2, O (each 2 in a size of its own).
    ASSERT_EQ(words.size(), 6u) << bbox;
    const double line = words[2].second;
    EXPECT_EQ(words[1].first, "2");
    EXPECT_LT(words[1].second, line - 2); // the superscript's bottom well above the line's
    EXPECT_EQ(words[4].first, "2");
    EXPECT_GT(words[4].second, line + 0.5); // the subscript's below it
    EXPECT_NEAR(words[5].second, line, 0.01);
}

TEST_F(RichTextPdf, MetafileTextIsExtractable) {
    TzkPDFEngine engine;
    Configure(engine, Path(), 400, 300);
    engine.BeginDoc();
    TMetafileCanvas& c = *engine.Canvas();
    c.Font().Name = u"Times New Roman";
    c.Font().Size = 16;
    // The advances a program measured, a little wider than the face's own.
    const HFONT font = GetFontHandle(c.Font());
    std::vector<std::int32_t> dx;
    for (char16_t ch : std::u16string(u"Spaced")) {
        dx.push_back(font->CharAdvancePixels(ch) + 1);
    }
    c.SetTextAlign(24); // baseline
    c.ExtTextOut(40, 100, 0, nullptr, u"Spaced", dx);
    engine.EndDoc();
    ASSERT_TRUE(QpdfCheck(Path()));
    EXPECT_NE(Text().find("Spaced"), std::string::npos) << Text();
    // The spacing array reaches the page as per-character adjustments of one show operator.
    const std::string qdf = Dir.File("qdf.pdf");
    ASSERT_EQ(test::Run({"qpdf", "--qdf", "--object-streams=disable", Path(), qdf}).ExitCode, 0);
    const std::string content = ReadFileText(qdf);
    const auto tj = content.find("] TJ");
    ASSERT_NE(tj, std::string::npos);
    const auto open = content.rfind('[', tj);
    ASSERT_NE(open, std::string::npos);
    EXPECT_GE(std::count(content.begin() + static_cast<std::ptrdiff_t>(open),
                         content.begin() + static_cast<std::ptrdiff_t>(tj), '('),
              6)
        << content.substr(open, tj - open);
    EXPECT_NE(test::Run({"pdffonts", Path()}).Output.find("TimesNewRoman"), std::string::npos);
}

} // namespace
} // namespace pressglint::test

// Paragraphs and text boxes in scripts other than Latin, as the readers see them: lines that
// break between words in a script without spaces.

#include "PdfEngineFixture.h"

#include "platform/text/Unicode.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace pressglint::test {
namespace {

class PdfScripts : public PdfEngineTest {
protected:
    /// Writes a document of 800 x 600 pixels in Arial 12 pt, fonts embedded; `draw` runs after
    /// BeginDoc.
    void Write(const std::function<void(TzkPDFEngine&)>& draw) {
        TzkPDFEngine e;
        Configure(e, Dir.File("doc"), 800, 600);
        // Embedded, so that the readers show the fallback faces the lines are drawn in.
        e.PDFPreferences().SetEmbedTrueTypeFonts(TzkTTFontEmbedding::etfFull);
        e.Font().Name = u"Arial";
        e.Font().Size = 12;
        e.BeginDoc();
        draw(e);
        e.EndDoc();
        EXPECT_TRUE(QpdfCheck(Path()));
    }

    /// The page's lines as pdftotext gives them (reading order, no layout), empty ones left
    /// out.
    std::vector<std::string> TextLines() {
        const auto r = test::Run({"pdftotext", "-enc", "UTF-8", Path(), "-"});
        EXPECT_EQ(r.ExitCode, 0) << r.Errors;
        std::vector<std::string> lines;
        std::istringstream in(r.Output);
        for (std::string line; std::getline(in, line);) {
            while (!line.empty() && (line.back() == ' ' || line.back() == '\f')) {
                line.pop_back();
            }
            if (!line.empty()) {
                lines.push_back(line);
            }
        }
        return lines;
    }
};

TEST_F(PdfScripts, ThaiParagraphsBreakOnlyBetweenWords) {
    // Words as the line-breaking dictionary finds them, written without spaces.
    const std::vector<std::u16string> words = {
        u"ภาษา",   u"ไทย", u"เป็น",  u"ภาษา", u"ที่",   u"ไม่มี",  u"ช่อง", u"ว่าง",
        u"ระหว่าง", u"คำ",  u"ภาษา", u"ไทย",  u"เป็น", u"ภาษา", u"ที่",   u"ไม่มี"};
    std::u16string source;
    std::set<std::size_t> boundaries; // where a word ends, in UTF-8 bytes of the source
    for (const auto& word : words) {
        source += word;
        boundaries.insert(Utf16ToUtf8(source).size());
    }
    Write([&](TzkPDFEngine& e) {
        e.TextFormatting().SetRightIndent(640); // 160 pixels wide: a few words a line
        e.BeginPara();
        e.TextOut(source);
        e.EndPara();
        TzkRect box{0, 300, 160, 560};
        e.TextBox(box, source, TzkHAlignment::haLeft, TzkVAlignment::vaTop);
    });
    const std::vector<std::string> lines = TextLines();
    ASSERT_GE(lines.size(), 4u) << "both texts take several lines";
    std::string joined;
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        joined += line;
        const std::size_t end = joined.size() % Utf16ToUtf8(source).size();
        EXPECT_TRUE(end == 0 || boundaries.contains(end)) << "a line ends inside a word";
    }
    EXPECT_EQ(joined, Utf16ToUtf8(source) + Utf16ToUtf8(source)) << "no character is lost";
}

} // namespace
} // namespace pressglint::test

// Paragraphs and text boxes in scripts other than Latin, as the readers see them: lines that
// break between words in a script without spaces, and right-to-left lines read and aligned
// from the right.

#include "PdfEngineFixture.h"
#include "support/Json.h"
#include "support/PdfProbe.h"

#include "platform/text/FontLinking.h"
#include "platform/text/FontService.h"
#include "platform/text/Unicode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>
#include <map>
#include <regex>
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
    /// One character as mutool's structured text places it: its left and right ends and
    /// its baseline (points, y from the top).
    struct TChar {
        double Left, Right, Y;
        char32_t C;
    };
    /// `s` with its XML character references ("&#x5e9;") replaced by the characters.
    static std::string Unescape(const std::string& s) {
        static const std::regex reference(R"re(&#x([0-9a-fA-F]+);)re");
        std::string result;
        auto from = s.cbegin();
        for (std::sregex_iterator it(s.begin(), s.end(), reference), end; it != end; ++it) {
            result.append(from, (*it)[0].first);
            std::u16string c;
            AppendUtf16(c, static_cast<char32_t>(std::stoul((*it)[1].str(), nullptr, 16)));
            result += Utf16ToUtf8(c);
            from = (*it)[0].second;
        }
        result.append(from, s.cend());
        return result == "&amp;" ? "&" : result == "&lt;" ? "<" : result == "&gt;" ? ">" : result;
    }
    std::vector<TChar> Chars() {
        const auto r = test::Run({"mutool", "draw", "-q", "-F", "stext", "-o", "-", Path()});
        EXPECT_EQ(r.ExitCode, 0) << r.Errors;
        std::vector<TChar> chars;
        const std::regex re(
            R"re(<char quad="([-\d.]+) [-\d.]+ ([-\d.]+) [^"]*" x="[-\d.]+" y="([-\d.]+)"[^>]* c="([^"]*)"/>)re");
        for (std::sregex_iterator it(r.Output.begin(), r.Output.end(), re), end; it != end; ++it) {
            const std::u16string c = Utf8ToUtf16Replacing(Unescape((*it)[4].str()));
            std::size_t at = 0;
            chars.push_back(TChar{std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]),
                                  NextCodePoint(c, at)});
        }
        return chars;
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

namespace pressglint::test {
namespace {

TEST_F(PdfScripts, RightToLeftLinesReadAndStartFromTheRight) {
    // A Hebrew sentence with its full stop and an Arabic line that begins with a number, in a
    // paragraph whose lines end at 300 pt and in a box whose lines end at 225 pt. Read right
    // to left, the full stop is the line's left end and the number its right end.
    const std::u16string text = u"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD.\r\n"
                                u"2024 \u0645\u0631\u062D\u0628\u0627";
    const std::u16string latin = u"Hello world.\r\n2024 hello";
    struct Case {
        const char* Name;
        TBiDiMode Mode;
        std::u16string Text;
        bool RightToLeft, StartsRight;
    };
    const std::vector<Case> cases = {
        {"the default reads from the first strong character", TBiDiMode::bdLeftToRight, text, true,
         true},
        {"right to left", TBiDiMode::bdRightToLeft, text, true, true},
        {"right to left, alignment kept", TBiDiMode::bdRightToLeftNoAlign, text, true, false},
        {"Latin by default reads and starts from the left", TBiDiMode::bdLeftToRight, latin, false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Write([&](TzkPDFEngine& e) {
            e.SetBiDiMode(c.Mode);
            e.TextFormatting().SetRightIndent(400);
            e.BeginPara();
            e.TextOut(c.Text);
            e.EndPara();
            e.TextBox(TzkRect{0, 300, 300, 400}, c.Text, TzkHAlignment::haLeft,
                      TzkVAlignment::vaTop);
        });
        const std::vector<TChar> chars = Chars();
        // Lines by their baseline: the paragraph's two, then the box's two.
        std::map<long, std::vector<TChar>> byLine;
        for (const TChar& ch : chars) {
            if (ch.C != U' ') {
                byLine[std::lround(ch.Y / 4)].push_back(ch);
            }
        }
        ASSERT_EQ(byLine.size(), 4u);
        int index = 0;
        for (const auto& [key, line] : byLine) {
            SCOPED_TRACE(index);
            const double lineEnd = index < 2 ? 300 : 225; // 400 and 300 pixels
            const auto isSign = [](char32_t ch) {
                return ch == U'.' || (ch >= U'0' && ch <= U'9');
            };
            double letters = 0, signs = 0, left = 1e9, right = -1e9;
            int nLetters = 0, nSigns = 0;
            for (const TChar& ch : line) {
                (isSign(ch.C) ? signs : letters) += (ch.Left + ch.Right) / 2;
                ++(isSign(ch.C) ? nSigns : nLetters);
                left = std::min(left, ch.Left);
                right = std::max(right, ch.Right);
            }
            ASSERT_GT(nLetters, 0);
            ASSERT_GT(nSigns, 0);
            // The full stop ends the first line, the number begins the second.
            const bool signsLeft = signs / nSigns < letters / nLetters;
            EXPECT_EQ(signsLeft, (index % 2 == 0) == c.RightToLeft);
            if (c.StartsRight) {
                EXPECT_NEAR(right, lineEnd, 0.5);
            } else {
                EXPECT_NEAR(left, 0, 0.5);
            }
            ++index;
        }
    }
}
} // namespace
} // namespace pressglint::test

namespace pressglint::test {
namespace {

/// Lines of words as pdftotext -bbox gives them, by page and baseline, top to bottom.
std::vector<std::vector<PdfWord>> WordLines(const std::vector<PdfWord>& words) {
    std::map<std::pair<int, long>, std::vector<PdfWord>> byLine;
    for (const PdfWord& w : words) {
        byLine[{w.Page, std::lround(w.YMax)}].push_back(w);
    }
    std::vector<std::vector<PdfWord>> lines;
    for (auto& [key, line] : byLine) {
        std::sort(line.begin(), line.end(),
                  [](const PdfWord& a, const PdfWord& b) { return a.XMin < b.XMin; });
        lines.push_back(std::move(line));
    }
    return lines;
}

/// The advance HarfBuzz gives `text` in the installed face `family` with `features` (without
/// kerning, the writer's plain shaping, by default), in ems, and its number of glyphs.
std::pair<double, std::size_t> HarfBuzzAdvance(const std::u16string& family,
                                               std::u16string_view text,
                                               const std::string& features = "-kern") {
    const auto face = LocateInstalledFace(family, false, false);
    if (!face) {
        ADD_FAILURE() << Utf16ToUtf8(family) << " is not installed";
        return {0, 0};
    }
    const auto shaped =
        test::Run({"hb-shape", "--output-format=json", "--font-size=1000", "--features=" + features,
                   "--face-index=" + std::to_string(face->Index), face->File, Utf16ToUtf8(text)});
    EXPECT_EQ(shaped.ExitCode, 0) << shaped.Errors;
    double advance = 0;
    const auto glyphs = test::JsonValue::Parse(shaped.Output);
    for (const auto& g : glyphs.Items()) {
        advance += g["ax"].Number();
    }
    return {advance / 1000.0, glyphs.Items().size()};
}

TEST_F(PdfScripts, TextIsMeasuredInTheFacesAndGlyphsThatDrawIt) {
    // Each text is drawn whole in one fallback face of Arial (which has none of these
    // letters), shaped; its measure is HarfBuzz's advance in that face within 0.02 em a glyph.
    struct Case {
        const char* Name;
        std::u16string Text;
    };
    const std::vector<Case> cases = {
        {"Chinese", u"我们的文档引擎能否正确地显示汉字"},
        {"Japanese", u"日本語のテキストを正しく表示する"},
        {"Devanagari", u"क्षत्रिय किताब पढ़ते हैं।"},
        {"Thai", u"ภาษาไทยเป็นภาษาที่ไม่มีช่องว่าง"},
        {"Tamil", u"தமிழ் மொழி எழுத்துக்கள்"},
    };
    std::vector<int> measured;
    Write([&](TzkPDFEngine& e) {
        double y = 10;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.Name);
            const auto parts = e.FontForText(c.Text, e.Font());
            ASSERT_EQ(parts.size(), 1u);
            EXPECT_NE(parts[0].FaceName, u"Arial");
            const auto [ems, glyphs] = HarfBuzzAdvance(parts[0].FaceName, c.Text);
            const double em = 16; // 12 pt
            const int width = e.TextSize(c.Text, e.Font()).cx;
            EXPECT_NEAR(width, ems * em, std::max(1.0, 0.02 * em * static_cast<double>(glyphs)));
            EXPECT_EQ(e.TextSizeW(c.Text, e.Font()).cx, width);
            std::cout << "[ " << c.Name << " ] measured " << width << " px, HarfBuzz " << ems * em
                      << " px (font service alone: "
                      << GetTextExtentPoint32W(GetFontHandle(e.Font()), c.Text).cx << " px)\n";
            measured.push_back(width);
            e.TextOut(0, y, c.Text);
            y += 40;
        }
    });
    // As drawn: each line is as wide as it was measured (pdftotext's boxes, to a point).
    const auto lines = WordLines(PdfWords(Path()));
    ASSERT_EQ(lines.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].Name);
        EXPECT_NEAR(lines[i].back().XMax - lines[i].front().XMin, measured[i] * 0.75, 1.0);
    }
}

TEST_F(PdfScripts, ParagraphsAndBoxesWrapAtTheirWidthAsDrawn) {
    // Paragraphs 400 pixels (300 pt) wide and a box of 280 pixels on a page of its own; every
    // line ends within its width, none loses a character, and each line but a paragraph's
    // last is filled up to its width but for about one word or three ideographs (12 pt each).
    struct Case {
        const char* Name;
        std::u16string Text;
        double Slack; // points a full line may fall short of its width
    };
    const std::vector<Case> cases = {
        {"Chinese with digits and punctuation",
         u"我们的文档引擎能否正确地显示汉字？2024年的报告里有很多表格，每个表格都有标题和数字。"
         u"这一段文字没有空格，所以行只能在汉字之间断开，而不能在标点符号之前断开。",
         36},
        {"Japanese",
         u"日本語の文章は単語の間に空白を置かずに書かれるので、行は文字と文字の間で折り返"
         u"されます。「かぎかっこ」の前後でも正しく折り返されるかどうかを確かめます。",
         36},
        {"Devanagari",
         u"क्षत्रिय किताब पढ़ते हैं। क्षत्रिय किताब पढ़ते हैं। क्षत्रिय किताब पढ़ते हैं। "
         u"क्षत्रिय किताब पढ़ते हैं। क्षत्रिय किताब पढ़ते हैं।",
         60},
        {"Thai",
         u"ภาษาไทยเป็นภาษาที่ไม่มีช่องว่างระหว่างคำภาษาไทยเป็นภาษาที่ไม่มีช่องว่างระหว่างคำ"
         u"ภาษาไทยเป็นภาษาที่ไม่มีช่องว่างระหว่างคำ",
         60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Write([&](TzkPDFEngine& e) {
            e.TextFormatting().SetRightIndent(400);
            e.BeginPara();
            e.TextOut(c.Text);
            e.EndPara();
            e.NewPage();
            e.TextBox(TzkRect{420, 0, 700, 580}, c.Text, TzkHAlignment::haLeft,
                      TzkVAlignment::vaTop);
        });
        const auto lines = WordLines(PdfWords(Path()));
        std::string paragraph, box;
        int paragraphLines = 0;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const auto& line = lines[i];
            SCOPED_TRACE(line.front().Text);
            const bool inBox = line.front().Page == 2;
            const double left = inBox ? 315 : 0, right = inBox ? 525 : 300;
            EXPECT_GE(line.front().XMin, left - 0.5);
            EXPECT_LE(line.back().XMax, right + 0.5) << "past the line's end";
            const bool last =
                i + 1 == lines.size() || lines[i + 1].front().Page != line.front().Page;
            if (!last) {
                EXPECT_GT(line.back().XMax, right - c.Slack) << "wrapped short of the width";
            }
            for (const PdfWord& w : line) {
                (inBox ? box : paragraph) += w.Text;
            }
            paragraphLines += inBox ? 0 : 1;
        }
        EXPECT_GE(paragraphLines, 2);
        // pdftotext keeps the spaces of a shaped run inside its words.
        std::string expected = Utf16ToUtf8(c.Text);
        for (std::string* s : {&expected, &paragraph, &box}) {
            s->erase(std::remove(s->begin(), s->end(), ' '), s->end());
        }
        EXPECT_EQ(paragraph, expected) << "no character is lost";
        EXPECT_EQ(box, expected) << "no character is lost";
    }
}

TEST_F(PdfScripts, TypographicShapingMeasuresKernedAndLigatedLines) {
    // With typographic shaping a Latin line is measured kerned and ligated, as it is drawn,
    // and a centred line stands in the middle of its box.
    const std::u16string text = u"AVATAR office WAVE";
    int width = 0, plain = 0;
    std::pair<double, std::size_t> shaped;
    Write([&](TzkPDFEngine& e) {
        e.Font().Name = u"DejaVu Sans";
        plain = e.TextSize(text, e.Font()).cx;
        e.PDFPreferences().SetTypographicShaping(true);
        width = e.TextSize(text, e.Font()).cx;
        shaped = HarfBuzzAdvance(u"DejaVu Sans", text, "kern,liga");
        e.TextBox(TzkRect{0, 100, 400, 200}, text, TzkHAlignment::haCenter, TzkVAlignment::vaTop);
    });
    const double em = 16;
    std::cout << "kerned " << width << " px, unkerned " << plain << " px, HarfBuzz "
              << shaped.first * em << " px\n";
    EXPECT_LT(width, plain);
    EXPECT_NEAR(width, shaped.first * em,
                std::max(1.0, 0.02 * em * static_cast<double>(shaped.second)));
    const auto lines = WordLines(PdfWords(Path()));
    ASSERT_EQ(lines.size(), 1u);
    const double left = lines[0].front().XMin, right = lines[0].back().XMax;
    EXPECT_NEAR(left + right, 300, 1.5) << "centred in the box (0 to 300 pt)";
}

TEST_F(PdfScripts, ACharacterKeepsItsFallbackFaceWhateverIsMeasuredAfterIt) {
    // A fallback face found for a character serves it from then on, so that it is drawn
    // where it was measured, however many faces texts measured later bring in (faces already
    // used are tried first for new characters).
    struct Case {
        std::u16string First, Later;
    };
    const std::vector<Case> cases = {
        {u"\u2605", u"\U0001F44D"}, // a star, then a thumbs-up
        {u"\u2713", u"\u283F"},     // a check mark, then a Braille pattern
        {u"\u2713", u"\U0001F44D"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.First) + " then " + Utf16ToUtf8(c.Later));
        TzkPDFEngine e;
        const TFont font = e.Font();
        const auto first = e.FontForText(c.First, font);
        const int width = e.TextSize(c.First, font).cx;
        const auto later = e.FontForText(c.Later, font);
        ASSERT_EQ(first.size(), 1u);
        ASSERT_EQ(later.size(), 1u);
        EXPECT_NE(later[0].FaceName, first[0].FaceName);
        EXPECT_EQ(e.FontForText(c.First, font)[0].FaceName, first[0].FaceName);
        EXPECT_EQ(e.TextSize(c.First + u" ", font).cx - e.TextSize(u" ", font).cx, width);
    }
}

TEST_F(PdfScripts, WhichTextsAreShownInTheirFontsOwnWidths) {
    // Text in the item font's own glyphs keeps the font service's measure (and wrapping adds
    // up its words); text in fallback faces, shaped or kerned does not.
    struct Case {
        const char* Name;
        std::u16string Text;
        bool Typographic;
        bool InFontWidths;
    };
    const std::vector<Case> cases = {
        {"printable Latin-1", u"plain words", false, true},
        {"typographic quotes and a dash", u"\u201Cquoted\u201D \u2013 dash", false, true},
        {"Greek in Arial", u"\u0395\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03AC", false, true},
        {"Chinese in a fallback face", u"\u6C49\u5B57", false, false},
        {"Devanagari, shaped", u"\u0915\u093F\u0924\u093E\u092C", false, false},
        {"Latin shaped typographically", u"AVATAR", true, false},
    };
    TzkPDFEngine e;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        e.PDFPreferences().SetTypographicShaping(c.Typographic);
        EXPECT_EQ(e.IsShownInFontWidths(c.Text, e.Font()), c.InFontWidths);
        if (c.InFontWidths) {
            EXPECT_EQ(e.TextSize(c.Text, e.Font()),
                      GetTextExtentPoint32W(GetFontHandle(e.Font()), c.Text));
        }
    }
}

TEST_F(PdfScripts, JustifiedLinesWithoutSpacesKeepTheirWords) {
    // A justified paragraph of Thai or Chinese without spaces has nothing to stretch: its
    // lines get no spaces inside their words, and none runs past the width.
    const std::vector<std::u16string> texts = {
        u"ภาษาไทยเป็นภาษาที่ไม่มีช่องว่างระหว่างคำภาษาไทยเป็นภาษาที่ไม่มีช่องว่างระหว่างคำ"
        u"ภาษาไทยเป็นภาษาที่ไม่มีช่องว่างระหว่างคำ",
        u"我们的文档引擎能否正确地显示汉字这一段文字没有空格所以行只能在汉字之间断开而不能在标点"
        u"符号之前断开我们的文档引擎能否正确地显示汉字"};
    for (const std::u16string& text : texts) {
        SCOPED_TRACE(Utf16ToUtf8(text.substr(0, 4)));
        Write([&](TzkPDFEngine& e) {
            e.TextFormatting().SetRightIndent(400);
            e.TextFormatting().SetAlignment(TzkHAlignment::haJustify);
            e.BeginPara();
            e.TextOut(text);
            e.EndPara();
        });
        const auto lines = TextLines();
        ASSERT_GE(lines.size(), 2u);
        std::string joined;
        for (const std::string& line : lines) {
            EXPECT_EQ(line.find(' '), std::string::npos) << line;
            joined += line;
        }
        EXPECT_EQ(joined, Utf16ToUtf8(text));
        for (const auto& line : WordLines(PdfWords(Path()))) {
            EXPECT_LE(line.back().XMax, 300.5);
        }
    }
}

} // namespace
} // namespace pressglint::test

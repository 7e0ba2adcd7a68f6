// The RTF reader and the rich-text layout on the page's drawing surface.
#include "engine/EmfFixture.h"

#include "engine/zkRichText.h"
#include "engine/zkTextItems.h"

#include <gtest/gtest.h>

namespace pressglint::test {
namespace {

constexpr TFontStyles CBold = static_cast<TFontStyles>(TFontStyle::fsBold);
constexpr TFontStyles CItalic = static_cast<TFontStyles>(TFontStyle::fsItalic);
constexpr TFontStyles CUnderline = static_cast<TFontStyles>(TFontStyle::fsUnderline);
constexpr TFontStyles CStrike = static_cast<TFontStyles>(TFontStyle::fsStrikeOut);

TEST(RichTextReader, RunsTakeTheirFontsColoursAndStyles) {
    const TzkRichText doc = TzkRichText::FromRtf(
        R"({\rtf1\ansi\deff0{\fonttbl{\f0\fswiss\fcharset0 Arial;}{\f1\froman Times New Roman;}})"
        R"({\colortbl ;\red255\green0\blue0;\red0\green0\blue255;})"
        R"(\f0\fs20 plain {\b bold} {\i\cf1 red italic} {\ul under}{\ulnone  no}{\strike s}\strike0)"
        R"( {\f1\fs36\cf2 big}\par})");
    ASSERT_EQ(doc.Paragraphs().size(), 1u);
    const auto& runs = doc.Paragraphs()[0].Runs;
    struct Expect {
        std::u16string text;
        std::u16string face;
        int size;
        TFontStyles style;
        TColor color;
    };
    const std::vector<Expect> expect = {
        {u"plain ", u"Arial", 10, 0, clBlack},      {u"bold", u"Arial", 10, CBold, clBlack},
        {u" ", u"Arial", 10, 0, clBlack},           {u"red italic", u"Arial", 10, CItalic, clRed},
        {u" ", u"Arial", 10, 0, clBlack},           {u"under", u"Arial", 10, CUnderline, clBlack},
        {u" no", u"Arial", 10, 0, clBlack},         {u"s", u"Arial", 10, CStrike, clBlack},
        {u"big", u"Times New Roman", 18, 0, clBlue}};
    ASSERT_EQ(runs.size(), expect.size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(runs[i].Text, expect[i].text) << i;
        EXPECT_EQ(runs[i].Font.Name, expect[i].face) << i;
        EXPECT_EQ(runs[i].Font.Size, expect[i].size) << i;
        EXPECT_EQ(runs[i].Font.Style, expect[i].style) << i;
        EXPECT_EQ(runs[i].Font.Color, expect[i].color) << i;
    }
}

TEST(RichTextReader, CharactersEscapesAndSkippedDestinations) {
    struct Case {
        const char* rtf;
        std::u16string text;
    };
    for (const Case& c : {
             Case{R"({\rtf1 caf\'e9 \u8364? \uc2\u955 xy z})", u"caf\u00e9 \u20ac \u03bb z"},
             Case{R"({\rtf1 a\~b\_c\{\}\\\tab d\line e})", u"a\u00a0b-c{}\\\td\ne"},
             Case{R"({\rtf1{\*\generator Writer;}{\info{\title T}{\author A}}x)"
                  R"({\stylesheet{\s0 Normal;}}{\pict\pngblip 89504e47}y})",
                  u"xy"},
             Case{R"({\rtf1{\field{\*\fldinst HYPERLINK "u"}{\fldrslt link}}})", u"link"},
             Case{R"({\rtf1 \ldblquote q\rdblquote\emdash\bullet})", u"\u201cq\u201d\u2014\u2022"},
         }) {
        const TzkRichText doc = TzkRichText::FromRtf(c.rtf);
        std::u16string text = doc.PlainText();
        ASSERT_FALSE(text.empty());
        text.pop_back(); // the paragraph's end
        EXPECT_EQ(text, c.text) << c.rtf;
    }
}

TEST(RichTextReader, BytesAreReadInTheCodePageOfTheDocumentOrTheFont) {
    struct Case {
        const char* what;
        std::string rtf;
        std::u16string expect;
    };
    const Case cases[] = {
        {"\\ansicpg1251", R"({\rtf1\ansi\ansicpg1251 \'ef\'f0\'e8\'e2\'e5\'f2})", u"привет"},
        {"8-bit text in 1251", "{\\rtf1\\ansi\\ansicpg1251 \xEF\xF0\xE8\xE2\xE5\xF2}", u"привет"},
        {"Windows-1252 by default", R"({\rtf1\ansi caf\'e9 \'92})", u"café \u2019"},
        {"\\fcharset238 (1250)", R"({\rtf1\ansi{\fonttbl{\f0\fcharset238 Arial;}}\f0 \'b9\'9c})",
         u"\u0105\u015B"},
        {"\\fcharset161 (1253) beside 1252",
         R"({\rtf1\ansi{\fonttbl{\f0 Arial;}{\f1\fcharset161 Arial;}}\f0 \'e1{\f1 \'e1}})",
         u"\u00E1\u03B1"},
        {"\\fcharset177 (1255)", R"({\rtf1\ansi{\fonttbl{\f0\fcharset177 Arial;}}\f0 \'f9})",
         u"\u05E9"},
        {"\\ansicpg874", R"({\rtf1\ansi\ansicpg874 \'a1})", u"\u0E01"},
        {"Shift-JIS pairs", R"({\rtf1\ansi\ansicpg932 \'93\'fa\'96\'7b\'82\'a0})", u"日本あ"},
        {"a Shift-JIS trail byte written as itself", R"({\rtf1\ansi\ansicpg932 \'83A})", u"\u30A2"},
        {"GBK by \\fcharset134",
         R"({\rtf1\ansi{\fonttbl{\f0\fcharset134 SimSun;}}\f0 \'c4\'e3\'ba\'c3})", u"你好"},
        {"\\u with its \\'hh replacement", R"({\rtf1\ansi\ansicpg1251 \u1087\'ef!})", u"п!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TzkRichText doc = TzkRichText::FromRtf(c.rtf);
        ASSERT_FALSE(doc.Paragraphs().empty());
        std::u16string text;
        for (const auto& run : doc.Paragraphs()[0].Runs) {
            text += run.Text;
        }
        EXPECT_EQ(text, c.expect);
    }
}

TEST(RichTextReader, ParagraphFormattingAndBreaks) {
    const TzkRichText doc = TzkRichText::FromRtf(
        R"({\rtf1\pard\qc\li720\ri360\fi-360\sb120\sa240\sl360\slmult1 one\par)"
        R"(\pard\qj two\par\page three\par})");
    const auto& p = doc.Paragraphs();
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0].Alignment, TzkHAlignment::haCenter);
    EXPECT_EQ(p[0].LeftIndent, 720);
    EXPECT_EQ(p[0].RightIndent, 360);
    EXPECT_EQ(p[0].FirstLineIndent, -360);
    EXPECT_EQ(p[0].SpaceBefore, 120);
    EXPECT_EQ(p[0].SpaceAfter, 240);
    EXPECT_EQ(p[0].LineSpacing, 360);
    EXPECT_TRUE(p[0].LineSpacingMultiple);
    EXPECT_EQ(p[1].Alignment, TzkHAlignment::haJustify);
    EXPECT_EQ(p[1].LeftIndent, 0);
    EXPECT_FALSE(p[1].PageBreakBefore);
    EXPECT_TRUE(p[2].PageBreakBefore);
    EXPECT_EQ(doc.TextLength(), 4u + 4u + 6u);
}

TEST(RichTextReader, HiddenTextRaisedAndLoweredRunsAndPageAndSectionBreaks) {
    const TzkRichText doc = TzkRichText::FromRtf(
        R"({\rtf1\fs24 E=mc{\super 2}{\v hidden}, H{\sub 2}O {\up6 up}{\dn4 dn} end\par)"
        R"(\pard\pagebb moved\par\pard next\sect one section\sect\sectd\sbknone same page)"
        R"(\sbkpage\sect\sectd last})");
    const auto& p = doc.Paragraphs();
    ASSERT_EQ(p.size(), 6u);
    struct Run {
        std::u16string text;
        int size, raise;
    };
    const std::vector<Run> expect = {{u"E=mc", 12, 0}, {u"2", 8, 8},    {u", H", 12, 0},
                                     {u"2", 8, -5},    {u"O ", 12, 0},  {u"up", 12, 6},
                                     {u"dn", 12, -4},  {u" end", 12, 0}};
    ASSERT_EQ(p[0].Runs.size(), expect.size());
    for (std::size_t i = 0; i < expect.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(p[0].Runs[i].Text, expect[i].text);
        EXPECT_EQ(p[0].Runs[i].Font.Size, expect[i].size);
        EXPECT_EQ(p[0].Runs[i].Raise, expect[i].raise);
    }
    const bool breaks[] = {false, true, false, true, false, true};
    const char16_t* texts[] = {nullptr, u"moved", u"next", u"one section", u"same page", u"last"};
    for (std::size_t i = 1; i < p.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_FALSE(p[i].Runs.empty());
        EXPECT_EQ(p[i].Runs[0].Text, texts[i]);
        EXPECT_EQ(p[i].PageBreakBefore, breaks[i]);
    }
}

TEST(RichTextReader, TableRowsAreFlattenedFromTheLeftIndentWithTabsBetweenTheCells) {
    const TzkRichText doc =
        TzkRichText::FromRtf(R"({\rtf1\trowd\cellx2000\cellx4000\pard\intbl\li360\qr Right\cell)"
                             R"(\pard\intbl\li360\qc Centre\cell\row\pard\qc after\par})");
    const auto& p = doc.Paragraphs();
    ASSERT_EQ(p.size(), 2u);
    ASSERT_EQ(p[0].Runs.size(), 1u);
    EXPECT_EQ(p[0].Runs[0].Text, u"Right\tCentre\t");
    EXPECT_EQ(p[0].Alignment, TzkHAlignment::haLeft);
    EXPECT_EQ(p[0].LeftIndent, 360);
    EXPECT_EQ(p[1].Alignment, TzkHAlignment::haCenter); // outside the table: its own
}

TEST(RichTextReader, DataThatIsNotRtfIsRefused) {
    for (const char* bad : {"", "plain text", "{\\rt", "<html><body>x</body></html>", "{rtf1}"}) {
        EXPECT_THROW(TzkRichText::FromRtf(bad), ERichTextError) << bad;
    }
    // Deep nesting is refused, not followed without bound.
    EXPECT_THROW(TzkRichText::FromRtf("{\\rtf1" + std::string(100000, '{')), ERichTextError);
    // Extra closing braces end the document; missing ones keep what was said.
    EXPECT_EQ(TzkRichText::FromRtf("{\\rtf1 a}}} b").PlainText(), u"a\r");
    EXPECT_EQ(TzkRichText::FromRtf("{\\rtf1 a{\\b b").PlainText(), u"ab\r");
}

class RichTextLayout : public TranslationTest {
protected:
    std::vector<TzkTextItem*> Texts() { return Engine.ItemsOf<TzkTextItem>(); }
};

TEST_F(RichTextLayout, LinesAreWrappedAlignedAndPlacedInTheRectangle) {
    const TzkRichText doc = TzkRichText::FromRtf(
        R"({\rtf1{\fonttbl{\f0 Arial;}}\f0\fs24 one two three four five six seven eight\par)"
        R"(\pard\qr right\par\pard\qc centre\par})");
    const int next = Engine.DrawRichText(doc, 50, 40, 250, 400, 0, -1, clWhite);
    EXPECT_EQ(next, static_cast<int>(doc.TextLength()));
    Engine.NewPage(); // the surface becomes items of page 1
    std::vector<const TzkTextItem*> texts;
    for (auto& item : Engine.GetPages(0)->DocumentItems()) {
        if (auto* t = dynamic_cast<const TzkTextItem*>(item.get())) {
            texts.push_back(t);
        }
    }
    ASSERT_GE(texts.size(), 4u); // the first paragraph wraps to two lines at least
    double lastY = 0;
    for (const auto* t : texts) {
        EXPECT_GE(t->X(), 50);
        EXPECT_LE(t->X(), 250);
        EXPECT_GE(t->Y(), 30);
        EXPECT_GE(t->Y(), lastY); // lines go down
        lastY = t->Y();
        EXPECT_FALSE(t->CharSpaceArray().empty());
    }
    const TzkTextItem& right = *texts[texts.size() - 2];
    EXPECT_EQ(right.Lines().Get(0), u"right");
    double width = 0;
    for (double a : right.CharSpaceArray()) {
        width += a;
    }
    EXPECT_NEAR(right.X() + width, 250, 1);
    EXPECT_EQ(texts.back()->Lines().Get(0), u"centre");
}

TEST_F(RichTextLayout, AdvancesKeepTheirFractionsOfAPixel) {
    // Liberation Sans (Arial) at 12 pt, 16 px to the em: E 1366, m 1706, o 1139, j and i 455
    // of 2048 units.
    const TzkRichText doc =
        TzkRichText::FromRtf(R"({\rtf1{\fonttbl{\f0 Arial;}}\f0\fs24 Emoji\par})");
    Engine.DrawRichText(doc, 10, 10, 500, 300, 0, -1, clWhite);
    Engine.NewPage();
    std::vector<const TzkTextItem*> texts;
    for (auto& item : Engine.GetPages(0)->DocumentItems()) {
        if (auto* t = dynamic_cast<const TzkTextItem*>(item.get())) {
            texts.push_back(t);
        }
    }
    ASSERT_EQ(texts.size(), 1u);
    const std::vector<double> expect = {1366, 1706, 1139, 455, 455};
    const auto& advances = texts[0]->CharSpaceArray();
    ASSERT_EQ(advances.size(), expect.size());
    for (std::size_t i = 0; i < expect.size(); ++i) {
        EXPECT_NEAR(advances[i], expect[i] * 16 / 2048, 1.0 / 16) << i;
    }
    EXPECT_EQ(texts[0]->Font().Size, 12);
    EXPECT_NEAR(texts[0]->X(), 10, 1.0 / 16);
}

TEST_F(RichTextLayout, TextThatDoesNotFitContinuesOnNewPages) {
    std::string rtf = R"({\rtf1\fs24 )";
    for (int i = 0; i < 40; ++i) {
        // Each paragraph in sizes of its own: many fonts measured in one layout.
        rtf += "Paragraph {\\fs" + std::to_string(16 + i) + " " + std::to_string(i) +
               "} of a {\\b long} document.\\par ";
    }
    rtf += "}";
    const TzkRichText doc = TzkRichText::FromRtf(rtf);
    const int pagesBefore = Engine.PageCount();
    EXPECT_EQ(Engine.DrawRichText(doc, 0, 0, 400, 200, 0, -1, clYellow),
              static_cast<int>(doc.TextLength()));
    EXPECT_GE(Engine.PageCount() - pagesBefore, 3);
    // A range: only its characters, on one page.
    const int p = Engine.PageCount();
    Engine.DrawRichText(doc, 0, 0, 400, 200, 0, 20, clWhite);
    EXPECT_EQ(Engine.PageCount(), p);
}

} // namespace
} // namespace pressglint::test

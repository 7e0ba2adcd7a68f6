// Text calls of the document engine through an output engine that records what it receives:
// positioned, clipped and vertical text, text boxes, markup, measuring and wrapping, the text
// state and the plain sheet engine's forwards.
#include "RecordingEngine.h"

#include "engine/zkTextItems.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace pressglint::test {
namespace {

class TextTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        UsePixelPage(e, Dir.File("doc"));
    }
    /// Texts received, as plain strings.
    std::vector<std::u16string> Texts() const {
        std::vector<std::u16string> r;
        for (const TextCall& t : e.Texts) {
            r.push_back(t.Text);
        }
        return r;
    }
    int Width(const std::u16string& s, const TFont& f) const { return e.TextSize(s, f).cx; }
    int Width(const std::u16string& s) const { return Width(s, e.Font()); }
    RecordingEngine e;
};

TEST_F(TextTest, TextOutCopiesTheStateAndReplacesPageInformationWhenOutput) {
    e.BeginDoc();
    e.Font().Style = static_cast<TFontStyles>(TFontStyle::fsItalic);
    e.Brush().Color = clRed;
    e.SetTextRotation(370);
    e.SetTextAlignment(TzkHAlignment::haRight);
    e.SetBiDiMode(TBiDiMode::bdRightToLeft);
    e.TextOut(10, 20, u"page <%Pg#%> of <%pgcnt%>");
    // Later changes do not reach the item.
    e.Font().Style = 0;
    e.Brush().Color = clBlue;
    e.SetTextRotation(-30);
    EXPECT_EQ(e.TextRotation(), -30);
    e.NewPage();
    e.TextOut(0, 0, u"<%Pg#%>");
    e.EndDoc();
    ASSERT_EQ(e.Texts.size(), 2u);
    const TextCall& t = e.Texts[0];
    EXPECT_EQ(t.Text, u"page 1 of 2");
    EXPECT_EQ(t.X, 10);
    EXPECT_EQ(t.Y, 20);
    EXPECT_EQ(t.Font.Style, static_cast<TFontStyles>(TFontStyle::fsItalic));
    EXPECT_EQ(t.Brush.Color, clRed);
    EXPECT_EQ(t.RotationAngle, 10);
    EXPECT_EQ(t.Alignment, TzkHAlignment::haRight);
    EXPECT_EQ(t.BiDiMode, TBiDiMode::bdRightToLeft);
    EXPECT_EQ(e.Texts[1].Text, u"2");
    EXPECT_EQ(e.TextRotation(), 0); // the end of the document resets rotation and alignment
    EXPECT_EQ(e.TextAlignment(), TzkHAlignment::haLeft);
}

TEST_F(TextTest, BandItemsGetTheNumberOfEachPage) {
    // The placeholder of a band item is replaced on every page and the item keeps its text.
    e.Page().SetTopMargin(10);
    e.Page().SetHeaderHeight(40);
    e.BeginDoc();
    e.BeginHeader();
    e.TextOut(5, 5, u"<%Pg#%>");
    e.EndHeader();
    e.TextOut(0, 0, u"body");
    e.NewPage();
    e.NewPage();
    e.EndDoc();
    EXPECT_EQ(Texts(), (std::vector<std::u16string>{u"1", u"body", u"2", u"3"}));
    EXPECT_EQ(e.Texts[0].Y, 15);
    EXPECT_EQ(e.Texts[1].Y, 50); // the content band begins below margin and header
}

TEST_F(TextTest, CallsThatRecordNothing) {
    e.TextOut(0, 0, u"before the document");
    e.HTMLTextOut(0, 0, u"x");
    e.BeginPara();
    EXPECT_EQ(e.TextOut(u"x"), 0);
    e.BeginDoc();
    e.SetItemsToRender({TzkItemsToRenderKind::irImage});
    e.TextOut(0, 0, u"text not rendered");
    e.TextBox(zkRect(0, 0, 100, 100), u"box", TzkHAlignment::haLeft, TzkVAlignment::vaTop);
    e.SetItemsToRender({TzkItemsToRenderKind::irText});
    e.SetCapabilities({TzkCapabilityKind::ckImage});
    e.TextOut(0, 0, u"engine without text");
    e.HTMLTextOut(0, 0, u"<b>x</b>");
    e.SetCapabilities({TzkCapabilityKind::ckText});
    e.TextOut(399, 299, u"inside");
    e.EndDoc();
    EXPECT_EQ(Texts(), (std::vector<std::u16string>{u"inside"}));
}

TEST_F(TextTest, TextOutsideTheBandIsClippedAndReportedOnce) {
    // The content band of the 400 x 300 page: its right edge anchors text, as its left one.
    const TzkRect band = zkRect(0, 0, 400, 300);
    struct Case {
        const char* Name;
        double X, Y;
        TzkHAlignment Alignment;
        bool Outside;
    };
    const Case cases[] = {
        {"at the right edge, aligned right", 400, 0, TzkHAlignment::haRight, false},
        {"at the right edge, aligned left", 400, 10, TzkHAlignment::haLeft, false},
        {"at the left edge", 0, 20, TzkHAlignment::haLeft, false},
        {"at the bottom right", 400, 299, TzkHAlignment::haRight, false},
        {"right of the band", 400.5, 30, TzkHAlignment::haRight, true},
        {"left of the band", -1, 40, TzkHAlignment::haLeft, true},
        {"below the band", 0, 300, TzkHAlignment::haLeft, true},
        {"above the band", 10, -5, TzkHAlignment::haCenter, true},
    };
    std::vector<std::string> reports;
    e.OnErrorMessage = [&](TzkCustomDocumentEngine&, const Exception& error) {
        EXPECT_EQ(error.ClassName(), "ETextOutsideBand");
        reports.push_back(error.Message());
    };
    e.BeginDoc();
    for (const Case& c : cases) {
        e.SetTextAlignment(c.Alignment);
        e.TextOut(c.X, c.Y, std::u16string(c.Name, c.Name + std::strlen(c.Name)));
    }
    e.SetTextAlignment(TzkHAlignment::haLeft);
    // Clipped to its own rectangle and to the band; markup: every run outside is reported.
    e.TextRect(zkRect(-20, 0, 50, 10), -10, 50, u"clip outside");
    e.HTMLTextOut(-30, 60, u"a<b>b</b>");
    e.OnErrorMessage = nullptr;
    e.TextOut(-1, 70, u"without a handler"); // recorded, clipped, not raised
    e.EndDoc();

    ASSERT_EQ(e.Texts.size(), std::size(cases) + 5);
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.Name);
        const TextCall& t = e.Texts[i];
        EXPECT_EQ(t.Text, std::u16string(c.Name, c.Name + std::strlen(c.Name)));
        EXPECT_EQ(t.X, c.X);
        EXPECT_EQ(t.Y, c.Y);
        EXPECT_EQ(t.Alignment, c.Alignment);
        EXPECT_EQ(t.IsClipRect, c.Outside);
        EXPECT_EQ(t.ClipRect, c.Outside ? band : TzkRect{});
        if (c.Outside) {
            expected.push_back(std::string("The text \"") + c.Name +
                               "\" is placed outside its band and is clipped to it");
        }
    }
    const std::size_t n = std::size(cases);
    EXPECT_EQ(e.Texts[n].Text, u"clip outside");
    EXPECT_EQ(e.Texts[n].ClipRect, zkRect(0, 0, 50, 10));
    EXPECT_EQ(e.Texts[n + 1].Text, u"a");
    EXPECT_EQ(e.Texts[n + 2].Text, u"b");
    EXPECT_TRUE(e.Texts[n + 2].IsClipRect);
    EXPECT_EQ(e.Texts[n + 3].Text, u""); // the run after </b>: nothing to report
    EXPECT_EQ(e.Texts[n + 4].Text, u"without a handler");
    EXPECT_EQ(e.Texts[n + 4].ClipRect, band);
    ASSERT_EQ(reports.size(), expected.size() + 3) << "one report per item with text";
    EXPECT_EQ(std::vector<std::string>(reports.begin(), reports.begin() + expected.size()),
              expected);
}

TEST_F(TextTest, PageNumbersRightAlignedAtTheHeadersRightEdgeAreOnEveryPage) {
    for (const bool eachPage : {false, true}) {
        SCOPED_TRACE(eachPage ? "pages one by one" : "pages kept");
        RecordingEngine r;
        UsePixelPage(r, Dir.File(eachPage ? "each" : "kept"));
        r.Page().SetLeftMargin(30);
        r.Page().SetRightMargin(20);
        r.Page().SetTopMargin(10);
        r.Page().SetHeaderHeight(40);
        r.Preferences().SetProcessAfterEachPage(eachPage);
        int reports = 0;
        r.OnErrorMessage = [&](TzkCustomDocumentEngine&, const Exception&) { ++reports; };
        r.BeginDoc();
        const double contentWidth = r.Page().Width() - 30 - 20;
        r.BeginHeader();
        r.SetTextAlignment(TzkHAlignment::haRight);
        r.TextOut(contentWidth, 4, u"Page <%Pg#%> of <%PgCnt%>");
        r.EndHeader();
        r.NewPage();
        r.EndDoc();
        EXPECT_EQ(reports, 0);
        ASSERT_EQ(r.Texts.size(), 2u);
        for (int page = 1; page <= 2; ++page) {
            const TextCall& t = r.Texts[static_cast<std::size_t>(page - 1)];
            EXPECT_EQ(t.Page, page);
            EXPECT_EQ(t.Text.substr(0, 7), u"Page " + std::u16string(1, u'0' + page) + u" ");
            if (!eachPage) {
                EXPECT_EQ(t.Text, u"Page " + std::u16string(1, u'0' + page) + u" of 2");
            }
            EXPECT_EQ(t.X, 380); // the header band's right edge
            EXPECT_EQ(t.Y, 14);
            EXPECT_EQ(t.Alignment, TzkHAlignment::haRight);
            EXPECT_FALSE(t.IsClipRect);
        }
    }
}

TEST_F(TextTest, TextRectClipsInTheTextsOwnCoordinates) {
    e.Page().SetLeftMargin(20);
    e.Page().SetTopMargin(30);
    e.BeginDoc();
    e.TextRect(zkRect(0, 0, 50, 10), 1, 2, u"clipped");
    e.TextOut(0, 0, u"not clipped");
    e.EndDoc();
    ASSERT_EQ(e.Texts.size(), 2u);
    EXPECT_TRUE(e.Texts[0].IsClipRect);
    EXPECT_EQ(e.Texts[0].ClipRect, zkRect(20, 30, 70, 40)); // moved with the band, like the text
    EXPECT_EQ(e.Texts[0].X, 21);
    EXPECT_EQ(e.Texts[0].BiDiMode, TBiDiMode::bdLeftToRight);
    EXPECT_FALSE(e.Texts[1].IsClipRect);
    TzkTextItem item;
    item.SetIsClipRect(true);
    item.SetClipRect(zkRect(1, 2, 3, 4));
    item.SetIsClipRect(false);
    EXPECT_EQ(item.ClipRect(), TzkRect{});
}

TEST_F(TextTest, VerticalTextOneItemPerCharacter) {
    e.BeginDoc();
    const double h = e.TextHeight(u"ab\U0001F600");
    e.TextOutV(100, 100, u"ab\U0001F600", true);
    e.SetTextRotation(90);
    e.TextOutV(100, 100, u"cd", false);
    e.EndDoc();
    EXPECT_EQ(Texts(), (std::vector<std::u16string>{u"a", u"b", u"\U0001F600", u"c", u"d"}));
    EXPECT_DOUBLE_EQ(e.Texts[1].Y, 100 + h);
    EXPECT_DOUBLE_EQ(e.Texts[2].Y, 100 + 2 * h);
    EXPECT_NEAR(e.Texts[4].X, 100 - h, 1e-9); // up along the rotation
    EXPECT_NEAR(e.Texts[4].Y, 100, 1e-9);
}

TEST_F(TextTest, MeasuringRules) {
    const TFont& f = e.Font();
    const TSize empty = e.TextSize(u"", f);
    EXPECT_EQ(empty.cx, 1);
    EXPECT_EQ(empty.cy, e.TextSize(u" ", f).cy);
    EXPECT_GT(empty.cy, 0);
    EXPECT_EQ(e.TextSize(u"ab\r\n", f), e.TextSize(u"ab", f)); // a terminal line break is not shown
    EXPECT_EQ(e.TextSizeW(u"", f).cx, 0);
    // Characters that Windows-1252 cannot hold are measured themselves, not as "?".
    EXPECT_NE(e.TextSize(u"\u0416\u0416\u0416", f).cx, e.TextSize(u"???", f).cx);
    EXPECT_EQ(e.TextSize(u"\u0416\u0416\u0416", f), e.TextSizeW(u"\u0416\u0416\u0416", f));
    EXPECT_EQ(e.TextSize(u"caf\u00E9", f), e.TextSizeW(u"caf\u00E9", f));
    // TextWidth and TextHeight speak the measurement unit.
    e.SetMeasurementUnit(TzkUnitType::muInches);
    EXPECT_DOUBLE_EQ(e.TextWidth(u"Hello"), e.TextSize(u"Hello", f).cx / 96.0);
    EXPECT_DOUBLE_EQ(e.TextHeight(u"Hello"), e.TextSize(u"Hello", f).cy / 96.0);
    EXPECT_EQ(e.TextWidth(u""), 0);
    // A font of size 0 still gives lines a height.
    TFont zero = f;
    zero.Size = 0;
    EXPECT_GE(e.LineHeight(zero), 1);
}

TEST_F(TextTest, WrapTextIntoLinesResultAndAutoResize) {
    TWideStrings lines;
    EXPECT_EQ(e.WrapTextIntoLines(u"x", 2.5, 2.5, lines, false, e.Font()), 2);
    EXPECT_EQ(e.WrapTextIntoLines(u"x", 3.5, 3.5, lines, false, e.Font()), 4);
    lines.Clear();
    lines.Add(u"keep");
    EXPECT_EQ(e.WrapTextIntoLines(u"more words", 0, 0, lines, false, e.Font()), 0);
    EXPECT_EQ(e.WrapTextIntoLines(u"more words", -5, 100, lines, false, e.Font()), -5);
    EXPECT_EQ(lines.Count(), 1); // a width of 0 or below wraps nothing
    // Below one pixel not even one character fits: wrapping ends at once.
    EXPECT_EQ(e.WrapTextIntoLines(u"abc def", 0.5, 0.5, lines, false, e.Font()), 0);
    EXPECT_EQ(lines.Count(), 1);
    e.Pen().Width = 3;
    const int needed = e.WrapTextIntoLines(u"one two three", 10, 10, lines, true, e.Font());
    EXPECT_EQ(needed, Width(u"one two three ") + 6);
    EXPECT_EQ(std::vector<std::u16string>(lines.begin(), lines.end()),
              (std::vector<std::u16string>{u"one two three"}));
    // Real words in a real font: every line fits, and together they are the text.
    const std::u16string text = u"The quick brown fox jumps over the lazy dog near the river bank";
    lines.Clear();
    e.WrapTextIntoLines(text, 120, 80, lines, false, e.Font());
    ASSERT_GT(lines.Count(), 2);
    std::u16string joined;
    for (int i = 0; i < lines.Count(); ++i) {
        EXPECT_LE(Width(lines[i]), i == 0 ? 80 : 120) << i;
        joined += lines[i];
    }
    EXPECT_EQ(joined, text);
    // The string form reads and writes UTF-8.
    std::vector<std::string> utf8 = {"a\xC3\xA4 "};
    e.WrapTextIntoLines(std::string("\xC3\xB6\xC3\xB6"), 1000, 1000, utf8, false, e.Font());
    EXPECT_EQ(utf8, (std::vector<std::string>{"a\xC3\xA4 \xC3\xB6\xC3\xB6"}));
}

TEST_F(TextTest, TextBoxDrawsItsFrameFillAndLines) {
    e.Frame().SetInternalMargin(zkRect(4, 2, 6, 3));
    e.Frame().SetIsTop(false);
    e.Brush().Color = clYellow;
    e.Pen().Width = 2;
    e.BeginDoc();
    e.TextBox(zkRect(10, 20, 110, 120), u"alpha beta gamma delta epsilon zeta eta theta",
              TzkHAlignment::haLeft, TzkVAlignment::vaTop);
    e.EndDoc();
    // Left, right and bottom edge (the top is off), then the background with a clear pen.
    EXPECT_EQ(std::count(e.Log.begin(), e.Log.end(), "Line:10,20-10,120 w2"), 1);
    EXPECT_EQ(std::count(e.Log.begin(), e.Log.end(), "Line:110,20-110,120 w2"), 1);
    EXPECT_EQ(std::count(e.Log.begin(), e.Log.end(), "Line:10,120-110,120 w2"), 1);
    EXPECT_EQ(std::count(e.Log.begin(), e.Log.end(), "Line:10,20-110,20 w2"), 0);
    ASSERT_EQ(e.Rects.size(), 1u);
    EXPECT_EQ(e.Rects[0].Pen.Style, TPenStyle::psClear);
    ASSERT_TRUE(e.Rects[0].Brush);
    EXPECT_EQ(e.Rects[0].Brush->Color, clYellow);
    ASSERT_GT(e.Texts.size(), 2u);
    const double h = e.LineHeight(e.Font());
    for (std::size_t i = 0; i < e.Texts.size(); ++i) {
        EXPECT_EQ(e.Texts[i].X, 14);
        EXPECT_EQ(e.Texts[i].Y, 22 + h * static_cast<double>(i));
        EXPECT_LE(Width(e.Texts[i].Text), 90);
        EXPECT_EQ(e.Texts[i].Brush.Style, TBrushStyle::bsClear); // the box has the background
    }
}

TEST_F(TextTest, TextBoxAlignments) {
    struct Case {
        TzkHAlignment H;
        TzkVAlignment V;
    };
    for (const Case c : {Case{TzkHAlignment::haRight, TzkVAlignment::vaBottom},
                         Case{TzkHAlignment::haCenter, TzkVAlignment::vaCenter},
                         Case{TzkHAlignment::haJustify, TzkVAlignment::vaTop}}) {
        RecordingEngine r;
        UsePixelPage(r, Dir.File("box"));
        r.Frame().SetInternalMargin(zkRect(0, 0, 0, 0));
        r.BeginDoc();
        r.TextBox(zkRect(0, 0, 200, 100), u"aa bb cc dd ee ff gg hh ii jj kk ll mm nn oo pp qq rr",
                  c.H, c.V);
        r.EndDoc();
        ASSERT_GE(r.Texts.size(), 2u);
        const double h = r.LineHeight(r.Font());
        const auto n = static_cast<double>(r.Texts.size());
        for (std::size_t i = 0; i < r.Texts.size(); ++i) {
            const TextCall& t = r.Texts[i];
            const int w = r.TextSize(t.Text, t.Font).cx;
            const bool last = i + 1 == r.Texts.size();
            switch (c.H) {
            case TzkHAlignment::haRight:
                EXPECT_DOUBLE_EQ(t.X + w, 200) << i;
                EXPECT_DOUBLE_EQ(t.Y, 100 - h * n + h * static_cast<double>(i)) << i;
                break;
            case TzkHAlignment::haCenter:
                EXPECT_DOUBLE_EQ(t.X, (200 - w) / 2.0) << i;
                EXPECT_DOUBLE_EQ(t.Y, (100 - h * n) / 2 + h * static_cast<double>(i)) << i;
                break;
            default:
                // Justified: every line but the last is stretched to within a space of 200.
                if (!last) {
                    EXPECT_GT(w, 200 - r.TextSize(u" ", t.Font).cx) << i;
                    EXPECT_LE(w, 200) << i;
                } else {
                    EXPECT_EQ(t.Text.find(u"  "), std::u16string::npos);
                }
            }
        }
    }
}

TEST_F(TextTest, TextBoxInABandKeepsItsFrameAndFillOnEveryPage) {
    e.Page().SetHeaderHeight(60);
    e.BeginDoc();
    e.BeginHeader();
    e.TextBox(zkRect(0, 0, 100, 50), u"head", TzkHAlignment::haLeft, TzkVAlignment::vaTop);
    e.EndHeader();
    e.NewPage();
    e.EndDoc();
    ASSERT_EQ(e.Rects.size(), 2u);
    for (const RectCall& r : e.Rects) {
        ASSERT_TRUE(r.Brush);
        EXPECT_EQ(r.Brush->Style, TBrushStyle::bsSolid); // not cleared by the first page
    }
    EXPECT_EQ(std::count(e.Log.begin(), e.Log.end(), "Line:0,0-0,50 w1"), 2);
}

TEST_F(TextTest, TextBoxIsCutAtTheBandAndWrapsItsPlaceholders) {
    e.DocInfo().SetAuthor(u"Ann");
    e.BeginDoc();
    e.TextBox(zkRect(300, 250, 500, 400), u"by <%Author%> <%Pg#%>", TzkHAlignment::haLeft,
              TzkVAlignment::vaTop);
    e.EndDoc();
    ASSERT_EQ(e.Rects.size(), 1u);
    EXPECT_EQ(e.Rects[0].X2, 400);
    EXPECT_EQ(e.Rects[0].Y2, 300);
    std::u16string all;
    for (const TextCall& t : e.Texts) {
        all += t.Text;
    }
    EXPECT_EQ(all, u"by Ann 1"); // the author when made, the page number when output
}

struct MarkupCase {
    const char* Name;
    std::u16string Markup;
    std::vector<std::u16string> Texts;
    std::vector<TFontStyles> Styles;
};

TEST_F(TextTest, MarkupTable) {
    const auto B = static_cast<TFontStyles>(TFontStyle::fsBold);
    const auto U = static_cast<TFontStyles>(TFontStyle::fsUnderline);
    const auto I = static_cast<TFontStyles>(TFontStyle::fsItalic);
    const auto S = static_cast<TFontStyles>(TFontStyle::fsStrikeOut);
    const std::vector<MarkupCase> cases = {
        {"bold in the middle", u"a<B>b</B>c", {u"a", u"b", u"c"}, {0, B, 0}},
        {"escaped brackets and slash", u"x/<y//z/>", {u"x<y/z>"}, {0}},
        {"a slash before anything else is dropped", u"a/b", {u"ab"}, {0}},
        {"tags in any case, nested",
         u"<u>1<I>2</i></U><s>3</S>",
         {u"", u"1", u"2", u"", u"", u"3", u""},
         {0, U, U | I, U, 0, S, 0}},
        {"other tags and a lone > are dropped", u"a<font>b>c", {u"a", u"bc"}, {0, 0}},
        {"no tag at a space", u"a < b", {u"a ", u" b"}, {0, 0}},
        {"an unfinished tag is dropped", u"a<b", {u"a", u""}, {0, 0}},
    };
    for (const MarkupCase& c : cases) {
        RecordingEngine r;
        UsePixelPage(r, Dir.File("markup"));
        r.BeginDoc();
        r.HTMLTextOut(10, 20, c.Markup);
        r.EndDoc();
        std::vector<std::u16string> texts;
        std::vector<TFontStyles> styles;
        double x = 10;
        for (const TextCall& t : r.Texts) {
            texts.push_back(t.Text);
            styles.push_back(t.Font.Style);
            EXPECT_DOUBLE_EQ(t.X, x) << c.Name; // one after the other
            EXPECT_EQ(t.Y, 20) << c.Name;
            if (!t.Text.empty()) {
                x += r.TextSize(t.Text, t.Font).cx;
            }
        }
        EXPECT_EQ(texts, c.Texts) << c.Name;
        EXPECT_EQ(styles, c.Styles) << c.Name;
        EXPECT_EQ(r.Font().Style, 0) << c.Name;
    }
}

TEST_F(TextTest, MarkupLeavesOnlyItsOwnStylesOff) {
    e.BeginDoc();
    e.Font().Style = static_cast<TFontStyles>(TFontStyle::fsBold);
    e.HTMLTextOut(0, 0, u"<B>still bold<I>and italic");
    EXPECT_EQ(e.Font().Style, static_cast<TFontStyles>(TFontStyle::fsBold));
    e.HTMLTextOut(0, 20, u"</B>not bold");
    EXPECT_EQ(e.Font().Style, 0);
    e.EndDoc();
}

TEST_F(TextTest, SavedStatesHoldTheTextSettings) {
    e.BeginDoc();
    e.TextFormatting().SetLeftIndent(5);
    e.TextEffects().SetTextRise(TzkTextRise::trSuperscript);
    const int saved = e.SaveEngineState();
    e.TextFormatting().SetLeftIndent(9);
    e.TextEffects().SetTextRise(TzkTextRise::trSubscript);
    e.RestoreEngineState(saved);
    EXPECT_DOUBLE_EQ(e.TextFormatting().LeftIndent(), 5);
    EXPECT_EQ(e.TextEffects().TextRise(), TzkTextRise::trSuperscript);
    e.EndDoc(); // the settings of BeginDoc come back
    EXPECT_DOUBLE_EQ(e.TextFormatting().LeftIndent(), 0);
    EXPECT_EQ(e.TextEffects().TextRise(), TzkTextRise::trNormal);
}

TEST_F(TextTest, SetTextFormattingConvertsACopy) {
    e.SetMeasurementUnit(TzkUnitType::muInches);
    TzkTextFormatting f; // factor 1: its values are read as inches
    f.SetLeftIndent(1);
    f.SetRightIndent(0.5);
    f.SetFirstLineIndent(0.25);
    f.SetBeforeSpace(0.125);
    f.SetLineSpacing(2);
    e.SetTextFormatting(f);
    e.SetTextFormatting(f);              // twice: the same result
    EXPECT_DOUBLE_EQ(f.LeftIndent(), 1); // the caller's object is not changed
    EXPECT_DOUBLE_EQ(e.TextFormatting().NativeLeftIndent(), 96);
    EXPECT_DOUBLE_EQ(e.TextFormatting().NativeRightIndent(), 48);
    EXPECT_DOUBLE_EQ(e.TextFormatting().NativeFirstLineIndent(), 24);
    EXPECT_DOUBLE_EQ(e.TextFormatting().NativeBeforeSpace(), 12);
    EXPECT_DOUBLE_EQ(e.TextFormatting().LeftIndent(), 1); // read back in the unit
    EXPECT_DOUBLE_EQ(e.TextFormatting().LineSpacing(), 2);
    // Changing the unit keeps the stored lengths.
    e.SetMeasurementUnit(TzkUnitType::muPixels);
    EXPECT_DOUBLE_EQ(e.TextFormatting().LeftIndent(), 96);
}

} // namespace
} // namespace pressglint::test

// Flowing paragraphs: layout of their lines, continuation over pages with AutoPaginate on and
// off, paragraphs in a band, and the cases that must end (no band can take a paragraph, a
// line taller than a band, a line height or line spacing of 0).
#include "RecordingEngine.h"

#include "engine/zkTextItems.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace pressglint::test {
namespace {

/// 480 words of 3 to 9 letters, separated by single spaces.
std::u16string LongText() {
    std::u16string text;
    static const char16_t* words[] = {u"alpha",     u"bet",  u"gamma", u"delta",
                                      u"epsilonic", u"zeta", u"etage", u"thetas"};
    for (int i = 0; i < 480; ++i) {
        text += words[i % 8];
        text += i == 479 ? u"" : u" ";
    }
    return text;
}

class ParagraphTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        UsePixelPage(e, Dir.File("doc"));
        h = e.LineHeight(e.Font());
    }
    /// The texts of page `page`, in order.
    std::vector<const TextCall*> OnPage(int page) const {
        std::vector<const TextCall*> r;
        for (const TextCall& t : e.Texts) {
            if (t.Page == page) {
                r.push_back(&t);
            }
        }
        return r;
    }
    std::u16string AllText() const {
        std::u16string s;
        for (const TextCall& t : e.Texts) {
            s += t.Text;
        }
        return s;
    }
    int Width(const std::u16string& s) const { return e.TextSize(s, e.Font()).cx; }
    RecordingEngine e;
    double h = 0;
};

TEST_F(ParagraphTest, LinesIndentsAndTheOffsetOfTheNextParagraph) {
    e.TextFormatting().SetLeftIndent(20);
    e.TextFormatting().SetRightIndent(30);
    e.TextFormatting().SetFirstLineIndent(15);
    e.TextFormatting().SetBeforeSpace(10);
    e.BeginDoc();
    e.BeginPara();
    const double free = e.TextOut(u"one two three four five six seven eight nine ten eleven "
                                  u"twelve thirteen fourteen fifteen sixteen seventeen");
    e.EndPara();
    const double after = e.CurrentOffsetY();
    e.BeginPara();
    e.TextOut(u"next");
    e.EndPara();
    e.EndDoc();
    ASSERT_GE(e.Texts.size(), 3u);
    const std::size_t lines = e.Texts.size() - 1;
    EXPECT_DOUBLE_EQ(free, 300 - 10 - h * static_cast<double>(lines));
    EXPECT_DOUBLE_EQ(after, 10 + h * static_cast<double>(lines));
    for (std::size_t i = 0; i < lines; ++i) {
        const TextCall& t = e.Texts[i];
        EXPECT_EQ(t.X, i == 0 ? 35 : 20) << i;
        EXPECT_DOUBLE_EQ(t.Y, 10 + h * static_cast<double>(i)) << i;
        EXPECT_LE(Width(t.Text), i == 0 ? 335 : 350) << i; // width 400 - 20 - 30
        EXPECT_EQ(t.Text.find(u"\r\n"), std::u16string::npos);
    }
    EXPECT_EQ(e.Texts.back().Text, u"next");
    EXPECT_DOUBLE_EQ(e.Texts.back().Y, after + 10);
}

TEST_F(ParagraphTest, ContinuesOverPagesWithAutoPaginate) {
    e.TextFormatting().SetFirstLineIndent(25);
    e.BeginDoc();
    e.TextOut(5, 5, u"on page 1");
    e.BeginPara();
    e.TextOut(u"<%Pg#%> ");
    const double free = e.TextOut(LongText());
    e.EndPara();
    e.EndDoc();
    std::map<int, std::vector<const TextCall*>> pages;
    for (const TextCall& t : e.Texts) {
        pages[t.Page].push_back(&t);
    }
    ASSERT_GE(pages.size(), 3u);
    const int perPage = static_cast<int>(std::floor(300 / h));
    for (const auto& [page, texts] : pages) {
        const std::size_t first = page == 1 ? 1 : 0; // page 1 begins with the positioned text
        ASSERT_GT(texts.size(), first);
        EXPECT_LE(static_cast<int>(texts.size() - first), perPage) << page;
        for (std::size_t i = first; i < texts.size(); ++i) {
            EXPECT_DOUBLE_EQ(texts[i]->Y, h * static_cast<double>(i - first)) << page;
            // Only the paragraph's own first line is indented, not the first line of a page.
            EXPECT_EQ(texts[i]->X, page == 1 && i == first ? 25 : 0) << page << " " << i;
        }
        if (std::next(pages.find(page)) != pages.end()) {
            EXPECT_EQ(static_cast<int>(texts.size() - first), perPage) << "full page " << page;
        }
    }
    std::u16string joined;
    for (std::size_t i = 1; i < e.Texts.size(); ++i) {
        joined += e.Texts[i].Text + (e.Texts[i].Text.ends_with(u' ') ? u"" : u" ");
    }
    EXPECT_EQ(joined, u"1 " + LongText() + u" ");
    const double lastLines = static_cast<double>(pages.rbegin()->second.size());
    EXPECT_DOUBLE_EQ(free, 300 - h * lastLines);
}

TEST_F(ParagraphTest, PagesOutputOneByOneGetTheSameLines) {
    std::vector<std::vector<std::tuple<int, double, std::u16string>>> runs;
    for (const bool eachPage : {false, true}) {
        RecordingEngine r;
        UsePixelPage(r, Dir.File("each"));
        r.Preferences().SetProcessAfterEachPage(eachPage);
        r.BeginDoc();
        r.BeginPara();
        r.TextOut(LongText());
        r.EndPara();
        r.BeginPara();
        r.TextOut(u"after");
        r.EndPara();
        r.EndDoc();
        std::vector<std::tuple<int, double, std::u16string>> lines;
        for (const TextCall& t : r.Texts) {
            lines.emplace_back(t.Page, t.Y, t.Text);
        }
        runs.push_back(lines);
        ASSERT_FALSE(r.Texts.empty());
        EXPECT_GE(r.Texts.back().Page, 3);
        EXPECT_EQ(r.Texts.back().Text, u"after");
    }
    EXPECT_EQ(runs[0], runs[1]);
}

TEST_F(ParagraphTest, WithoutAutoPaginateOnlyTheFirstPartIsKept) {
    e.SetAutoPaginate(false);
    e.BeginDoc();
    e.BeginPara();
    e.TextOut(LongText());
    e.EndPara();
    EXPECT_EQ(e.PageCount(), 1);
    e.EndDoc();
    EXPECT_EQ(static_cast<int>(e.Texts.size()), static_cast<int>(std::floor(300 / h)));
    for (const TextCall& t : e.Texts) {
        EXPECT_EQ(t.Page, 1);
    }
}

TEST_F(ParagraphTest, InAFooterAnOverflowReturnsMinusOneAndNeverPages) {
    e.Page().SetFooterHeight(40);
    e.BeginDoc();
    e.BeginFooter();
    e.BeginPara();
    EXPECT_EQ(e.TextOut(LongText()), -1);
    EXPECT_EQ(e.TextOut(u"more"), -1);
    e.EndPara();
    e.EndFooter();
    EXPECT_EQ(e.PageCount(), 1);
    e.NewPage();
    e.EndDoc();
    EXPECT_EQ(e.PageCount(), 0);
    // The footer's lines are output on both pages, from the footer's top.
    ASSERT_FALSE(OnPage(2).empty());
    EXPECT_EQ(OnPage(1).size(), OnPage(2).size());
    EXPECT_DOUBLE_EQ(OnPage(2).front()->Y, 260);
}

TEST_F(ParagraphTest, ALineTallerThanABandStandsAloneOnItsPage) {
    e.Font().Size = 300; // a line taller than the 300-pixel band
    ASSERT_GT(e.LineHeight(e.Font()), 300);
    e.BeginDoc();
    e.BeginPara();
    const double free = e.TextOut(u"A B C");
    e.EndPara();
    const int pages = e.PageCount();
    e.EndDoc();
    EXPECT_LT(free, 0);
    ASSERT_EQ(e.Texts.size(), 3u);
    EXPECT_EQ(pages, 3);
    for (int p = 1; p <= 3; ++p) {
        ASSERT_EQ(OnPage(p).size(), 1u) << p;
        EXPECT_EQ(OnPage(p).front()->Y, 0) << p;
    }
}

TEST_F(ParagraphTest, BeginParaBelowTheBandGoesToTheNextPageOnce) {
    struct Case {
        const char* Name;
        double Offset, BeforeSpace;
        double ExpectedY;
    };
    for (const Case c : {Case{"past the bottom by 20", 250, 70, 20},
                         Case{"a space taller than a whole band", 0, 5000, 0}}) {
        RecordingEngine r;
        UsePixelPage(r, Dir.File("below"));
        r.BeginDoc();
        r.TextFormatting().SetBeforeSpace(c.Offset);
        r.BeginPara();
        r.EndPara();
        r.TextFormatting().SetBeforeSpace(c.BeforeSpace);
        r.BeginPara();
        r.TextOut(u"text");
        r.EndPara();
        EXPECT_EQ(r.PageCount(), 2) << c.Name;
        // The next paragraph goes below this one, not over it.
        EXPECT_DOUBLE_EQ(r.CurrentOffsetY(), c.ExpectedY + r.LineHeight(r.Font())) << c.Name;
        r.EndDoc();
        ASSERT_EQ(r.Texts.size(), 1u) << c.Name;
        EXPECT_EQ(r.Texts[0].Page, 2) << c.Name;
        EXPECT_DOUBLE_EQ(r.Texts[0].Y, c.ExpectedY) << c.Name;
    }
}

TEST_F(ParagraphTest, AParagraphThatExactlyFillsItsBandMakesNoEmptyPage) {
    RecordingEngine r;
    UsePixelPage(r, Dir.File("exact"), 400, 5 * h);
    r.BeginDoc();
    r.BeginPara();
    EXPECT_EQ(r.TextOut(u"a\r\nb\r\nc\r\nd\r\ne"), 0);
    r.EndPara();
    EXPECT_EQ(r.PageCount(), 1);
    r.BeginPara(); // the next one begins on the next page
    r.TextOut(u"f");
    r.EndPara();
    EXPECT_EQ(r.PageCount(), 2);
    r.EndDoc();
    EXPECT_EQ(r.Texts.size(), 6u);
    EXPECT_EQ(r.Texts.back().Page, 2);
    EXPECT_EQ(r.Texts.back().Y, 0);
}

TEST_F(ParagraphTest, NoBandCanTakeTheParagraph) {
    // Margins that leave the content band no height: nothing opens, no page is begun.
    e.Page().SetTopMargin(150);
    e.Page().SetBottomMargin(150);
    e.BeginDoc();
    e.BeginPara();
    EXPECT_FALSE(e.IsParagraphOpen());
    EXPECT_EQ(e.TextOut(u"text"), 0);
    e.EndPara();
    EXPECT_EQ(e.PageCount(), 1);
    e.EndDoc();
    EXPECT_TRUE(e.Texts.empty());
}

TEST_F(ParagraphTest, LineHeightAndSpacingOfZeroOrBelow) {
    struct Case {
        const char* Name;
        int FontSize;
        double LineSpacing;
    };
    for (const Case c : {Case{"spacing 0", 10, 0}, Case{"spacing -1", 10, -1},
                         Case{"font of size 0", 0, 1}, Case{"both", 0, 0}}) {
        RecordingEngine r;
        UsePixelPage(r, Dir.File("zero"));
        r.Font().Size = c.FontSize;
        r.TextFormatting().SetLineSpacing(c.LineSpacing);
        r.BeginDoc();
        r.BeginPara();
        const double free = r.TextOut(LongText() + u"\r\nlast");
        r.EndPara();
        EXPECT_TRUE(std::isfinite(free)) << c.Name;
        EXPECT_TRUE(std::isfinite(r.CurrentOffsetY())) << c.Name;
        r.EndDoc();
        ASSERT_GE(r.Texts.size(), 2u) << c.Name;
        const double step = r.LineHeight(r.Font()); // spacing taken as 1
        EXPECT_DOUBLE_EQ(r.Texts[1].Y - r.Texts[0].Y, step) << c.Name;
    }
}

TEST_F(ParagraphTest, Alignments) {
    for (const TzkHAlignment a :
         {TzkHAlignment::haRight, TzkHAlignment::haCenter, TzkHAlignment::haJustify}) {
        RecordingEngine r;
        UsePixelPage(r, Dir.File("align"));
        r.TextFormatting().SetAlignment(a);
        r.TextFormatting().SetLeftIndent(10);
        r.TextFormatting().SetRightIndent(10);
        r.BeginDoc();
        r.BeginPara();
        r.TextOut(u"aa bb cc dd ee ff gg hh ii jj kk ll mm nn oo pp qq rr ss tt uu vv ww xx "
                  u"yy zz aa bb cc dd ee ff gg hh ii jj kk ll\r\nshort line\r\nend");
        r.EndPara();
        r.EndDoc();
        ASSERT_GE(r.Texts.size(), 4u);
        const int space = r.TextSize(u" ", r.Font()).cx;
        for (std::size_t i = 0; i < r.Texts.size(); ++i) {
            const TextCall& t = r.Texts[i];
            const int w = r.TextSize(t.Text, t.Font).cx;
            EXPECT_EQ(t.Alignment, a);
            EXPECT_FALSE(t.Text.ends_with(u' ')) << i;
            if (a == TzkHAlignment::haRight) {
                EXPECT_EQ(t.X, 390) << i; // the right end: the output puts the text's end there
            } else if (a == TzkHAlignment::haCenter) {
                EXPECT_DOUBLE_EQ(t.X, 10 + (380 - w) / 2.0) << i;
            } else if (t.Text == u"short line" || t.Text == u"end") {
                EXPECT_EQ(t.Text.find(u"  "), std::u16string::npos) << "not stretched: " << i;
            } else if (i + 3 < r.Texts.size()) {
                EXPECT_GT(w, 380 - space) << i;
                EXPECT_LE(w, 380) << i;
            }
        }
    }
}

TEST_F(ParagraphTest, PlaceholdersAndASecondBeginPara) {
    e.DocInfo().SetTitle(u"Report");
    e.BeginDoc();
    e.BeginPara();
    e.TextOut(u"<%Title%> on page <%Pg#%>");
    e.BeginPara(); // the open paragraph ends here
    e.TextOut(u"second");
    e.EndPara();
    e.EndDoc();
    EXPECT_EQ((std::vector<std::u16string>{e.Texts[0].Text, e.Texts[1].Text}),
              (std::vector<std::u16string>{u"Report on page 1", u"second"}));
    EXPECT_DOUBLE_EQ(e.Texts[1].Y, h);
}

} // namespace
} // namespace pressglint::test

// Tables: rows distributed over pages in both processing modes, the title row, cell text and
// pictures, the cell event, and the edge cases (a row taller than a page, columns beyond the
// band, two items in one cell, a table outside the band or near a page's bottom, rows left
// out without AutoPaginate).
#include "RecordingEngine.h"

#include "engine/zkTableItems.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace pressglint::test {
namespace {

std::u16string RowText(int i) {
    std::string s = "row " + std::to_string(i);
    return {s.begin(), s.end()};
}

class TableTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        UsePixelPage(e, Dir.File("doc"), 400, 300);
    }
    /// (page, text, y) of every text EncodeText received.
    std::vector<std::tuple<int, std::u16string, double>> Placed() const {
        std::vector<std::tuple<int, std::u16string, double>> r;
        for (const TextCall& t : e.Texts) {
            r.emplace_back(t.Page, t.Text, t.Y);
        }
        return r;
    }
    /// A table of `rows` rows of `height` pixels with "row N" in column 0 and a title row of
    /// 20 pixels.
    void RowsTable(int rows, double height, double y = 0) {
        e.TableSettings().SetEnableTitle(true);
        e.TableSettings().SetTitleHeight(20);
        e.TableSettings().SetColumnWidth(100);
        std::vector<TzkColumn>* columns = e.BeginTable(0, y, 2);
        ASSERT_NE(columns, nullptr);
        (*columns)[0].SetTitle(u"Name");
        (*columns)[1].SetTitle(u"Value");
        for (int i = 0; i < rows; ++i) {
            e.NewRow(height);
            e.TextOut(0, RowText(i));
        }
        e.EndTable();
    }
    RecordingEngine e;
};

TEST_F(TableTest, RowsGoOverPagesOnceEachWithTheTitleOnTheFirstPageInBothModes) {
    std::vector<std::tuple<int, std::u16string, double>> results[2];
    for (const bool eachPage : {false, true}) {
        RecordingEngine& engine = e;
        engine.Texts.clear();
        engine.Preferences().SetProcessAfterEachPage(eachPage);
        engine.BeginDoc();
        RowsTable(40, 20);
        EXPECT_EQ(engine.PageCount(), 3); // 14 rows below the title, then 15, then 11
        engine.EndDoc();
        results[eachPage] = Placed();
    }
    EXPECT_EQ(results[0], results[1]);
    std::map<std::u16string, int> seen;
    std::map<int, int> rowsOnPage;
    int titles = 0;
    for (const auto& [page, text, y] : results[0]) {
        if (text == u"Name") {
            ++titles;
            EXPECT_EQ(page, 1);
            EXPECT_EQ(y, 0);
            continue;
        }
        if (text == u"Value") {
            continue;
        }
        ++seen[text];
        ++rowsOnPage[page];
    }
    EXPECT_EQ(titles, 1);
    ASSERT_EQ(seen.size(), 40u);
    for (const auto& [text, n] : seen) {
        EXPECT_EQ(n, 1) << std::string(text.begin(), text.end());
    }
    EXPECT_EQ(rowsOnPage, (std::map<int, int>{{1, 14}, {2, 15}, {3, 11}}));
    // The first row of a later page is at the top of its content area.
    for (const auto& [page, text, y] : results[0]) {
        if (text == RowText(14)) {
            EXPECT_EQ(page, 2);
            EXPECT_EQ(y, 0);
        }
    }
}

TEST_F(TableTest, RowsDrawnPageByPageAreFreedAndTheRestKept) {
    // Pages output one by one: the rows of pages written are gone, the last page's rows and
    // the row being filled are held. Pages kept to the end: every row is held until then.
    for (const bool eachPage : {true, false}) {
        SCOPED_TRACE(eachPage ? "each page" : "pages kept");
        e.Preferences().SetProcessAfterEachPage(eachPage);
        e.BeginDoc();
        e.TableSettings().SetColumnWidth(100);
        e.BeginTable(0, 0, 1);
        for (int i = 0; i < 40; ++i) { // 15 rows a page: rows 30 to 39 on page 3
            e.NewRow(20);
            e.TextOut(0, RowText(i));
        }
        for (const int row : {0, 14, 15, 29}) {
            EXPECT_EQ(e.GetRowItemsList(row) == nullptr, eachPage) << "row " << row;
        }
        for (const int row : {30, 39}) {
            ASSERT_NE(e.GetRowItemsList(row), nullptr) << "row " << row;
            EXPECT_EQ(e.GetRowItemsList(row)->size(), 1u) << "row " << row;
        }
        e.EndTable();
        e.EndDoc();
        EXPECT_EQ(e.Texts.size(), 40u);
        e.Texts.clear();
    }
}

TEST_F(TableTest, TablesThatShareAPageEachDrawTheirOwnRowsWhenPagesAreOutputAtOnce) {
    e.Preferences().SetProcessAfterEachPage(true);
    e.BeginDoc();
    e.TableSettings().SetColumnWidth(100);
    e.BeginTable(0, 0, 1);
    for (int i = 0; i < 20; ++i) { // 15 on page 1, 5 on page 2
        e.NewRow(20);
        e.TextOut(0, u"A" + RowText(i));
    }
    e.EndTable();
    EXPECT_DOUBLE_EQ(e.CurrentOffsetY(), 100); // the flow goes on below the table
    e.BeginTable(0, e.CurrentOffsetY(), 1);
    for (int i = 0; i < 12; ++i) { // 10 on page 2, 2 on page 3
        e.NewRow(20);
        e.TextOut(0, u"B" + RowText(i));
    }
    e.EndTable();
    e.EndDoc();
    std::map<int, std::vector<std::u16string>> pages;
    for (const TextCall& t : e.Texts) {
        pages[t.Page].push_back(t.Text);
    }
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[1].size(), 15u);
    EXPECT_EQ(pages[2].size(), 15u);
    EXPECT_EQ(pages[2].front(), u"Arow 15");
    EXPECT_EQ(pages[2][5], u"Brow 0");
    EXPECT_EQ(pages[3], (std::vector<std::u16string>{u"Brow 10", u"Brow 11"}));
}

TEST_F(TableTest, EdgeCases) {
    // A row taller than the page is cut to it and stands alone at the top of the next page.
    {
        e.BeginDoc();
        e.TableSettings().SetColumnWidth(100);
        e.BeginTable(0, 0, 1);
        e.NewRow(20);
        e.TextOut(0, u"short");
        EXPECT_LT(e.NewRow(1000), 0); // no room below it on this page
        e.TextOut(0, u"tall");
        e.NewRow(20);
        e.TextOut(0, u"after");
        e.EndTable();
        e.EndDoc();
        EXPECT_EQ(Placed(), (std::vector<std::tuple<int, std::u16string, double>>{
                                {1, u"short", 0}, {2, u"tall", 0}, {3, u"after", 0}}));
    }
    // Columns whose left edge lies at or beyond the band's right edge are not drawn; the
    // second of two items in one cell is not drawn either.
    {
        e.Texts.clear();
        e.BeginDoc();
        e.TableSettings().SetColumnWidth(150);
        e.BeginTable(100, 0, 4); // MaxWidth 300: columns at 0, 150 drawn; 300, 450 not
        e.NewRow(20);
        for (int c = 0; c < 4; ++c) {
            e.TextOut(c, RowText(c));
        }
        e.TextOut(0, u"second");
        e.EndTable();
        e.EndDoc();
        EXPECT_EQ(Placed(), (std::vector<std::tuple<int, std::u16string, double>>{
                                {1, u"row 0", 0}, {1, u"row 1", 0}}));
    }
    // A table outside the band opens nothing; no columns, no table.
    {
        e.BeginDoc();
        EXPECT_EQ(e.BeginTable(500, 10, 2), nullptr);
        EXPECT_EQ(e.BeginTable(0, 0, 0), nullptr);
        EXPECT_EQ(e.BeginTable(0, 0, -3), nullptr);
        EXPECT_FALSE(e.IsTableStarted());
        EXPECT_DOUBLE_EQ(e.NewRow(20), -1);
        e.EndTable();
        e.EndDoc();
    }
    // A table that starts near a page's bottom takes its title to the page of its first row.
    {
        e.Texts.clear();
        e.BeginDoc();
        RowsTable(2, 20, 270);
        EXPECT_EQ(e.PageCount(), 2);
        e.EndDoc();
        EXPECT_EQ(Placed(),
                  (std::vector<std::tuple<int, std::u16string, double>>{
                      {2, u"Name", 0}, {2, u"Value", 0}, {2, u"row 0", 20}, {2, u"row 1", 40}}));
    }
}

TEST_F(TableTest, WithoutAutoPaginateTheRowsLeftOutAreReported) {
    e.SetAutoPaginate(false);
    std::vector<std::string> errors;
    e.OnErrorMessage = [&](TzkCustomDocumentEngine&, const Exception& error) {
        errors.push_back(error.ClassName() + ": " + error.Message());
    };
    e.BeginDoc();
    e.TableSettings().SetColumnWidth(100);
    e.BeginTable(0, 0, 1);
    for (int i = 0; i < 20; ++i) {
        e.NewRow(20);
        e.TextOut(0, RowText(i));
    }
    e.EndTable();
    EXPECT_EQ(e.PageCount(), 1);
    e.EndDoc();
    EXPECT_EQ(e.Texts.size(), 15u);
    EXPECT_EQ(errors, (std::vector<std::string>{
                          "ETableRowsLeftOut: 5 rows of the table did not fit on the page "
                          "and were left out"}));
    // Without a handler the report is raised.
    e.OnErrorMessage = nullptr;
    e.BeginDoc();
    e.BeginTable(0, 0, 1);
    for (int i = 0; i < 16; ++i) {
        e.NewRow(20);
    }
    EXPECT_THROW(e.EndTable(), ETableRowsLeftOut);
    e.EndDoc();
}

TEST_F(TableTest, CellsWrapGrowTheirRowAndTheCellEventChangesWhatIsDrawn) {
    e.BeginDoc();
    e.TableSettings().SetColumnWidth(60);
    e.TableSettings().SetInternalMargin(zkRect(2, 3, 2, 3));
    e.TableSettings().SetEnableTitle(true);
    std::vector<std::tuple<int, int, TColor>> cells;
    e.OnCellDraw = [&](TzkCustomDocumentEngine&, int row, TzkHAlignment& alignment, TzkFrame& frame,
                       TFont&, TBrush& brush, TPen&, int column) {
        brush.Color = row % 2 == 0 ? clRed : clWhite;
        frame.SetIsTop(false);
        alignment = TzkHAlignment::haRight;
        cells.emplace_back(row, column, brush.Color);
    };
    std::vector<TzkColumn>* columns = e.BeginTable(0, 0, 1);
    ASSERT_NE(columns, nullptr);
    (*columns)[0].SetTitle(u"T");
    e.NewRow(5); // grows to the wrapped text
    e.TextOut(0, u"several words that wrap");
    const double h = e.LineHeight(e.Font());
    const int lines =
        e.GetRowItemsList(0) != nullptr
            ? dynamic_cast<TzkTextItem&>(*e.GetRowItemsList(0)->front()).Lines().Count()
            : 0;
    EXPECT_GT(lines, 1);
    // The title row (one line) and the row.
    EXPECT_DOUBLE_EQ(e.CalculateRowHeight(), h + 6 + std::nearbyint(h * lines) + 6);
    e.EndTable();
    e.EndDoc();
    EXPECT_EQ(cells, (std::vector<std::tuple<int, int, TColor>>{{-1, 0, clWhite}, {0, 0, clRed}}));
    // Background of each cell with a clear pen, then the frame sides without the top one.
    ASSERT_EQ(e.Rects.size(), 2u);
    EXPECT_EQ(e.Rects[1].Brush->Color, clRed);
    EXPECT_EQ(e.Rects[1].Pen.Style, TPenStyle::psClear);
    // The text lines are right-aligned inside the margins.
    for (const TextCall& t : e.Texts) {
        if (t.Text != u"T") {
            EXPECT_DOUBLE_EQ(t.X + e.TextSize(t.Text, e.Font()).cx, 58);
        }
    }
}

TEST_F(TableTest, AutoAdjustGrowsTheColumnToItsText) {
    e.BeginDoc();
    e.TableSettings().SetColumnWidth(10);
    e.TableSettings().SetAutoAdjustColumnWidth(true);
    std::vector<TzkColumn>* columns = e.BeginTable(0, 0, 1);
    ASSERT_NE(columns, nullptr);
    e.NewRow(20);
    e.TextOut(0, u"a longer text on one line");
    EXPECT_GT((*columns)[0].Width(), e.TextSize(u"a longer text on one line", e.Font()).cx);
    e.EndTable();
    e.EndDoc();
    ASSERT_EQ(e.Texts.size(), 1u);
    EXPECT_EQ(e.Texts[0].Text, u"a longer text on one line");
}

TEST_F(TableTest, ColumnWidthsAreSetAndReadInTheMeasurementUnit) {
    // The settings' ColumnWidth, the columns' widths and the cell positions in each unit:
    // column j's text starts at the native sum of the widths before it.
    struct TCase {
        const char* Name;
        TzkUnitType Unit;
        double Default, First, Second;
    };
    const TCase cases[] = {
        {"pixels", TzkUnitType::muPixels, 80, 100, 150},
        {"millimetres", TzkUnitType::muMM, 20, 40, 60},
        {"inches", TzkUnitType::muInches, 0.75, 1, 1.5},
        {"points", TzkUnitType::muPoints, 54, 72, 108},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        e.Texts.clear();
        e.SetMeasurementUnit(c.Unit);
        const double f = e.NativeConversionFactor();
        e.BeginDoc();
        e.TableSettings().SetColumnWidth(c.Default);
        std::vector<TzkColumn>* columns = e.BeginTable(0, 0, 3);
        ASSERT_NE(columns, nullptr);
        EXPECT_DOUBLE_EQ((*columns)[2].Width(), c.Default);
        std::vector<double> changes;
        (*columns)[0].Onchange = [&](double w) { changes.push_back(w); };
        (*columns)[0].SetWidth(c.First);
        (*columns)[1].SetWidth(c.Second);
        EXPECT_EQ((*columns)[0].Width(), c.First);
        EXPECT_EQ((*columns)[1].Width(), c.Second);
        EXPECT_EQ(e.GetColumns(1)->Width(), c.Second);
        EXPECT_EQ(changes, std::vector<double>{c.First});
        e.NewRow(0.25 * c.First);
        for (int j = 0; j < 3; ++j) {
            e.TextOut(j, RowText(j));
        }
        e.EndTable();
        e.EndDoc();
        ASSERT_EQ(e.Texts.size(), 3u);
        EXPECT_DOUBLE_EQ(e.Texts[0].X, 0);
        EXPECT_DOUBLE_EQ(e.Texts[1].X, c.First * f);
        EXPECT_DOUBLE_EQ(e.Texts[2].X, (c.First + c.Second) * f);
    }
}

TEST_F(TableTest, ColumnWidthsKeepTheirSizeAcrossAUnitChangeAndGrowInTheUnit) {
    e.SetMeasurementUnit(TzkUnitType::muMM);
    e.BeginDoc();
    std::vector<TzkColumn>* columns = e.BeginTable(0, 0, 2);
    ASSERT_NE(columns, nullptr);
    (*columns)[0].SetWidth(40);
    e.SetMeasurementUnit(TzkUnitType::muPoints);
    EXPECT_NEAR((*columns)[0].Width(), 40 * 72 / 25.4, 1e-3);
    (*columns)[1].SetWidth(72); // an inch, in the new unit
    EXPECT_DOUBLE_EQ((*columns)[1].StoredWidth(), 96);
    // A column that grows to its content reports the new width in the unit.
    e.TableSettings().SetAutoAdjustColumnWidth(true);
    e.EndTable();
    columns = e.BeginTable(0, 0, 1);
    ASSERT_NE(columns, nullptr);
    std::vector<double> changes;
    (*columns)[0].Onchange = [&](double w) { changes.push_back(w); };
    e.NewRow(20);
    e.TextOut(0, u"a longer text on one line");
    const double needed = e.TextSize(u"a longer text on one line", e.Font()).cx;
    EXPECT_GT((*columns)[0].Width(), needed / e.NativeConversionFactor());
    EXPECT_EQ(changes, std::vector<double>{(*columns)[0].Width()});
    e.EndTable();
    e.EndDoc();
}

TEST_F(TableTest, TextWiderThanItsCellIsDrawnClippedAndReportedOncePerCell) {
    // Cells whose text has a character wider than the room: every character is drawn, one a
    // line where need be, clipped to the cell, and the cell is reported once. Text that fits
    // is drawn as before.
    const double w = e.TextSize(u"W", e.Font()).cx;
    struct TCase {
        const char* Name;
        double Width;
        const char16_t* Text;
        bool Title;
        bool Narrow;
    };
    const TCase cases[] = {
        {"one pixel", 1, u"Wxyz", false, true},
        {"only the W does not fit", w - 1, u"i W", false, true},
        {"a title", 1, u"Wxyz", true, true},
        {"fits", 100, u"it fits", false, false},
        {"fits in a title", 100, u"it fits", true, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        e.Texts.clear();
        std::vector<std::string> errors;
        e.OnErrorMessage = [&](TzkCustomDocumentEngine&, const Exception& error) {
            errors.push_back(error.ClassName() + ": " + error.Message());
        };
        e.BeginDoc();
        e.TableSettings().SetEnableTitle(c.Title);
        e.TableSettings().SetColumnWidth(c.Width);
        std::vector<TzkColumn>* columns = e.BeginTable(0, 0, 1);
        ASSERT_NE(columns, nullptr);
        if (c.Title) {
            (*columns)[0].SetTitle(c.Text);
        }
        e.NewRow(10);
        if (!c.Title) {
            e.TextOut(0, c.Text);
        }
        e.NewRow(10); // a second row, empty: nothing more to report
        e.EndTable();
        e.EndDoc();
        std::u16string drawn, expected;
        for (const TextCall& t : e.Texts) {
            drawn += t.Text;
            EXPECT_EQ(t.IsClipRect, c.Narrow);
            if (c.Narrow) {
                EXPECT_EQ(t.ClipRect.Left, 0);
                EXPECT_EQ(t.ClipRect.Top, 0);
                EXPECT_EQ(t.ClipRect.Right, c.Width);
                EXPECT_GE(t.ClipRect.Bottom, t.Y + e.LineHeight(e.Font()));
            }
        }
        for (const char16_t* p = c.Text; *p != 0; ++p) {
            if (*p != u' ') {
                expected += *p;
            }
        }
        std::erase(drawn, u' ');
        EXPECT_EQ(drawn, expected);
        if (c.Narrow) {
            EXPECT_GT(e.Texts.size(), 1u); // wrapped to its widest character
            const std::string where =
                c.Title ? "The title of column 0" : "The text of row 0, column 0";
            EXPECT_EQ(errors, std::vector<std::string>{
                                  "ETableCellTooNarrow: " + where +
                                  " does not fit: the column is narrower than one character of "
                                  "it, so the text is drawn clipped to the cell"});
        } else {
            EXPECT_EQ(e.Texts.size(), 1u);
            EXPECT_EQ(errors, std::vector<std::string>{});
        }
    }
    // Without a handler nothing is raised: the text is drawn all the same.
    e.OnErrorMessage = nullptr;
    e.Texts.clear();
    e.BeginDoc();
    e.TableSettings().SetEnableTitle(false);
    e.TableSettings().SetColumnWidth(1);
    e.BeginTable(0, 0, 1);
    e.NewRow(10);
    EXPECT_NO_THROW(e.TextOut(0, u"W"));
    e.EndTable();
    e.EndDoc();
    ASSERT_EQ(e.Texts.size(), 1u);
    EXPECT_EQ(e.Texts[0].Text, u"W");
}

} // namespace
} // namespace pressglint::test

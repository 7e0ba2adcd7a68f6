// Tables as the readers see them: a table laid out in millimetres lands where its widths put
// it, over as many pages as its rows need, and a cell too narrow for its text shows the text
// clipped to the cell.

#include "PdfEngineFixture.h"

#include "support/PdfProbe.h"

#include "platform/text/Unicode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace pressglint::test {
namespace {

constexpr double CPointsPerMM = 72 / 25.4;

class PdfTables : public PdfEngineTest {
protected:
    /// An A4 page in millimetres with margins of 20 mm, Arial 10, no cell frames; `draw`
    /// runs after BeginDoc. The file passes qpdf --check.
    void Write(const std::function<void(TzkPDFEngine&)>& draw) {
        TzkPDFEngine e;
        Configure(e, Dir.File("doc"));
        e.SetMeasurementUnit(TzkUnitType::muMM);
        e.Page().SetWidth(210);
        e.Page().SetHeight(297);
        for (auto set : {&TzkPageSettings::SetLeftMargin, &TzkPageSettings::SetTopMargin,
                         &TzkPageSettings::SetRightMargin, &TzkPageSettings::SetBottomMargin}) {
            (e.Page().*set)(CMargin);
        }
        e.PDFPreferences().SetEmbedTrueTypeFonts(TzkTTFontEmbedding::etfFull);
        e.Font().Name = u"Arial";
        e.Font().Size = 10;
        e.Brush().Style = TBrushStyle::bsClear;
        e.Pen().Style = TPenStyle::psClear;
        e.OnErrorMessage = [this](TzkCustomDocumentEngine&, const Exception& error) {
            Errors.push_back(error.ClassName());
        };
        e.BeginDoc();
        draw(e);
        e.EndDoc();
        EXPECT_TRUE(QpdfCheck(Path()));
    }

    static std::u16string Wide(const std::string& s) { return {s.begin(), s.end()}; }

    static constexpr double CMargin = 20;
    std::vector<std::string> Errors;
};

TEST_F(PdfTables, MillimetreColumnsStartAtTheirEdgesAndTheRowsFillThePages) {
    constexpr int rows = 110;
    constexpr double rowHeight = 6; // mm
    int perPage = 0;
    Write([&](TzkPDFEngine& e) {
        std::vector<TzkColumn>* columns = e.BeginTable(0, 0, 2);
        ASSERT_NE(columns, nullptr);
        (*columns)[0].SetWidth(40);
        (*columns)[1].SetWidth(60);
        for (int r = 0; r < rows; ++r) {
            e.NewRow(rowHeight);
            e.TextOut(0, Wide("Item" + std::to_string(r)));
            e.TextOut(1, Wide("Value" + std::to_string(r)));
        }
        e.EndTable();
        // Rows are whole native units high; the content area is 297 - 2 x 20 mm.
        perPage = static_cast<int>(
            std::floor(e.NativeYPos(297 - 2 * CMargin) / std::nearbyint(e.NativeYPos(rowHeight))));
    });
    EXPECT_EQ(perPage, 42);
    const std::vector<PageSize> pages = PdfPageSizes(Path());
    EXPECT_EQ(pages.size(), static_cast<std::size_t>((rows + perPage - 1) / perPage));
    EXPECT_EQ(Errors, std::vector<std::string>{});

    const double edge = (CMargin + 40) * CPointsPerMM;
    std::vector<int> items(pages.size() + 1), values(pages.size() + 1);
    std::string warnings;
    for (const PdfWord& w : PdfWords(Path(), &warnings)) {
        SCOPED_TRACE(w.Text);
        if (w.Text.starts_with("Item")) {
            ++items[static_cast<std::size_t>(w.Page)];
            EXPECT_NEAR(w.XMin, CMargin * CPointsPerMM, 1.0);
            EXPECT_LT(w.XMax, edge);
        } else {
            ASSERT_TRUE(w.Text.starts_with("Value"));
            ++values[static_cast<std::size_t>(w.Page)];
            EXPECT_NEAR(w.XMin, edge, 1.0);
            EXPECT_LT(w.XMax, edge + 60 * CPointsPerMM);
        }
    }
    EXPECT_EQ(warnings, "");
    const std::vector<int> expected{0, perPage, perPage, rows - 2 * perPage};
    EXPECT_EQ(items, expected);
    EXPECT_EQ(values, expected);
}

TEST_F(PdfTables, ACellNarrowerThanACharacterShowsItsTextClippedToTheCell) {
    constexpr double narrow = 1.5; // mm, less than a "W" of Arial 10 (about 3.3 mm)
    Write([&](TzkPDFEngine& e) {
        std::vector<TzkColumn>* columns = e.BeginTable(0, 0, 2);
        ASSERT_NE(columns, nullptr);
        (*columns)[0].SetWidth(40);
        (*columns)[1].SetWidth(narrow);
        e.NewRow(6);
        e.TextOut(0, u"Left");
        e.TextOut(1, u"WM");
        e.EndTable();
    });
    EXPECT_EQ(Errors, std::vector<std::string>{"ETableCellTooNarrow"});
    std::string narrowText;
    for (const PdfWord& w : PdfWords(Path())) {
        if (w.Text != "Left") {
            narrowText += w.Text;
        }
    }
    EXPECT_EQ(narrowText, "WM");
    // Rendered at 10 pixels a millimetre: ink in the narrow cell, none to its right, where
    // the glyphs would reach unclipped (mupdf fills the pixel the clip's edge starts).
    const RgbImage page = RenderPage(Path(), 1, 2100, 2970, Dir.Path().string());
    const int cellLeft = static_cast<int>((CMargin + 40) * 10);
    const int cellRight = static_cast<int>((CMargin + 40 + narrow) * 10);
    int inside = 0, outside = 0;
    for (int y = static_cast<int>(CMargin * 10); y < (CMargin + 20) * 10; ++y) {
        for (int x = cellLeft; x < cellRight + 60; ++x) {
            if ((page.At(x, y) & 0xFF) < 128 && x != cellRight) {
                ++(x < cellRight ? inside : outside);
            }
        }
    }
    EXPECT_GT(inside, 20);
    EXPECT_EQ(outside, 0);
}

TEST_F(PdfTables, ChineseAndJapaneseCellsOfTwoThousandRowsStayInTheirColumns) {
    // Words of Chinese and Japanese (drawn in a fallback face of Arial, wider than Arial
    // measures them) in columns of 25, 35 and 45 mm; the longer ones wrap within their cell.
    const std::vector<std::u16string> words = {
        u"数据",         u"东京都",       u"文档引擎",         u"ひらがな",
        u"カタカナ表記", u"汉字显示测试", u"日本語のテキスト", u"我们的文档引擎能否正确地显示汉字",
        u"報告書の表"};
    constexpr int rows = 2000;
    const std::vector<double> widths{25, 35, 45};
    const auto cell = [&](int r, std::size_t c) {
        return words[(static_cast<std::size_t>(r) * 7 + c * 3) % words.size()];
    };
    Write([&](TzkPDFEngine& e) {
        std::vector<TzkColumn>* columns = e.BeginTable(0, 0, 3);
        ASSERT_NE(columns, nullptr);
        for (std::size_t c = 0; c < widths.size(); ++c) {
            (*columns)[c].SetWidth(widths[c]);
        }
        for (int r = 0; r < rows; ++r) {
            e.NewRow(5);
            for (std::size_t c = 0; c < widths.size(); ++c) {
                e.TextOut(static_cast<int>(c), cell(r, c));
            }
        }
        e.EndTable();
    });
    EXPECT_EQ(Errors, std::vector<std::string>{}) << "no cell is too narrow";
    std::vector<double> edges{CMargin * CPointsPerMM};
    for (const double w : widths) {
        edges.push_back(edges.back() + w * CPointsPerMM);
    }
    // Each column's words in page order, against the cells' texts.
    std::vector<std::string> shown(widths.size()), expected(widths.size());
    std::string warnings;
    for (const PdfWord& w : PdfWords(Path(), &warnings)) {
        const auto column = static_cast<std::size_t>(
            std::upper_bound(edges.begin(), edges.end(), w.XMin + 0.5) - edges.begin() - 1);
        ASSERT_LT(column, widths.size()) << w.Text;
        if (w.XMax > edges[column + 1] + 0.5) {
            ADD_FAILURE() << w.Text << " on page " << w.Page << " ends at " << w.XMax
                          << ", past its column's edge " << edges[column + 1];
        }
        shown[column] += w.Text;
    }
    EXPECT_EQ(warnings, "");
    for (int r = 0; r < rows; ++r) {
        for (std::size_t c = 0; c < widths.size(); ++c) {
            expected[c] += Utf16ToUtf8(cell(r, c));
        }
    }
    for (std::size_t c = 0; c < widths.size(); ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(shown[c].size(), expected[c].size());
        EXPECT_TRUE(shown[c] == expected[c]) << "a word is lost or out of order";
    }
}

} // namespace
} // namespace pressglint::test

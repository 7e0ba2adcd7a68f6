// Documents of many pages, sizes and orientations as independent readers see them.

#include "PdfEngineFixture.h"

#include <cstdio>
#include <sstream>
#include <vector>

namespace pressglint::test {
namespace {

using PdfReadersTest = PdfEngineTest;

/// The four numbers of page `page`'s MediaBox line in `pdfinfo -box` output.
std::vector<double> MediaBox(const std::string& output, int page) {
    // The %4d pads the page number to four columns, so page 1 is looked up as "Page", four spaces,
    // "1 MediaBox:". The label has to match the column spacing of pdfinfo exactly, or the lookup
    // finds nothing.
    char label[40];
    std::snprintf(label, sizeof label, "Page %4d MediaBox:", page);
    const std::size_t at = output.find(label);
    // A missing line gives an empty vector, which the caller's size check tells apart from a real
    // box.
    if (at == std::string::npos) {
        return {};
    }
    // The slice may run into the next line of output, but only four numbers are read from it. If
    // one fails to parse, it and those after it stay 0, while the size is still four.
    std::istringstream line(output.substr(at + std::string(label).size(), 60));
    std::vector<double> box(4);
    line >> box[0] >> box[1] >> box[2] >> box[3];
    return box;
}

TEST_F(PdfReadersTest, MixedPagesShowTheirMediaBoxInPoints) {
    struct PageCase {
        TzkPaperSize Paper;
        TzkPageOrientation Orientation;
        double Width, Height; // pixels, for Custom
        double PointsW, PointsH;
    };
    // The paper table is in inches; a PDF point is 1/72 inch.
    const double A4W = CPaperDimensions[static_cast<std::size_t>(TzkPaperSize::A4)].Width * 72;
    // A4 is computed from the engine's own table, whereas the Letter rows use literals: 8.5 * 72 =
    // 612 and 11 * 72 = 792.
    const double A4H = CPaperDimensions[static_cast<std::size_t>(TzkPaperSize::A4)].Height * 72;
    // Custom pixels scale by 0.75: 1700 x 2200 becomes 1275 x 1650. A landscape row expects the
    // same paper with its two sides swapped.
    const PageCase pages[] = {
        {TzkPaperSize::A4, TzkPageOrientation::poPortrait, 0, 0, A4W, A4H},
        {TzkPaperSize::A4, TzkPageOrientation::poLandscape, 0, 0, A4H, A4W},
        {TzkPaperSize::Letter, TzkPageOrientation::poPortrait, 0, 0, 612, 792},
        {TzkPaperSize::Custom, TzkPageOrientation::poPortrait, 1700, 2200, 1275, 1650},
        {TzkPaperSize::Custom, TzkPageOrientation::poPortrait, 2200, 1700, 1650, 1275},
        {TzkPaperSize::Custom, TzkPageOrientation::poPortrait, 1, 1, 0.75, 0.75},
        {TzkPaperSize::Letter, TzkPageOrientation::poLandscape, 0, 0, 792, 612},
    };
    for (bool eachPage : {true, false}) {
        TzkPDFEngine e;
        Configure(e, Dir.File("doc"));
        e.Preferences().SetProcessAfterEachPage(eachPage);
        bool first = true;
        for (const auto& p : pages) {
            // The paper size is set while portrait is in force and the row's own orientation
            // follows, so no row depends on the orientation that the row before it asked for.
            e.Page().SetOrientation(TzkPageOrientation::poPortrait);
            e.Page().SetPaperSize(p.Paper);
            e.Page().SetOrientation(p.Orientation);
            if (p.Paper == TzkPaperSize::Custom) {
                e.Page().SetWidth(p.Width);
                e.Page().SetHeight(p.Height);
            }
            // BeginDoc opens the first page and NewPage each later one, so the page settings have
            // to be made before either call. Seven rows give one BeginDoc and six NewPage calls.
            if (first) {
                e.BeginDoc();
                first = false;
            } else {
                e.NewPage();
            }
        }
        e.EndDoc();
        ASSERT_TRUE(QpdfCheck(Path()));
        const CommandResult r = test::Run({"pdfinfo", "-box", "-f", "1", "-l", "7", Path()});
        ASSERT_EQ(r.ExitCode, 0) << r.Errors;
        EXPECT_NE(r.Output.find("Pages:           7"), std::string::npos) << r.Output;
        for (std::size_t i = 0; i < std::size(pages); ++i) {
            const std::vector<double> box = MediaBox(r.Output, static_cast<int>(i) + 1);
            // This must stop the test, because indexing an empty vector below would read out of
            // range.
            ASSERT_EQ(box.size(), 4u) << r.Output;
            EXPECT_EQ(box[0], 0);
            EXPECT_EQ(box[1], 0);
            // 0.005 is the most that rounding to two decimals can shift a value.
            EXPECT_NEAR(box[2], pages[i].PointsW, 0.005) << "page " << i + 1;
            EXPECT_NEAR(box[3], pages[i].PointsH, 0.005) << "page " << i + 1;
        }
    }
}

TEST_F(PdfReadersTest, ManyPagesRenderWithTheirBackground) {
    TzkPDFEngine e;
    Configure(e, Dir.File("doc"), 40, 30);
    e.SetBackgroundColor(RGB(0, 128, 255));
    const int count = 60;
    WriteDoc(e, count);
    ASSERT_TRUE(QpdfCheck(Path()));
    const CommandResult r = test::Run({"qpdf", "--show-npages", Path()});
    EXPECT_EQ(r.Output, std::to_string(count) + "\n");
    // mupdf draws the background rectangle over the whole last page.
    const CommandResult draw =
        test::Run({"mutool", "draw", "-q", "-w", "40", "-h", "30", "-F", "pnm", "-c", "rgb", "-o",
                   Dir.File("p.pnm"), Path(), std::to_string(count)});
    ASSERT_EQ(draw.ExitCode, 0) << draw.Errors;
    const std::string pnm = ReadFileText(Dir.File("p.pnm"));
    // The image has to be longer than its 3600 pixel bytes, since a header precedes them. Without
    // this check the subtraction below could wrap around.
    ASSERT_GT(pnm.size(), 40u * 30u * 3u);
    // Taking the last 40 * 30 * 3 bytes skips the header without parsing it.
    const std::string pixels = pnm.substr(pnm.size() - 40 * 30 * 3);
    for (std::size_t i = 0; i < pixels.size(); i += 3) {
        // Plain char may be signed, in which case 128 and 255 would compare as negative numbers
        // without the cast.
        ASSERT_EQ(static_cast<unsigned char>(pixels[i]), 0) << i;
        ASSERT_EQ(static_cast<unsigned char>(pixels[i + 1]), 128) << i;
        ASSERT_EQ(static_cast<unsigned char>(pixels[i + 2]), 255) << i;
    }
}

} // namespace
} // namespace pressglint::test

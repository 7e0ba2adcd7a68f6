// Drawing on the page's metafile surface reaches the PDF as vectors and images, as mupdf
// renders them.
#include "pdf/PdfEngineFixture.h"
#include "support/PdfProbe.h"

#include "platform/graphics/Metafile.h"

#include <gtest/gtest.h>

namespace pressglint::test {
namespace {

class MetafilePdf : public PdfEngineTest {};

bool Near(std::uint32_t rgb, TColor expect, int tolerance = 40) {
    const int r = static_cast<int>(rgb >> 16 & 0xFF), g = static_cast<int>(rgb >> 8 & 0xFF),
              b = static_cast<int>(rgb & 0xFF);
    return std::abs(r - GetRValue(expect)) <= tolerance &&
           std::abs(g - GetGValue(expect)) <= tolerance &&
           std::abs(b - GetBValue(expect)) <= tolerance;
}

TEST_F(MetafilePdf, ShapesClipsAndBitmapsDrawnOnTheSurfaceAreRendered) {
    if (!HaveProgram("mutool")) {
        GTEST_SKIP() << "mutool is not installed";
    }
    TzkPDFEngine engine;
    Configure(engine, Path(), 400, 300);
    engine.Page().SetLeftMargin(0);
    engine.Page().SetTopMargin(0);
    engine.Page().SetRightMargin(0);
    engine.Page().SetBottomMargin(0);
    engine.BeginDoc();
    TMetafileCanvas& c = *engine.Canvas();
    c.Pen().Style = TPenStyle::psClear;
    c.Brush().Color = clBlue;
    c.Rectangle(50, 50, 150, 250);
    c.SaveDC();
    c.IntersectClipRect(Rect(200, 0, 300, 300));
    c.Brush().Color = clRed;
    c.Ellipse(150, 100, 350, 200); // only its middle part, inside the clip, is painted
    c.RestoreDC(-1);
    TBitmap green(4, 4);
    green.Canvas().Brush().Color = clLime;
    green.Canvas().FillRect(Rect(0, 0, 4, 4));
    c.StretchDraw(Rect(320, 20, 380, 80), green);
    c.Pen().Style = TPenStyle::psSolid;
    c.Pen().Color = clBlack;
    c.Pen().Width = 4;
    const TPoint zigzag[] = {{10, 290}, {100, 270}, {190, 290}};
    c.Polyline(zigzag);
    engine.EndDoc();
    ASSERT_TRUE(QpdfCheck(Path()));

    const RgbImage page = RenderPage(Path(), 1, 400, 300, Dir.Path().string());
    EXPECT_TRUE(Near(page.At(100, 150), clBlue)) << std::hex << page.At(100, 150);
    EXPECT_TRUE(Near(page.At(250, 150), clRed)) << std::hex << page.At(250, 150);
    EXPECT_TRUE(Near(page.At(175, 150), clWhite)) << std::hex << page.At(175, 150); // clipped
    EXPECT_TRUE(Near(page.At(350, 50), clLime)) << std::hex << page.At(350, 50);
    EXPECT_TRUE(Near(page.At(55, 280), clBlack, 80)) << std::hex << page.At(55, 280);
    EXPECT_TRUE(Near(page.At(20, 20), clWhite));
}

} // namespace
} // namespace pressglint::test

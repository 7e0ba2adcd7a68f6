// Drawing on the page's metafile surface reaches the PDF as vectors and images, as mupdf
// renders them.
#include "pdf/PdfEngineFixture.h"
#include "support/PdfProbe.h"

#include "platform/graphics/Metafile.h"

#include <gtest/gtest.h>

namespace pressglint::test {
namespace {

class MetafilePdf : public PdfEngineTest {
protected:
    /// Begins a document of 400 x 300 pixel pages without margins on `engine`.
    void BeginBorderless(TzkPDFEngine& engine) {
        Configure(engine, Path(), 400, 300);
        engine.Page().SetLeftMargin(0);
        engine.Page().SetTopMargin(0);
        engine.Page().SetRightMargin(0);
        engine.Page().SetBottomMargin(0);
        engine.BeginDoc();
    }
};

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
    BeginBorderless(engine);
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

TEST_F(MetafilePdf, RegionClipsReplaceOrIntersectTheClipInForce) {
    if (!HaveProgram("mutool")) {
        GTEST_SKIP() << "mutool is not installed";
    }
    constexpr std::uint32_t CAnd = 1, kCopy = 5; // RGN_AND, RGN_COPY
    struct Case {
        const char* what;
        bool clipFirst; // a clip rectangle (0, 0)-(200, 300) before the region
        std::vector<TRect> region;
        std::uint32_t mode;
        std::vector<std::pair<TPoint, bool>> painted; // sample points: blue or left white
    };
    const Case cases[] = {
        {"a region copied over an open clip replaces it",
         true,
         {Rect(250, 0, 350, 300)},
         kCopy,
         {{{300, 150}, true}, {{100, 150}, false}, {{375, 150}, false}}},
        {"one rectangle intersects an open clip",
         true,
         {Rect(100, 0, 300, 300)},
         CAnd,
         {{{150, 150}, true}, {{50, 150}, false}, {{250, 150}, false}}},
        {"a region of two rectangles copied with no clip before",
         false,
         {Rect(0, 0, 100, 100), Rect(200, 200, 300, 300)},
         kCopy,
         {{{50, 50}, true}, {{250, 250}, true}, {{150, 150}, false}, {{350, 50}, false}}},
    };
    for (const Case& c : cases) {
        TzkPDFEngine engine;
        BeginBorderless(engine);
        TMetafileCanvas& canvas = *engine.Canvas();
        if (c.clipFirst) {
            canvas.IntersectClipRect(Rect(0, 0, 200, 300));
        }
        canvas.SelectClipRects(c.region, c.mode);
        canvas.Pen().Style = TPenStyle::psClear;
        canvas.Brush().Color = clBlue;
        canvas.Rectangle(0, 0, 400, 300);
        engine.EndDoc();
        ASSERT_TRUE(QpdfCheck(Path())) << c.what;
        const RgbImage page = RenderPage(Path(), 1, 400, 300, Dir.Path().string());
        for (const auto& [at, blue] : c.painted) {
            EXPECT_TRUE(Near(page.At(at.X, at.Y), blue ? clBlue : clWhite))
                << c.what << " at " << at.X << ", " << at.Y << ": " << std::hex
                << page.At(at.X, at.Y);
        }
    }
}

TEST_F(MetafilePdf, AHatchedBrushFillsAPathWithItsHatch) {
    if (!HaveProgram("mutool")) {
        GTEST_SKIP() << "mutool is not installed";
    }
    TzkPDFEngine engine;
    BeginBorderless(engine);
    TMetafileCanvas& c = *engine.Canvas();
    c.Pen().Style = TPenStyle::psClear;
    c.Brush().Color = clRed;
    c.Brush().Style = TBrushStyle::bsCross;
    c.SetBkMode(TBkMode::bkTransparent);
    c.BeginPath();
    c.MoveTo(100, 50);
    c.LineTo(300, 50);
    c.LineTo(300, 250);
    c.LineTo(100, 250);
    c.CloseFigure();
    c.EndPath();
    c.FillPath();
    engine.EndDoc();
    ASSERT_TRUE(QpdfCheck(Path()));
    const RgbImage page = RenderPage(Path(), 1, 400, 300, Dir.Path().string());
    // Inside the path both the hatch's thin lines (red, or pink where they lie between
    // pixels) and the paper between them show; outside only the paper.
    int red = 0, white = 0;
    for (int y = 60; y < 240; ++y) {
        for (int x = 110; x < 290; ++x) {
            const std::uint32_t p = page.At(x, y);
            const int r = static_cast<int>(p >> 16 & 0xFF), g = static_cast<int>(p >> 8 & 0xFF);
            red += r > 200 && g < 200 ? 1 : 0;
            white += Near(p, clWhite, 20) ? 1 : 0;
        }
    }
    const int inside = 180 * 180;
    EXPECT_GT(red, inside / 20) << red << " red of " << inside;
    EXPECT_GT(white, inside / 2) << white << " white of " << inside;
    EXPECT_TRUE(Near(page.At(50, 150), clWhite));
}

} // namespace
} // namespace pressglint::test

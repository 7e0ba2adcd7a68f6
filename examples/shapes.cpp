// Draws every kind of shape through the engine's public API: lines with each dash style,
// rectangles, rounded rectangles, ellipses, polygons, poly-lines, arcs, pies, chords and
// Bezier curves, with solid and hatch brushes; then, on a second page, items of the kinds a
// metafile translation makes (a poly-polygon filled by both rules, a recorded path, a
// clip) and a page border on both pages.
//
//   shapes <output.pdf> [--pdfa]

#include "ExampleMain.h"
#include "engine/zkShapeItems.h"
#include "pdf/zkPDFEng.h"

#include <cstdio>
#include <memory>
#include <vector>

using namespace pressglint;

namespace {

void DrawShapes(TzkPDFEngine& e) {
    // Lines in every dash style, 2 pixels wide.
    e.Pen().Width = 2;
    const TPenStyle styles[] = {TPenStyle::psSolid, TPenStyle::psDash, TPenStyle::psDot,
                                TPenStyle::psDashDot, TPenStyle::psDashDotDot};
    double y = 40;
    for (TPenStyle s : styles) {
        e.Pen().Style = s;
        e.Line(40, y, 300, y);
        y += 20;
    }
    e.Pen().Style = TPenStyle::psSolid;
    e.Pen().Width = 1;

    // Filled shapes: solid and hatched brushes.
    e.Pen().Color = clNavy;
    e.Brush().Color = RGB(255, 200, 0);
    e.Rectangle(40, 160, 160, 240, true);
    e.RoundRect(180, 160, 300, 240, 30, 30, true);
    e.Brush().Color = clGreen;
    e.Brush().Style = TBrushStyle::bsCross;
    e.Ellipse(320, 160, 440, 240, true);
    e.Brush().Style = TBrushStyle::bsDiagCross;
    e.Brush().Color = clPurple;
    e.Rectangle(460, 160, 580, 240, true);
    e.Brush().Style = TBrushStyle::bsSolid;

    // A polygon (a five-pointed star), a poly-line and a Bezier curve.
    const std::vector<TzkPoint> star{{100, 270}, {130, 360}, {50, 305}, {150, 305}, {70, 360}};
    e.Brush().Color = clRed;
    e.Polygon(star, static_cast<int>(star.size()) - 1, true);
    const std::vector<TzkPoint> zigzag{{180, 360}, {210, 280}, {240, 360}, {270, 280}, {300, 360}};
    e.PolyLine(zigzag, static_cast<int>(zigzag.size()) - 1);
    const std::vector<TzkPoint> curve{{320, 360}, {360, 260}, {420, 400}, {460, 280}};
    e.PolyBezier(curve, static_cast<int>(curve.size()) - 1);

    // Arc, pie and chord of one ellipse each: from the right counter-clockwise to the top.
    e.Pen().Width = 3;
    e.Arc(40, 400, 160, 500, 160, 450, 100, 400);
    e.Pen().Width = 1;
    e.Brush().Color = clTeal;
    e.Pie(180, 400, 300, 500, 300, 450, 240, 400, true);
    e.Brush().Color = clOlive;
    e.Chord(320, 400, 440, 500, 440, 450, 380, 400, true);
}

void DrawItems(TzkPDFEngine& e) {
    // Two nested squares, filled by the even-odd rule (hole) and by the nonzero rule (none).
    for (int k = 0; k < 2; ++k) {
        auto item = std::make_unique<TzkPolyPolygonItem>();
        item->Brush.emplace();
        item->Brush->Color = k == 0 ? clBlue : clMaroon;
        item->Pen.emplace();
        item->FillAlternate = k == 0;
        const double x = 40 + 160 * k;
        item->SetPolygons({{x, 40},
                           {x + 120, 40},
                           {x + 120, 160},
                           {x, 160},
                           {x + 30, 70},
                           {x + 90, 70},
                           {x + 90, 130},
                           {x + 30, 130}},
                          {4, 4});
        e.AddDocumentItem(std::move(item));
    }

    // A recorded triangle, clipped to by the following shapes, then the clip ends.
    auto path = [&](TzkPathOperation op, std::uint32_t mode = 0) {
        auto item = std::make_unique<TzkPathItem>();
        item->PathOperation = op;
        item->Mode = mode;
        e.AddDocumentItem(std::move(item));
    };
    path(TzkPathOperation::poBeginPath);
    e.Line(400, 40, 520, 160);
    e.Line(520, 160, 400, 160);
    path(TzkPathOperation::poCloseFigure);
    path(TzkPathOperation::poEndPath);
    path(TzkPathOperation::poSelectClipPath, 1);
    e.Brush().Color = clLime;
    e.Rectangle(380, 20, 540, 180, true); // only the triangle shows
    auto eof = std::make_unique<TzkEOFItem>();
    eof->Status = true;
    e.AddDocumentItem(std::move(eof));
    e.Ellipse(400, 200, 520, 260, true); // after the clip: whole
}

} // namespace

int main(int argc, char** argv) {
    const TzkPDFConformance conformance = examples::TakeConformanceOption(argc, argv);
    return examples::RunOutputExample(argc, argv, "shapes", [&](const std::string& output) {
        TzkPDFEngine engine;
        engine.SetFileName(output);
        engine.PDFPreferences().SetConformance(conformance);
        engine.SetMeasurementUnit(TzkUnitType::muPixels);
        engine.Preferences().SetShowSetupDialog(false);
        engine.Preferences().SetOpenAfterCreate(false);
        engine.Page().SetPaperSize(TzkPaperSize::Custom);
        engine.Page().SetWidth(620);
        engine.Page().SetHeight(540);
        engine.Page().SetLeftMargin(10);
        engine.Page().SetTopMargin(10);
        engine.Page().SetRightMargin(10);
        engine.Page().SetBottomMargin(10);
        engine.PageBorder().DrawTop = true;
        engine.PageBorder().DrawBottom = true;
        engine.PageBorder().Color = clGray;
        engine.SetReferencePoint(TzkReferencePoint::rpPage);

        engine.BeginDoc();
        DrawShapes(engine);
        engine.NewPage();
        DrawItems(engine);
        engine.EndDoc();
        std::printf("wrote %s\n", engine.EngineFileNames().empty()
                                      ? output.c_str()
                                      : engine.EngineFileNames().front().c_str());
        return 0;
    });
}

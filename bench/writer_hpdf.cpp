// The writer comparison, peer side: the pages of pressglint-writer-engine through libharu
// (the same shapes, the shared logo as Flate-compressed samples, each page's JPEG photo
// embedded unchanged, every stream compressed).
//
//   pressglint-writer-hpdf PAGES SHAPES OUTPUT.pdf
//
// Prints the seconds the document took (WriteDocument), from HPDF_New to the saved file.
#include "bench/support/BenchImages.h"
#include "bench/support/ShapePages.h"

#include <hpdf.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace pressglint::bench;

namespace {

void OnError(HPDF_STATUS error, HPDF_STATUS detail, void*) {
    std::fprintf(stderr, "pressglint-writer-hpdf: libharu error %04X, detail %u\n",
                 static_cast<unsigned>(error), static_cast<unsigned>(detail));
    std::exit(1);
}

// Top-left based points to the page's y upwards.
double Y(double y) {
    return CPageHeightPt - y;
}

void SetColour(HPDF_Page page, std::uint32_t rgb, bool fill) {
    const auto c = [&](int shift) { return static_cast<HPDF_REAL>((rgb >> shift) & 0xFF) / 255; };
    if (fill) {
        HPDF_Page_SetRGBFill(page, c(16), c(8), c(0));
    } else {
        HPDF_Page_SetRGBStroke(page, c(16), c(8), c(0));
    }
}

void DrawShape(HPDF_Page page, const TShape& s) {
    // Pen widths and dash lengths are pixels of 1/96 inch.
    HPDF_Page_SetLineWidth(page, static_cast<HPDF_REAL>(s.PenWidth * 0.75));
    SetColour(page, s.PenRGB, false);
    static const HPDF_UINT16 dash[] = {12, 6};
    HPDF_Page_SetDash(page, s.Dashed ? dash : nullptr, s.Dashed ? 2 : 0, 0);
    if (s.Filled) {
        SetColour(page, s.FillRGB, true);
    }
    const auto& p = s.Points;
    const auto r = [](double v) { return static_cast<HPDF_REAL>(v); };
    switch (s.Kind) {
    case TShapeKind::skLine:
        HPDF_Page_MoveTo(page, r(p[0].X), r(Y(p[0].Y)));
        HPDF_Page_LineTo(page, r(p[1].X), r(Y(p[1].Y)));
        HPDF_Page_Stroke(page);
        break;
    case TShapeKind::skRect:
        HPDF_Page_Rectangle(page, r(p[0].X), r(Y(p[1].Y)), r(p[1].X - p[0].X), r(p[1].Y - p[0].Y));
        HPDF_Page_FillStroke(page);
        break;
    case TShapeKind::skEllipse:
        HPDF_Page_Ellipse(page, r((p[0].X + p[1].X) / 2), r(Y((p[0].Y + p[1].Y) / 2)),
                          r((p[1].X - p[0].X) / 2), r((p[1].Y - p[0].Y) / 2));
        HPDF_Page_FillStroke(page);
        break;
    case TShapeKind::skPolygon:
    case TShapeKind::skPolyLine:
        HPDF_Page_MoveTo(page, r(p[0].X), r(Y(p[0].Y)));
        for (std::size_t k = 1; k < p.size(); ++k) {
            HPDF_Page_LineTo(page, r(p[k].X), r(Y(p[k].Y)));
        }
        if (s.Kind == TShapeKind::skPolygon) {
            HPDF_Page_ClosePathFillStroke(page);
        } else {
            HPDF_Page_Stroke(page);
        }
        break;
    case TShapeKind::skBezier:
        HPDF_Page_MoveTo(page, r(p[0].X), r(Y(p[0].Y)));
        for (std::size_t k = 1; k + 2 < p.size(); k += 3) {
            HPDF_Page_CurveTo(page, r(p[k].X), r(Y(p[k].Y)), r(p[k + 1].X), r(Y(p[k + 1].Y)),
                              r(p[k + 2].X), r(Y(p[k + 2].Y)));
        }
        HPDF_Page_Stroke(page);
        break;
    }
}

void Place(HPDF_Page page, HPDF_Image image, const TPlacement& at) {
    HPDF_Page_DrawImage(page, image, static_cast<HPDF_REAL>(at.X),
                        static_cast<HPDF_REAL>(Y(at.Y + at.Height)),
                        static_cast<HPDF_REAL>(at.Width), static_cast<HPDF_REAL>(at.Height));
}

/// The measured part: the whole document, from HPDF_New to the saved file.
[[gnu::noinline]] void WriteDocument(const char* fileName, const TWriterInputs& inputs) {
    HPDF_Doc pdf = HPDF_New(OnError, nullptr);
    if (!pdf) {
        std::fprintf(stderr, "pressglint-writer-hpdf: cannot start libharu\n");
        std::exit(1);
    }
    HPDF_SetCompressionMode(pdf, HPDF_COMP_ALL);
    HPDF_Image logoImage =
        HPDF_LoadRawImageFromMem(pdf, inputs.Logo.Pixels.data(), 240, 120, HPDF_CS_DEVICE_RGB, 8);
    for (std::size_t i = 0; i < inputs.Pages.size(); ++i) {
        HPDF_Page page = HPDF_AddPage(pdf);
        HPDF_Page_SetWidth(page, static_cast<HPDF_REAL>(CPageWidthPt));
        HPDF_Page_SetHeight(page, static_cast<HPDF_REAL>(CPageHeightPt));
        const TShapePage& drawn = inputs.Pages[i];
        for (const TShape& s : drawn.Shapes) {
            DrawShape(page, s);
        }
        Place(page, logoImage, drawn.Logo);
        const auto& jpeg = inputs.Photos[i % inputs.Photos.size()];
        HPDF_Image photo =
            HPDF_LoadJpegImageFromMem(pdf, jpeg.data(), static_cast<HPDF_UINT>(jpeg.size()));
        Place(page, photo, drawn.Photo);
    }
    HPDF_SaveToFile(pdf, fileName);
    HPDF_Free(pdf);
}

} // namespace

int main(int argc, char** argv) {
    return RunWriterComparison("pressglint-writer-hpdf", argc, argv, WriteDocument);
}

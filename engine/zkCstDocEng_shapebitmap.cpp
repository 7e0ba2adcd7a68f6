// TzkCustomDocumentEngine: the base engine's shape hooks. Each draws its shape into a new
// transparent bitmap of the shape's bounding box and hands it to EncodeShapeBitmap; an
// output engine with vector output overrides them all.
#include "engine/zkCstDocEng.h"

#include "engine/zkShapeItems.h"
#include "engine/zkShapeRaster.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pressglint {

/// Double constants: the INFINITY and NAN macros are float.
constexpr double CInfinity = std::numeric_limits<double>::infinity();
constexpr double CNaN = std::numeric_limits<double>::quiet_NaN();

namespace {

/// Coordinates beyond this are not drawn by the fallback (they would not fit a bitmap).
constexpr double CMaxCoordinate = 1 << 28;

bool PenVisible(const TPen* pen) {
    return pen != nullptr && pen->Style != TPenStyle::psClear;
}

/// One fallback drawing: the bitmap over the bounding box `box` (native units), grown on
/// every side by the reach of the pen and by `extra` pixels, and the mapping of native
/// points into it (moved to the box's top-left corner, rounded to whole pixels).
class TzkShapeBitmap {
public:
    TzkShapeBitmap(const TzkRect& box, const TPen* pen, int extra) {
        const double values[] = {box.Left, box.Top, box.Right, box.Bottom};
        for (double v : values) {
            if (!std::isfinite(v) || std::abs(v) > CMaxCoordinate) {
                return; // not drawable
            }
        }
        FPad = (PenVisible(pen) ? (std::max(1, pen->Width) + 1) / 2 + 1 : 0);
        FLeft = std::min(box.Left, box.Right);
        FTop = std::min(box.Top, box.Bottom);
        const int w = static_cast<int>(std::lround(std::abs(box.Right - box.Left))) + extra;
        const int h = static_cast<int>(std::lround(std::abs(box.Bottom - box.Top))) + extra;
        if (w + 2 * FPad > 0 && h + 2 * FPad > 0) {
            FRaster = std::make_unique<TzkShapeRaster>(w + 2 * FPad, h + 2 * FPad);
        }
    }

    bool Drawable() const { return FRaster != nullptr; }
    TzkShapeRaster& Raster() { return *FRaster; }

    TzkPoint Map(double x, double y) const {
        // A direction point of an arc may lie far outside the box; only its direction counts.
        // A direction point of NaN (a caller's garbage) counts as the box corner.
        auto pixel = [&](double v) {
            if (std::isnan(v)) {
                v = 0;
            }
            return static_cast<double>(std::lround(std::clamp(v, -CMaxCoordinate, CMaxCoordinate)) +
                                       FPad);
        };
        return {pixel(x - FLeft), pixel(y - FTop)};
    }
    std::vector<TzkPoint> Map(std::span<const TzkPoint> points) const {
        std::vector<TzkPoint> out;
        out.reserve(points.size());
        for (const TzkPoint& p : points) {
            out.push_back(Map(p.X, p.Y));
        }
        return out;
    }

    /// Fills (when a brush is given) and strokes `outline`, the usual closed shape.
    void Draw(const std::vector<TzkPoint>& outline, bool closed, const TPen& pen,
              const TBrush* brush) {
        if (brush != nullptr && closed) {
            const std::vector<TzkPoint> polys[] = {outline};
            FRaster->Fill(polys, *brush, true);
        }
        FRaster->Stroke(outline, closed, pen);
    }

    /// Hands the drawing to the engine at the bitmap's native top-left corner.
    void Emit(TzkCustomDocumentEngine& engine) {
        std::unique_ptr<TBitmap> bitmap = FRaster->TakeBitmap();
        engine.EncodeShapeBitmap(FLeft - FPad, FTop - FPad, *bitmap);
    }

private:
    std::unique_ptr<TzkShapeRaster> FRaster;
    double FLeft = 0, FTop = 0;
    int FPad = 0;
};

TzkRect BoundsOf(std::span<const TzkPoint> points) {
    TzkRect r{CInfinity, CInfinity, -CInfinity, -CInfinity};
    for (const TzkPoint& p : points) {
        if (!std::isfinite(p.X) || !std::isfinite(p.Y)) {
            return {CNaN, CNaN, CNaN, CNaN}; // not drawable
        }
        r.Left = std::min(r.Left, p.X);
        r.Top = std::min(r.Top, p.Y);
        r.Right = std::max(r.Right, p.X);
        r.Bottom = std::max(r.Bottom, p.Y);
    }
    return r;
}

TzkRect BoxOf(double x1, double y1, double x2, double y2) {
    return {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

/// A shape given by the corners of its box: `outline` builds its poly-line from the two
/// corners mapped into the bitmap.
template <typename Outline>
void DrawInBox(TzkCustomDocumentEngine& engine, double x1, double y1, double x2, double y2,
               bool closed, const TPen& pen, const TBrush* brush, Outline outline) {
    TzkShapeBitmap s(BoxOf(x1, y1, x2, y2), &pen, 0);
    if (s.Drawable()) {
        s.Draw(outline(s.Map(x1, y1), s.Map(x2, y2)), closed, pen, brush);
        s.Emit(engine);
    }
}

} // namespace

void TzkCustomDocumentEngine::EncodeLine(double x1, double y1, double x2, double y2,
                                         const TPen& pen) {
    if (PenVisible(&pen)) {
        DrawInBox(*this, x1, y1, x2, y2, false, pen, nullptr, [](TzkPoint a, TzkPoint b) {
            return std::vector<TzkPoint>{a, b};
        });
    }
}

void TzkCustomDocumentEngine::EncodeRect(double x1, double y1, double x2, double y2,
                                         const TPen& pen, const TBrush* brush) {
    DrawInBox(*this, x1, y1, x2, y2, true, pen, brush, [](TzkPoint a, TzkPoint b) {
        return std::vector<TzkPoint>{a, {b.X, a.Y}, b, {a.X, b.Y}};
    });
}

void TzkCustomDocumentEngine::EncodeRoundRect(double x1, double y1, double x2, double y2, double x3,
                                              double y3, const TPen& pen, const TBrush* brush) {
    if (std::isfinite(x3) && std::isfinite(y3)) {
        DrawInBox(*this, x1, y1, x2, y2, true, pen, brush, [&](TzkPoint a, TzkPoint b) {
            return TzkShapeRaster::RoundRectOutline(a.X, a.Y, b.X, b.Y, std::round(x3),
                                                    std::round(y3));
        });
    }
}

void TzkCustomDocumentEngine::EncodeEllipse(double x1, double y1, double x2, double y2,
                                            const TPen& pen, const TBrush* brush) {
    DrawInBox(*this, x1, y1, x2, y2, true, pen, brush, [](TzkPoint a, TzkPoint b) {
        return TzkShapeRaster::EllipseOutline(a.X, a.Y, b.X, b.Y);
    });
}

void TzkCustomDocumentEngine::EncodePolyLine(std::span<const TzkPoint> points, bool isClosed,
                                             const TPen& pen, const TBrush* brush) {
    if (points.empty()) {
        return;
    }
    TzkShapeBitmap s(BoundsOf(points), &pen, 0);
    if (!s.Drawable()) {
        return;
    }
    s.Draw(s.Map(points), isClosed, pen, brush);
    s.Emit(*this);
}

namespace {

/// The poly-polyline and poly-polygon fallback: all parts in one bitmap two pixels larger
/// than their bounding box, filled together by the even-odd or nonzero rule.
void DrawParts(TzkCustomDocumentEngine& engine, const std::vector<std::span<const TzkPoint>>& parts,
               bool closed, const TPen* pen, const TBrush* brush, bool evenOdd) {
    std::vector<TzkPoint> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    if (all.empty()) {
        return;
    }
    TzkShapeBitmap s(BoundsOf(all), pen, 2);
    if (!s.Drawable()) {
        return;
    }
    std::vector<std::vector<TzkPoint>> mapped;
    for (const auto& part : parts) {
        mapped.push_back(s.Map(part));
    }
    if (closed && brush != nullptr) {
        s.Raster().Fill(mapped, *brush, evenOdd);
    }
    if (pen != nullptr) {
        for (const auto& part : mapped) {
            s.Raster().Stroke(part, closed, *pen);
        }
    }
    s.Emit(engine);
}

} // namespace

void TzkCustomDocumentEngine::EncodePolyPolyline(TzkPolyShapeItem& item, bool isPolygon) {
    if (item.Shapes.empty() || !item.Shapes.front()) {
        return;
    }
    const TzkShapeItem& first = *item.Shapes.front();
    std::vector<std::span<const TzkPoint>> parts;
    for (const auto& shape : item.Shapes) {
        if (shape) {
            parts.emplace_back(shape->Points);
        }
    }
    DrawParts(*this, parts, isPolygon, &first.Pen, first.BrushOrNull(), item.FillAlternate);
}

void TzkCustomDocumentEngine::EncodePolyPolygon(TzkPolyPolygonItem& item) {
    DrawParts(*this, item.Polygons(), true, item.Pen ? &*item.Pen : nullptr,
              item.Brush ? &*item.Brush : nullptr, item.FillAlternate);
}

namespace {

/// Arc, chord and pie: the arc of the ellipse in the box, closed through the centre (pie),
/// closed on itself (chord) or open (arc).
enum class TzkArcKind { akArc, akChord, akPie };

void DrawArc(TzkCustomDocumentEngine& engine, TzkArcKind kind, const double (&v)[8],
             const TPen& pen, const TBrush* brush) {
    TzkShapeBitmap s(BoxOf(v[0], v[1], v[2], v[3]), &pen, 0);
    for (double x : v) {
        if (!std::isfinite(x)) {
            return;
        }
    }
    if (!s.Drawable()) {
        return;
    }
    const TzkPoint a = s.Map(v[0], v[1]), b = s.Map(v[2], v[3]);
    std::vector<TzkPoint> outline =
        TzkShapeRaster::ArcOutline(a.X, a.Y, b.X, b.Y, s.Map(v[4], v[5]), s.Map(v[6], v[7]));
    if (kind == TzkArcKind::akPie) {
        outline.push_back({(a.X + b.X) / 2, (a.Y + b.Y) / 2});
    }
    s.Draw(outline, kind != TzkArcKind::akArc, pen, brush);
    s.Emit(engine);
}

} // namespace

void TzkCustomDocumentEngine::EncodeArc(double x1, double y1, double x2, double y2, double x3,
                                        double y3, double x4, double y4, const TPen& pen) {
    if (PenVisible(&pen)) {
        DrawArc(*this, TzkArcKind::akArc, {x1, y1, x2, y2, x3, y3, x4, y4}, pen, nullptr);
    }
}

void TzkCustomDocumentEngine::EncodePie(double x1, double y1, double x2, double y2, double x3,
                                        double y3, double x4, double y4, const TPen& pen,
                                        const TBrush* brush) {
    DrawArc(*this, TzkArcKind::akPie, {x1, y1, x2, y2, x3, y3, x4, y4}, pen, brush);
}

void TzkCustomDocumentEngine::EncodeChord(double x1, double y1, double x2, double y2, double x3,
                                          double y3, double x4, double y4, const TPen& pen,
                                          const TBrush* brush) {
    DrawArc(*this, TzkArcKind::akChord, {x1, y1, x2, y2, x3, y3, x4, y4}, pen, brush);
}

void TzkCustomDocumentEngine::EncodePolyBezier(std::span<const TzkPoint> points, const TPen& pen) {
    if (points.size() < 4 || !PenVisible(&pen)) {
        return;
    }
    TzkShapeBitmap s(BoundsOf(points), &pen, 0);
    if (!s.Drawable()) {
        return;
    }
    s.Draw(TzkShapeRaster::BezierOutline(s.Map(points)), false, pen, nullptr);
    s.Emit(*this);
}

} // namespace pressglint

#include "bench/support/EngineShapes.h"

#include <vector>

namespace pressglint::bench {

namespace {

TColor ToColor(std::uint32_t rgb) {
    return RGB(static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
               static_cast<std::uint8_t>(rgb));
}

std::vector<TzkPoint> ToPoints(const std::vector<TShapePoint>& points) {
    std::vector<TzkPoint> out;
    out.reserve(points.size());
    for (const TShapePoint& p : points) {
        out.push_back({p.X, p.Y});
    }
    return out;
}

} // namespace

void DrawShape(TzkCustomDocumentEngine& e, const TShape& s) {
    e.Pen().Width = s.PenWidth;
    e.Pen().Color = ToColor(s.PenRGB);
    e.Pen().Style = s.Dashed ? TPenStyle::psDash : TPenStyle::psSolid;
    if (s.Filled) {
        e.Brush().Color = ToColor(s.FillRGB);
        e.Brush().Style = TBrushStyle::bsSolid;
    }
    const auto& p = s.Points;
    const int last = static_cast<int>(p.size()) - 1;
    switch (s.Kind) {
    case TShapeKind::skLine:
        e.Line(p[0].X, p[0].Y, p[1].X, p[1].Y);
        break;
    case TShapeKind::skRect:
        e.Rectangle(p[0].X, p[0].Y, p[1].X, p[1].Y, true);
        break;
    case TShapeKind::skEllipse:
        e.Ellipse(p[0].X, p[0].Y, p[1].X, p[1].Y, true);
        break;
    case TShapeKind::skPolygon:
        e.Polygon(ToPoints(p), last, true);
        break;
    case TShapeKind::skPolyLine:
        e.PolyLine(ToPoints(p), last);
        break;
    case TShapeKind::skBezier:
        e.PolyBezier(ToPoints(p), last);
        break;
    }
}

TzkRect ToRect(const TPlacement& p) {
    return {p.X, p.Y, p.X + p.Width, p.Y + p.Height};
}

} // namespace pressglint::bench

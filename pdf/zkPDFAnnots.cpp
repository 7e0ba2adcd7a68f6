// Annotation records: the placement of their own points and margins.

#include "pdf/zkPDFAnnots.h"

namespace pressglint {

namespace {

void PlaceAll(std::vector<TzkPoint>& points, double sx, double sy, double dx, double dy) {
    for (TzkPoint& p : points) {
        p = zkPoint(p.X * sx + dx, p.Y * sy + dy);
    }
}

TzkRect ScaleMargins(const TzkRect& r, double sx, double sy) {
    return zkRect(r.Left * sx, r.Top * sy, r.Right * sx, r.Bottom * sy);
}

} // namespace

void TzkPDFAnnot::PlacePoints(double /*sx*/, double /*sy*/, double /*dx*/, double /*dy*/) {}

void TzkPDFLineAnnot::PlacePoints(double sx, double sy, double dx, double dy) {
    Line = TzkLine{Line.Left * sx + dx, Line.Top * sy + dy, Line.Right * sx + dx,
                   Line.Bottom * sy + dy};
}

void TzkPDFSquareCircleAnnot::PlacePoints(double sx, double sy, double /*dx*/, double /*dy*/) {
    DifferRect = ScaleMargins(DifferRect, sx, sy);
}

void TzkPDFPolygonAnnot::PlacePoints(double sx, double sy, double dx, double dy) {
    PlaceAll(Vertices, sx, sy, dx, dy);
}

void TzkPDFTextMarkupAnnot::PlacePoints(double sx, double sy, double dx, double dy) {
    PlaceAll(QuadPoints, sx, sy, dx, dy);
}

void TzkPDFCaretAnnot::PlacePoints(double sx, double sy, double /*dx*/, double /*dy*/) {
    DifferRect = ScaleMargins(DifferRect, sx, sy);
}

void TzkPDFInkAnnot::PlacePoints(double sx, double sy, double dx, double dy) {
    PlaceAll(InkPoints, sx, sy, dx, dy);
}

} // namespace pressglint

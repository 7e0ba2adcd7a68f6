// TzkCustomDocumentEngine: the shape calls, the vector items and their dispatch to the
// output hooks. The base engine's shape hooks (drawing into a bitmap) are in
// zkCstDocEng_shapebitmap.cpp.
#include "engine/zkCstDocEng.h"

#include "engine/zkShapeItems.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace pressglint {

// --- items -----------------------------------------------------------------------------------

void TzkShapeItem::Replay(TzkCustomDocumentEngine& engine) {
    // A shape item covers many shape types, so it goes through a dispatch step that picks the
    // output hook by ShapeType. The poly-polygon, poly-draw, path, clip and EOF items below have
    // one hook each and call it directly.
    engine.DispatchShapeItem(*this);
}

void TzkPolyShapeItem::Replay(TzkCustomDocumentEngine& engine) {
    engine.DispatchPolyShapeItem(*this);
}

void TzkPolyPolygonItem::Replay(TzkCustomDocumentEngine& engine) {
    engine.EncodePolyPolygon(*this);
}

void TzkPolyDrawItem::Replay(TzkCustomDocumentEngine& engine) {
    engine.EncodePolyDraw(*this);
}

void TzkPathItem::Replay(TzkCustomDocumentEngine& engine) {
    engine.EncodePathItem(*this);
}

void TzkClipItem::Replay(TzkCustomDocumentEngine& engine) {
    engine.EncodeClipRect(*this);
}

void TzkEOFItem::Replay(TzkCustomDocumentEngine& engine) {
    engine.EncodeEOF(*this);
}

// Both checks run before a member is written, so a throw leaves the item as it was. NoPoints[0]
// holds the total and the sizes follow from index 1: counts {3, 4} with 7 points give NoPoly 2 and
// NoPoints {7, 3, 4}. Points beyond the total are kept in Points, but belong to no polygon.
void TzkPolyPolygonItem::SetPolygons(std::vector<TzkPoint> points, const std::vector<int>& counts) {
    std::size_t total = 0;
    for (int c : counts) {
        if (c < 0) {
            throw EInvalidPointIndex("Negative polygon size " + std::to_string(c));
        }
        // Negative sizes are refused above, because this cast would turn them into huge values.
        total += static_cast<std::size_t>(c);
    }
    if (total > points.size()) {
        throw EInvalidPointIndex("Polygon sizes name " + std::to_string(total) +
                                 " points, but only " + std::to_string(points.size()) +
                                 " are given");
    }
    NoPoly = static_cast<int>(counts.size());
    NoPoints.assign(1, static_cast<int>(total));
    NoPoints.insert(NoPoints.end(), counts.begin(), counts.end());
    Points = std::move(points);
}

// The spans look into Points without copying, so they hold only while the item lives and Points is
// not changed. The loop starts at 1 to step over the total in NoPoints[0], and stops early if
// NoPoly names more sizes than NoPoints has.
std::vector<std::span<const TzkPoint>> TzkPolyPolygonItem::Polygons() const {
    std::vector<std::span<const TzkPoint>> result;
    const std::span<const TzkPoint> all(Points);
    std::size_t next = 0;
    for (int k = 1; k <= NoPoly && static_cast<std::size_t>(k) < NoPoints.size(); ++k) {
        // A size of zero or less gives an empty span instead of being skipped, so that result[k -
        // 1] still belongs to NoPoints[k].
        const std::size_t want =
            NoPoints[static_cast<std::size_t>(k)] > 0
                ? static_cast<std::size_t>(NoPoints[static_cast<std::size_t>(k)])
                : 0;
        // Cutting the size to what is left keeps next within the array, so the subtraction cannot
        // wrap. Sizes 3 and 4 over only 5 points give spans of 3 and 2 points.
        const std::size_t n = std::min(want, all.size() - next);
        result.push_back(all.subspan(next, n));
        next += n;
    }
    return result;
}

// --- recording -------------------------------------------------------------------------------

namespace {

/// The first `lastIndex` + 1 points of `points`; refuses an index outside the array.
std::span<const TzkPoint> CheckedPoints(std::span<const TzkPoint> points, int lastIndex) {
    // An index of -1 is allowed and means no points. Lower values are caught by the first test, so
    // the cast after it does not see a negative number. With 4 points, index 3 passes and index 4
    // throws.
    if (lastIndex < -1 || static_cast<std::size_t>(lastIndex + 1) > points.size()) {
        throw EInvalidPointIndex("Last point index " + std::to_string(lastIndex) +
                                 " is outside an array of " + std::to_string(points.size()) +
                                 " points");
    }
    return points.first(static_cast<std::size_t>(lastIndex + 1));
}

/// Records shape items for one engine.
class TzkShapeRecorder {
public:
    explicit TzkShapeRecorder(TzkCustomDocumentEngine& engine) : FEngine(engine) {}

    // Shapes are recorded only if the document is started, the output format can draw shapes and
    // the caller has left shapes switched on among the items to render. Otherwise the shape calls
    // quietly do nothing.
    bool Enabled() const {
        return FEngine.IsDocumentStarted() &&
               FEngine.Capabilities().Contains(TzkCapabilityKind::ckShape) &&
               FEngine.ItemsToRender().Contains(TzkItemsToRenderKind::irShape);
    }

    /// Points from index `firstSize` on are sizes, not positions: they get no band offset.
    void Record(TzkShapeType type, bool isFill, std::span<const TzkPoint> points,
                std::size_t firstSize = SIZE_MAX) {
        // The fill flag is fixed when the item is made. The same flag decides below whether the
        // item's brush is touched at all.
        auto item = std::make_unique<TzkShapeItem>(type, isFill);
        item->Points.reserve(points.size());
        const TzkRect& band = FEngine.BandRect();
        for (std::size_t i = 0; i < points.size(); ++i) {
            TzkPoint p{FEngine.NativeXPos(points[i].X), FEngine.NativeYPos(points[i].Y)};
            // Conversion to native units applies to every point, the band offset only to
            // positions. With firstSize 2 and a band at Left 50, points 0 and 1 move right by 50
            // while point 2 keeps its converted value. The default SIZE_MAX makes every point a
            // position.
            if (i < firstSize) {
                p.X += band.Left;
                p.Y += band.Top;
            }
            item->Points.push_back(p);
        }
        // Pen and brush are taken when the shape is recorded, because the item is replayed through
        // the dispatch methods with no look back at the engine's current pen and brush.
        item->Pen.Assign(FEngine.Pen());
        if (isFill) {
            item->Brush->Assign(FEngine.Brush());
        }
        // Ownership goes to the engine here; the item pointer is empty afterwards.
        FEngine.AddDocumentItem(std::move(item));
    }

private:
    TzkCustomDocumentEngine& FEngine;
};

} // namespace

void TzkCustomDocumentEngine::Line(double x1, double y1, double x2, double y2) {
    TzkShapeRecorder r(*this);
    if (r.Enabled()) {
        const TzkPoint p[] = {{x1, y1}, {x2, y2}};
        r.Record(TzkShapeType::stLine, false, p);
    }
}

void TzkCustomDocumentEngine::Rectangle(double x1, double y1, double x2, double y2, bool isFill) {
    TzkShapeRecorder r(*this);
    if (r.Enabled()) {
        const TzkPoint p[] = {{x1, y1}, {x2, y2}};
        r.Record(TzkShapeType::stRectangle, isFill, p);
    }
}

void TzkCustomDocumentEngine::RoundRect(double x1, double y1, double x2, double y2, double x3,
                                        double y3, bool isFill) {
    TzkShapeRecorder r(*this);
    if (r.Enabled()) {
        // The order of the array is a contract with DispatchShapeItem, which reads p[0] to p[2]
        // back as the same six arguments.
        const TzkPoint p[] = {{x1, y1}, {x2, y2}, {x3, y3}};
        r.Record(TzkShapeType::stRoundRect, isFill, p, 2); // the corner is a size
    }
}

void TzkCustomDocumentEngine::Ellipse(double x1, double y1, double x2, double y2, bool isFill) {
    TzkShapeRecorder r(*this);
    if (r.Enabled()) {
        const TzkPoint p[] = {{x1, y1}, {x2, y2}};
        r.Record(TzkShapeType::stEllipse, isFill, p);
    }
}

void TzkCustomDocumentEngine::Polygon(std::span<const TzkPoint> points, int lastIndex,
                                      bool isFill) {
    // The index is checked before Enabled(), so a wrong one throws even when shapes are switched
    // off. An index of -1 records an item without points, which DispatchShapeItem later passes
    // over.
    const auto used = CheckedPoints(points, lastIndex);
    TzkShapeRecorder r(*this);
    if (r.Enabled()) {
        r.Record(TzkShapeType::stPolygon, isFill, used);
    }
}

void TzkCustomDocumentEngine::PolyLine(std::span<const TzkPoint> points, int lastIndex) {
    const auto used = CheckedPoints(points, lastIndex);
    TzkShapeRecorder r(*this);
    if (r.Enabled()) {
        r.Record(TzkShapeType::stPolyLine, false, used);
    }
}

void TzkCustomDocumentEngine::Arc(double x1, double y1, double x2, double y2, double x3, double y3,
                                  double x4, double y4) {
    TzkShapeRecorder r(*this);
    if (r.Enabled()) {
        // Arc, Pie and Chord store their four points in argument order, and the dispatch hands
        // them on in that order. All four are positions, so each gets the band offset.
        const TzkPoint p[] = {{x1, y1}, {x2, y2}, {x3, y3}, {x4, y4}};
        r.Record(TzkShapeType::stArc, false, p);
    }
}

void TzkCustomDocumentEngine::Pie(double x1, double y1, double x2, double y2, double x3, double y3,
                                  double x4, double y4, bool isFill) {
    TzkShapeRecorder r(*this);
    if (r.Enabled()) {
        const TzkPoint p[] = {{x1, y1}, {x2, y2}, {x3, y3}, {x4, y4}};
        r.Record(TzkShapeType::stPie, isFill, p);
    }
}

void TzkCustomDocumentEngine::Chord(double x1, double y1, double x2, double y2, double x3,
                                    double y3, double x4, double y4, bool isFill) {
    TzkShapeRecorder r(*this);
    if (r.Enabled()) {
        const TzkPoint p[] = {{x1, y1}, {x2, y2}, {x3, y3}, {x4, y4}};
        r.Record(TzkShapeType::stChord, isFill, p);
    }
}

void TzkCustomDocumentEngine::PolyBezier(std::span<const TzkPoint> points, int lastIndex) {
    // As in Polygon and PolyLine, a bad index is refused whether or not shapes are being recorded.
    const auto used = CheckedPoints(points, lastIndex);
    TzkShapeRecorder r(*this);
    if (r.Enabled()) {
        r.Record(TzkShapeType::stPolyBezier, false, used);
    }
}

// --- dispatch --------------------------------------------------------------------------------

void TzkCustomDocumentEngine::DispatchShapeItem(TzkShapeItem& item) {
    // The Encode hooks take no join or cap argument, so both are put into the engine's fields
    // before a hook runs. They are set even for an item without points.
    FPenJoin = item.PenJoinStyle;
    FPenCap = item.PenCapStyle;
    const std::vector<TzkPoint>& p = item.Points;
    if (p.empty()) {
        return;
    }
    // Each type needs its fixed number of points; an item with fewer (made by hand or by a
    // translation) is skipped rather than read beyond its array.
    auto has = [&](std::size_t n) { return p.size() >= n; };
    const TPen& pen = item.Pen;
    // The brush goes on as a pointer, since a shape may have none. Lines, arcs and Bezier curves
    // are called without it.
    const TBrush* brush = item.BrushOrNull();
    switch (item.ShapeType) {
    case TzkShapeType::stLine:
        if (has(2)) {
            EncodeLine(p[0].X, p[0].Y, p[1].X, p[1].Y, pen);
        }
        break;
    case TzkShapeType::stRectangle:
        if (has(2)) {
            EncodeRect(p[0].X, p[0].Y, p[1].X, p[1].Y, pen, brush);
        }
        break;
    case TzkShapeType::stRoundRect:
        if (has(3)) {
            EncodeRoundRect(p[0].X, p[0].Y, p[1].X, p[1].Y, p[2].X, p[2].Y, pen, brush);
        }
        break;
    case TzkShapeType::stEllipse:
        if (has(2)) {
            EncodeEllipse(p[0].X, p[0].Y, p[1].X, p[1].Y, pen, brush);
        }
        break;
    case TzkShapeType::stPolygon:
        // Polygons and polylines share one hook; the flag tells it which of the two to draw. No
        // fixed number of points is needed, so anything past the empty test above is handed on,
        // even a single point.
        EncodePolyLine(p, true, pen, brush);
        break;
    case TzkShapeType::stPolyLine:
        EncodePolyLine(p, false, pen, brush);
        break;
    case TzkShapeType::stArc:
        if (has(4)) {
            EncodeArc(p[0].X, p[0].Y, p[1].X, p[1].Y, p[2].X, p[2].Y, p[3].X, p[3].Y, pen);
        }
        break;
    case TzkShapeType::stChord:
        if (has(4)) {
            EncodeChord(p[0].X, p[0].Y, p[1].X, p[1].Y, p[2].X, p[2].Y, p[3].X, p[3].Y, pen, brush);
        }
        break;
    case TzkShapeType::stPie:
        if (has(4)) {
            EncodePie(p[0].X, p[0].Y, p[1].X, p[1].Y, p[2].X, p[2].Y, p[3].X, p[3].Y, pen, brush);
        }
        break;
    case TzkShapeType::stPolyBezier:
        EncodePolyBezier(p, pen);
        break;
    }
}

// The first shape decides how the whole group is drawn: a polygon or a polyline sends the item to
// EncodePolyPolyline with the matching flag, and any other type draws nothing. The types of the
// later shapes are not looked at here.
void TzkCustomDocumentEngine::DispatchPolyShapeItem(TzkPolyShapeItem& item) {
    if (item.Shapes.empty() || !item.Shapes.front()) {
        return;
    }
    const TzkShapeType first = item.Shapes.front()->ShapeType;
    if (first == TzkShapeType::stPolygon || first == TzkShapeType::stPolyLine) {
        EncodePolyPolyline(item, first == TzkShapeType::stPolygon);
    }
}

} // namespace pressglint

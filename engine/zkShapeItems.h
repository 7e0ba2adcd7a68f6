#pragma once
/// \file
/// The vector items of a page: shapes, poly-shapes, poly-polygons, poly-draw paths, path
/// operations, clip rectangles and end-of-figure markers. Points are in native units with
/// the band offset applied. Each item owns what it holds; point arrays carry their size, so
/// a count never names more points than the item holds.

#include "engine/zkCstDocEng.h"
#include "engine/zkShapeTypes.h"

#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace pressglint {

/// One shape. Points by type: stLine, stRectangle, stEllipse the two corners or end points;
/// stRoundRect the two corners, then the corner ellipse's width and height; stArc, stChord,
/// stPie the two corners of the bounding box, the start point and the end point;
/// stPolygon, stPolyLine, stPolyBezier the caller's points in order.
class TzkShapeItem : public TzkDocumentItem {
public:
    TzkShapeItem(TzkShapeType type, bool isFill) : ShapeType(type) {
        if (isFill) {
            Brush.emplace();
        }
    }

    /// Present only for a filled shape.
    std::optional<TBrush> Brush;
    TPen Pen;
    TzkShapeType ShapeType;
    std::vector<TzkPoint> Points;
    /// Join and cap; pjsNone / pcsNone unless the metafile translation sets them.
    TzkPenJoinStyle PenJoinStyle = TzkPenJoinStyle::pjsNone;
    TzkPenCapStyle PenCapStyle = TzkPenCapStyle::pcsNone;

    int NoPoints() const { return static_cast<int>(Points.size()); }
    /// The brush, or nullptr for an unfilled shape.
    const TBrush* BrushOrNull() const { return Brush ? &*Brush : nullptr; }
    /// Sets the engine's pen join and cap from this item, then the shape dispatch.
    void Replay(TzkCustomDocumentEngine& engine) override;
};

/// Several polygons or poly-lines drawn as one figure; the first shape's pen and brush serve
/// for all of them.
class TzkPolyShapeItem : public TzkDocumentItem {
public:
    std::vector<std::unique_ptr<TzkShapeItem>> Shapes;
    /// Even-odd filling (otherwise nonzero winding).
    bool FillAlternate = false;
    void Replay(TzkCustomDocumentEngine& engine) override;
};

/// A set of polygons in one point array. NoPoints has NoPoly + 1 entries: the total, then
/// the size of each polygon in order.
class TzkPolyPolygonItem : public TzkDocumentItem {
public:
    std::optional<TBrush> Brush;
    std::optional<TPen> Pen;
    int NoPoly = 0;
    bool FillAlternate = false;
    std::vector<int> NoPoints{0};
    std::vector<TzkPoint> Points;

    /// Stores `points` and the polygon sizes `counts` (one entry a polygon) and sets NoPoly
    /// and NoPoints. EInvalidPointIndex when a count is negative or the counts add up to
    /// more points than given.
    void SetPolygons(std::vector<TzkPoint> points, const std::vector<int>& counts);
    /// The polygons, each a view into Points. Counts that reach beyond Points (set by hand)
    /// are cut at the end of Points: a count never makes a point outside the array read.
    std::vector<std::span<const TzkPoint>> Polygons() const;
    void Replay(TzkCustomDocumentEngine& engine) override;
};

/// A path given point by point with the metafile's drawing operation of each point
/// (6 move to, 2 line to, 3 line to and close, 4 the first of three Bezier points; 5 after a
/// Bezier closes the figure).
class TzkPolyDrawItem : public TzkDocumentItem {
public:
    std::optional<TBrush> Brush;
    std::optional<TPen> Pen;
    /// One operation a point; a point without an operation is not drawn.
    std::vector<std::uint8_t> Operations;
    std::vector<TzkPoint> Points;
    int NoPoints() const { return static_cast<int>(Points.size()); }
    void Replay(TzkCustomDocumentEngine& engine) override;
};

/// One operation of a recorded path.
class TzkPathItem : public TzkDocumentItem {
public:
    /// Both absent unless set.
    std::optional<TBrush> Brush;
    std::optional<TPen> Pen;
    TzkPathOperation PathOperation = TzkPathOperation::poBeginPath;
    /// Clipping combine mode for poSelectClipPath (1 intersect, 5 copy).
    std::uint32_t Mode = 0;
    bool FillAlternate = false;
    void Replay(TzkCustomDocumentEngine& engine) override;
};

/// Sets or restores a clip. With two or more rectangles, rectangle 0 is the region's
/// bounding rectangle and 1 .. n-1 are the region's rectangles.
class TzkClipItem : public TzkDocumentItem {
public:
    std::optional<TBrush> Brush;
    std::optional<TPen> Pen;
    bool Restore = false;
    /// Clipping combine mode (1 intersect, 5 copy).
    std::uint32_t Mode = 0;
    /// Integer rectangles in native units.
    std::vector<TRect> ClipRects;
    int NoRects() const { return static_cast<int>(ClipRects.size()); }
    void Replay(TzkCustomDocumentEngine& engine) override;
};

/// End of a figure; with Status set it ends an open clip.
class TzkEOFItem : public TzkDocumentItem {
public:
    bool Status = false;
    void Replay(TzkCustomDocumentEngine& engine) override;
};

} // namespace pressglint

// TzkMetafileProcessor: drawing records (lines, poly-lines, polygons, curves, boxes, arcs,
// filled regions) and path records.
#include "engine/zkMetafileProcessor.h"

#include "engine/zkMetafileProcessor_internal.h"

namespace pressglint {

namespace {

// Offsets of the point records: bounds (16 bytes), count, points.
constexpr std::uint64_t CCountAt = 24;
constexpr std::uint64_t CPointsAt = 28;

} // namespace

bool TzkMetafileProcessor::ProcessDrawingRecord(const emf::TRecordView& rec) {
    const std::uint32_t type = rec.Type();
    if (!FProcessShape) {
        switch (type) {
        case U_EMR_LINETO:
        case U_EMR_POLYLINETO:
        case U_EMR_POLYBEZIERTO:
        case U_EMR_POLYLINETO16:
        case U_EMR_POLYBEZIERTO16:
            break; // they still move the current position
        default:
            return false;
        }
    }
    switch (type) {
    case U_EMR_POLYLINE:
        PolyPoints(rec, TzkShapeType::stPolyLine, false, false);
        return true;
    case U_EMR_POLYLINE16:
        PolyPoints(rec, TzkShapeType::stPolyLine, true, false);
        return true;
    case U_EMR_POLYGON:
        PolyPoints(rec, TzkShapeType::stPolygon, false, false);
        return true;
    case U_EMR_POLYGON16:
        PolyPoints(rec, TzkShapeType::stPolygon, true, false);
        return true;
    case U_EMR_POLYBEZIER:
        PolyPoints(rec, TzkShapeType::stPolyBezier, false, false);
        return true;
    case U_EMR_POLYBEZIER16:
        PolyPoints(rec, TzkShapeType::stPolyBezier, true, false);
        return true;
    case U_EMR_POLYLINETO:
        PolyPoints(rec, TzkShapeType::stPolyLine, false, true);
        return true;
    case U_EMR_POLYLINETO16:
        PolyPoints(rec, TzkShapeType::stPolyLine, true, true);
        return true;
    case U_EMR_POLYBEZIERTO:
        PolyPoints(rec, TzkShapeType::stPolyBezier, false, true);
        return true;
    case U_EMR_POLYBEZIERTO16:
        PolyPoints(rec, TzkShapeType::stPolyBezier, true, true);
        return true;
    case U_EMR_POLYPOLYLINE:
        PolyPoly(rec, false, false);
        return true;
    case U_EMR_POLYPOLYLINE16:
        PolyPoly(rec, false, true);
        return true;
    case U_EMR_POLYPOLYGON:
        PolyPoly(rec, true, false);
        return true;
    case U_EMR_POLYPOLYGON16:
        PolyPoly(rec, true, true);
        return true;
    case U_EMR_POLYDRAW16:
        PolyDraw16(rec);
        return true;
    case U_EMR_LINETO: {
        const auto x = rec.I32(8), y = rec.I32(12);
        if (!x || !y) {
            return true;
        }
        if (FProcessShape) {
            auto line = NewShape(TzkShapeType::stLine, false);
            line->Points = {Place(FCurrentPathPoint.X, FCurrentPathPoint.Y), Place(*x, *y)};
            Add(std::move(line));
        }
        FCurrentPathPoint = TPoint{*x, *y};
        return true;
    }
    case U_EMR_RECTANGLE:
        BoxShape(rec, TzkShapeType::stRectangle);
        return true;
    case U_EMR_ELLIPSE:
        BoxShape(rec, TzkShapeType::stEllipse);
        return true;
    case U_EMR_ROUNDRECT:
        BoxShape(rec, TzkShapeType::stRoundRect);
        return true;
    case U_EMR_ARC:
        ArcShape(rec, TzkShapeType::stArc);
        return true;
    case U_EMR_CHORD:
        ArcShape(rec, TzkShapeType::stChord);
        return true;
    case U_EMR_PIE:
        ArcShape(rec, TzkShapeType::stPie);
        return true;
    case U_EMR_FILLRGN:
        FillRgn(rec);
        return true;
    case U_EMR_SETPIXELV:
        SetPixelV(rec);
        return true;
    case U_EMR_BEGINPATH:
        PathRecord(TzkPathOperation::poBeginPath, false, false, 0);
        return true;
    case U_EMR_ENDPATH:
        PathRecord(TzkPathOperation::poEndPath, false, false, 0);
        return true;
    case U_EMR_CLOSEFIGURE:
        PathRecord(TzkPathOperation::poCloseFigure, false, false, 0);
        return true;
    case U_EMR_ABORTPATH:
        PathRecord(TzkPathOperation::poAbortPath, false, false, 0);
        return true;
    case U_EMR_FILLPATH:
        PathRecord(TzkPathOperation::poFillPath, true, true, 0);
        return true;
    case U_EMR_STROKEANDFILLPATH:
        PathRecord(TzkPathOperation::poStrokeAndFillPath, true, true, 0);
        return true;
    case U_EMR_STROKEPATH:
        PathRecord(TzkPathOperation::poStrokePath, true, false, 0);
        return true;
    case U_EMR_SELECTCLIPPATH:
        if (auto mode = rec.U32(8)) {
            PathRecord(TzkPathOperation::poSelectClipPath, false, false, *mode);
        }
        return true;
    default:
        return false;
    }
}

void TzkMetafileProcessor::PolyPoints(const emf::TRecordView& rec, TzkShapeType type, bool is16,
                                      bool fromCurrent) {
    const auto count = rec.U32(CCountAt);
    std::vector<TPoint> points;
    if (!count || !emf::ReadPoints(rec, CPointsAt, *count, is16, points)) {
        return; // the count names more points than the record holds
    }
    if (fromCurrent) {
        std::vector<TPoint> joined;
        joined.reserve(points.size() + 1);
        joined.push_back(FCurrentPathPoint);
        joined.insert(joined.end(), points.begin(), points.end());
        points = std::move(joined);
    }
    if (FProcessShape && !points.empty()) {
        const bool filled = type == TzkShapeType::stPolygon;
        auto shape = NewShape(type, filled);
        shape->Points.reserve(points.size());
        for (const auto& p : points) {
            shape->Points.push_back(Place(p.X, p.Y));
        }
        Add(std::move(shape));
    }
    if (fromCurrent && !points.empty()) {
        FCurrentPathPoint = points.back();
    }
}

void TzkMetafileProcessor::PolyPoly(const emf::TRecordView& rec, bool polygon, bool is16) {
    // bounds, number of polys, number of points, the counts, the points
    const auto polys = rec.U32(24);
    const auto total = rec.U32(28);
    std::vector<std::uint32_t> counts;
    if (!polys || !total || !rec.Array<std::uint32_t>(32, *polys, counts)) {
        return;
    }
    std::vector<TPoint> points;
    if (!emf::ReadPoints(rec, 32 + std::uint64_t{*polys} * 4, *total, is16, points)) {
        return;
    }
    std::uint64_t sum = 0;
    for (auto c : counts) {
        sum += c;
    }
    if (sum > points.size()) {
        return; // the counts name points the record does not hold
    }
    std::vector<TzkPoint> placed;
    placed.reserve(points.size());
    for (const auto& p : points) {
        placed.push_back(Place(p.X, p.Y));
    }
    if (polygon) {
        auto item = std::make_unique<TzkPolyPolygonItem>();
        item->Brush = FCurrentBrush;
        item->Pen = FCurrentPen;
        item->FillAlternate = FPolyFillMode == U_ALTERNATE;
        item->SetPolygons(std::move(placed), std::vector<int>(counts.begin(), counts.end()));
        Add(std::move(item));
        return;
    }
    auto item = std::make_unique<TzkPolyShapeItem>();
    std::size_t at = 0;
    for (auto c : counts) {
        auto line = NewShape(TzkShapeType::stPolyLine, false);
        line->Points.assign(placed.begin() + static_cast<std::ptrdiff_t>(at),
                            placed.begin() + static_cast<std::ptrdiff_t>(at + c));
        at += c;
        item->Shapes.push_back(std::move(line));
    }
    Add(std::move(item));
}

void TzkMetafileProcessor::PolyDraw16(const emf::TRecordView& rec) {
    const auto count = rec.U32(CCountAt);
    std::vector<TPoint> points;
    std::vector<std::uint8_t> types;
    if (!count || !emf::ReadPoints(rec, CPointsAt, *count, true, points) ||
        !rec.Array<std::uint8_t>(CPointsAt + std::uint64_t{*count} * 4, *count, types)) {
        return;
    }
    auto item = std::make_unique<TzkPolyDrawItem>();
    item->Brush = FCurrentBrush;
    item->Pen = FCurrentPen;
    item->Operations = std::move(types);
    for (const auto& p : points) {
        item->Points.push_back(Place(p.X, p.Y));
    }
    Add(std::move(item));
}

void TzkMetafileProcessor::BoxShape(const emf::TRecordView& rec, TzkShapeType type) {
    const auto box = rec.At<U_RECTL>(8);
    if (!box) {
        return;
    }
    auto shape = NewShape(type, true);
    shape->Points = {Place(box->left, box->top), Place(box->right, box->bottom)};
    if (type == TzkShapeType::stRoundRect) {
        const auto corner = rec.At<U_SIZEL>(24);
        if (!corner) {
            return;
        }
        // A size, not a position: mapped without the origins and the start.
        shape->Points.push_back(ApplyMM(corner->cx, corner->cy));
    }
    if (type == TzkShapeType::stRectangle && FROP2 == U_R2_NOP) {
        shape->Pen.Color = FBKColor;
    }
    Add(std::move(shape));
}

void TzkMetafileProcessor::ArcShape(const emf::TRecordView& rec, TzkShapeType type) {
    const auto r = rec.Fixed<U_EMRARC>();
    if (!r) {
        return;
    }
    auto shape = NewShape(type, type != TzkShapeType::stArc);
    shape->Points = {Place(r->rclBox.left, r->rclBox.top), Place(r->rclBox.right, r->rclBox.bottom),
                     Place(r->ptlStart.x, r->ptlStart.y), Place(r->ptlEnd.x, r->ptlEnd.y)};
    Add(std::move(shape));
}

void TzkMetafileProcessor::FillRgn(const emf::TRecordView& rec) {
    const auto r = rec.Fixed<U_EMRFILLRGN>();
    if (!r || r->cbRgnData < sizeof(U_RGNDATAHEADER) || !rec.Holds(32, r->cbRgnData, 1)) {
        return;
    }
    const auto header = rec.At<U_RGNDATAHEADER>(32);
    if (!header) {
        return;
    }
    TBrush brush;
    if ((r->ihBrush & U_STOCK_OBJECT) != 0) {
        const TBrush current = FCurrentBrush;
        SelectStockObject(r->ihBrush & ~U_STOCK_OBJECT);
        brush = FCurrentBrush;
        FCurrentBrush = current;
    } else if (const TzkGDIOBJ* obj = ObjectAt(r->ihBrush);
               obj && obj->GDIOBJType == TzkGDIOBJType::goBrush) {
        brush = obj->Brush;
    } else {
        return; // no such brush
    }
    const U_RECTL& b = header->rclBounds;
    FillBox(brush, b.left, b.top, b.right, b.bottom);
}

void TzkMetafileProcessor::FillBox(const TBrush& brush, double left, double top, double right,
                                   double bottom) {
    auto shape = NewShape(TzkShapeType::stRectangle, true);
    shape->Pen.Style = TPenStyle::psClear;
    shape->Pen.Width = 0;
    shape->Pen.FineWidth = 0;
    shape->Brush = brush;
    shape->Points = {Place(left, top), Place(right, bottom)};
    Add(std::move(shape));
}

void TzkMetafileProcessor::SetPixelV(const emf::TRecordView& rec) {
    const auto r = rec.Fixed<U_EMRSETPIXELV>();
    if (!r) {
        return;
    }
    // One pixel of the colour: the logical unit from the point to the next one.
    TBrush brush;
    brush.Color = FilterColor(emf::ColorValue(r->crColor));
    brush.Style = TBrushStyle::bsSolid;
    const double x = r->ptlPixel.x, y = r->ptlPixel.y;
    FillBox(brush, x, y, x + 1, y + 1);
}

void TzkMetafileProcessor::PathRecord(TzkPathOperation op, bool withPenAndBrush, bool withFill,
                                      std::uint32_t mode) {
    auto item = std::make_unique<TzkPathItem>();
    item->PathOperation = op;
    item->Mode = mode;
    if (withPenAndBrush) {
        item->Pen = FCurrentPen;
        item->Brush = FCurrentBrush;
    }
    if (withFill) {
        item->FillAlternate = FPolyFillMode == U_ALTERNATE;
    }
    Add(std::move(item));
}

} // namespace pressglint

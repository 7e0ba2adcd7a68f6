// TzkCustomPDFEngine: vector graphics. Shapes, multi-part shapes, recorded paths and clips
// become content-stream operators; hatch brushes select tiling patterns written once per
// document; framed images get their frame and background (DrawBorder).
#include "pdf/zkCstPDFEng.h"

#include "engine/zkImageItems.h"
#include "engine/zkShapeItems.h"
#include "pdf/zkCstPDFEng_state.h"
#include "pdf/zkPDFUtils.h"
#include "pdf/zkPDFVector.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pressglint {

namespace {

bool PenClear(const TPen* pen) {
    return pen == nullptr || pen->Style == TPenStyle::psClear;
}
/// The pen "has a width and is not clear": it strokes.
bool PenStrokes(const TPen* pen) {
    return !PenClear(pen) && pen->Width > 0;
}
bool BrushSolid(const TBrush* brush) {
    return brush != nullptr && brush->Style == TBrushStyle::bsSolid;
}
bool BrushHatch(const TBrush* brush) {
    return brush != nullptr && IsHatchBrush(brush->Style);
}
bool BrushFills(const TBrush* brush) {
    return BrushSolid(brush) || BrushHatch(brush);
}
template <typename T> const T* OrNull(const std::optional<T>& v) {
    return v ? &*v : nullptr;
}

std::string Pair(double x, double y) {
    return NumToStr(x) + " " + NumToStr(y);
}
std::string Pair(TzkPoint p) {
    return Pair(p.X, p.Y);
}

} // namespace

// --- conversions and common pieces ------------------------------------------------------------

double TzkCustomPDFEngine::LengthX(double d) const {
    return d * FPixelToPointMultiplier * (static_cast<double>(InputXRes()) / CPixelsPerInch);
}

double TzkCustomPDFEngine::LengthY(double d) const {
    return d * FPixelToPointMultiplier * (static_cast<double>(InputYRes()) / CPixelsPerInch);
}

double TzkCustomPDFEngine::ContentLengthFactor() const {
    // The content stream is scaled by CPixelsPerInch / InputRes; lengths that are not
    // coordinates (pen widths, dashes) get the inverse so they keep their size.
    return std::sqrt(static_cast<double>(InputXRes()) * InputYRes()) / CPixelsPerInch;
}

TzkPoint TzkCustomPDFEngine::ToPDF(double x, double y) const {
    return {GetNativeXPos(x), GetNativeYPos(y, CurrentPage())};
}

std::string TzkCustomPDFEngine::PointText(double x, double y) const {
    return Pair(ToPDF(x, y));
}

std::string TzkCustomPDFEngine::PenWidthText(const TPen& pen) const {
    const double width = pen.FineWidth > 0 ? pen.FineWidth : pen.Width;
    return NumToStr(width * FPixelToPointMultiplier * ContentLengthFactor());
}

std::string TzkCustomPDFEngine::GetLineStyle(const TPen& pen) const {
    if (pen.Dashes.empty() || pen.Style == TPenStyle::psClear) {
        return GetLineStyle(pen.Style);
    }
    return LineStyleOf(DashArray(pen.Dashes, FPixelToPointMultiplier * ContentLengthFactor()));
}

std::string TzkCustomPDFEngine::GetLineStyle(TPenStyle style) const {
    return LineStyleOf(LineType(style, ContentLengthFactor()));
}

std::string TzkCustomPDFEngine::LineStyleOf(std::string s) const {
    if (!s.empty()) {
        s += " d ";
    }
    switch (FPenJoin) {
    case TzkPenJoinStyle::pjsBevel:
        s += "2 j ";
        break;
    case TzkPenJoinStyle::pjsMiter:
        s += "0 j ";
        break;
    case TzkPenJoinStyle::pjsRound:
        s += "1 j ";
        break;
    case TzkPenJoinStyle::pjsNone:
        break;
    }
    switch (FPenCap) {
    case TzkPenCapStyle::pcsRound:
        s += "1 J ";
        break;
    case TzkPenCapStyle::pcsSquare:
        s += "2 J ";
        break;
    case TzkPenCapStyle::pcsFlat:
        s += "0 J ";
        break;
    case TzkPenCapStyle::pcsNone:
        break;
    }
    return s;
}

std::string TzkCustomPDFEngine::GetPattern(TBrushStyle style) {
    const std::string name = HatchPatternName(style);
    if (name.empty()) {
        return name;
    }
    const bool known = std::any_of(FPattern.begin(), FPattern.end(),
                                   [&](const TzkPDFPattern& p) { return p.Name == name; });
    if (!known) {
        FPattern.push_back(
            TzkPDFPattern{name, GetNewObjNo(), CHatchPatternDictionary, HatchPatternContent(name)});
    }
    return name;
}

std::string TzkCustomPDFEngine::CompletePDFPath(const TPen* pen, const TBrush* brush, bool close) {
    const bool fill = brush != nullptr && brush->Style != TBrushStyle::bsClear;
    const bool stroke = !PenClear(pen);
    if (fill && stroke) {
        return "b*";
    }
    if (fill) {
        return "f*";
    }
    if (stroke) {
        return close ? "s" : "S";
    }
    return "n";
}

std::string TzkCustomPDFEngine::StrokeSetup(const TPen& pen) const {
    return GetLineStyle(pen) + PenWidthText(pen) + " w " + ColorToPDFColor(pen.Color) + " RG ";
}

std::string TzkCustomPDFEngine::FillSetup(const TBrush* brush) {
    if (BrushSolid(brush)) {
        return ColorToPDFColor(brush->Color) + " rg ";
    }
    if (BrushHatch(brush)) {
        return HatchSetup(*brush) + " n ";
    }
    return "";
}

std::string TzkCustomPDFEngine::HatchSetup(const TBrush& brush) {
    return "/CSP cs " + ColorToPDFColor(brush.Color) + " /" + GetPattern(brush.Style) + " scn";
}

std::string TzkCustomPDFEngine::MultiPartFill(const TBrush* brush, const std::string& path,
                                              bool fillAlternate) {
    std::string t;
    if (BrushSolid(brush)) {
        t = ColorToPDFColor(brush->Color) + " rg";
    } else if (BrushHatch(brush)) {
        t = HatchSetup(*brush) + " n";
    } else {
        return t;
    }
    return t + "\r\n" + path + "\r\n" + (fillAlternate ? "f*" : "f");
}

void TzkCustomPDFEngine::WriteShape(const std::string& text) {
    if (text.empty()) {
        return;
    }
    WriteContent(FIsClipState ? "\r\n" + text + "\r\n" : "\r\nq\r\n" + text + "\r\n" + "Q");
}

std::string TzkCustomPDFEngine::FilledAndStroked(const std::string& path, const TPen& pen,
                                                 const TBrush* brush, const std::string& fillOp,
                                                 const std::string& strokeOp) {
    std::string t;
    if (BrushFills(brush)) {
        t += FillSetup(brush) + path + fillOp;
    }
    if (!PenClear(&pen)) {
        t += StrokeSetup(pen) + path + strokeOp;
    }
    return t;
}

// --- recorded paths ----------------------------------------------------------------------------

bool TzkCustomPDFEngine::IsRecordingPath() const {
    return FDoc->Path.FPathStatus == TzkPathStatus::psPathBegins;
}

void TzkCustomPDFEngine::RecordFirstPoint(double x, double y) {
    TzkPDFPathState& recorded = FDoc->Path;
    recorded.FPath += PointText(x, y) + " m ";
    recorded.FInitialPos = {x, y};
    recorded.FFirstPoint = false;
}

// --- shapes ------------------------------------------------------------------------------------

void TzkCustomPDFEngine::EncodeLine(double x1, double y1, double x2, double y2, const TPen& pen) {
    if (IsRecordingPath()) {
        if (FDoc->Path.FFirstPoint) {
            RecordFirstPoint(x1, y1);
        }
        FDoc->Path.FPath += PointText(x2, y2) + " l ";
        return;
    }
    if (PenClear(&pen)) {
        return;
    }
    WriteContent((FIsClipState ? "\r\n" : "\r\nq ") + StrokeSetup(pen) + PointText(x1, y1) + " m " +
                 PointText(x2, y2) + " l " + CompletePDFPath(&pen, nullptr, false) +
                 (FIsClipState ? "\r\n" : "\r\nQ"));
}

void TzkCustomPDFEngine::EncodeRect(double x1, double y1, double x2, double y2, const TPen& pen,
                                    const TBrush* brush) {
    const std::string p =
        PointText(x1, y2) + " " + NumToStr(LengthX(x2 - x1)) + " " + NumToStr(LengthY(y2 - y1));
    if (IsRecordingPath()) {
        FDoc->Path.FPath += p + " re ";
        return;
    }
    WriteShape(FilledAndStroked(p + " re", pen, brush, " f ", " s"));
}

std::string TzkCustomPDFEngine::EllipsePath(const TzkEllipseCtrlPoints& e) {
    return Pair(e.X3, e.Y1) + " m " + PDFCurveto({e.X4, e.Y1}, {e.X5, e.Y2}, {e.X5, e.Y3}) + " " +
           PDFCurveto({e.X5, e.Y4}, {e.X4, e.Y5}, {e.X3, e.Y5}) + " " +
           PDFCurveto({e.X2, e.Y5}, {e.X1, e.Y4}, {e.X1, e.Y3}) + " " +
           PDFCurveto({e.X1, e.Y2}, {e.X2, e.Y1}, {e.X3, e.Y1}) + " ";
}

void TzkCustomPDFEngine::EncodeEllipse(double x1, double y1, double x2, double y2, const TPen& pen,
                                       const TBrush* brush) {
    const TzkPoint a = ToPDF(x1, y1), b = ToPDF(x2, y2);
    const std::string path = EllipsePath(GetEllipseCtrlPts(a.X, a.Y, b.X, b.Y));
    if (IsRecordingPath()) {
        // An ellipse is a closed figure of its own, begun at its top.
        FDoc->Path.FPath += path;
        FDoc->Path.FInitialPos = {(x1 + x2) / 2, std::min(y1, y2)};
        FDoc->Path.FFirstPoint = false;
        return;
    }
    WriteShape(FilledAndStroked(path, pen, brush, "f ", "s"));
}

void TzkCustomPDFEngine::EncodeRoundRect(double x1, double y1, double x2, double y2, double x3,
                                         double y3, const TPen& pen, const TBrush* brush) {
    if (x3 > std::abs(x2 - x1)) {
        x3 = std::abs(x2 - x1) + 1;
    }
    if (y3 > std::abs(y2 - y1)) {
        y3 = std::abs(y2 - y1) + 1;
    }
    const TzkPoint a = ToPDF(x1, y1), b = ToPDF(x1 + x3, y1 + y3);
    const TzkEllipseCtrlPoints e = GetEllipseCtrlPts(a.X, a.Y, b.X, b.Y);
    const double w = LengthX(x2 - x1 - x3), h = LengthY(y2 - y1 - y3);
    const std::string path =
        Pair(e.X3, e.Y1) + " m " + Pair(e.X3 + w, e.Y1) + " l " +
        PDFCurveto({e.X4 + w, e.Y1}, {e.X5 + w, e.Y2}, {e.X5 + w, e.Y3}) + " " +
        Pair(e.X5 + w, e.Y3 - h) + " l " +
        PDFCurveto({e.X5 + w, e.Y4 - h}, {e.X4 + w, e.Y5 - h}, {e.X3 + w, e.Y5 - h}) + " " +
        Pair(e.X3, e.Y5 - h) + " l " +
        PDFCurveto({e.X2, e.Y5 - h}, {e.X1, e.Y4 - h}, {e.X1, e.Y3 - h}) + " " + Pair(e.X1, e.Y3) +
        " l " + PDFCurveto({e.X1, e.Y2}, {e.X2, e.Y1}, {e.X3, e.Y1});
    WriteShape(FilledAndStroked(path, pen, brush, " f ", " s"));
}

// --- arcs --------------------------------------------------------------------------------------

namespace {

/// Angle in degrees of `p` about `c`, in [0, 360).
double CalculateAngle(TzkPoint p, TzkPoint c) {
    if (p.X > c.X) {
        double a = RadiansToDegrees(std::atan((p.Y - c.Y) / (p.X - c.X))) + 360;
        if (a >= 360) {
            a -= 360;
        }
        return a;
    }
    if (p.X < c.X) {
        return RadiansToDegrees(std::atan((p.Y - c.Y) / (p.X - c.X))) + 180;
    }
    return p.Y > c.Y ? 90 : 270;
}

} // namespace

std::string TzkCustomPDFEngine::PDFShortArc(const TzkArcFrame& f, double a, double b) {
    const double ra = DegreesToRadians(a), rb = DegreesToRadians(b);
    const double half = (rb - ra) / 2;
    const double t = a == b ? 0 : 4.0 / 3.0 * (1 - std::cos(half)) / std::sin(half);
    const TzkPoint c1{f.Centre.X - f.RX * (std::cos(ra) - t * std::sin(ra)),
                      f.Centre.Y - f.RY * (std::sin(ra) + t * std::cos(ra))};
    const TzkPoint c2{f.Centre.X - f.RX * (std::cos(rb) + t * std::sin(rb)),
                      f.Centre.Y - f.RY * (std::sin(rb) - t * std::cos(rb))};
    const TzkPoint end{f.Centre.X - f.RX * std::cos(rb), f.Centre.Y - f.RY * std::sin(rb)};
    return Pair(c1) + " " + Pair(c2) + " " + Pair(end) + " c";
}

std::string TzkCustomPDFEngine::EncodePDFArc(const std::array<double, 8>& v, const TPen& pen,
                                             TzkArcFrame& frame) {
    const TzkPoint a = ToPDF(v[0], v[1]), b = ToPDF(v[2], v[3]);
    frame.Centre = {(a.X + b.X) / 2, (a.Y + b.Y) / 2};
    frame.RX = std::abs(b.X - a.X) / 2;
    frame.RY = std::abs(b.Y - a.Y) / 2;
    double alpha = CalculateAngle(ToPDF(v[4], v[5]), frame.Centre) + 180;
    double beta = CalculateAngle(ToPDF(v[6], v[7]), frame.Centre) + 180;
    while (beta <= alpha) {
        beta += 360;
    }
    const double ra = DegreesToRadians(alpha);
    std::string t = PenClear(&pen) ? "" : StrokeSetup(pen);
    t += Pair(frame.Centre.X - frame.RX * std::cos(ra), frame.Centre.Y - frame.RY * std::sin(ra)) +
         " m";
    while (beta - alpha > 90) {
        t += " " + PDFShortArc(frame, alpha, alpha + 90);
        alpha += 90;
    }
    if (beta != alpha) {
        t += " " + PDFShortArc(frame, alpha, beta);
    }
    return t;
}

void TzkCustomPDFEngine::EncodeArc(double x1, double y1, double x2, double y2, double x3, double y3,
                                   double x4, double y4, const TPen& pen) {
    if (!PenStrokes(&pen)) {
        return;
    }
    TzkArcFrame frame;
    WriteShape(StrokeSetup(pen) + EncodePDFArc({x1, y1, x2, y2, x3, y3, x4, y4}, pen, frame) +
               " S");
}

void TzkCustomPDFEngine::EncodeClosedArc(const std::array<double, 8>& v, const TPen& pen,
                                         const TBrush* brush, bool throughCentre) {
    if (!PenStrokes(&pen) && !BrushFills(brush)) {
        return;
    }
    TzkArcFrame frame;
    std::string p = EncodePDFArc(v, pen, frame);
    if (throughCentre) {
        p += " " + NumToStr(frame.Centre.X) + " " + NumToStr(frame.Centre.Y) + " l";
    }
    std::string t;
    if (BrushFills(brush)) {
        t += FillSetup(brush) + p + " f ";
    }
    if (PenStrokes(&pen)) {
        t += StrokeSetup(pen) + p + " s";
    }
    WriteShape(t);
}

void TzkCustomPDFEngine::EncodePie(double x1, double y1, double x2, double y2, double x3, double y3,
                                   double x4, double y4, const TPen& pen, const TBrush* brush) {
    EncodeClosedArc({x1, y1, x2, y2, x3, y3, x4, y4}, pen, brush, true);
}

void TzkCustomPDFEngine::EncodeChord(double x1, double y1, double x2, double y2, double x3,
                                     double y3, double x4, double y4, const TPen& pen,
                                     const TBrush* brush) {
    EncodeClosedArc({x1, y1, x2, y2, x3, y3, x4, y4}, pen, brush, false);
}

// --- poly-lines, polygons, Bezier curves -------------------------------------------------------

void TzkCustomPDFEngine::EncodePolyLine(std::span<const TzkPoint> points, bool isClosed,
                                        const TPen& pen, const TBrush* brush) {
    if (points.empty()) {
        return;
    }
    if (IsRecordingPath()) {
        for (const TzkPoint& p : points) {
            if (FDoc->Path.FFirstPoint) {
                RecordFirstPoint(p.X, p.Y);
            } else {
                FDoc->Path.FPath += PointText(p.X, p.Y) + " l ";
            }
        }
        if (isClosed) {
            FDoc->Path.FPath += "h ";
        }
        return;
    }
    std::string path;
    for (std::size_t i = 0; i < points.size(); ++i) {
        path += PointText(points[i].X, points[i].Y) + (i == 0 ? " m " : " l ");
    }
    std::string t;
    if (isClosed) {
        const bool fill = BrushFills(brush), stroke = !PenClear(&pen);
        if (!fill && !stroke) {
            return; // nothing to paint
        }
        path += PointText(points[0].X, points[0].Y) + " l ";
        t = FillSetup(brush) + (stroke ? StrokeSetup(pen) : "") + path;
        // Even-odd filling with and without an outline alike.
        t += fill && stroke ? "B* " : (stroke ? " S " : " f* ");
    } else if (!PenClear(&pen)) {
        t = StrokeSetup(pen) + path + " S ";
    }
    WriteShape(t);
}

void TzkCustomPDFEngine::EncodePolyBezier(std::span<const TzkPoint> points, const TPen& pen) {
    if (IsRecordingPath()) {
        if (points.empty()) {
            return;
        }
        if (FDoc->Path.FFirstPoint) {
            RecordFirstPoint(points[0].X, points[0].Y);
        }
        FDoc->Path.FPath += BezierCurves(points);
        return;
    }
    if (!PenStrokes(&pen) || points.size() <= 3) {
        return;
    }
    WriteShape(StrokeSetup(pen) + PointText(points[0].X, points[0].Y) + " m " +
               BezierCurves(points) + "S");
}

std::string TzkCustomPDFEngine::BezierCurves(std::span<const TzkPoint> points) const {
    std::string t;
    for (std::size_t i = 1; i + 2 < points.size(); i += 3) {
        t += PointText(points[i].X, points[i].Y) + " " +
             PointText(points[i + 1].X, points[i + 1].Y) + " " +
             PointText(points[i + 2].X, points[i + 2].Y) + " c ";
    }
    return t;
}

void TzkCustomPDFEngine::EncodePolyPolyline(TzkPolyShapeItem& item, bool isPolygon) {
    if (item.Shapes.empty() || !item.Shapes.front()) {
        return;
    }
    const TPen& pen = item.Shapes.front()->Pen;
    const TBrush* brush = item.Shapes.front()->BrushOrNull();
    const bool stroke = PenStrokes(&pen);
    if (!stroke && !(isPolygon && BrushFills(brush))) {
        return;
    }
    std::string path;
    for (const auto& shape : item.Shapes) {
        if (!shape || shape->Points.empty()) {
            continue;
        }
        const std::vector<TzkPoint>& pts = shape->Points;
        for (std::size_t i = 0; i < pts.size(); ++i) {
            path += PointText(pts[i].X, pts[i].Y) + (i == 0 ? " m " : " l ");
        }
        if (isPolygon) {
            path += PointText(pts[0].X, pts[0].Y) + " l ";
        }
    }
    if (path.empty()) {
        return;
    }
    std::string t = stroke ? StrokeSetup(pen) : "";
    if (isPolygon) {
        t += MultiPartFill(brush, path, item.FillAlternate);
    }
    if (stroke) {
        t += "\r\n" + path + (isPolygon ? "s" : "S");
    }
    WriteShape(t);
}

void TzkCustomPDFEngine::EncodePolyPolygon(TzkPolyPolygonItem& item) {
    const TPen* pen = OrNull(item.Pen);
    const TBrush* brush = OrNull(item.Brush);
    std::string path;
    for (const std::span<const TzkPoint> poly : item.Polygons()) {
        for (std::size_t i = 0; i < poly.size(); ++i) {
            path += PointText(poly[i].X, poly[i].Y) + (i == 0 ? " m " : " l ") + "\r\n";
        }
        if (!poly.empty()) {
            path += "h\r\n"; // every polygon is closed, not only the last
        }
    }
    if (path.empty() || (!BrushFills(brush) && PenClear(pen))) {
        return;
    }
    path += "\r\n";
    std::string t = "\r\n" + MultiPartFill(brush, path, item.FillAlternate);
    if (!PenClear(pen)) {
        t += "\r\n" + StrokeSetup(*pen) + path + " s";
    }
    WriteShape(t);
}

// --- path items --------------------------------------------------------------------------------

std::string TzkCustomPDFEngine::PathSetup(const TPen* pen, const TBrush* brush) {
    const bool brushClear = brush == nullptr || brush->Style == TBrushStyle::bsClear;
    // A hatched brush fills with its pattern, as shapes do; other brushes with their colour.
    const std::string fill = brushClear          ? std::string()
                             : BrushHatch(brush) ? HatchSetup(*brush)
                                                 : ColorToPDFColor(brush->Color) + " rg";
    if (PenClear(pen)) {
        return fill.empty() ? "" : fill + "\r\n";
    }
    std::string s =
        GetLineStyle(*pen) + PenWidthText(*pen) + " w " + ColorToPDFColor(pen->Color) + " RG ";
    if (!fill.empty()) {
        s += fill + " ";
    }
    return s + "\r\n";
}

void TzkCustomPDFEngine::PaintPath(const TzkPathItem& item, const std::string& op) {
    TzkPDFPathState& recorded = FDoc->Path;
    if (!recorded.FPath.empty()) {
        WriteShape(PathSetup(OrNull(item.Pen), OrNull(item.Brush)) + recorded.FPath + op + "\r\n");
    }
    recorded.FPathStatus = TzkPathStatus::psNoPath;
    recorded.FPath.clear();
}

void TzkCustomPDFEngine::EncodePathItem(TzkPathItem& item) {
    TzkPDFPathState& recorded = FDoc->Path;
    const bool alt = item.FillAlternate;
    switch (item.PathOperation) {
    case TzkPathOperation::poBeginPath:
        recorded.FPathStatus = TzkPathStatus::psPathBegins;
        recorded.FFirstPoint = true;
        recorded.FPath.clear();
        break;
    case TzkPathOperation::poEndPath:
        if (IsRecordingPath()) {
            recorded.FIsPathClosed = false;
            recorded.FPathStatus = TzkPathStatus::psPathEnds;
        }
        break;
    case TzkPathOperation::poCloseFigure:
        if (IsRecordingPath()) {
            recorded.FIsPathClosed = true;
            recorded.FFirstPoint = true;
            if (!recorded.FPath.empty()) {
                recorded.FPath += "h "; // close this figure, not only the last one
            }
        }
        break;
    case TzkPathOperation::poAbortPath:
        WriteContent(" n \r\n");
        recorded.FPath.clear();
        recorded.FPathStatus = TzkPathStatus::psNoPath;
        break;
    case TzkPathOperation::poFillPath:
        PaintPath(item, alt ? "h f*" : "h f");
        break;
    case TzkPathOperation::poStrokeAndFillPath: {
        const bool penClear = PenClear(OrNull(item.Pen));
        const bool brushClear = !item.Brush || item.Brush->Style == TBrushStyle::bsClear;
        std::string op;
        if (penClear) {
            op = alt ? "f*" : (recorded.FIsPathClosed ? "f" : "F");
        } else if (brushClear) {
            op = recorded.FIsPathClosed ? "s" : "S";
        } else if (recorded.FIsPathClosed) {
            op = alt ? "b*" : "b";
        } else {
            op = alt ? "B*" : "B";
        }
        PaintPath(item, op);
        break;
    }
    case TzkPathOperation::poStrokePath:
        PaintPath(item, recorded.FIsPathClosed ? "s" : "S");
        break;
    case TzkPathOperation::poSelectClipPath:
        SelectClipPath(item);
        break;
    }
}

void TzkCustomPDFEngine::EncodePolyDraw(TzkPolyDrawItem& item) {
    TzkPDFPathState& recorded = FDoc->Path;
    if (!IsRecordingPath()) {
        return;
    }
    const std::size_t n = std::min(item.Points.size(), item.Operations.size());
    auto pt = [&](std::size_t i) { return PointText(item.Points[i].X, item.Points[i].Y); };
    for (std::size_t i = 0; i < n;) {
        switch (item.Operations[i]) {
        case 6:
            recorded.FPath += pt(i) + " m " + "\r\n";
            recorded.FInitialPos = item.Points[i];
            recorded.FFirstPoint = false;
            ++i;
            break;
        case 2:
            recorded.FPath += pt(i) + " l " + "\r\n";
            ++i;
            break;
        case 3:
            recorded.FPath += pt(i) + " l " + "\r\n";
            recorded.FIsPathClosed = true;
            ++i;
            break;
        case 4:
            if (i + 2 >= n) {
                return; // a curve needs three points; the rest of the array is not there
            }
            recorded.FPath += pt(i) + " " + pt(i + 1) + " " + pt(i + 2) + " c ";
            if (item.Operations[i + 2] == 5) {
                recorded.FIsPathClosed = true;
            }
            i += 3;
            if (i < n && item.Operations[i] == 5) {
                recorded.FIsPathClosed = true;
                ++i;
            }
            break;
        default:
            ++i;
            break;
        }
    }
}

// --- clipping ----------------------------------------------------------------------------------

std::string TzkCustomPDFEngine::OpenClipState(bool replace) {
    // Exactly one save is open for a clip state, so the one restore that ends it never
    // reaches the page's own graphics state.
    std::string s;
    if (!FIsClipState) {
        s = " q ";
    } else if (replace) {
        s = " Q q ";
    }
    FIsClipState = true;
    return s;
}

void TzkCustomPDFEngine::EncodeClipRect(TzkClipItem& item) {
    if (item.Restore) {
        if (FIsClipState) {
            WriteContent(" Q \r\n");
            FIsClipState = false;
        }
        return;
    }
    std::string path;
    const std::size_t n = item.ClipRects.size();
    for (std::size_t i = n == 1 ? 0 : 1; i < n; ++i) {
        const TRect& r = item.ClipRects[i];
        const std::string tl = PointText(r.Left, r.Top);
        path += tl + " m " + "\r\n" + PointText(r.Right, r.Top) + " l " + "\r\n" +
                PointText(r.Right, r.Bottom) + " l " + "\r\n" + PointText(r.Left, r.Bottom) +
                " l " + "\r\n" + tl + " l " + "\r\n";
    }
    if (item.Mode == 5 && !path.empty()) {
        // RGN_COPY: the region replaces the clip in force.
        WriteContent(OpenClipState(true) + "\r\n" + path + " W* n " + "\r\n");
    } else if (!FIsClipState) {
        const std::string open = OpenClipState(false);
        WriteContent(item.Mode == 1 && !path.empty() ? open + path + " W* n " + "\r\n"
                                                     : open + "\r\n");
    } else if (item.Mode == 1 && !path.empty()) {
        // Intersects with the clip in force (a region of one rectangle too), inside the state
        // already open.
        WriteContent(path + " W* n " + "\r\n");
    }
}

void TzkCustomPDFEngine::SelectClipPath(const TzkPathItem& item) {
    TzkPDFPathState& recorded = FDoc->Path;
    if (recorded.FIsPathClosed && !recorded.FPath.empty()) {
        recorded.FPath += PointText(recorded.FInitialPos.X, recorded.FInitialPos.Y) + " l ";
    }
    std::string t;
    if (!recorded.FPath.empty() && (item.Mode == 5 || item.Mode == 1)) {
        // Mode 5 replaces the clip in force, mode 1 intersects with it.
        const std::string op =
            item.Mode == 5 ? " W* n " : (recorded.FIsClipPath ? " W n " : " W* n ");
        t = "\r\n" + OpenClipState(item.Mode == 5) + "\r\n" + recorded.FPath + op + "\r\n";
        recorded.FIsClipPath = true;
    } else {
        t = OpenClipState(false); // nothing to clip by; the state is open all the same
    }
    recorded.FPathStatus = TzkPathStatus::psNoPath;
    WriteContent(t);
    recorded.FPath.clear();
}

void TzkCustomPDFEngine::EncodeEOF(TzkEOFItem& item) {
    if (item.Status && FIsClipState) {
        WriteContent(" Q ");
        FIsClipState = false;
    }
}

// --- image frame and background ----------------------------------------------------------------

std::string TzkCustomPDFEngine::DrawBorder(const TzkImageItem& item) {
    const TzkRect& r = item.DisplayRect();
    const double theta = DegreesToRadians(item.Settings().Inclination());
    const TzkPoint p0 = ToPDF(r.Left, r.Top);
    const double w = LengthX(r.Right - r.Left), h = LengthY(r.Bottom - r.Top);
    const TzkPoint p1{p0.X + w * std::cos(theta), p0.Y + w * std::sin(theta)};
    const TzkPoint p3{p0.X + h * std::sin(theta), p0.Y - h * std::cos(theta)};
    const double diag = std::sqrt(w * w + h * h), phi = theta - std::atan2(h, w);
    const TzkPoint p2{p0.X + diag * std::cos(phi), p0.Y + diag * std::sin(phi)};
    const std::string outline = Pair(p0) + " m " + Pair(p3) + " l " + Pair(p2) + " l " + Pair(p1) +
                                " l " + Pair(p0) + " l ";

    std::string t;
    const TBrush& brush = item.Brush();
    if (BrushSolid(&brush)) {
        t += "\r\nq\r\n" + ColorToPDFColor(brush.Color) + " rg" + "\r\n" + outline + "\r\n" + "f" +
             "\r\n" + "Q";
    } else if (BrushHatch(&brush)) {
        t += "\r\nq\r\n" + HatchSetup(brush) + "\r\n" + "n" + "\r\n" + outline + "\r\n" + "h" +
             "\r\n" + "f" + "\r\n" + "Q";
    }
    const TzkFrame& frame = item.Frame();
    const bool anySide = frame.IsLeft() || frame.IsTop() || frame.IsRight() || frame.IsBottom();
    if (!item.Settings().IsFrame() || PenClear(&item.Pen()) || !anySide) {
        return t;
    }
    t += std::string("\r\n") + "q" + "\r\n" + GetLineStyle(item.Pen()) + PenWidthText(item.Pen()) +
         " w" + "\r" + ColorToPDFColor(item.Pen().Color) + " RG";
    if (frame.IsLeft() && frame.IsTop() && frame.IsRight() && frame.IsBottom()) {
        return t + "\r\n" + outline + "\r\n" + " s Q";
    }
    const std::pair<bool, std::pair<TzkPoint, TzkPoint>> sides[] = {
        {frame.IsLeft(), {p3, p0}},
        {frame.IsTop(), {p0, p1}},
        {frame.IsRight(), {p1, p2}},
        {frame.IsBottom(), {p2, p3}},
    };
    for (const auto& [present, line] : sides) {
        if (present) {
            t += "\r\n" + Pair(line.first) + " m " + "\r\n" + Pair(line.second) + " l ";
        }
    }
    return t + "\r\n" + "S" + "\r\n" + "Q";
}

} // namespace pressglint

// TzkMetafileProcessor: the record loop, coordinate mapping and the items it adds.
#include "engine/zkMetafileProcessor.h"

#include "engine/zkImageItems.h"
#include "engine/zkMetafileProcessor_internal.h"
#include "engine/zkMetafileRecord.h"

#include <algorithm>
#include <cmath>

namespace pressglint {

// A kind of item is translated only if the engine is asked to render it and is also able to. The
// answers are taken once here, so later changes to the engine's settings do not reach this object.
// It keeps a pointer to the engine, which must outlive it.
TzkMetafileProcessor::TzkMetafileProcessor(TzkCustomDocumentEngine& engine) : FEngine(&engine) {
    const TzkItemsToRender items = engine.ItemsToRender();
    const TzkCapabilities caps = engine.Capabilities();
    FProcessText =
        items.Contains(TzkItemsToRenderKind::irText) && caps.Contains(TzkCapabilityKind::ckText);
    FProcessImage =
        items.Contains(TzkItemsToRenderKind::irImage) && caps.Contains(TzkCapabilityKind::ckImage);
    FProcessShape =
        items.Contains(TzkItemsToRenderKind::irShape) && caps.Contains(TzkCapabilityKind::ckShape);
    ResetState();
}

TzkMetafileProcessor::~TzkMetafileProcessor() = default;

// Puts the drawing state back to its defaults and empties the object table and the saved states.
// The start offset and the outer transform are left alone, as Execute sets them. The multipliers
// start at 1 because the extents are zero until records set them.
void TzkMetafileProcessor::ResetState() {
    FROP2 = 13;
    FStretchMode = 0;
    FICMMode = 0;
    FPolyFillMode = 1;
    FBKColor = clWhite;
    FMapMode = 0;
    FMiterLimit = 10.0F;
    FCurrentFont = TzkFont{};
    FCurrentBrush = TBrush{};
    FCurrentPen = TPen{};
    FCurrentPenJoin = TzkPenJoinStyle::pjsNone;
    FCurrentPenCap = TzkPenCapStyle::pcsNone;
    FCurrentPalette = TzkPalette{};
    FTextAlignment = TzkEMFAlignments{TzkEMFAlignment::TA_LEFT};
    FTextColor = clBlack;
    FCurrentPathPoint = TPoint{};
    FUpdatePathX = 0;
    FBKMode = 2;
    FSymbolCharsetFontIdx = -1;
    FGDIOBJList.clear();
    FIsWindowsExt = false;
    FXForm = TXForm{};
    FMetaState.clear();
    FViewPortOrigin = FWindowOrigin = TPoint{};
    FViewPortExtent = FWindowExtent = TzkSize{};
    FMapMXmul = FMapMYmul = 1.0;
}

namespace {

/// Pixels of 96 per inch in one device pixel of the metafile's reference device, as the
/// platform maps the picture frame: the device's whole millimetres over its pixels. Device
/// units are that device's pixels (1200 per inch in some programs' files). A device whose
/// millimetres are those of a 96 px/inch screen of its pixels, rounded (1920 x 1080 px as
/// 508 x 286 mm), counts as exactly 96 per inch.
double DeviceScale(int pixels, int millimeters) {
    if (pixels <= 0 || millimeters <= 0) {
        return 1.0;
    }
    if (std::llround(pixels * 25.4 / CPixelsPerInch) == millimeters) {
        return 1.0;
    }
    // For 12000 pixels over 254 mm, which is 1200 per inch, this gives 254 * (96 / 25.4) / 12000 =
    // 0.08, so 100 device units become 8 pixels.
    return millimeters * (CPixelsPerInch / 25.4) / pixels;
}

/// A frame coordinate (0.01 mm) in the reference device's pixels (of 96 per inch when the
/// header names no device).
double FrameToDevice(int frame, int pixels, int millimeters) {
    const double perMillimeter = millimeters > 0 && pixels > 0
                                     ? static_cast<double>(pixels) / millimeters
                                     : CPixelsPerInch / 25.4;
    return frame / 100.0 * perMillimeter;
}

} // namespace

void TzkMetafileProcessor::Execute(const TMetafile& metafile, double aStartX, double aStartY) {
    FStartX = aStartX;
    FStartY = aStartY;
    const TMetafileHeader& h = metafile.Header();
    const double kx = DeviceScale(h.DevicePixelsX, h.DeviceMillimetersX);
    const double ky = DeviceScale(h.DevicePixelsY, h.DeviceMillimetersY);
    // The frame's top-left corner lands at the start, as when the file is stretched into a
    // rectangle: programs write frames that begin anywhere, negative ones too.
    double fx = 0, fy = 0;
    if (h.Frame.Right > h.Frame.Left && h.Frame.Bottom > h.Frame.Top) {
        fx = FrameToDevice(h.Frame.Left, h.DevicePixelsX, h.DeviceMillimetersX) * SX();
        fy = FrameToDevice(h.Frame.Top, h.DevicePixelsY, h.DeviceMillimetersY) * SY();
    }
    FOuter = TXForm{kx, 0, 0, ky, -fx * kx, -fy * ky};
    EnumEnhMetaFile(metafile, [this](const std::uint8_t* record, std::size_t size) {
        if (!IsEmfRecordSafe(record, size)) {
            return; // a record that does not hold what it claims is skipped
        }
        try {
            ProcessRecord(emf::TRecordView(record, size));
        } catch (const Exception&) {
            // A record the translation cannot take (a bitmap that is not valid or too large,
            // a size beyond the checked arithmetic): skipped, the next one follows.
        }
    });
    while (!FNested.empty()) {
        EndNested();
    }
}

void TzkMetafileProcessor::ProcessRecord(const emf::TRecordView& rec) {
    switch (rec.Type()) {
    case U_EMR_CREATEPEN:
        CreatePen(rec);
        return;
    case U_EMR_EXTCREATEPEN:
        ExtCreatePen(rec);
        return;
    case U_EMR_CREATEBRUSHINDIRECT:
        CreateBrushIndirect(rec);
        return;
    case U_EMR_CREATEMONOBRUSH:
        CreatePatternBrush(rec, true);
        return;
    case U_EMR_CREATEDIBPATTERNBRUSHPT:
        CreatePatternBrush(rec, false);
        return;
    case U_EMR_EXTCREATEFONTINDIRECTW:
        if (FProcessText) {
            ExtCreateFontIndirectW(rec);
        }
        return;
    case U_EMR_CREATEPALETTE:
        CreatePalette(rec);
        return;
    case U_EMR_SELECTOBJECT:
        SelectObject(rec);
        return;
    case U_EMR_SELECTPALETTE:
        // The index follows the 8 bytes of record type and size. A record too short to hold it, an
        // unknown index or an object of another type leaves the current palette as it was.
        if (auto index = rec.U32(8); index) {
            if (const TzkGDIOBJ* obj = ObjectAt(*index);
                obj && obj->GDIOBJType == TzkGDIOBJType::goPalette) {
                FCurrentPalette = obj->Palette;
            }
        }
        return;
    case U_EMR_DELETEOBJECT:
        DeleteObject(rec);
        return;
    case U_EMR_EXTTEXTOUTA:
    case U_EMR_EXTTEXTOUTW:
        if (FProcessText) {
            ExtTextOut(rec, rec.Type() == U_EMR_EXTTEXTOUTW);
        }
        return;
    default:
        break;
    }
    // The handlers are tried in this order and the first to return true ends the search. One that
    // acts on a record but returns false would let a later handler process it again.
    if (ProcessStateRecord(rec) || ProcessClipRecord(rec) || ProcessRasterRecord(rec)) {
        return;
    }
    ProcessDrawingRecord(rec);
}

// ---- coordinate mapping -------------------------------------------------------------------------

double TzkMetafileProcessor::SX() const {
    // Converts input device pixels to 96 per inch: at an input resolution of 600 the factor is
    // 0.16.
    return static_cast<double>(CPixelsPerInch) / FEngine->InputXRes();
}

double TzkMetafileProcessor::SY() const {
    return static_cast<double>(CPixelsPerInch) / FEngine->InputYRes();
}

TzkPoint TzkMetafileProcessor::World(double x, double y) const {
    return TzkPoint{x * FXForm.eM11 + y * FXForm.eM21 + FXForm.eDx,
                    x * FXForm.eM12 + y * FXForm.eM22 + FXForm.eDy};
}

TzkPoint TzkMetafileProcessor::Outer(const TzkPoint& p) const {
    return TzkPoint{p.X * FOuter.eM11 + p.Y * FOuter.eM21 + FOuter.eDx,
                    p.X * FOuter.eM12 + p.Y * FOuter.eM22 + FOuter.eDy};
}

double TzkMetafileProcessor::OuterScale() const {
    // The root of the determinant's magnitude is one average scale for lengths without direction,
    // such as pen widths. Scales of 2 and 8 give 4, and a pure rotation gives 1. The casts keep
    // the products of floats from overflowing.
    return std::sqrt(std::fabs(static_cast<double>(FOuter.eM11) * FOuter.eM22 -
                               static_cast<double>(FOuter.eM12) * FOuter.eM21));
}

namespace {

// Positions stay finite and within what the outputs write: a metafile may hold coordinates
// and transforms whose products overflow.
constexpr double CMaxCoordinate = 1e9;

double Bounded(double v) {
    if (std::isnan(v)) {
        return 0;
    }
    return std::clamp(v, -CMaxCoordinate, CMaxCoordinate);
}

TzkPoint Bounded(const TzkPoint& p) {
    return TzkPoint{Bounded(p.X), Bounded(p.Y)};
}

} // namespace

// Differs from ApplyMMWithOrigin in leaving out the viewport origin and the outer move. The window
// origin and the world transform's own move still take part.
TzkPoint TzkMetafileProcessor::ApplyMM(double x, double y) const {
    const TzkPoint w = World(x, y);
    const double mx = IsAnisotropic() ? FMapMXmul : 1.0;
    const double my = IsAnisotropic() ? FMapMYmul : 1.0;
    const TzkPoint p{(w.X - FWindowOrigin.X) * mx * SX(), (w.Y - FWindowOrigin.Y) * my * SY()};
    // Inside a played metafile: its transform without the move (this is a size).
    return Bounded(
        TzkPoint{p.X * FOuter.eM11 + p.Y * FOuter.eM21, p.X * FOuter.eM12 + p.Y * FOuter.eM22});
}

// Applies the world transform, then window to viewport, then the outer transform. With an identity
// world transform, x = 100, window origin 20, multiplier 0.5, SX of 1 and viewport origin 10 give
// 80 * 0.5 + 10 = 50; an outer scale of 0.08 makes that 4. The viewport origin is added after
// scaling, so the multiplier and SX do not touch it.
TzkPoint TzkMetafileProcessor::ApplyMMWithOrigin(double x, double y) const {
    const TzkPoint w = World(x, y);
    const double mx = IsAnisotropic() ? FMapMXmul : 1.0;
    const double my = IsAnisotropic() ? FMapMYmul : 1.0;
    return Bounded(Outer(TzkPoint{(w.X - FWindowOrigin.X) * mx * SX() + FViewPortOrigin.X,
                                  (w.Y - FWindowOrigin.Y) * my * SY() + FViewPortOrigin.Y}));
}

// Maps two opposite corners and does not sort them: a mirroring transform can return Right below
// Left, so callers must not assume an order.
TzkRect TzkMetafileProcessor::ApplyMMToRect(const TRect& r) const {
    const TzkPoint a = ApplyMMWithOrigin(r.Left, r.Top);
    const TzkPoint b = ApplyMMWithOrigin(r.Right, r.Bottom);
    return TzkRect{a.X, a.Y, b.X, b.Y};
}

// The start offset is added after all mapping and is therefore never scaled. The sum is bounded
// again because it can pass the limit that each mapped value kept.
TzkPoint TzkMetafileProcessor::Place(double x, double y) const {
    const TzkPoint p = ApplyMMWithOrigin(x, y);
    return Bounded(TzkPoint{p.X + FStartX, p.Y + FStartY});
}

// Has to run after a change of either extent or of the mapping mode, as the mapping methods read
// only the stored quotients. A viewport of 500 over a window of 1000 gives 0.5; extents of
// opposite sign give a negative multiplier, which flips the axis.
void TzkMetafileProcessor::RecomputeMultipliers() {
    if (!IsAnisotropic()) {
        return;
    }
    // Extents are never zero (records that would make one are refused), but a multiplier
    // must stay finite whatever comes.
    FMapMXmul =
        FWindowExtent.cx != 0 ? static_cast<double>(FViewPortExtent.cx) / FWindowExtent.cx : 1.0;
    FMapMYmul =
        FWindowExtent.cy != 0 ? static_cast<double>(FViewPortExtent.cy) / FWindowExtent.cy : 1.0;
}

double TzkMetafileProcessor::MapPenLength(double length) const {
    double w = length * FXForm.eM11;
    if (IsAnisotropic()) {
        const double viewport = FViewPortExtent.cx / SX();
        const double ratio = viewport != 0 ? FWindowExtent.cx / viewport : 0.0;
        if (ratio != 0 && std::isfinite(ratio)) {
            w = length / ratio * SX() * FXForm.eM11;
        }
    }
    w = std::fabs(w * OuterScale());
    if (!std::isfinite(w) || w > 1e6) {
        w = 1e6;
    }
    return w;
}

void TzkMetafileProcessor::SetPenWidth(TPen& pen, double width) const {
    // A width of 0 is the thinnest line: one pixel.
    pen.FineWidth = MapPenLength(width);
    pen.Width = std::max(1, static_cast<int>(std::lround(pen.FineWidth)));
    if (pen.FineWidth == 0) {
        pen.FineWidth = pen.Width;
    }
}

TColor TzkMetafileProcessor::FilterColor(std::uint32_t colorRef) {
    // Values with anything in the top byte are not plain RGB, as with palette references, and
    // become black.
    return colorRef >= 0x1000000 ? clBlack : colorRef;
}

// ---- items --------------------------------------------------------------------------------------

TzkDocumentItemList* TzkMetafileProcessor::CurrentList() const {
    return FEngine->FCurrentDocumentItemList;
}

TzkDocumentItem* TzkMetafileProcessor::LastItem() const {
    TzkDocumentItemList* list = CurrentList();
    // The list keeps ownership, so the pointer is good only while the item stays in it. Callers
    // must expect null when there is no list or it is empty.
    return list && !list->empty() ? list->back().get() : nullptr;
}

TzkDocumentItem* TzkMetafileProcessor::Add(std::unique_ptr<TzkDocumentItem> item) {
    return FEngine->AddDocumentItem(std::move(item));
}

// The shape gets its own copy of the pen and brush in force now, so records that select other
// objects later do not alter it. An unfilled shape keeps the brush it was constructed with.
std::unique_ptr<TzkShapeItem> TzkMetafileProcessor::NewShape(TzkShapeType type, bool filled) const {
    auto shape = std::make_unique<TzkShapeItem>(type, filled);
    shape->Pen = FCurrentPen;
    if (filled) {
        shape->Brush = FCurrentBrush;
    }
    shape->PenJoinStyle = FCurrentPenJoin;
    shape->PenCapStyle = FCurrentPenCap;
    return shape;
}

} // namespace pressglint

// TMetafileCanvas: drawing calls recorded as EMF records through libUEMF's writer functions.
#include "platform/graphics/Metafile.h"

#include "platform/Narrow.h"

#include <uemf.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace pressglint {

namespace {

U_POINTL PointL(int x, int y) {
    return U_POINTL{x, y};
}

U_RECTL RectL(int l, int t, int r, int b) {
    return U_RECTL{l, t, r, b};
}

U_RECTL RectL(const TRect& r) {
    return RectL(r.Left, r.Top, r.Right, r.Bottom);
}

// Bounds are recorded as the normalised rectangle.
U_RECTL BoxL(int x1, int y1, int x2, int y2) {
    return RectL(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2));
}

// ColorToRGB runs before the split, so the three channels are taken from its result and not from
// the raw TColor value. The fourth byte of the EMF colour is reserved and stays 0.
U_COLORREF ColorRef(TColor c) {
    const TColor rgb = ColorToRGB(c);
    return U_COLORREF{GetRValue(rgb), GetGValue(rgb), GetBValue(rgb), 0};
}

std::uint32_t PenStyleCode(TPenStyle s) {
    return static_cast<std::uint32_t>(s); // psSolid .. psInsideFrame are PS_SOLID .. 6
}

// TFont's pitch (0 default, 1 variable, 2 fixed) as the logical font's pitch bits.
std::uint8_t PitchBits(int pitch) {
    return pitch == 1 ? U_VARIABLE_PITCH : pitch == 2 ? U_FIXED_PITCH : U_DEFAULT_PITCH;
}

// Copies the points into libUEMF's own point type, in the same order and number. The callers keep
// the vector in a local variable because the writer functions read the points through a raw
// pointer.
std::vector<U_POINTL> PointsL(std::span<const TPoint> points) {
    std::vector<U_POINTL> out;
    out.reserve(points.size());
    for (const auto& p : points) {
        out.push_back(PointL(p.X, p.Y));
    }
    return out;
}

// A bottom-up 24-bit device-independent bitmap of `bmp`: header and rows.
struct TDib {
    U_BITMAPINFOHEADER Header{};
    // Height times stride bytes, the last picture row first, each row padded to a multiple of 4
    // bytes.
    std::vector<char> Bits;
};

// Reads the bitmap row by row as colours, so the result is 24-bit whatever way `bmp` stores its
// pixels. SyncBrush uses it for pattern brushes and BitBlt for pictures.
TDib MakeDib(const TBitmap& bmp) {
    TDib dib;
    const int w = bmp.Width(), h = bmp.Height();
    // DIB rows must start on 4-byte boundaries, so the 3 bytes a pixel are rounded up. A width of
    // 5 gives 15 + 3 = 18, masked to 16; a width of 4 gives 15, masked to 12, with no padding.
    const std::size_t stride = (static_cast<std::size_t>(w) * 3 + 3) & ~std::size_t{3};
    // The buffer starts zeroed, which also sets the padding bytes at the row ends that the loop
    // below does not write. The product goes through checkedMul because width and height together
    // decide the allocation.
    dib.Bits.assign(checkedMul(stride, static_cast<std::uint64_t>(h)), 0);
    std::vector<TColor> row(static_cast<std::size_t>(w));
    for (int y = 0; y < h; ++y) {
        bmp.GetRowColors(y, row.data());
        // A positive height in the header means bottom-up rows, so picture row 0 goes to the last
        // stride of the buffer. With h = 3, rows 0, 1, 2 land at strides 2, 1, 0.
        char* out = dib.Bits.data() + static_cast<std::size_t>(h - 1 - y) * stride;
        for (int x = 0; x < w; ++x) {
            const TColor c = row[static_cast<std::size_t>(x)];
            // A 24-bit DIB stores each pixel as blue, green, red.
            out[3 * x] = static_cast<char>(GetBValue(c));
            out[3 * x + 1] = static_cast<char>(GetGValue(c));
            out[3 * x + 2] = static_cast<char>(GetRValue(c));
        }
    }
    // One plane of 24 bits, uncompressed, without a colour table. The two 3780 values are pixels
    // per metre, which is about 96 pixels per inch, the resolution TMetafile uses for its width
    // and height.
    dib.Header = bitmapinfoheader_set(w, h, 1, 24, U_BI_RGB, narrow<std::uint32_t>(dib.Bits.size()),
                                      3780, 3780, 0, 0);
    return dib;
}

// A raster graphic as a 24-bit bitmap (a TBitmap as it is, any other kind drawn into one).
std::unique_ptr<TBitmap> AsBitmap(const TGraphic& g) {
    auto bmp = std::make_unique<TBitmap>(g.Width(), g.Height());
    bmp->Canvas().Draw(0, 0, g);
    return bmp;
}

} // namespace

// The single exit for records built by libUEMF: it takes ownership of the malloc'd `record` and
// frees it whether or not the append succeeds. A null pointer means the writer function failed,
// and it becomes an exception here, so callers can pass a writer's result straight in without
// testing it.
void TMetafileCanvas::Emit(char* record) {
    if (!record) {
        throw EOutOfResources("Metafile record could not be made");
    }
    std::uint32_t size = 0;
    // The size field follows the 4-byte type in each EMF record. It is copied out with memcpy
    // because `record` is only a char pointer.
    std::memcpy(&size, record + 4, 4);
    try {
        FTarget->AddRecordBytes(reinterpret_cast<const std::uint8_t*>(record), size);
    } catch (...) {
        std::free(record);
        throw;
    }
    std::free(record);
}

// Hands out the lowest free index and grows the table only when none is free, which keeps the
// handle numbers small. With pen 1 and brush 2 in use, a changed pen gets 3 and then releases 1,
// so the next new object gets 1 again.
std::uint32_t TMetafileCanvas::NewHandle() {
    for (std::size_t i = 1; i < FHandlesInUse.size(); ++i) {
        if (!FHandlesInUse[i]) {
            FHandlesInUse[i] = true;
            return static_cast<std::uint32_t>(i);
        }
    }
    FHandlesInUse.push_back(true);
    return static_cast<std::uint32_t>(FHandlesInUse.size() - 1);
}

// Handle 0 stands for "nothing created yet", so the first sync of each object kind can call this
// without a special case. The index is marked free only after the delete record has been appended;
// if Emit throws, it stays reserved.
void TMetafileCanvas::DeleteHandle(std::uint32_t handle) {
    if (handle == 0 || handle >= FHandlesInUse.size()) {
        return;
    }
    Emit(U_EMRDELETEOBJECT_set(handle));
    FHandlesInUse[handle] = false;
}

// Brings the recording's pen in line with FPen, and writes nothing when the recorded pen is still
// equal. Callers change Pen() freely; the records appear at the next call that needs a pen.
void TMetafileCanvas::SyncPen() {
    if (FPenRecorded && FRecordedPen == FPen) {
        return;
    }
    const std::uint32_t handle = NewHandle();
    // A logical pen holds its width in the x member of a point; y is not used.
    const U_LOGPEN pen =
        logpen_set(PenStyleCode(FPen.Style), U_POINT{FPen.Width, 0}, ColorRef(FPen.Color));
    Emit(U_EMRCREATEPEN_set(handle, pen));
    Emit(U_EMRSELECTOBJECT_set(handle));
    // The old pen goes last: by now the new one is selected, so the object being deleted is no
    // longer in use. This is also why the new handle has to be taken before the old one is
    // released.
    DeleteHandle(FPenHandle);
    FPenHandle = handle;
    FRecordedPen = FPen;
    FPenRecorded = true;
}

// Works like SyncPen, with three kinds of brush: a non-empty Bitmap wins over Style and becomes a
// pattern brush, bsClear becomes a null brush, and the styles other than bsSolid become hatches.
void TMetafileCanvas::SyncBrush() {
    if (FBrushRecorded && FRecordedBrush == FBrush) {
        return;
    }
    const std::uint32_t handle = NewHandle();
    if (FBrush.Bitmap && !FBrush.Bitmap->Empty()) {
        TDib dib = MakeDib(*FBrush.Bitmap);
        U_BITMAPINFO bmi{};
        bmi.bmiHeader = dib.Header;
        Emit(U_EMRCREATEDIBPATTERNBRUSHPT_set(handle, U_DIB_RGB_COLORS, &bmi,
                                              narrow<std::uint32_t>(dib.Bits.size()),
                                              dib.Bits.data()));
    } else {
        std::uint32_t style = U_BS_SOLID;
        std::int32_t hatch = 0;
        switch (FBrush.Style) {
        case TBrushStyle::bsSolid:
            break;
        case TBrushStyle::bsClear:
            style = U_BS_NULL;
            break;
        default:
            style = U_BS_HATCHED;
            // The hatch code is the distance from bsHorizontal, so bsHorizontal itself gives 0,
            // the EMF code for horizontal lines. This ties the order of the hatch styles in
            // TBrushStyle to the order of the EMF hatch codes; reordering the enum would change
            // the recorded patterns.
            hatch = static_cast<std::int32_t>(FBrush.Style) -
                    static_cast<std::int32_t>(TBrushStyle::bsHorizontal);
            break;
        }
        Emit(U_EMRCREATEBRUSHINDIRECT_set(handle,
                                          logbrush_set(style, ColorRef(FBrush.Color), hatch)));
    }
    Emit(U_EMRSELECTOBJECT_set(handle));
    DeleteHandle(FBrushHandle);
    FBrushHandle = handle;
    FRecordedBrush = FBrush;
    FBrushRecorded = true;
}

// Two separate states are kept here. The logical font has no colour, so the text colour is a
// record of its own with its own comparison, and a colour can be written even when no new font
// object is needed.
void TMetafileCanvas::SyncFont() {
    if (!FFontRecorded || !(FRecordedFont == FFont)) {
        const std::uint32_t handle = NewHandle();
        // The face name is a fixed array of U_LF_FACESIZE units. Cutting it one unit short leaves
        // the last element of the zero-filled array as the terminator; a longer name would make
        // the copy below run past the end.
        std::u16string face = FFont.Name.substr(0, U_LF_FACESIZE - 1);
        std::vector<std::uint16_t> name(U_LF_FACESIZE, 0);
        std::copy(face.begin(), face.end(), name.begin());
        const U_LOGFONT lf = logfont_set(
            FFont.Height(), 0, FFont.Orientation, FFont.Orientation,
            (FFont.Style & static_cast<TFontStyles>(TFontStyle::fsBold)) ? 700 : 400,
            (FFont.Style & static_cast<TFontStyles>(TFontStyle::fsItalic)) ? 1 : 0,
            (FFont.Style & static_cast<TFontStyles>(TFontStyle::fsUnderline)) ? 1 : 0,
            (FFont.Style & static_cast<TFontStyles>(TFontStyle::fsStrikeOut)) ? 1 : 0,
            static_cast<std::uint8_t>(FFont.Charset), U_OUT_DEFAULT_PRECIS, U_CLIP_DEFAULT_PRECIS,
            U_DEFAULT_QUALITY, PitchBits(FFont.Pitch), name.data());
        Emit(U_EMREXTCREATEFONTINDIRECTW_set(handle, reinterpret_cast<const char*>(&lf), nullptr));
        Emit(U_EMRSELECTOBJECT_set(handle));
        DeleteHandle(FFontHandle);
        FFontHandle = handle;
        FRecordedFont = FFont;
        FFontRecorded = true;
    }
    // FRecordedTextColor starts as clBlack, the default text colour of a device context, so a
    // recording that only uses black text contains no colour record.
    if (FRecordedTextColor != FFont.Color) {
        Emit(U_EMRSETTEXTCOLOR_set(ColorRef(FFont.Color)));
        FRecordedTextColor = FFont.Color;
    }
}

// Inclusive bounds: the points (5, 9) and (2, 4) give 2, 4, 5, 9. No points give a right and
// bottom below left and top, the usual form of an empty inclusive rectangle, instead of the
// INT_MAX and INT_MIN seeds.
TRect TMetafileCanvas::BoundsOf(std::span<const TPoint> points) const {
    if (points.empty()) {
        return TRect{0, 0, -1, -1};
    }
    TRect r{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    for (const auto& p : points) {
        r.Left = std::min(r.Left, p.X);
        r.Top = std::min(r.Top, p.Y);
        r.Right = std::max(r.Right, p.X);
        r.Bottom = std::max(r.Bottom, p.Y);
    }
    return r;
}

// ---- lines and shapes ---------------------------------------------------------------------------

void TMetafileCanvas::MoveTo(int x, int y) {
    Emit(U_EMRMOVETOEX_set(PointL(x, y)));
}

// The line runs from the current position of the recording, so its start depends on the MoveTo or
// LineTo recorded before it.
void TMetafileCanvas::LineTo(int x, int y) {
    SyncPen();
    Emit(U_EMRLINETO_set(PointL(x, y)));
}

void TMetafileCanvas::Rectangle(int x1, int y1, int x2, int y2) {
    SyncPen();
    SyncBrush();
    Emit(U_EMRRECTANGLE_set(RectL(x1, y1, x2, y2)));
}

void TMetafileCanvas::RoundRect(int x1, int y1, int x2, int y2, int cw, int ch) {
    SyncPen();
    SyncBrush();
    Emit(U_EMRROUNDRECT_set(RectL(x1, y1, x2, y2), U_SIZEL{cw, ch}));
}

void TMetafileCanvas::Ellipse(int x1, int y1, int x2, int y2) {
    SyncPen();
    SyncBrush();
    Emit(U_EMRELLIPSE_set(RectL(x1, y1, x2, y2)));
}

// An arc is an open curve with no interior, so only the pen is synced; Chord and Pie enclose an
// area and sync the brush as well. The points (x3, y3) and (x4, y4) set the directions from the
// centre where the curve starts and ends.
void TMetafileCanvas::Arc(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
    SyncPen();
    Emit(U_EMRARC_set(RectL(x1, y1, x2, y2), PointL(x3, y3), PointL(x4, y4)));
}

void TMetafileCanvas::Chord(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
    SyncPen();
    SyncBrush();
    Emit(U_EMRCHORD_set(RectL(x1, y1, x2, y2), PointL(x3, y3), PointL(x4, y4)));
}

void TMetafileCanvas::Pie(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
    SyncPen();
    SyncBrush();
    Emit(U_EMRPIE_set(RectL(x1, y1, x2, y2), PointL(x3, y3), PointL(x4, y4)));
}

void TMetafileCanvas::Polygon(std::span<const TPoint> points) {
    SyncPen();
    SyncBrush();
    const auto pts = PointsL(points);
    Emit(U_EMRPOLYGON_set(RectL(BoundsOf(points)), narrow<std::uint32_t>(pts.size()), pts.data()));
}

void TMetafileCanvas::Polyline(std::span<const TPoint> points) {
    SyncPen();
    const auto pts = PointsL(points);
    Emit(U_EMRPOLYLINE_set(RectL(BoundsOf(points)), narrow<std::uint32_t>(pts.size()), pts.data()));
}

void TMetafileCanvas::PolyBezier(std::span<const TPoint> points) {
    SyncPen();
    const auto pts = PointsL(points);
    Emit(U_EMRPOLYBEZIER_set(RectL(BoundsOf(points)), narrow<std::uint32_t>(pts.size()),
                             pts.data()));
}

void TMetafileCanvas::PolyPolygon(std::span<const TPoint> points,
                                  std::span<const std::uint32_t> counts) {
    // The sum is 64 bits wide so that large 32-bit counts cannot wrap round and slip under the
    // check. The check comes before any sync, so a rejected call leaves the recording as it was.
    std::uint64_t total = 0;
    for (auto c : counts) {
        total += c;
    }
    if (total > points.size()) {
        throw ERangeError("Polygon counts name more points than given");
    }
    SyncPen();
    SyncBrush();
    // Points beyond the counted ones are not recorded: counts of 3 and 4 with 9 points given write
    // the first 7.
    const auto pts = PointsL(points.first(static_cast<std::size_t>(total)));
    Emit(U_EMRPOLYPOLYGON_set(RectL(BoundsOf(points)), narrow<std::uint32_t>(counts.size()),
                              counts.data(), narrow<std::uint32_t>(pts.size()), pts.data()));
}

void TMetafileCanvas::FillRect(const TRect& r) {
    BitBlt(r, nullptr, rop::PATCOPY);
}

// ---- paths --------------------------------------------------------------------------------------

void TMetafileCanvas::BeginPath() {
    SyncPen();
    SyncBrush();
    Emit(U_EMRBEGINPATH_set());
}
void TMetafileCanvas::EndPath() {
    Emit(U_EMRENDPATH_set());
}
void TMetafileCanvas::CloseFigure() {
    Emit(U_EMRCLOSEFIGURE_set());
}
void TMetafileCanvas::AbortPath() {
    Emit(U_EMRABORTPATH_set());
}
// The brush is synced again here because the caller may have changed it since BeginPath.
void TMetafileCanvas::FillPath() {
    SyncBrush();
    Emit(U_EMRFILLPATH_set(U_RCL_DEF));
}
void TMetafileCanvas::StrokePath() {
    SyncPen();
    Emit(U_EMRSTROKEPATH_set(U_RCL_DEF));
}
void TMetafileCanvas::StrokeAndFillPath() {
    SyncPen();
    SyncBrush();
    Emit(U_EMRSTROKEANDFILLPATH_set(U_RCL_DEF));
}
void TMetafileCanvas::SelectClipPath(std::uint32_t mode) {
    Emit(U_EMRSELECTCLIPPATH_set(mode));
}

// ---- clips and saved states ---------------------------------------------------------------------

void TMetafileCanvas::IntersectClipRect(const TRect& r) {
    Emit(U_EMRINTERSECTCLIPRECT_set(RectL(r)));
}

void TMetafileCanvas::SelectClipRects(std::span<const TRect> rects, std::uint32_t mode) {
    if (rects.empty()) {
        ResetClip();
        return;
    }
    std::vector<U_RECTL> list;
    // Starts inverted so that the first rectangle replaces all four sides; the list is known not
    // to be empty at this point.
    TRect bound{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    for (const auto& r : rects) {
        list.push_back(RectL(r));
        bound.Left = std::min(bound.Left, r.Left);
        bound.Top = std::min(bound.Top, r.Top);
        bound.Right = std::max(bound.Right, r.Right);
        bound.Bottom = std::max(bound.Bottom, r.Bottom);
    }
    PU_RGNDATA region = rgndata_set(
        rgndataheader_set(narrow<std::uint32_t>(list.size()), RectL(bound)), list.data());
    if (!region) {
        throw EOutOfResources("Clip region could not be made");
    }
    char* record = U_EMREXTSELECTCLIPRGN_set(mode, region);
    // The record holds its own copy of the region, so the region can go now. Freeing it before
    // Emit matters: Emit throws on a null record or a failed append, and the region would then
    // leak.
    std::free(region);
    Emit(record);
}

void TMetafileCanvas::ResetClip() {
    // A region record without region data: the clip is removed (RGN_COPY).
    Emit(U_EMREXTSELECTCLIPRGN_set(U_RGN_COPY, nullptr));
}

void TMetafileCanvas::SaveDC() {
    Emit(U_EMRSAVEDC_set());
}

// Only the "recorded" flags are cleared, not the handles. The next sync of each kind therefore
// creates and selects a new object, then deletes the one made before the restore, and its index
// can be used again.
void TMetafileCanvas::RestoreDC(int n) {
    Emit(U_EMRRESTOREDC_set(n));
    // The restored state selects objects of its own: select ours again before the next use.
    FPenRecorded = FBrushRecorded = FFontRecorded = false;
    // Not an ordinary text colour, so the next ExtTextOut records the font's colour again, even if
    // it is the one last written.
    FRecordedTextColor = clNone;
}

// ---- mapping and transforms ---------------------------------------------------------------------

void TMetafileCanvas::SetMapMode(std::uint32_t mode) {
    Emit(U_EMRSETMAPMODE_set(mode));
}
void TMetafileCanvas::SetWindowOrg(int x, int y) {
    Emit(U_EMRSETWINDOWORGEX_set(PointL(x, y)));
}
void TMetafileCanvas::SetWindowExt(int cx, int cy) {
    Emit(U_EMRSETWINDOWEXTEX_set(U_SIZEL{cx, cy}));
}
void TMetafileCanvas::SetViewportOrg(int x, int y) {
    Emit(U_EMRSETVIEWPORTORGEX_set(PointL(x, y)));
}
void TMetafileCanvas::SetViewportExt(int cx, int cy) {
    Emit(U_EMRSETVIEWPORTEXTEX_set(U_SIZEL{cx, cy}));
}
// EMF stores transforms in single precision, so large offsets lose accuracy: 16777217 becomes
// 16777216.
static U_XFORM ToUXForm(const TXForm& x) {
    return xform_set(static_cast<float>(x.eM11), static_cast<float>(x.eM12),
                     static_cast<float>(x.eM21), static_cast<float>(x.eM22),
                     static_cast<float>(x.eDx), static_cast<float>(x.eDy));
}

void TMetafileCanvas::SetWorldTransform(const TXForm& x) {
    Emit(U_EMRSETWORLDTRANSFORM_set(ToUXForm(x)));
}
void TMetafileCanvas::ModifyWorldTransform(const TXForm& x, std::uint32_t mode) {
    Emit(U_EMRMODIFYWORLDTRANSFORM_set(ToUXForm(x), mode));
}

// ---- text ---------------------------------------------------------------------------------------

void TMetafileCanvas::SetBkMode(TBkMode mode) {
    Emit(U_EMRSETBKMODE_set(static_cast<std::uint32_t>(mode)));
}
void TMetafileCanvas::SetBkColor(TColor c) {
    Emit(U_EMRSETBKCOLOR_set(ColorRef(c)));
}
void TMetafileCanvas::SetTextAlign(std::uint32_t mode) {
    Emit(U_EMRSETTEXTALIGN_set(mode));
}

// The text goes out in two steps: libUEMF first builds an inner block with string, options,
// rectangle and advances, then wraps it in the record. The font and its colour are synced first
// because the record itself names neither.
void TMetafileCanvas::ExtTextOut(int x, int y, std::uint32_t options, const TRect* rect,
                                 const std::u16string& text, std::span<const std::int32_t> dx) {
    SyncFont();
    if ((options & U_ETO_OPAQUE) != 0) {
        SyncBrush();
    }
    std::vector<std::uint16_t> chars(text.begin(), text.end());
    // One advance for each UTF-16 unit, whatever the length of `dx`: missing entries stay 0 and
    // surplus ones are ignored. Three characters with advances 7 and 8 record 7, 8, 0.
    std::vector<std::uint32_t> advances(chars.size(), 0);
    for (std::size_t i = 0; i < advances.size() && i < dx.size(); ++i) {
        advances[i] = static_cast<std::uint32_t>(dx[i]);
    }
    if (chars.empty()) {
        chars.push_back(0); // the writer needs a buffer; nChars stays 0
        advances.push_back(0);
    }
    // The count comes from `text`, not from `chars`, which may hold the filler unit added above.
    // The 2 is the size of one character in bytes.
    char* emrtext = emrtext_set(PointL(x, y), narrow<std::uint32_t>(text.size()), 2, chars.data(),
                                options, rect ? RectL(*rect) : U_RCL_DEF, advances.data());
    if (!emrtext) {
        throw EOutOfResources("Text record could not be made");
    }
    char* record = U_EMREXTTEXTOUTW_set(U_RCL_DEF, U_GM_COMPATIBLE, 1.0F, 1.0F,
                                        reinterpret_cast<PU_EMRTEXT>(emrtext));
    // The record has its own copy of the block. As with the clip region, the block is freed before
    // Emit, which may throw.
    std::free(emrtext);
    Emit(record);
}

// ---- raster -------------------------------------------------------------------------------------

void TMetafileCanvas::Draw(int x, int y, const TGraphic& g) {
    StretchDraw(Rect(x, y, x + g.Width(), y + g.Height()), g);
}

void TMetafileCanvas::StretchDraw(const TRect& r, const TGraphic& g) {
    if (const auto* meta = dynamic_cast<const TMetafile*>(&g)) {
        if (meta->Empty()) {
            return;
        }
        // The played metafile's frame in its device pixels.
        const TMetafileHeader& h = meta->Header();
        // Converts 0.01 mm to device pixels as frame * pixels / (mm * 100). With the default
        // device of 1920 pixels on 508 mm, a frame edge at 2540 (one inch) gives 2540 * 1920 /
        // 50800 = 96. The product is formed in 64 bits because it can exceed an int. A device size
        // of 0 mm or less would divide by zero or flip the sign, so the value is then passed
        // through unconverted.
        auto toDevice = [](int frame, int pixels, int mm) {
            return mm > 0 ? static_cast<std::int32_t>(static_cast<long long>(frame) * pixels /
                                                      (static_cast<long long>(mm) * 100))
                          : frame;
        };
        // The layout is fixed by CEmbeddedMetafileComment: identifier, 1 for begin, four values of
        // the destination, four of the source frame. A reader has to use the same order.
        std::int32_t begin[10] = {static_cast<std::int32_t>(CEmbeddedMetafileComment),
                                  1,
                                  r.Left,
                                  r.Top,
                                  r.Right,
                                  r.Bottom,
                                  toDevice(h.Frame.Left, h.DevicePixelsX, h.DeviceMillimetersX),
                                  toDevice(h.Frame.Top, h.DevicePixelsY, h.DeviceMillimetersY),
                                  toDevice(h.Frame.Right, h.DevicePixelsX, h.DeviceMillimetersX),
                                  toDevice(h.Frame.Bottom, h.DevicePixelsY, h.DeviceMillimetersY)};
        // A frame without area could not be mapped onto `r`, so the header's bounds take its
        // place. They are inclusive, hence the + 1: bounds from 0 to 99 give a source from 0 to
        // 100, 100 pixels wide.
        if (h.Frame.Right <= h.Frame.Left || h.Frame.Bottom <= h.Frame.Top) {
            begin[6] = h.Bounds.Left;
            begin[7] = h.Bounds.Top;
            begin[8] = h.Bounds.Right + 1;
            begin[9] = h.Bounds.Bottom + 1;
        }
        Emit(U_EMRCOMMENT_set(sizeof begin, reinterpret_cast<const char*>(begin)));
        for (const auto& rec : meta->Records()) {
            FTarget->AddRecord(rec);
        }
        // Closes the bracket opened by the begin comment; the value 2 marks the end and no
        // rectangle follows.
        const std::int32_t end[2] = {static_cast<std::int32_t>(CEmbeddedMetafileComment), 2};
        Emit(U_EMRCOMMENT_set(sizeof end, reinterpret_cast<const char*>(end)));
        // The played records selected objects of their own.
        FPenRecorded = FBrushRecorded = FFontRecorded = false;
        FRecordedTextColor = clNone;
        return;
    }
    BitBlt(r, &g, FCopyMode);
}

// Records one of two forms: a BITBLT without a bitmap when there are no source pixels or the
// operation ignores them, otherwise a STRETCHDIBITS that carries the source as a 24-bit DIB.
// FillRect, Draw and StretchDraw of raster graphics all end here.
void TMetafileCanvas::BitBlt(const TRect& dest, const TGraphic* source, std::uint32_t code) {
    const U_RECTL bounds = BoxL(dest.Left, dest.Top, dest.Right, dest.Bottom);
    const U_POINTL at = PointL(dest.Left, dest.Top);
    // Position and size keep the orientation of `dest`; only the bounds are normalised. A
    // rectangle from 10 to 4 records x = 10 and width -6, with bounds from 4 to 10.
    const U_POINTL size = PointL(dest.Right - dest.Left, dest.Bottom - dest.Top);
    if (!source || source->Empty() || !rop::UsesSource(code)) {
        SyncBrush();
        // No bitmap header and no bits are passed, so only the brush and the destination take
        // part. The brush must be synced first, since operations such as PATCOPY paint with
        // whatever brush the recording has selected.
        Emit(U_EMRBITBLT_set(bounds, at, size, PointL(0, 0), xform_set(1, 0, 0, 1, 0, 0),
                             ColorRef(clWhite), U_DIB_RGB_COLORS, code, nullptr, 0, nullptr));
        return;
    }
    // Owns the temporary bitmap made for a source that is not a TBitmap. It is declared outside
    // the `if` because `bmp` points into it until the record has been written.
    std::unique_ptr<TBitmap> copy;
    const auto* bmp = dynamic_cast<const TBitmap*>(source);
    if (!bmp) {
        copy = AsBitmap(*source);
        bmp = copy.get();
    }
    TDib dib = MakeDib(*bmp);
    U_BITMAPINFO bmi{};
    bmi.bmiHeader = dib.Header;
    SyncBrush(); // operations such as MERGECOPY read the pattern too
    // The source rectangle is the whole bitmap, from (0, 0) to its full width and height; scaling
    // follows from the different destination size. `dib` and `bmi` only need to live through this
    // call, as the record takes copies.
    Emit(U_EMRSTRETCHDIBITS_set(bounds, at, size, PointL(0, 0), PointL(bmp->Width(), bmp->Height()),
                                U_DIB_RGB_COLORS, code, &bmi,
                                narrow<std::uint32_t>(dib.Bits.size()), dib.Bits.data()));
}

} // namespace pressglint

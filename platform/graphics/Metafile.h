#pragma once
/// \file
/// TMetafile, an enhanced metafile (EMF) held as its list of records, and TMetafileCanvas,
/// the drawing surface that records what is drawn on it as EMF records. The records of a
/// metafile are visited in file order by EnumEnhMetaFile; the document engine translates
/// them into page items. World transforms are composed with CombineTransform.

#include "platform/graphics/Graphics.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace pressglint {

class TMetafile;

/// One enhanced-metafile record: its EMR_* type and its parameter bytes (everything after the
/// 8-byte type and size fields).
struct TMetafileRecord {
    std::uint32_t Type = 0;
    std::vector<std::uint8_t> Params;
    bool operator==(const TMetafileRecord&) const = default;
};

/// An affine transform x' = x * eM11 + y * eM21 + eDx, y' = x * eM12 + y * eM22 + eDy.
struct TXForm {
    double eM11 = 1, eM12 = 0, eM21 = 0, eM22 = 1, eDx = 0, eDy = 0;
    bool operator==(const TXForm&) const = default;
};
/// The transform that applies `first`, then `second`.
TXForm CombineTransform(const TXForm& first, const TXForm& second);

/// An integer point.
struct TPoint {
    int X = 0, Y = 0;
    bool operator==(const TPoint&) const = default;
};

/// The picture-level fields of the metafile's header.
struct TMetafileHeader {
    /// Inclusive bounds of the drawing in device pixels.
    TRect Bounds;
    /// Inclusive picture frame in 0.01 mm.
    TRect Frame;
    /// Size of the reference device in pixels and in millimetres.
    int DevicePixelsX = 1920, DevicePixelsY = 1080;
    int DeviceMillimetersX = 508, DeviceMillimetersY = 286;
};

/// The private comment that brackets a metafile played into another one (see
/// TMetafileCanvas::StretchDraw): "PGEM" then 1 (begin) with the destination rectangle in
/// the recording's logical units and the played metafile's frame in its device pixels, or
/// 2 (end).
inline constexpr std::uint32_t CEmbeddedMetafileComment = 0x4D454750; // "PGEM"

class TMetafile : public TGraphic {
public:
    /// Size of the picture frame in pixels at 96 pixels per inch.
    int Width() const override { return FWidth; }
    int Height() const override { return FHeight; }
    /// Sets the frame (and the bounds) to `w` pixels wide.
    void SetWidth(int w);
    void SetHeight(int h);
    /// True while nothing has been recorded.
    bool Empty() const override { return FRecords.empty(); }
    std::size_t RecordCount() const { return FRecords.size(); }
    const TMetafileHeader& Header() const { return FHeader; }

    /// The drawing records in order (no header and no end-of-file record).
    const std::vector<TMetafileRecord>& Records() const { return FRecords; }
    /// Appends one record (EMR_HEADER and EMR_EOF are written by SaveToStream, not stored).
    void AddRecord(TMetafileRecord record);
    /// Appends one record given as its whole bytes (type, size, parameters), as libUEMF's
    /// writer functions make them; the size field must agree with `size`.
    void AddRecordBytes(const std::uint8_t* record, std::size_t size);
    /// Forgets every record; the size stays.
    void Clear() { FRecords.clear(); }

    /// Copies another metafile; any other kind raises EInvalidGraphicOperation.
    void Assign(const TGraphic& source) override;
    /// Writes an enhanced metafile: EMR_HEADER, the records, EMR_EOF.
    void SaveToStream(TStream& stream) const override;
    /// Reads an enhanced metafile (EInvalidGraphic when it is not one: no EMF header, a
    /// record whose size leaves the file, no EMR_EOF). Nothing changes on failure.
    void LoadFromStream(TStream& stream) override;
    std::unique_ptr<TGraphic> NewInstance() const override;
    /// An empty metafile draws nothing. Rasterising records is not provided: drawing a
    /// metafile that holds records onto a bitmap raises EInvalidGraphicOperation.
    void Draw(TCanvas& canvas, const TRect& dest) const override;
    const char* ClassName() const override { return "TMetafile"; }

private:
    int FWidth = 0, FHeight = 0;
    TMetafileHeader FHeader;
    std::vector<TMetafileRecord> FRecords;
};

/// Visits the records of `metafile` in file order: a header record, every stored record,
/// an EMR_EOF record. Each is handed over whole (type, size, parameters) in a 4-byte aligned
/// buffer of `size` bytes that lives until the visitor returns.
void EnumEnhMetaFile(
    const TMetafile& metafile,
    const std::function<void(const std::uint8_t* record, std::size_t size)>& visit);

/// True when the record of `size` bytes at `record` is whole: its size field equals `size`,
/// and every count, offset and size inside it stays within it. Unknown record types pass when
/// they are at least 8 bytes long.
bool IsEmfRecordSafe(const std::uint8_t* record, std::size_t size);

/// Background mode of text and hatches.
enum class TBkMode : std::uint32_t { bkTransparent = 1, bkOpaque = 2 };

/// The canvas that records onto a metafile. Coordinates are logical units (pixels of the
/// metafile while the mapping is left alone). Pen, Brush and Font are the drawing objects;
/// each drawing call first records the objects that changed since the last one.
class TMetafileCanvas {
public:
    explicit TMetafileCanvas(TMetafile& target) : FTarget(&target) {}
    TMetafileCanvas(const TMetafileCanvas&) = delete;
    TMetafileCanvas& operator=(const TMetafileCanvas&) = delete;

    TMetafile& Target() { return *FTarget; }
    TBrush& Brush() { return FBrush; }
    TPen& Pen() { return FPen; }
    TFont& Font() { return FFont; }

    // lines and shapes
    void MoveTo(int x, int y);
    void LineTo(int x, int y);
    void Rectangle(int x1, int y1, int x2, int y2);
    void RoundRect(int x1, int y1, int x2, int y2, int cornerWidth, int cornerHeight);
    void Ellipse(int x1, int y1, int x2, int y2);
    void Arc(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
    void Chord(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
    void Pie(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
    void Polygon(std::span<const TPoint> points);
    void Polyline(std::span<const TPoint> points);
    /// A start point, then three points a curve.
    void PolyBezier(std::span<const TPoint> points);
    /// Several polygons in one figure, `counts` points each.
    void PolyPolygon(std::span<const TPoint> points, std::span<const std::uint32_t> counts);
    /// Fills `r` with the brush, without outline (a blit of the pattern).
    void FillRect(const TRect& r);

    // paths
    void BeginPath();
    void EndPath();
    void CloseFigure();
    void AbortPath();
    void FillPath();
    void StrokePath();
    void StrokeAndFillPath();
    /// Makes the path the clip (mode 1 intersect, 5 copy).
    void SelectClipPath(std::uint32_t mode);

    // clips and saved states
    void IntersectClipRect(const TRect& r);
    /// A clip region of rectangles combined by `mode` (1 and, 2 or, 3 xor, 4 diff, 5 copy).
    void SelectClipRects(std::span<const TRect> rects, std::uint32_t mode);
    /// Removes the clip.
    void ResetClip();
    void SaveDC();
    /// `n` < 0: relative to the latest saved state (-1 the latest).
    void RestoreDC(int n);

    // mapping and transforms
    void SetMapMode(std::uint32_t mode);
    void SetWindowOrg(int x, int y);
    void SetWindowExt(int cx, int cy);
    void SetViewportOrg(int x, int y);
    void SetViewportExt(int cx, int cy);
    void SetWorldTransform(const TXForm& xform);
    /// `mode` 1 identity, 2 left multiply, 3 right multiply, 4 set.
    void ModifyWorldTransform(const TXForm& xform, std::uint32_t mode);

    // text settings and text
    void SetBkMode(TBkMode mode);
    void SetBkColor(TColor c);
    /// TA_* flags (0 top left, 24 baseline, 6 centre, 2 right, 1 update the position).
    void SetTextAlign(std::uint32_t mode);
    /// One line of text with its reference point at (x, y) in the font's colour; `dx` holds
    /// the advance of each character (empty: none recorded). `options` are ETO_* flags;
    /// `rect` the opaque or clip rectangle when ETO_OPAQUE or ETO_CLIPPED is given.
    void ExtTextOut(int x, int y, std::uint32_t options, const TRect* rect,
                    const std::u16string& text, std::span<const std::int32_t> dx);

    // raster
    /// Draws `g` at its natural size with its top-left corner at (x, y) (see StretchDraw).
    void Draw(int x, int y, const TGraphic& g);
    /// Draws `g` scaled into `r`: a bitmap (or any raster graphic) as EMR_STRETCHDIBITS with
    /// the raster operation of CopyMode; a metafile as its own records between two private
    /// comments (CEmbeddedMetafileComment), so that the translation maps them into `r`.
    void StretchDraw(const TRect& r, const TGraphic& g);
    /// `source` scaled into `dest` with the raster operation `rop`; without a source, a
    /// pattern blit (rop::PATCOPY, rop::BLACKNESS, ...).
    void BitBlt(const TRect& dest, const TGraphic* source, std::uint32_t rop);
    /// Raster operation of Draw and StretchDraw (rop::SRCCOPY).
    std::uint32_t CopyMode() const { return FCopyMode; }
    void SetCopyMode(std::uint32_t rop) { FCopyMode = rop; }

private:
    /// Appends a record made by a libUEMF writer function and frees it.
    void Emit(char* record);
    void SyncPen();
    void SyncBrush();
    void SyncFont();
    /// An object-table index that is free now.
    std::uint32_t NewHandle();
    void DeleteHandle(std::uint32_t handle);
    TRect BoundsOf(std::span<const TPoint> points) const;

    TMetafile* FTarget;
    TBrush FBrush;
    TPen FPen;
    TFont FFont;
    std::uint32_t FCopyMode = rop::SRCCOPY;
    // What the recording has selected (handle 0: nothing yet, the defaults are in force).
    TPen FRecordedPen;
    TBrush FRecordedBrush;
    TFont FRecordedFont;
    std::uint32_t FPenHandle = 0, FBrushHandle = 0, FFontHandle = 0;
    bool FPenRecorded = false, FBrushRecorded = false, FFontRecorded = false;
    TColor FRecordedTextColor = clBlack;
    std::vector<bool> FHandlesInUse{true}; // index 0 is never handed out
};

} // namespace pressglint

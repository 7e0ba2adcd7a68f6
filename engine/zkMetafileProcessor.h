#pragma once
/// \file
/// TzkMetafileProcessor: translates an enhanced metafile record by record into the engine's
/// own page items (shapes, poly-shapes, poly-polygons, paths, clips, images and text), so that
/// every output engine renders a drawing with its own item encoders. It keeps a small copy of
/// the drawing state the records change (object table, mapping, transforms, text settings,
/// clip) while it runs. One processor serves one translation.
///
/// Records are untrusted: each is checked whole (IsEmfRecordSafe) and every count, offset
/// and size inside it is checked against its size before it is read; a record that fails is
/// skipped and the translation goes on with the next one.

#include "engine/zkCstDocEng.h"
#include "engine/zkShapeItems.h"
#include "engine/zkShapeTypes.h"
#include "platform/graphics/Metafile.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace pressglint {

namespace emf {
class TRecordView;
}

class TzkImageItem;

/// Kind of an entry of the metafile's object table.
enum class TzkGDIOBJType : std::uint8_t { goPen, goBrush, goFont, goPalette, goNone };

/// A font as the metafile selects it: the font and its escapement in tenths of a degree.
struct TzkFont {
    TFont Font;
    std::int32_t RotateFont = 0;
    /// The face exists in the symbol character set only.
    bool SymbolOnly = false;
};

/// A logical palette (RGB entries).
struct TzkPalette {
    std::vector<TColor> Entries;
};

/// One entry of the metafile's object table.
struct TzkGDIOBJ {
    TzkGDIOBJType GDIOBJType = TzkGDIOBJType::goNone;
    TPen Pen;
    TBrush Brush;
    TzkFont Font;
    TzkPalette Palette;
    TzkPenJoinStyle PenJoinStyle = TzkPenJoinStyle::pjsNone;
    TzkPenCapStyle PenCapStyle = TzkPenCapStyle::pcsNone;
};

/// Text alignment flags of the metafile.
enum class TzkEMFAlignment : std::uint8_t {
    TA_NOUPDATECP,
    TA_UPDATECP,
    TA_LEFT,
    TA_RIGHT,
    TA_CENTER,
    TA_TOP,
    TA_BOTTOM,
    TA_BASELINE,
    TA_RTLREADING,
    TA_MASK
};
using TzkEMFAlignments = TzkSet<TzkEMFAlignment>;

/// An integer size.
struct TzkSize {
    std::int32_t cx = 1, cy = 1;
};

/// A state saved by EMR_SAVEDC.
struct TzkMetaState {
    TzkFont Font;
    TBrush Brush;
    TPen Pen;
    TzkPenJoinStyle PenJoinStyle = TzkPenJoinStyle::pjsNone;
    TzkPenCapStyle PenCapStyle = TzkPenCapStyle::pcsNone;
    TColor CurrentTextColor = clBlack;
    std::uint8_t BKMode = 2;
    std::uint32_t MapMode = 0;
    TXForm XForm;
    TzkSize WinExtent, ViewExtent;
    TPoint WinOrg, ViewOrg;
    TzkEMFAlignments TextAlign;
    bool IsWindowsExt = false;
};

class TzkMetafileProcessor {
public:
    /// A processor that adds its items to `engine`'s current list. What it translates follows
    /// the engine: text, images and shapes each only when ItemsToRender contains the kind and
    /// Capabilities allow it.
    explicit TzkMetafileProcessor(TzkCustomDocumentEngine& engine);
    ~TzkMetafileProcessor();
    TzkMetafileProcessor(const TzkMetafileProcessor&) = delete;
    TzkMetafileProcessor& operator=(const TzkMetafileProcessor&) = delete;

    /// Translates every record of `metafile` in file order, each translated position moved
    /// by (aStartX, aStartY) native units.
    void Execute(const TMetafile& metafile, double aStartX, double aStartY);

    /// Text drawn at the current position (TA_UPDATECP) continues the previous piece.
    bool CombineCharsToSentence() const { return FCombineCharsToSentence; }
    void SetCombineCharsToSentence(bool v) { FCombineCharsToSentence = v; }

    /// Largest number of pattern tiles one blit may lay; a larger fill is laid as one
    /// stretched image of the pattern instead.
    static constexpr int CMaxPatternTiles = 4096;

private:
    struct TNested; // a metafile played inside this one (see CEmbeddedMetafileComment)

    void ProcessRecord(const emf::TRecordView& rec);

    // coordinate mapping (zkMetafileProcessor.cpp)
    double SX() const;
    double SY() const;
    TzkPoint World(double x, double y) const;
    TzkPoint ApplyMM(double x, double y) const;
    TzkPoint ApplyMMWithOrigin(double x, double y) const;
    TzkRect ApplyMMToRect(const TRect& r) const;
    /// A point as it is placed in an item: world transform, mapping with origin, the
    /// transform of a played metafile, the start.
    TzkPoint Place(double x, double y) const;
    /// The played metafile's transform only (identity outside one).
    TzkPoint Outer(const TzkPoint& p) const;
    double OuterScale() const;
    void RecomputeMultipliers();
    /// A pen's width or dash length in native units for its length in the record.
    double MapPenLength(double length) const;
    /// `pen`'s width for a record width: as precise as the record (FineWidth), and in whole
    /// pixels, at least one (Width).
    void SetPenWidth(TPen& pen, double width) const;
    static TColor FilterColor(std::uint32_t colorRef);
    bool IsAnisotropic() const { return FMapMode == 7 || FMapMode == 8; }

    // items
    TzkDocumentItemList* CurrentList() const;
    TzkDocumentItem* LastItem() const;
    TzkDocumentItem* Add(std::unique_ptr<TzkDocumentItem> item);
    std::unique_ptr<TzkShapeItem> NewShape(TzkShapeType type, bool filled) const;

    // object table (zkMetafileProcessor_objects.cpp)
    void StoreObject(std::uint32_t index, TzkGDIOBJ object);
    void CreatePen(const emf::TRecordView& rec);
    void ExtCreatePen(const emf::TRecordView& rec);
    void CreateBrushIndirect(const emf::TRecordView& rec);
    void CreatePatternBrush(const emf::TRecordView& rec, bool mono);
    void ExtCreateFontIndirectW(const emf::TRecordView& rec);
    void CreatePalette(const emf::TRecordView& rec);
    void SelectObject(const emf::TRecordView& rec);
    void DeleteObject(const emf::TRecordView& rec);
    void SelectStockObject(std::uint32_t stock);
    const TzkGDIOBJ* ObjectAt(std::uint32_t index) const;

    // state records (zkMetafileProcessor_state.cpp)
    bool ProcessStateRecord(const emf::TRecordView& rec);
    TzkMetaState CaptureState() const;
    void ApplyState(const TzkMetaState& s);
    void SaveDC();
    void RestoreDC(std::int32_t n);
    void SetTextAlign(std::uint32_t mode);
    void Comment(const emf::TRecordView& rec);
    void BeginNested(const TRect& dest, const TRect& frame);
    void EndNested();
    void ResetState();

    // drawing records (zkMetafileProcessor_drawing.cpp)
    bool ProcessDrawingRecord(const emf::TRecordView& rec);
    void PolyPoints(const emf::TRecordView& rec, TzkShapeType type, bool is16, bool fromCurrent);
    void PolyPoly(const emf::TRecordView& rec, bool polygon, bool is16);
    void PolyDraw16(const emf::TRecordView& rec);
    void BoxShape(const emf::TRecordView& rec, TzkShapeType type);
    void ArcShape(const emf::TRecordView& rec, TzkShapeType type);
    void FillRgn(const emf::TRecordView& rec);
    void SetPixelV(const emf::TRecordView& rec);
    /// A rectangle of `brush` without an outline between two logical points.
    void FillBox(const TBrush& brush, double left, double top, double right, double bottom);
    void PathRecord(TzkPathOperation op, bool withPenAndBrush, bool withFill, std::uint32_t mode);

    // clip records (zkMetafileProcessor_clip.cpp)
    bool ProcessClipRecord(const emf::TRecordView& rec);
    /// A clip item that restores the clip; `clearClipRect` also forgets FClipRect.
    void AddRestoreClip(bool clearClipRect = true);
    void ExtSelectClipRgn(const emf::TRecordView& rec);

    // text records (zkMetafileProcessor_text.cpp)
    void ExtTextOut(const emf::TRecordView& rec, bool wide);

    // raster records (zkMetafileProcessor_raster.cpp)
    bool ProcessRasterRecord(const emf::TRecordView& rec);
    void BitBlt(const emf::TRecordView& rec);
    void StretchBlt(const emf::TRecordView& rec);
    void MaskBlt(const emf::TRecordView& rec);
    void SetDIBitsToDevice(const emf::TRecordView& rec);
    void StretchDIBits(const emf::TRecordView& rec);
    void SourcelessBlit(const TzkRect& bounds);
    void PatternFill(const TzkPoint& p1, const TzkPoint& p2);
    std::unique_ptr<TzkImageItem> NewImageItem(int& resourceIndex);
    void DropReservedResource(int index);
    void ClipAdjust(TzkImageItem& item, const TzkRect& mappedBounds, double& x, double& y);
    /// Where a record's source bitmap lies in it (offsets from the record's start).
    struct TSourceBits {
        std::uint32_t OffBmi = 0, CbBmi = 0, OffBits = 0, CbBits = 0;
    };
    /// For a record without a source bitmap: the sourceless rectangle, and true.
    bool NoSource(std::uint32_t cbBmi, std::uint32_t cbBits, const TzkRect& stretchRect);
    /// The record's bitmap combined into the last image when it lies at the same place, or
    /// placed as `item` at (x, y, w, h).
    void MergeRasterImage(const emf::TRecordView& rec, const TSourceBits& src,
                          std::unique_ptr<TzkImageItem> item, int resourceIndex, std::uint32_t rop,
                          double x, double y, double w, double h);
    void AppendScanLines(std::unique_ptr<TBitmap> band, std::uint32_t startScan);

    TzkCustomDocumentEngine* FEngine;
    double FStartX = 0, FStartY = 0;
    std::uint32_t FROP2 = 13, FStretchMode = 0, FICMMode = 0, FPolyFillMode = 1;
    TColor FBKColor = clWhite;
    std::uint32_t FMapMode = 0;
    float FMiterLimit = 10.0F;
    TzkFont FCurrentFont;
    TBrush FCurrentBrush;
    TPen FCurrentPen;
    TzkPenJoinStyle FCurrentPenJoin = TzkPenJoinStyle::pjsNone;
    TzkPenCapStyle FCurrentPenCap = TzkPenCapStyle::pcsNone;
    TzkPalette FCurrentPalette;
    TzkEMFAlignments FTextAlignment{TzkEMFAlignment::TA_LEFT};
    TColor FTextColor = clBlack;
    TPoint FCurrentPathPoint;
    double FUpdatePathX = 0;
    std::uint8_t FBKMode = 2;
    TzkRect FStretchBltRect;
    TzkRect FClipRect;
    bool FJustProcessedStretchBltShape = false;
    std::int32_t FSymbolCharsetFontIdx = -1;
    std::vector<TzkGDIOBJ> FGDIOBJList;
    bool FProcessText = false, FProcessImage = false, FProcessShape = false;
    bool FIsClipRect = false;
    bool FIsWindowsExt = false;
    TXForm FXForm;
    std::vector<TzkMetaState> FMetaState;
    TPoint FViewPortOrigin, FWindowOrigin;
    TzkSize FViewPortExtent, FWindowExtent;
    double FMapMXmul = 1.0, FMapMYmul = 1.0;
    bool FCombineCharsToSentence = false;
    /// The metafiles being played inside this one, innermost last.
    std::vector<std::unique_ptr<TNested>> FNested;
    /// Transform of the innermost played metafile into the page; outside one, the scale of
    /// the metafile's reference device to 96 pixels per inch.
    TXForm FOuter;
};

} // namespace pressglint

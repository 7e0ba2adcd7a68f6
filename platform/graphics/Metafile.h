#pragma once
/// \file
/// TMetafile: the page's free drawing surface, an enhanced metafile held as its list of
/// records. Its content is turned into engine items by the metafile translation; an untouched
/// surface is Empty and yields no records.

#include "platform/graphics/Graphics.h"

#include <cstdint>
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

/// The canvas that records onto a metafile.
class TMetafileCanvas {
public:
    explicit TMetafileCanvas(TMetafile& target) : FTarget(&target) {}
    TMetafile& Target() { return *FTarget; }
    TBrush& Brush() { return FBrush; }
    TPen& Pen() { return FPen; }
    TFont& Font() { return FFont; }

private:
    TMetafile* FTarget;
    TBrush FBrush;
    TPen FPen;
    TFont FFont;
};

class TMetafile : public TGraphic {
public:
    int Width() const override { return FWidth; }
    int Height() const override { return FHeight; }
    void SetWidth(int w) { FWidth = w; }
    void SetHeight(int h) { FHeight = h; }
    /// True while nothing has been recorded.
    bool Empty() const override { return FRecords.empty(); }
    std::size_t RecordCount() const { return FRecords.size(); }

    /// The recorded drawing records in order (no header and no end-of-file record).
    const std::vector<TMetafileRecord>& Records() const { return FRecords; }
    /// Appends one record (EMR_HEADER and EMR_EOF are written by SaveToStream, not stored).
    void AddRecord(TMetafileRecord record);
    /// Forgets every record; the size stays.
    void Clear() { FRecords.clear(); }

    /// Copies another metafile; any other kind raises EInvalidGraphicOperation.
    void Assign(const TGraphic& source) override;
    /// Writes an enhanced metafile: EMR_HEADER, the records, EMR_EOF.
    void SaveToStream(TStream& stream) const override;
    /// Reads an enhanced metafile (EInvalidGraphic when it is not one).
    void LoadFromStream(TStream& stream) override;
    std::unique_ptr<TGraphic> NewInstance() const override;
    /// An empty metafile draws nothing. Rasterising records is not provided: drawing a
    /// metafile that holds records raises EInvalidGraphicOperation.
    void Draw(TCanvas& canvas, const TRect& dest) const override;
    const char* ClassName() const override { return "TMetafile"; }

private:
    int FWidth = 0, FHeight = 0;
    std::vector<TMetafileRecord> FRecords;
};

} // namespace pressglint

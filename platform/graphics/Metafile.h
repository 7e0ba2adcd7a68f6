#pragma once
/// \file
/// TMetafile: the page's free drawing surface. Its content is turned into engine items by
/// the metafile translation; until that exists an untouched surface yields no items.

#include "platform/graphics/Graphics.h"

namespace pressglint {

class TMetafile;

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
    bool Empty() const override { return FRecordCount == 0; }
    std::size_t RecordCount() const { return FRecordCount; }

    void Assign(const TGraphic& source) override;
    void SaveToStream(TStream& stream) const override;
    void LoadFromStream(TStream& stream) override;
    std::unique_ptr<TGraphic> NewInstance() const override;
    void Draw(TCanvas& canvas, const TRect& dest) const override;
    const char* ClassName() const override { return "TMetafile"; }

private:
    int FWidth = 0, FHeight = 0;
    std::size_t FRecordCount = 0;
};

} // namespace pressglint

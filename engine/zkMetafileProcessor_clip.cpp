// TzkMetafileProcessor: clip records (rectangles, regions, restores) and the end of the
// metafile.
#include "engine/zkMetafileProcessor.h"

#include "engine/zkMetafileProcessor_internal.h"

#include <cmath>

namespace pressglint {

namespace {

int RoundToInt(double v) {
    if (!(v > -2147483648.0 && v < 2147483647.0)) {
        return v > 0 ? INT32_MAX : INT32_MIN;
    }
    return static_cast<int>(std::lround(v));
}

} // namespace

bool TzkMetafileProcessor::ProcessClipRecord(const emf::TRecordView& rec) {
    switch (rec.Type()) {
    case U_EMR_INTERSECTCLIPRECT: {
        const auto r = rec.At<U_RECTL>(8);
        if (!r) {
            return true;
        }
        FIsClipRect = true;
        FClipRect = ApplyMMToRect(emf::ToRect(*r));
        // The rectangle also clips what follows: intersected with the clip in force (given
        // twice, as bounds and as the one rectangle, so that it intersects an open clip too).
        const TRect placed{
            RoundToInt(FClipRect.Left + FStartX), RoundToInt(FClipRect.Top + FStartY),
            RoundToInt(FClipRect.Right + FStartX), RoundToInt(FClipRect.Bottom + FStartY)};
        auto item = std::make_unique<TzkClipItem>();
        item->Mode = U_RGN_AND;
        item->Pen = FCurrentPen;
        item->Brush = FCurrentBrush;
        item->ClipRects = {placed, placed};
        Add(std::move(item));
        return true;
    }
    case U_EMR_EXTSELECTCLIPRGN:
        ExtSelectClipRgn(rec);
        return true;
    case U_EMR_EOF: {
        auto item = std::make_unique<TzkEOFItem>();
        item->Status = true;
        Add(std::move(item));
        FIsClipRect = false;
        return true;
    }
    default:
        return false;
    }
}

void TzkMetafileProcessor::AddRestoreClip(bool clearClipRect) {
    if (clearClipRect) {
        FClipRect = TzkRect{};
    }
    auto item = std::make_unique<TzkClipItem>();
    item->Restore = true;
    item->Pen = FCurrentPen;
    item->Brush = FCurrentBrush;
    Add(std::move(item));
}

void TzkMetafileProcessor::ExtSelectClipRgn(const emf::TRecordView& rec) {
    const auto dataSize = rec.U32(8);
    const auto mode = rec.U32(12);
    if (!dataSize || !mode) {
        return;
    }
    if (*dataSize == 0) {
        AddRestoreClip();
        return;
    }
    const auto header = rec.At<U_RGNDATAHEADER>(16);
    if (!header || *dataSize < sizeof(U_RGNDATAHEADER) || !rec.Holds(16, *dataSize, 1)) {
        return;
    }
    const std::uint32_t k = header->nCount;
    std::vector<U_RECTL> rects;
    // The rectangles must lie inside both the region data and the record.
    if (k > (*dataSize - sizeof(U_RGNDATAHEADER)) / sizeof(U_RECTL) ||
        !rec.Array<U_RECTL>(16 + sizeof(U_RGNDATAHEADER), k, rects)) {
        return;
    }
    if (k == 0) {
        return;
    }
    // Region rectangles are device units: taken as they stand, moved by the start.
    auto place = [this](const U_RECTL& r) {
        const TzkPoint a = Outer(TzkPoint{static_cast<double>(r.left), static_cast<double>(r.top)});
        const TzkPoint b =
            Outer(TzkPoint{static_cast<double>(r.right), static_cast<double>(r.bottom)});
        return TRect{RoundToInt(a.X + FStartX), RoundToInt(a.Y + FStartY),
                     RoundToInt(b.X + FStartX), RoundToInt(b.Y + FStartY)};
    };
    auto item = std::make_unique<TzkClipItem>();
    item->Restore = false;
    item->Mode = *mode;
    item->Pen = FCurrentPen;
    item->Brush = FCurrentBrush;
    item->ClipRects.push_back(place(header->rclBounds));
    if (k == 1) {
        FIsClipRect = true;
    } else {
        for (const auto& r : rects) {
            item->ClipRects.push_back(place(r));
        }
    }
    Add(std::move(item));
}

} // namespace pressglint

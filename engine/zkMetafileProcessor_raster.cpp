// TzkMetafileProcessor: the raster records (EMR_BITBLT, EMR_STRETCHBLT, EMR_MASKBLT,
// EMR_SETDIBITSTODEVICE, EMR_STRETCHDIBITS): bitmap-file assembly, placement and clip
// adjustment, the raster-operation merge, scan-line bands, blits without a source and
// pattern tiling.
#include "engine/zkMetafileProcessor.h"

#include "engine/zkImageItems.h"
#include "engine/zkMetafileProcessor_internal.h"
#include "platform/Narrow.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pressglint {

namespace {

constexpr std::uint32_t CInfoHeaderSize = 40;
constexpr std::uint32_t CMaxColors = 256;

void Put16(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    out[at] = static_cast<std::uint8_t>(v);
    out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i) {
        out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

bool IsZero(const TzkRect& r) {
    return r.Left == 0 && r.Top == 0 && r.Right == 0 && r.Bottom == 0;
}

TzkRect AsRect(const U_RECTL& r) {
    return TzkRect{static_cast<double>(r.left), static_cast<double>(r.top),
                   static_cast<double>(r.right), static_cast<double>(r.bottom)};
}

// The operations a blit without a source draws as a rectangle.
bool IsShapeRop(std::uint32_t rop) {
    switch (rop) {
    case rop::BLACKNESS:
    case rop::NOTSRCERASE:
    case rop::NOTSRCCOPY:
    case rop::SRCERASE:
    case rop::DSTINVERT:
    case rop::PATINVERT:
    case rop::SRCINVERT:
    case rop::SRCAND:
    case rop::MERGEPAINT:
    case rop::MERGECOPY:
    case rop::SRCCOPY:
    case rop::SRCPAINT:
    case rop::PATCOPY:
    case rop::PATPAINT:
    case rop::WHITENESS:
        return true;
    default:
        return false;
    }
}

} // namespace

// ---- bitmap assembly
// ------------------------------------------------------------------------------

std::vector<std::uint8_t> AssembleBitmapFile(const emf::TRecordView& rec, std::uint32_t offBmi,
                                             std::uint32_t cbBmi, std::uint32_t offBits,
                                             std::uint32_t cbBits, std::int32_t heightOverride) {
    const auto info = rec.At<U_BITMAPINFOHEADER>(offBmi);
    if (cbBmi < CInfoHeaderSize || !info || !rec.Holds(offBmi, cbBmi, 1) ||
        !rec.Holds(offBits, cbBits, 1)) {
        return {};
    }
    U_BITMAPINFOHEADER header = *info;
    if (heightOverride != 0 && header.biHeight < 0) {
        header.biHeight = heightOverride;
    }
    if (header.biCompression != U_BI_RGB && header.biCompression != U_BI_BITFIELDS) {
        return {}; // run lengths, JPEG and PNG data are not taken
    }
    if (header.biWidth <= 0 || header.biHeight == 0 || header.biHeight == INT32_MIN) {
        return {};
    }
    // The colour table: the masks of bit fields, else the colours a bitmap of up to 8 bits
    // (or one that names its used colours) indexes.
    std::uint64_t table = 0;
    std::uint64_t tableAt = std::uint64_t{offBmi} + CInfoHeaderSize;
    if (header.biCompression == U_BI_BITFIELDS) {
        table = 12;
    } else if (header.biBitCount < 9 || header.biClrUsed != 0) {
        const std::uint64_t n =
            header.biClrUsed != 0 ? header.biClrUsed : std::uint64_t{1} << header.biBitCount;
        if (n > CMaxColors) {
            return {};
        }
        table = n * 4;
        // A larger info header (the later versions) comes before the colours.
        tableAt = std::uint64_t{offBmi} + std::max<std::uint32_t>(CInfoHeaderSize, header.biSize);
    }
    if (tableAt - offBmi + table > cbBmi || !rec.Holds(tableAt, table, 1)) {
        return {}; // the colour table leaves the bitmap-info block or the record
    }
    // The bits must hold every row the header claims.
    const std::uint64_t rows = static_cast<std::uint64_t>(std::llabs(header.biHeight));
    const std::uint64_t stride =
        (static_cast<std::uint64_t>(header.biWidth) * header.biBitCount + 31) / 32 * 4;
    if (header.biBitCount == 0 || stride == 0 || cbBits / stride < rows) {
        return {};
    }
    header.biSize = CInfoHeaderSize;
    const std::uint64_t infoBytes = CInfoHeaderSize + table;
    const std::uint64_t fileSize = 14 + infoBytes + cbBits;
    std::vector<std::uint8_t> file(narrow<std::size_t>(fileSize), 0);
    file[0] = 'B';
    file[1] = 'M';
    Put32(file, 2, narrow<std::uint32_t>(fileSize));
    Put16(file, 6, 0);
    Put16(file, 8, 0);
    Put32(file, 10, narrow<std::uint32_t>(14 + infoBytes));
    std::memcpy(file.data() + 14, &header, CInfoHeaderSize);
    if (table != 0) {
        std::memcpy(file.data() + 14 + CInfoHeaderSize, rec.Data() + tableAt,
                    static_cast<std::size_t>(table));
    }
    if (cbBits != 0) {
        std::memcpy(file.data() + 14 + infoBytes, rec.Data() + offBits, cbBits);
    }
    return file;
}

std::unique_ptr<TBitmap> LoadRecordBitmap(const emf::TRecordView& rec, std::uint32_t offBmi,
                                          std::uint32_t cbBmi, std::uint32_t offBits,
                                          std::uint32_t cbBits, std::int32_t heightOverride) {
    std::vector<std::uint8_t> file =
        AssembleBitmapFile(rec, offBmi, cbBmi, offBits, cbBits, heightOverride);
    if (file.empty()) {
        return nullptr;
    }
    try {
        TMemoryStream stream(std::move(file));
        auto bmp = std::make_unique<TBitmap>();
        bmp->LoadFromStream(stream);
        return bmp;
    } catch (const EInvalidGraphic&) {
        return nullptr;
    }
}

// ---- the records
// ------------------------------------------------------------------------------------

bool TzkMetafileProcessor::ProcessRasterRecord(const emf::TRecordView& rec) {
    const std::uint32_t type = rec.Type();
    switch (type) {
    case U_EMR_STRETCHBLT:
    case U_EMR_MASKBLT:
    case U_EMR_STRETCHDIBITS:
        if (!FProcessText && !FProcessImage && !FProcessShape) {
            return true;
        }
        break;
    case U_EMR_BITBLT:
    case U_EMR_SETDIBITSTODEVICE:
        break;
    default:
        return false;
    }
    switch (type) {
    case U_EMR_BITBLT:
        BitBlt(rec);
        break;
    case U_EMR_STRETCHBLT:
        StretchBlt(rec);
        break;
    case U_EMR_MASKBLT:
        MaskBlt(rec);
        break;
    case U_EMR_SETDIBITSTODEVICE:
        SetDIBitsToDevice(rec);
        break;
    default:
        StretchDIBits(rec);
        break;
    }
    return true;
}

std::unique_ptr<TzkImageItem> TzkMetafileProcessor::NewImageItem(int& resourceIndex) {
    auto item = std::make_unique<TzkImageItem>();
    item->Settings().Assign(FEngine->ImageSettings());
    item->Settings().SetStretch(!item->Settings().AutoSize());
    FEngine->FImageResourceList.emplace_back();
    resourceIndex = static_cast<int>(FEngine->FImageResourceList.size() - 1);
    item->SetIndexNo(resourceIndex);
    return item;
}

void TzkMetafileProcessor::DropReservedResource(int index) {
    auto& list = FEngine->FImageResourceList;
    // The entry was never handed to anyone: the last one is removed, any other stays empty.
    if (index >= 0 && static_cast<std::size_t>(index) + 1 == list.size() && list.back().Empty()) {
        list.pop_back();
    }
}

void TzkMetafileProcessor::BitBlt(const emf::TRecordView& rec) {
    const auto r = rec.Fixed<U_EMRBITBLT>();
    if (!r) {
        return;
    }
    const bool hasSource = r->cbBmiSrc != 0 && r->cbBitsSrc != 0;
    if (!hasSource) {
        if (!FProcessShape || !IsShapeRop(r->dwRop)) {
            return;
        }
        const TzkPoint p1 = Place(r->Dest.x, r->Dest.y);
        const TzkPoint p2 = Place(static_cast<double>(r->Dest.x) + r->cDest.x,
                                  static_cast<double>(r->Dest.y) + r->cDest.y);
        auto shape = NewShape(TzkShapeType::stRectangle, true);
        shape->Pen.Style = TPenStyle::psClear;
        const bool pattern = FCurrentBrush.Bitmap && !FCurrentBrush.Bitmap->Empty();
        if (pattern && FBKMode == 1) {
            shape->Brush->Color = FTextColor;
        }
        shape->Points = {p1, p2};
        Add(std::move(shape));
        if (pattern) {
            PatternFill(p1, p2);
        }
        return;
    }
    if (!FProcessImage) {
        return;
    }
    const TzkRect b = AsRect(r->rclBounds);
    const TzkRect bm = ApplyMMToRect(emf::ToRect(r->rclBounds));
    const TzkPoint d = ApplyMMWithOrigin(r->Dest.x, r->Dest.y);
    const TzkPoint e = ApplyMMWithOrigin(r->cDest.x, r->cDest.y);
    int index = -1;
    auto item = NewImageItem(index);
    double x = d.X, y = d.Y, w = bm.Right - bm.Left, h = bm.Bottom - bm.Top;
    item->SetDisplayRect(TzkRect{x, y, x + w, y + h});
    if (FIsClipRect) {
        FClipRect = b;
    }
    if (!IsZero(FClipRect)) {
        ClipAdjust(*item, bm, x, y);
        FClipRect = TzkRect{};
    } else if (e.X != w || e.Y != h) {
        item->Settings().SetStretch(true);
    }
    x += FStartX;
    y += FStartY;
    auto bmp = LoadRecordBitmap(rec, r->offBmiSrc, r->cbBmiSrc, r->offBitsSrc, r->cbBitsSrc);
    if (!bmp) {
        DropReservedResource(index);
        return;
    }
    FEngine->FImageResourceList[static_cast<std::size_t>(index)].Graphic = std::move(bmp);
    item->SetX(x);
    item->SetY(y);
    item->SetWidth(w);
    item->SetHeight(h);
    Add(std::move(item));
}

void TzkMetafileProcessor::ClipAdjust(TzkImageItem& item, const TzkRect& mappedBounds, double& x,
                                      double& y) {
    if (FClipRect.Left != x || FClipRect.Top != y) {
        item.Settings().SetCenter(true);
    }
    if (mappedBounds.Left == FClipRect.Left && mappedBounds.Top == FClipRect.Top) {
        x = FClipRect.Left;
        y = FClipRect.Top;
    }
}

void TzkMetafileProcessor::StretchBlt(const emf::TRecordView& rec) {
    const auto r = rec.Fixed<U_EMRSTRETCHBLT>();
    if (!r) {
        return;
    }
    const TzkRect b = AsRect(r->rclBounds);
    const TzkRect bm = ApplyMMToRect(emf::ToRect(r->rclBounds));
    if (NoSource(r->cbBmiSrc, r->cbBitsSrc, b)) {
        return;
    }
    if (!FProcessImage) {
        return;
    }
    const TzkPoint d = ApplyMMWithOrigin(r->Dest.x, r->Dest.y);
    const TzkPoint e = ApplyMM(r->cDest.x, r->cDest.y);
    int index = -1;
    auto item = NewImageItem(index);
    double x = d.X, y = d.Y, w = e.X, h = e.Y;
    item->SetDisplayRect(TzkRect{x, y, x + std::fabs(w), y + std::fabs(h)});
    if (FIsClipRect || !IsZero(FClipRect)) {
        FClipRect = b;
    }
    if (!IsZero(FClipRect)) {
        ClipAdjust(*item, bm, x, y);
        w = FClipRect.Right - FClipRect.Left;
        h = FClipRect.Bottom - FClipRect.Top;
        if ((r->cSrc.x < 0) != (r->cDest.x < 0)) {
            w = -w;
        }
        if ((r->cSrc.y < 0) != (r->cDest.y < 0)) {
            h = -h;
        }
    } else {
        item->Settings().SetStretch(true);
    }
    MergeRasterImage(rec, {r->offBmiSrc, r->cbBmiSrc, r->offBitsSrc, r->cbBitsSrc}, std::move(item),
                     index, r->dwRop, x + FStartX, y + FStartY, w, h);
}

void TzkMetafileProcessor::MaskBlt(const emf::TRecordView& rec) {
    const auto r = rec.Fixed<U_EMRMASKBLT>();
    if (!r) {
        return;
    }
    const TzkRect b = AsRect(r->rclBounds);
    const TzkRect bm = ApplyMMToRect(emf::ToRect(r->rclBounds));
    if (NoSource(r->cbBmiSrc, r->cbBitsSrc, bm)) {
        return;
    }
    if (!FProcessImage) {
        return;
    }
    const TzkPoint d = ApplyMMWithOrigin(r->Dest.x, r->Dest.y);
    const TzkPoint e = ApplyMMWithOrigin(r->cDest.x, r->cDest.y);
    int index = -1;
    auto item = NewImageItem(index);
    double x = d.X, y = d.Y, w = bm.Right - bm.Left, h = bm.Bottom - bm.Top;
    item->SetDisplayRect(TzkRect{x, y, x + w, y + h});
    if (FIsClipRect) {
        FClipRect = b;
    }
    if (!IsZero(FClipRect)) {
        ClipAdjust(*item, bm, x, y);
        w = FClipRect.Right - FClipRect.Left;
        h = FClipRect.Bottom - FClipRect.Top;
        FClipRect = TzkRect{};
    } else {
        if (e.X != w || e.Y != h) {
            item->Settings().SetStretch(true);
        }
        x = bm.Left;
        y = bm.Top;
        w = bm.Right - bm.Left;
        h = bm.Bottom - bm.Top;
    }
    MergeRasterImage(rec, {r->offBmiSrc, r->cbBmiSrc, r->offBitsSrc, r->cbBitsSrc}, std::move(item),
                     index, r->dwRop, x + FStartX, y + FStartY, w, h);
}

void TzkMetafileProcessor::StretchDIBits(const emf::TRecordView& rec) {
    const auto r = rec.Fixed<U_EMRSTRETCHDIBITS>();
    if (!r) {
        return;
    }
    const TzkRect bm = ApplyMMToRect(emf::ToRect(r->rclBounds));
    if (NoSource(r->cbBmiSrc, r->cbBitsSrc, bm)) {
        return;
    }
    if (!FProcessImage) {
        return;
    }
    // The destination rectangle in logical units, mapped corner by corner as every other
    // drawing is (world transform, mapping, the reference device, a played metafile's
    // transform): the bounds are device pixels of the recording device and the size no
    // position, so neither places the picture on the page.
    const double right = static_cast<double>(r->Dest.x) + r->cDest.x;
    const double bottom = static_cast<double>(r->Dest.y) + r->cDest.y;
    const TzkPoint a = Place(r->Dest.x, r->Dest.y);
    const TzkPoint across = Place(right, r->Dest.y), down = Place(r->Dest.x, bottom);
    // A world transform that turns the picture (as Inkscape writes turned images): the image
    // keeps its size and turns about its top-left corner, in whole degrees counter-clockwise.
    const double wx = across.X - a.X, wy = across.Y - a.Y;
    const double hx = down.X - a.X, hy = down.Y - a.Y;
    const long turn = std::lround(std::atan2(-wy, wx) * 180 / std::numbers::pi);
    int index = -1;
    auto item = NewImageItem(index);
    item->Settings().SetStretch(true);
    double x = 0, y = 0, w = 0, h = 0;
    if (turn % 360 != 0 && r->cDest.x > 0 && r->cDest.y > 0 && wx * hy - wy * hx > 0) {
        x = a.X;
        y = a.Y;
        w = std::hypot(wx, wy);
        h = std::hypot(hx, hy);
        item->Settings().SetInclination(static_cast<std::int32_t>((turn + 360) % 360));
        item->SetDisplayRect(TzkRect{x, y, x + w, y + h});
    } else {
        const TzkPoint b = Place(right, bottom);
        x = std::min(a.X, b.X);
        y = std::min(a.Y, b.Y);
        w = std::fabs(b.X - a.X);
        h = std::fabs(b.Y - a.Y);
        item->SetDisplayRect(TzkRect{x - FStartX, y - FStartY, x - FStartX + w, y - FStartY + h});
    }
    MergeRasterImage(rec, {r->offBmiSrc, r->cbBmiSrc, r->offBitsSrc, r->cbBitsSrc}, std::move(item),
                     index, r->dwRop, x, y, w, h);
}

void TzkMetafileProcessor::SetDIBitsToDevice(const emf::TRecordView& rec) {
    const auto r = rec.Fixed<U_EMRSETDIBITSTODEVICE>();
    if (!r) {
        return;
    }
    const TzkRect bm = ApplyMMToRect(emf::ToRect(r->rclBounds));
    if (NoSource(r->cbBmiSrc, r->cbBitsSrc, bm)) {
        return;
    }
    if (!FProcessImage) {
        return;
    }
    auto band =
        LoadRecordBitmap(rec, r->offBmiSrc, r->cbBmiSrc, r->offBitsSrc, r->cbBitsSrc, r->cSrc.y);
    if (!band) {
        return;
    }
    auto* last = dynamic_cast<TzkImageItem*>(LastItem());
    const TGraphic* earlier = last ? FEngine->GetGraphicResource(last->IndexNo()) : nullptr;
    // A new image for the first band, and for a band that cannot extend the image before it.
    if (r->iStartScan == 0 || !last || (earlier && earlier->Width() != band->Width())) {
        int index = -1;
        auto item = NewImageItem(index);
        item->SetX(bm.Left + FStartX);
        item->SetY(bm.Top + FStartY);
        item->SetWidth(bm.Right - bm.Left);
        item->SetHeight(bm.Bottom - bm.Top);
        Add(std::move(item));
    }
    AppendScanLines(std::move(band), r->iStartScan);
}

void TzkMetafileProcessor::AppendScanLines(std::unique_ptr<TBitmap> band, std::uint32_t startScan) {
    auto* last = dynamic_cast<TzkImageItem*>(LastItem());
    if (!last || last->IndexNo() < 0 ||
        static_cast<std::size_t>(last->IndexNo()) >= FEngine->FImageResourceList.size()) {
        return; // nothing to extend: the band is not appended anywhere
    }
    TzkImageResource& entry =
        FEngine->FImageResourceList[static_cast<std::size_t>(last->IndexNo())];
    if (entry.IsJpegDirect()) {
        return;
    }
    const TGraphic* earlier = entry.Graphic.get();
    const int earlierHeight = earlier ? earlier->Height() : 0;
    auto result = std::make_unique<TBitmap>(band->Width(),
                                            narrow<int>(checkedAdd(earlierHeight, band->Height())));
    if (earlier && earlierHeight > 0) {
        result->Canvas().Draw(0, 0, *earlier);
    }
    std::vector<TColor> row(static_cast<std::size_t>(band->Width()));
    for (int y = 0; y < band->Height(); ++y) {
        band->GetRowColors(y, row.data());
        result->SetRowColors(earlierHeight + y, row.data());
    }
    if (startScan != 0) {
        last->SetHeight(result->Height());
    }
    entry.Graphic = std::move(result);
}

bool TzkMetafileProcessor::NoSource(std::uint32_t cbBmi, std::uint32_t cbBits,
                                    const TzkRect& stretchRect) {
    if (cbBmi != 0 && cbBits != 0) {
        return false;
    }
    if ((FProcessText && LastItem()) || FProcessShape) {
        FStretchBltRect = stretchRect;
        FJustProcessedStretchBltShape = true;
    }
    SourcelessBlit(FStretchBltRect);
    return true;
}

void TzkMetafileProcessor::MergeRasterImage(const emf::TRecordView& rec, const TSourceBits& src,
                                            std::unique_ptr<TzkImageItem> item, int index,
                                            std::uint32_t code, double x, double y, double w,
                                            double h) {
    std::unique_ptr<TBitmap> bitmap =
        LoadRecordBitmap(rec, src.OffBmi, src.CbBmi, src.OffBits, src.CbBits);
    if (!bitmap) {
        DropReservedResource(index);
        return;
    }
    auto& list = FEngine->FImageResourceList;
    auto* last = dynamic_cast<TzkImageItem*>(LastItem());
    if (last && !dynamic_cast<TzkImageStream*>(last) && last->X() == x && last->Y() == y &&
        last->Width() == std::round(w) && last->Height() == std::round(h) && last->IndexNo() >= 0 &&
        static_cast<std::size_t>(last->IndexNo()) < list.size() &&
        list[static_cast<std::size_t>(last->IndexNo())].Graphic) {
        // A mask blit and a paint blit over the same place: one image.
        TzkImageResource& earlier = list[static_cast<std::size_t>(last->IndexNo())];
        auto dest = std::make_unique<TBitmap>(earlier.Graphic->Width(), earlier.Graphic->Height());
        dest->Canvas().Draw(0, 0, *earlier.Graphic);
        dest->Canvas().Brush() = FCurrentBrush;
        dest->Canvas().BitBlt(Rect(0, 0, bitmap->Width(), bitmap->Height()), bitmap.get(), code);
        earlier.Graphic = std::move(dest);
        DropReservedResource(index);
        return;
    }
    // A fresh 24-bit bitmap starts white, then takes the record's bitmap by its operation.
    auto dest = std::make_unique<TBitmap>(bitmap->Width(), bitmap->Height());
    dest->Canvas().Brush() = FCurrentBrush;
    dest->Canvas().BitBlt(Rect(0, 0, bitmap->Width(), bitmap->Height()), bitmap.get(), code);
    list[static_cast<std::size_t>(index)].Graphic = std::move(dest);
    item->SetX(x);
    item->SetY(y);
    item->SetWidth(w);
    item->SetHeight(h);
    Add(std::move(item));
}

// ---- blits without a source
// ---------------------------------------------------------------------------

void TzkMetafileProcessor::SourcelessBlit(const TzkRect& bounds) {
    if (!FProcessShape || !FJustProcessedStretchBltShape) {
        return;
    }
    FJustProcessedStretchBltShape = false;
    const TzkPoint p1{bounds.Left * SX() + FStartX, bounds.Top * SY() + FStartY};
    const TzkPoint p2{bounds.Right * SX() + FStartX, bounds.Bottom * SY() + FStartY};
    if (p1.X != p2.X && p1.Y != p2.Y) {
        auto shape = NewShape(TzkShapeType::stRectangle, true);
        if (FBKMode == 2) {
            shape->Pen.Color = FBKColor;
        } else {
            shape->Pen.Style = TPenStyle::psClear;
        }
        if (FROP2 == U_R2_COPYPEN) {
            shape->Pen.Color = FCurrentBrush.Color;
        }
        shape->Points = {p1, p2};
        Add(std::move(shape));
    } else {
        auto line = NewShape(TzkShapeType::stLine, false);
        line->Pen.Color = FCurrentBrush.Color;
        line->Points = {p1, p2};
        Add(std::move(line));
    }
}

void TzkMetafileProcessor::PatternFill(const TzkPoint& p1, const TzkPoint& p2) {
    const TBitmap& pattern = *FCurrentBrush.Bitmap;
    const int pw = pattern.Width(), ph = pattern.Height();
    const double left = std::min(p1.X, p2.X), top = std::min(p1.Y, p2.Y);
    const double right = std::max(p1.X, p2.X), bottom = std::max(p1.Y, p2.Y);
    if (pw <= 0 || ph <= 0 || !(right > left) || !(bottom > top) || !FProcessImage) {
        return; // a pattern of no size, or a rectangle of none, adds no tiles
    }
    auto clip = std::make_unique<TzkClipItem>();
    clip->Mode = U_RGN_AND;
    clip->Pen = FCurrentPen;
    clip->Brush = FCurrentBrush;
    clip->ClipRects = {
        TRect{static_cast<int>(std::lround(left)), static_cast<int>(std::lround(top)),
              static_cast<int>(std::lround(right)), static_cast<int>(std::lround(bottom))}};
    Add(std::move(clip));

    double columns = std::ceil((right - left) / pw), rows = std::ceil((bottom - top) / ph);
    auto& list = FEngine->FImageResourceList;
    auto tile = std::make_unique<TBitmap>();
    tile->Assign(pattern);
    double tileW = pw, tileH = ph;
    if (columns * rows > CMaxPatternTiles) {
        // Too many tiles: the pattern is laid once over the whole rectangle instead, repeated
        // inside a bitmap of bounded size and stretched.
        const int repeatX = static_cast<int>(std::clamp(columns, 1.0, std::max(1.0, 1024.0 / pw)));
        const int repeatY = static_cast<int>(std::clamp(rows, 1.0, std::max(1.0, 1024.0 / ph)));
        auto big = std::make_unique<TBitmap>(pw * repeatX, ph * repeatY);
        for (int j = 0; j < repeatY; ++j) {
            for (int i = 0; i < repeatX; ++i) {
                big->Canvas().Draw(i * pw, j * ph, pattern);
            }
        }
        tile = std::move(big);
        tileW = right - left;
        tileH = bottom - top;
        columns = rows = 1;
    }
    list.emplace_back(std::move(tile));
    const int index = static_cast<int>(list.size() - 1);
    for (int j = 0; j < static_cast<int>(rows); ++j) {
        for (int i = 0; i < static_cast<int>(columns); ++i) {
            const double x = left + i * tileW, y = top + j * tileH;
            auto item = std::make_unique<TzkImageItem>();
            item->Settings().Assign(FEngine->ImageSettings());
            item->Settings().SetStretch(true);
            item->Settings().SetTransparent(FBKMode == 1);
            item->SetIndexNo(index);
            item->SetX(x);
            item->SetY(y);
            item->SetWidth(tileW);
            item->SetHeight(tileH);
            item->SetDisplayRect(TzkRect{x, y, x + tileW, y + tileH});
            Add(std::move(item));
        }
    }
    AddRestoreClip(false);
}

} // namespace pressglint

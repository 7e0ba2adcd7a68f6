// The image calls of the document engine: image resources, image items and their
// rendering into bitmaps and JPEG streams for the output engine.

#include "engine/zkCstDocEng.h"

#include "engine/zkCstDocEng_state.h"
#include "engine/zkImageItems.h"
#include "engine/zkJPEGInfo.h"
#include "engine/zkTableItems.h"
#include "platform/Narrow.h"
#include "platform/graphics/Jpeg.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

namespace pressglint {

void TzkImageItem::Replay(TzkCustomDocumentEngine& engine) {
    engine.EncodeImage(*this);
}

void TzkImageStream::Replay(TzkCustomDocumentEngine& engine) {
    engine.EncodeImageStream(*this);
}

void TzkCCITTStream::Replay(TzkCustomDocumentEngine& engine) {
    engine.EncodeCCITTStream(*this);
}

void TzkDirectImageItem::Replay(TzkCustomDocumentEngine& engine) {
    engine.EncodeDirectImage(*this);
}

int IccProfileComponents(const std::vector<std::uint8_t>& profile) {
    if (profile.size() < 128) {
        return 0;
    }
    const std::string space(profile.begin() + 16, profile.begin() + 20);
    return space == "GRAY" ? 1 : space == "RGB " ? 3 : space == "CMYK" ? 4 : 0;
}

int TzkDirectImage::Components() const {
    switch (ColorSpace) {
    case TzkDirectColorSpace::dcGray:
        return 1;
    case TzkDirectColorSpace::dcCMYK:
        return 4;
    default:
        return 3;
    }
}

bool TzkCustomDocumentEngine::CanDrawImages() const {
    return FIsDocumentStarted && FCapabilities.Contains(TzkCapabilityKind::ckImage) &&
           FItemsToRender.Contains(TzkItemsToRenderKind::irImage);
}

bool TzkCustomDocumentEngine::CheckOutputImageFormat(TzkOutputImageFormat /*format*/,
                                                     std::string& /*message*/) {
    return true;
}

int TzkCustomDocumentEngine::AddImageAsResource(const TGraphic& graphic, bool aResource) {
    if (!FIsDocumentStarted || !FCapabilities.Contains(TzkCapabilityKind::ckImage)) {
        return -1;
    }
    Preferences().SetUseImagesAsResources(aResource);
    std::unique_ptr<TGraphic> copy;
    try {
        copy = graphic.NewInstance();
        copy->Assign(graphic);
    } catch (const Exception&) {
        copy.reset();
        ReportError(EUnsupportedGraphics());
        return -1;
    }
    FImageResourceList.emplace_back(std::move(copy));
    return static_cast<int>(FImageResourceList.size()) - 1;
}

const TGraphic* TzkCustomDocumentEngine::GetGraphicResource(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= FImageResourceList.size()) {
        return nullptr;
    }
    return FImageResourceList[static_cast<std::size_t>(index)].Graphic.get();
}

void TzkCustomDocumentEngine::DrawImage(double x, double y, const TGraphic& graphic) {
    if (!CanDrawImages()) {
        return;
    }
    const double left = NativeXPos(x);
    const double top = NativeYPos(y);
    const int index = AddImageAsResource(graphic, Preferences().UseImagesAsResources());
    if (index < 0) {
        return;
    }
    const double right = left + static_cast<double>(graphic.Width()) * CPixelsPerInch / FInputXRes;
    const double bottom = top + static_cast<double>(graphic.Height()) * CPixelsPerInch / FInputYRes;
    CreateImageItem(zkRect(left, top, right, bottom), index);
}

void TzkCustomDocumentEngine::DrawImage(const TzkRect& rect, const TGraphic& graphic) {
    if (!CanDrawImages()) {
        return;
    }
    const TzkRect r = NativeRect(rect);
    const int index = AddImageAsResource(graphic, Preferences().UseImagesAsResources());
    if (index < 0) {
        return;
    }
    CreateImageItem(r, index);
}

void TzkCustomDocumentEngine::DrawImage(const TzkRect& rect, int index) {
    if (!CanDrawImages()) {
        return;
    }
    CreateImageItem(NativeRect(rect), index);
}

namespace {

// Pixel size of a resource; an emptied entry or an empty graphic counts as 0 x 0.
void ResourceSize(const TGraphic* g, int& gw, int& gh) {
    if (g == nullptr || g->Empty()) {
        gw = gh = 0;
        return;
    }
    gw = g->Width();
    gh = g->Height();
}

// An item's box from a rectangle in native units.
void ApplyBox(TzkImageItem& item, const TzkImageBox& box) {
    item.SetX(box.X);
    item.SetY(box.Y);
    item.SetWidth(box.Width);
    item.SetHeight(box.Height);
    item.SetDisplayRect(
        zkRect(box.DisplayLeft, box.DisplayTop, box.DisplayRight, box.DisplayBottom));
}

// Clears what lies beyond the pixels of each row of a pf1bit bitmap (the last byte's spare
// bits and the row's padding bytes), as a bitmap whose rows were written pixel by pixel has it.
void ClearRowPadding(TBitmap& bitmap) {
    const auto width = static_cast<std::size_t>(bitmap.Width());
    const std::size_t used = (width + 7) / 8;
    const auto lastMask = static_cast<std::uint8_t>(width % 8 ? 0xFFu << (8 - width % 8) : 0xFFu);
    for (int y = 0; y < bitmap.Height(); ++y) {
        std::uint8_t* row = bitmap.ScanLine(y);
        if (used > 0) {
            row[used - 1] &= lastMask;
        }
        std::memset(row + used, 0, bitmap.Stride() - used);
    }
}

} // namespace

void TzkCustomDocumentEngine::CreateImageItem(TzkRect r, int index) {
    r.Left += FBandRect.Left;
    r.Right += FBandRect.Left;
    r.Top += FBandRect.Top;
    r.Bottom += FBandRect.Top;
    if (index < 0 || static_cast<std::size_t>(index) >= FImageResourceList.size()) {
        return;
    }
    // The anchor is the top-left corner whichever way round the corners were given.
    if (!IsDocumentItemInRange(std::min(r.Left, r.Right), std::min(r.Top, r.Bottom))) {
        return;
    }
    auto item = std::make_unique<TzkImageItem>();
    item->Settings().Assign(FImageSettings);
    int gw = 0, gh = 0;
    ResourceSize(GetGraphicResource(index), gw, gh);
    ApplyBox(*item, FitImageItem(r.Left, r.Top, r.Right, r.Bottom, gw, gh, item->Settings().Fit(),
                                 CPixelsPerInch));
    if (FImageSettings.IsFrame()) {
        item->Frame().Assign(FFrame);
        item->Pen().Assign(FPen);
    }
    item->Brush().Assign(FBrush);
    item->SetIndexNo(index);
    AddDocumentItem(std::move(item));
}

void TzkCustomDocumentEngine::DrawJPEGDirect(const TzkRect& rect, int /*pixelWidth*/,
                                             int /*pixelHeight*/, TStream& stream) {
    if (!CanDrawImages()) {
        return;
    }
    auto item = std::make_unique<TzkImageStream>();
    stream.SetPosition(0);
    item->Stream().CopyFrom(stream, 0);
    // The bytes are embedded as they are, so the image dictionary must describe them
    // exactly: the size comes from the JPEG itself, and what is not a JPEG a reader can
    // decode is refused here rather than written.
    const TzkJPEGInfo info = ReadJPEGInfo(item->Stream().Memory(), item->Stream().Data().size());
    item->SetImageWidth(info.Width);
    item->SetImageHeight(info.Height);
    AddDirectStreamItem(std::move(item), rect);
}

void TzkCustomDocumentEngine::DrawCCITTDirect(const TzkRect& rect, int pixelWidth, int pixelHeight,
                                              TStream& stream, bool blackIs1) {
    if (!CanDrawImages()) {
        return;
    }
    if (pixelWidth < 1 || pixelHeight < 1 || stream.Size() == 0) {
        throw ExInvalidImageFormat();
    }
    auto item = std::make_unique<TzkCCITTStream>();
    stream.SetPosition(0);
    item->Stream().CopyFrom(stream, 0);
    item->SetImageWidth(pixelWidth);
    item->SetImageHeight(pixelHeight);
    item->SetBlackIs1(blackIs1);
    AddDirectStreamItem(std::move(item), rect);
}

void TzkCustomDocumentEngine::DrawImageDirect(const TzkRect& rect, TzkDirectImage image) {
    if (!CanDrawImages()) {
        return;
    }
    const int bits = image.BitsPerComponent;
    const bool indexed = !image.Palette.empty();
    const std::size_t entry = static_cast<std::size_t>(image.Components());
    bool fits = image.Width >= 1 && image.Height >= 1 && !image.Data.empty() &&
                (bits == 1 || bits == 2 || bits == 4 || bits == 8);
    if (fits && indexed) {
        fits = image.Palette.size() % entry == 0 &&
               image.Palette.size() / entry <= (std::size_t{1} << bits);
    }
    if (fits &&
        (image.Filter == TzkDirectFilter::dfNone || image.Filter == TzkDirectFilter::dfFlate)) {
        // Uncompressed data must hold every row; Flate data cannot be measured without
        // inflating it.
        const std::uint64_t samples = indexed ? 1 : entry;
        const std::uint64_t rowBytes =
            (std::uint64_t(image.Width) * samples * static_cast<std::uint64_t>(bits) + 7) / 8 +
            (image.Predictor > 1 ? 1 : 0);
        fits = image.Predictor == 1 || image.Predictor == 15;
        if (image.Filter == TzkDirectFilter::dfNone) {
            fits = fits && image.Predictor == 1 &&
                   image.Data.size() >= rowBytes * std::uint64_t(image.Height);
        }
    }
    if (!fits) {
        throw ExInvalidImageFormat();
    }
    auto item = std::make_unique<TzkDirectImageItem>();
    item->Stream().SetData(std::move(image.Data));
    image.Data.clear();
    item->SetImageWidth(image.Width);
    item->SetImageHeight(image.Height);
    item->Image() = std::move(image);
    AddDirectStreamItem(std::move(item), rect);
}

void TzkCustomDocumentEngine::AddDirectStreamItem(std::unique_ptr<TzkImageStream> item,
                                                  const TzkRect& rect) {
    const TzkRect r = NativeRect(rect);
    item->SetWidth(std::abs(r.Right - r.Left));
    item->SetHeight(std::abs(r.Bottom - r.Top));
    item->SetX(r.Left);
    item->SetY(r.Top);
    item->SetDisplayRect(r);
    item->Settings().Assign(FImageSettings);
    FImageResourceList.emplace_back(item->Stream());
    item->SetIndexNo(static_cast<int>(FImageResourceList.size()) - 1);
    AddDocumentItem(std::move(item));
}

void TzkCustomDocumentEngine::DrawJPEGDirect(const TzkRect& rect, const TGraphic& graphic) {
    if (!CanDrawImages()) {
        return;
    }
    TMemoryStream bytes;
    graphic.SaveToStream(bytes);
    DrawJPEGDirect(rect, graphic.Width(), graphic.Height(), bytes);
}

std::unique_ptr<TBitmap> TzkCustomDocumentEngine::GetImageAsBitmap(const TzkImageItem& item) const {
    const TGraphic* g = GetGraphicResource(item.IndexNo());
    int gw = 0, gh = 0;
    ResourceSize(g, gw, gh);
    if (gw == 0) {
        g = nullptr;
    }
    const TzkImageSettings& settings = item.Settings();
    const TzkRect& display = item.DisplayRect();
    const TzkBitmapLayout layout =
        LayoutImageBitmap(gw, gh, item.Width(), item.Height(), display.Width(), display.Height(),
                          settings.Fit(), FCapabilities.Contains(TzkCapabilityKind::ckImageStretch),
                          FCapabilities.Contains(TzkCapabilityKind::ckImageFrame));
    const std::uint64_t pixels = checkedMul(static_cast<std::uint64_t>(layout.Width),
                                            static_cast<std::uint64_t>(layout.Height));
    if (pixels > TBitmap::MaxPixels()) {
        throw EOutOfResources("Image of " + std::to_string(layout.Width) + " x " +
                              std::to_string(layout.Height) + " pixels is too large");
    }
    const int width = narrow<int>(layout.Width);
    const int height = narrow<int>(layout.Height);
    const TPixelFormat format = settings.ImagePixelFormat();
    auto bitmap = std::make_unique<TBitmap>();

    // A JPEG shown whole at its own size is decoded straight into the bitmap's rows.
    const auto* jpeg = dynamic_cast<const TJPEGImage*>(g);
    if (jpeg != nullptr && !layout.StretchOver && !layout.Refill && layout.DrawX == 0 &&
        layout.DrawY == 0 && width == gw && height == gh && !settings.Transparent()) {
        // A gray JPEG asked for in 8 bits stays gray.
        jpeg->DecodeTo(*bitmap, format == TPixelFormat::pf8bit);
        if (format != TPixelFormat::pf24bit) {
            bitmap->SetPixelFormat(format);
        }
        return bitmap;
    }

    // A bitmap that covers the whole bitmap at its own size and is already in the format asked
    // for (24-bit, two-colour black and white, or 8-bit gray) is copied: the bytes rendering
    // would give (the brush is drawn over entirely), without the pixel-by-pixel detour through
    // 24 bits.
    const auto* source = dynamic_cast<const TBitmap*>(g);
    if (source != nullptr && !source->Transparent() && !layout.StretchOver && layout.DrawX == 0 &&
        layout.DrawY == 0 && width == gw && height == gh && !settings.Transparent() &&
        source->PixelFormat() == format &&
        (format == TPixelFormat::pf24bit ||
         (format == TPixelFormat::pf8bit && source->IsGrayscale()) ||
         (format == TPixelFormat::pf1bit &&
          source->Palette() == std::vector<TColor>{clBlack, clWhite}))) {
        bitmap->Assign(*source);
        bitmap->SetTransparentMode(TTransparentMode::tmAuto);
        if (format == TPixelFormat::pf1bit) {
            ClearRowPadding(*bitmap);
        }
        return bitmap;
    }

    // Rendered in 24 bits, then turned into the pixel format asked for.
    bitmap->SetSize(width, height);
    TCanvas& canvas = bitmap->Canvas();
    canvas.Brush() = item.Brush();
    canvas.FillRect(Rect(0, 0, width, height));
    if (settings.Transparent()) {
        canvas.SetCopyMode(TCopyMode::cmSrcAnd);
        bitmap->SetTransparentColor(item.Brush().Color);
        bitmap->SetTransparent(true);
    }
    if (g != nullptr) {
        if (layout.StretchOver) {
            canvas.StretchDraw(Rect(0, 0, width, height), *g);
        } else {
            canvas.Draw(narrow<int>(layout.DrawX), narrow<int>(layout.DrawY), *g);
        }
    }
    if (format != TPixelFormat::pf24bit) {
        bitmap->SetPixelFormat(format);
    }
    return bitmap;
}

std::unique_ptr<TMemoryStream> TzkCustomDocumentEngine::GetBitmapAsJPGGIFStream(TBitmap& bitmap,
                                                                                bool /*isJPEG*/,
                                                                                int quality) const {
    if (bitmap.Height() == 1) {
        // One row is made two: the second repeats the first.
        const std::vector<std::uint8_t> row(bitmap.ScanLine(0),
                                            bitmap.ScanLine(0) + bitmap.Stride());
        bitmap.SetSize(bitmap.Width(), 2);
        std::memcpy(bitmap.ScanLine(0), row.data(), row.size());
        std::memcpy(bitmap.ScanLine(1), row.data(), row.size());
    }
    TJPEGImage jpeg;
    jpeg.SetCompressionQuality(quality);
    jpeg.SetGrayscale(bitmap.IsGrayscale()); // gray rows make a gray JPEG
    jpeg.EncodeFrom(bitmap);
    // The encoded bytes move into the stream, positioned at their end as a write leaves it.
    auto stream = std::make_unique<TMemoryStream>(jpeg.TakeData());
    stream->Seek(0, TSeekOrigin::soEnd);
    return stream;
}

namespace {

/// Adds the resources `items` show to `kept`: their images, and the pictures of the rows a
/// table slot among them has not drawn yet (a table in a band draws its rows on every page).
void KeepShownResources(const TzkDocumentItemList& items, std::unordered_set<int>& kept);

/// The pictures of the rows of `table` that still hold their cells: rows are released when
/// they are drawn, so only rows of the last slot on can hold any.
void KeepTableResources(TzkTableItem& table, std::unordered_set<int>& kept) {
    const int first = table.Slots().empty() ? 0 : table.Slots().back().FirstRow;
    for (int row = first; row <= table.RowCount(); ++row) {
        if (const TzkCellItemList* cells = table.RowItems(row)) {
            KeepShownResources(*cells, kept);
        }
    }
}

void KeepShownResources(const TzkDocumentItemList& items, std::unordered_set<int>& kept) {
    for (const auto& item : items) {
        if (const auto* image = dynamic_cast<const TzkImageItem*>(item.get())) {
            kept.insert(image->IndexNo());
        } else if (const auto* slot = dynamic_cast<const TzkTableSlotItem*>(item.get())) {
            KeepTableResources(slot->Table(), kept);
        }
    }
}

} // namespace

void TzkCustomDocumentEngine::FreePageImageResources() {
    std::unordered_set<int> kept;
    for (TzkBandType type : {TzkBandType::btHeader, TzkBandType::btFooter, TzkBandType::btWatermark,
                             TzkBandType::btStamp}) {
        if (const TzkBandItem* band = BandItem(type)) {
            KeepShownResources(band->DocumentItems(), kept);
        }
    }
    // The open table's rows not drawn yet (a row that went on to the next page, the row being
    // filled) keep their pictures.
    if (TzkTableItem* table = FFlow->Table.Open()) {
        KeepTableResources(*table, kept);
    }
    for (std::size_t i = 0; i < FImageResourceList.size(); ++i) {
        if (kept.count(static_cast<int>(i)) == 0) {
            FImageResourceList[i].Release();
        }
    }
}

} // namespace pressglint

// Image XObjects of the PDF engine: encoding image items (raw RGB samples with Flate, JPEG,
// the hook for CCITT fax data, and JBIG2 in its place when BilevelCoding asks), reusing XObjects
// already written, JPEG-direct streams, the placement operators, the background picture "Img0" and
// the pattern objects.

#include "pdf/zkCstPDFEng.h"

#include "engine/zkImageItems.h"
#include "engine/zkJPEGInfo.h"
#include "pdf/zkCstPDFEng_state.h"
#include "pdf/zkJBIG2.h"
#include "pdf/zkPDFImages.h"
#include "pdf/zkPDFUtils.h"
#include "platform/Narrow.h"

#include <cmath>
#include <cstring>
#include <numbers>

namespace pressglint {

namespace {

const char* const SNoImageFormat = "The PDF Engine does not support image format";

bool IsCCITT(TzkOutputImageFormat f) {
    return f == TzkOutputImageFormat::ifCCITT3 || f == TzkOutputImageFormat::ifCCITT4;
}

} // namespace

bool TzkCustomPDFEngine::CheckOutputImageFormat(TzkOutputImageFormat format, std::string& message) {
    switch (format) {
    case TzkOutputImageFormat::ifBMP:
    case TzkOutputImageFormat::ifJPEG:
    case TzkOutputImageFormat::ifCCITT3:
    case TzkOutputImageFormat::ifCCITT4:
        return true;
    default:
        message = SNoImageFormat;
        return false;
    }
}

std::string TzkCustomPDFEngine::GetImageFilter(TzkOutputImageFormat format) const {
    switch (format) {
    case TzkOutputImageFormat::ifJPEG:
        return "/Filter/DCTDecode";
    case TzkOutputImageFormat::ifCCITT3:
    case TzkOutputImageFormat::ifCCITT4:
        return "/Filter[/CCITTFaxDecode]";
    case TzkOutputImageFormat::ifBMP:
        return Compression().Enabled() ? "/Filter/FlateDecode" : "";
    default:
        return "";
    }
}

std::unique_ptr<TMemoryStream> TzkCustomPDFEngine::GetPDFBitmapStream(const TBitmap& bitmap) {
    const auto width = static_cast<std::uint64_t>(bitmap.Width());
    const auto height = static_cast<std::uint64_t>(bitmap.Height());
    const std::size_t rowBytes = narrow<std::size_t>(checkedMul(width, 3));
    auto stream = std::make_unique<TMemoryStream>();
    stream->SetSize(narrow<std::int64_t>(checkedMul(rowBytes, height)));
    std::uint8_t* out = stream->Memory();
    const bool bgr = bitmap.PixelFormat() == TPixelFormat::pf24bit ||
                     bitmap.PixelFormat() == TPixelFormat::pfDevice;
    std::vector<TColor> colors(bgr ? 0 : bitmap.Width());
    for (int y = 0; y < bitmap.Height(); ++y, out += rowBytes) {
        if (bgr) {
            const std::uint8_t* in = bitmap.ScanLine(y);
            for (std::size_t i = 0; i < rowBytes; i += 3) {
                out[i] = in[i + 2];
                out[i + 1] = in[i + 1];
                out[i + 2] = in[i];
            }
        } else {
            // Other formats are read as colours a row at a time; no converted copy is made.
            bitmap.GetRowColors(y, colors.data());
            for (std::size_t x = 0; x < colors.size(); ++x) {
                out[x * 3] = static_cast<std::uint8_t>(colors[x]);
                out[x * 3 + 1] = static_cast<std::uint8_t>(colors[x] >> 8);
                out[x * 3 + 2] = static_cast<std::uint8_t>(colors[x] >> 16);
            }
        }
    }
    stream->Seek(0, TSeekOrigin::soEnd);
    return stream;
}

std::unique_ptr<TMemoryStream> TzkCustomPDFEngine::GetPDFGrayStream(const TBitmap& bitmap) {
    const auto rowBytes = static_cast<std::size_t>(bitmap.Width());
    auto stream = std::make_unique<TMemoryStream>();
    stream->SetSize(narrow<std::int64_t>(
        checkedMul(std::uint64_t{rowBytes}, static_cast<std::uint64_t>(bitmap.Height()))));
    std::uint8_t* out = stream->Memory();
    for (int y = 0; y < bitmap.Height(); ++y, out += rowBytes) {
        std::memcpy(out, bitmap.ScanLine(y), rowBytes);
    }
    stream->Seek(0, TSeekOrigin::soEnd);
    return stream;
}

std::unique_ptr<TMemoryStream> TzkCustomPDFEngine::GetBitmapAsCCITTStream(TBitmap& /*bitmap*/,
                                                                          TzkOutputImageFormat) {
    return nullptr; // the extended engine encodes fax data
}

TzkPDFImageVariants& TzkCustomPDFEngine::ImageVariants(int index) {
    const auto i = narrow<std::size_t>(index);
    if (FImageSettings.size() < i + 1) {
        FImageSettings.resize(i + 1);
    }
    if (!FImageSettings[i]) {
        FImageSettings[i] = std::make_unique<TzkPDFImageVariants>();
    }
    return *FImageSettings[i];
}

void TzkCustomPDFEngine::AddImageObject(int objNo, std::string_view dictionary,
                                        TMemoryStream& data) {
    BeginImageBufferObject(objNo);
    TzkPDFPageBuffers& page = FDoc->Page;
    page.FImageStream.WriteString(dictionary);
    WritePDFStream(data, data.Size(), objNo, 0);
    const std::int64_t size = data.Size(); // AES adds its IV and padding
    if (size >= (std::int64_t{1} << 20)) {
        // A frame's data is not copied once more: it is written from where it is at EndPage.
        page.FImageChunks.emplace_back(page.FImageStream.Size(), data.TakeData());
        page.FImageChunkBytes += size;
    } else {
        page.FImageStream.Write(data.Memory(), static_cast<std::size_t>(size));
    }
    page.FImageStream.WriteString("\r\nendstream\r\nendobj\r\n");
}

void TzkCustomPDFEngine::EncodeImage(TzkImageItem& item) {
    if (!ItemsToRender().Contains(TzkItemsToRenderKind::irImage)) {
        return;
    }
    const TGraphic* graphic = GetGraphicResource(item.IndexNo());
    if (graphic == nullptr || graphic->Empty()) {
        return; // released, or nothing to show
    }
    const int index = item.IndexNo();
    TzkPDFImageVariants& variants = ImageVariants(index);
    for (std::size_t v = 0; v < variants.size(); ++v) {
        if (variants[v]->IsEqual(item, graphic->Width(), graphic->Height())) {
            WriteContent(EncodeImageObjectRef(ImageXObjectName(index, static_cast<int>(v)), item));
            return;
        }
    }

    const TzkOutputImageFormat format = item.Settings().OutputImageFormat();
    if (IsCCITT(format)) {
        item.Settings().SetImagePixelFormat(TPixelFormat::pf1bit);
    }
    std::unique_ptr<TBitmap> bitmap = GetImageAsBitmap(item);
    if (bitmap->Width() == 0 || bitmap->Height() == 0) {
        return; // a rectangle without area shows nothing
    }
    std::unique_ptr<TMemoryStream> data;
    std::string colorSpace = "/ColorSpace/DeviceRGB";
    const bool jbig2 =
        format == TzkOutputImageFormat::ifCCITT4 && BilevelCoding() == TzkBilevelCoding::bcJBIG2;
    switch (format) {
    case TzkOutputImageFormat::ifBMP: {
        // A gray bitmap keeps one sample a pixel.
        const bool gray = bitmap->IsGrayscale();
        const std::unique_ptr<TMemoryStream> samples =
            gray ? GetPDFGrayStream(*bitmap) : GetPDFBitmapStream(*bitmap);
        if (gray) {
            colorSpace = "/ColorSpace/DeviceGray";
        }
        data = std::make_unique<TMemoryStream>();
        CompressStream(*samples, *data, Compression().Enabled(), Compression().Level());
        break;
    }
    case TzkOutputImageFormat::ifJPEG: {
        data = GetBitmapAsJPGGIFStream(*bitmap, true, item.Settings().JPEGQuality());
        // Declared as what the encoder wrote (RGB unless it made a gray JPEG).
        colorSpace =
            "/ColorSpace/" + ReadJPEGInfo(data->Memory(), data->Data().size()).ColorSpace();
        break;
    }
    case TzkOutputImageFormat::ifCCITT4:
        if (jbig2) {
            data = std::make_unique<TMemoryStream>(EncodeBitmapAsJBIG2(*bitmap));
            colorSpace = "/ColorSpace/DeviceGray";
            break;
        }
        [[fallthrough]];
    case TzkOutputImageFormat::ifCCITT3:
        data = GetBitmapAsCCITTStream(*bitmap, format);
        if (!data) {
            throw ExInvalidImageFormat();
        }
        colorSpace =
            std::string("/ColorSpace/DeviceGray /DecodeParms [<</K ") +
            (format == TzkOutputImageFormat::ifCCITT3 ? "0" : "-1") + " /Columns " +
            std::to_string(bitmap->Width()) + " /Rows " + std::to_string(bitmap->Height()) +
            // One-dimensional data ends without an end-of-block pattern.
            (format == TzkOutputImageFormat::ifCCITT3 ? " /EndOfBlock false" : "") + " >>]";
        break;
    default:
        throw ExInvalidImageFormat();
    }

    const int objNo = GetNewObjNo();
    auto variant = std::make_unique<TzkPDFImageSettings>();
    variant->AssignFromItem(item);
    variant->SetObjNo(objNo);
    variants.push_back(std::move(variant));
    const std::string name = ImageXObjectName(index, static_cast<int>(variants.size()) - 1);
    const std::string dictionary =
        MakeObjHead(objNo) + "\r\n<< /Type/XObject/Subtype/Image/Name/Img" + name + "/Width " +
        std::to_string(bitmap->Width()) + "/Height " + std::to_string(bitmap->Height()) +
        "/BitsPerComponent " + (IsCCITT(format) ? "1" : "8") +
        (jbig2 ? std::string("/Filter/JBIG2Decode") : GetImageFilter(format)) + colorSpace +
        "/Length " + std::to_string(StreamLength(data->Size())) + ">>\r\nstream\r\n";
    AddImageObject(objNo, dictionary, *data);
    WriteContent(EncodeImageObjectRef(name, item));
}

void TzkCustomPDFEngine::EncodeImageStream(TzkImageStream& item) {
    if (!ItemsToRender().Contains(TzkItemsToRenderKind::irImage) || item.IndexNo() < 0) {
        return;
    }
    TMemoryStream working(item.Stream().Data());
    const TzkJPEGInfo info = ReadJPEGInfo(working.Memory(), working.Data().size());
    if (info.Components == 4) {
        RefuseInArchival("CMYK JPEG data under the sRGB output intent",
                         "6.2.3.3: device colour only of the output intent's space");
    }
    std::string entries = "/Width " + std::to_string(info.Width) + "/Height " +
                          std::to_string(info.Height) + "/BitsPerComponent 8/ColorSpace/" +
                          info.ColorSpace();
    if (info.InvertedCMYK()) {
        entries += "/Decode [1 0 1 0 1 0 1 0]";
    }
    entries += GetImageFilter(TzkOutputImageFormat::ifJPEG);
    EncodeDirectStream(item, working, entries);
}

void TzkCustomPDFEngine::EncodeDirectStream(TzkImageStream& item, TMemoryStream& data,
                                            const std::string& entries) {
    if (!ItemsToRender().Contains(TzkItemsToRenderKind::irImage) || item.IndexNo() < 0) {
        return;
    }
    TzkImageItem fresh;
    fresh.SetX(item.X());
    fresh.SetY(item.Y());
    fresh.SetWidth(item.Width());
    fresh.SetHeight(item.Height());
    fresh.SetIndexNo(item.IndexNo());
    fresh.Settings().Assign(item.Settings());
    // The rectangle the caller asked for is kept, so a rotated image turns about its own
    // corner rather than the page's.
    fresh.SetDisplayRect(item.DisplayRect());
    const int index = item.IndexNo();
    TzkPDFImageVariants& variants = ImageVariants(index);
    // The index belongs to this one stream; an item replayed again (a header on every page)
    // shows the XObject written the first time.
    if (variants.empty()) {
        const int objNo = GetNewObjNo();
        auto variant = std::make_unique<TzkPDFImageSettings>();
        variant->AssignFromItem(fresh);
        variant->SetObjNo(objNo);
        variants.push_back(std::move(variant));
        const std::string dictionary =
            MakeObjHead(objNo) + "\r\n<< /Type/XObject/Subtype/Image/Name/Img" +
            ImageXObjectName(index, 0) + entries + "/Length " +
            std::to_string(StreamLength(data.Size())) + ">>\r\nstream\r\n";
        AddImageObject(objNo, dictionary, data);
    }
    const std::string placement = EncodeImageObjectRef(ImageXObjectName(index, 0), fresh);
    if (!placement.empty()) {
        WriteContent(placement);
    }
}

std::string TzkCustomPDFEngine::EncodeImageFrame(const TzkImageItem& item) {
    return DrawBorder(item); // zkCstPDFEng_vector.cpp
}

std::string TzkCustomPDFEngine::EncodeImageObjectRef(const std::string& name, TzkImageItem& item) {
    if (item.Width() == 0) {
        item.SetWidth(1);
    }
    if (item.Height() == 0) {
        item.SetHeight(1);
    }
    const double w = std::abs(item.Width()) * FPixelToPointMultiplier *
                     (static_cast<double>(InputXRes()) / CPixelsPerInch);
    const double h = std::abs(item.Height()) * FPixelToPointMultiplier *
                     (static_cast<double>(InputYRes()) / CPixelsPerInch);
    const int inclination = item.Settings().Inclination();
    std::string result;
    const std::uint16_t orientation = item.Settings().Orientation();
    if ((inclination == 0 || inclination == 360) && orientation >= 2 && orientation <= 8) {
        // The image's unit square onto the rectangle so that its stored rows lie as the
        // orientation says: (a b c d) and the corner the image's origin goes to.
        const double x = GetNativeXPos(item.X());
        const double y = GetNativeYPos(std::abs(item.Height()) + item.Y(), CurrentPage());
        struct TPlacement {
            double A, B, C, D, E, F;
        };
        static constexpr TPlacement placements[] = {
            {-1, 0, 0, 1, 1, 0},  // 2
            {-1, 0, 0, -1, 1, 1}, // 3
            {1, 0, 0, -1, 0, 1},  // 4
            {0, -1, -1, 0, 1, 1}, // 5
            {0, -1, 1, 0, 0, 1},  // 6
            {0, 1, 1, 0, 0, 0},   // 7
            {0, 1, -1, 0, 1, 0},  // 8
        };
        const TPlacement& p = placements[orientation - 2];
        result = "\r\nq\r\n" + NumToStr(p.A * w) + " " + NumToStr(p.B * h) + " " +
                 NumToStr(p.C * w) + " " + NumToStr(p.D * h) + " " + NumToStr(x + p.E * w) + " " +
                 NumToStr(y + p.F * h) + " cm\r\n/Img" + name + " Do\r\nQ";
    } else if (inclination == 0 || inclination == 360) {
        result = "\r\nq\r\n" + NumToStr(w) + " 0 0 " + NumToStr(h) + " " +
                 NumToStr(GetNativeXPos(item.X())) + " " +
                 NumToStr(GetNativeYPos(std::abs(item.Height()) + item.Y(), CurrentPage())) +
                 " cm\r\n/Img" + name + " Do\r\nQ";
    } else {
        // Turn counter-clockwise about the top-left corner of the display rectangle: the
        // image's lower-left corner moves there, then the axes turn and scale.
        const TzkRect& display = item.DisplayRect();
        const double theta = DegreesToRadians(inclination);
        const double dx = item.X() - display.Left;
        const double dy = item.Y() + item.Height() - display.Top;
        const double r = std::sqrt(dx * dx + dy * dy);
        const double alpha = theta + std::atan2(dx, dy);
        const double px = display.Left + r * std::sin(alpha);
        const double py = display.Top + r * std::cos(alpha);
        const double c = std::cos(theta);
        const double s = std::sin(theta);
        result = "\r\nq 1 0 0 1 " + NumToStr(GetNativeXPos(px)) + " " +
                 NumToStr(GetNativeYPos(py, CurrentPage())) + " cm\r" + NumToStr(c) + " " +
                 NumToStr(s) + " " + NumToStr(-s) + " " + NumToStr(c) + " 0 0 cm\r" + NumToStr(w) +
                 " " + NumToStr(0) + " " + NumToStr(0) + " " + NumToStr(h) + " 0 0 cm\r /Img" +
                 name + " Do\r\nQ";
    }
    if (item.Settings().IsFrame()) {
        const std::string frame = EncodeImageFrame(item);
        if (!frame.empty()) {
            result = frame + "\r\n" + result;
        }
    }
    return result;
}

int TzkCustomPDFEngine::SaveImageContents(TBitmap& bitmap) {
    // Raw samples when the engine's format is ifBMP; JPEG for every other format, declared
    // as such (a CCITT engine format does not make the picture fax data).
    const bool raw = ImageSettings().OutputImageFormat() == TzkOutputImageFormat::ifBMP;
    std::unique_ptr<TMemoryStream> data;
    if (raw) {
        const std::unique_ptr<TMemoryStream> samples = GetPDFBitmapStream(bitmap);
        data = std::make_unique<TMemoryStream>();
        CompressStream(*samples, *data, Compression().Enabled(), Compression().Level());
    } else {
        data = GetBitmapAsJPGGIFStream(bitmap, true, ImageSettings().JPEGQuality());
    }
    const int objNo = GetNewObjNo();
    const std::string dictionary =
        MakeObjHead(objNo) + "\r\n<<\r\n/Type/XObject/Subtype/Image/Name/Img0/Width " +
        std::to_string(bitmap.Width()) + "/Height " + std::to_string(bitmap.Height()) +
        "/BitsPerComponent 8/ColorSpace/DeviceRGB" +
        GetImageFilter(raw ? TzkOutputImageFormat::ifBMP : TzkOutputImageFormat::ifJPEG) +
        "/Length " + std::to_string(StreamLength(data->Size())) + "\r\n>>\r\nstream\r\n";
    TMemoryStream copy(data->TakeData());
    AddImageObject(objNo, dictionary, copy);
    return objNo;
}

void TzkCustomPDFEngine::AddBackgroundPattern() {
    if (BackgroundImage().Empty() || FBGImageObj <= 0) {
        return; // no page was output, so there is no picture to paint
    }
    TzkPDFPattern pattern;
    pattern.Name = "PI";
    pattern.ObjNo = GetNewObjNo();
    const std::string w = NumToStr(FDoc->FBackgroundImageWidth);
    const std::string h = NumToStr(FDoc->FBackgroundImageHeight);
    pattern.Content = "\r\nq\r\n" + w + " 0 0 " + h + " 0 0 cm\r\n/Img0 Do\r\nQ";
    pattern.Dictionary =
        "/Type/Pattern/PatternType 1/PaintType 1/Resources << /ProcSet [/PDF /ImageC] "
        "/XObject << /Img0 " +
        MakeObjRef(FBGImageObj) + " >> \r\n>>/TilingType 1/BBox [0 0 " + w + " " + h +
        "]/Matrix [1 0 0 1 " + NumToStr(FDoc->FBackgroundImageLeft) + " " +
        NumToStr(FDoc->FBackgroundImageTop) + "]/XStep " + w + "/YStep " + h;
    FPattern.push_back(std::move(pattern));
}

std::string TzkCustomPDFEngine::BackgroundImageOperators(double pageWidth, double pageHeight) {
    const TPicture& picture = BackgroundImage();
    if (picture.Empty()) {
        return {};
    }
    const double pw = picture.Width();
    const double ph = picture.Height();
    const TzkBackgroundDisplayType type = BackgroundImageDisplayType();
    using enum TzkBackgroundDisplayType;
    const bool tile = type == dtTile;
    double d = 0;
    if (type == dtCenterLeft || type == dtCenter || type == dtCenterRight) {
        d = pageHeight / 2 - ph / 2;
    } else if (type == dtTopLeft || type == dtTopCenter || type == dtTopRight) {
        d = pageHeight - ph;
    }
    double e = 0;
    if (type == dtTopCenter || type == dtCenter || type == dtBottomCenter) {
        e = pageWidth / 2 - pw / 2;
    } else if (type == dtTopRight || type == dtCenterRight || type == dtBottomRight) {
        e = pageWidth - pw;
    }
    // The picture's XObject is written with the first page that is output, whichever
    // page that is; later pages reuse it.
    if (FBGImageObj <= 0) {
        TBitmap bitmap(picture.Width(), picture.Height(), TPixelFormat::pf24bit);
        bitmap.Canvas().Draw(0, 0, *picture.Graphic());
        FBGImageObj = SaveImageContents(bitmap);
    }
    FDoc->FBackgroundImageWidth = pw;
    FDoc->FBackgroundImageHeight = ph;
    FDoc->FBackgroundImageLeft = e;
    FDoc->FBackgroundImageTop = d;
    // The rectangle is in the content stream's user space, scaled by CPixelsPerInch /
    // InputRes; the pattern lives in the page's space.
    const double fx = static_cast<double>(InputXRes()) / CPixelsPerInch;
    const double fy = static_cast<double>(InputYRes()) / CPixelsPerInch;
    const double w = tile ? pageWidth : pw;
    const double h = tile ? pageHeight : ph;
    return "/CSP cs /PI scn n " + NumToStr(e * fx) + " " + NumToStr(d * fy) + " " +
           NumToStr(w * fx) + " " + NumToStr(h * fy) + " re f";
}

} // namespace pressglint

// TzkCustomPDFEngine: page thumbnails. Registration, the object number each gets when its
// page ends (shared between pages that show one resource alike), the image encoded at that
// moment, and the image objects written by Finish.

#include "pdf/zkCstPDFEng.h"

#include "engine/zkJPEGInfo.h"
#include "pdf/zkCstPDFEng_state.h"

#include <algorithm>

namespace pressglint {

namespace {

bool IsThumbnailFormat(TzkOutputImageFormat f) {
    return f == TzkOutputImageFormat::ifBMP || f == TzkOutputImageFormat::ifJPEG;
}

} // namespace

void TzkCustomPDFEngine::AddThumbnailImage(const TGraphic& graphic, int pageNo) {
    if (!IsDocumentStarted()) {
        return;
    }
    const int index = AddImageAsResource(graphic, Preferences().UseImagesAsResources());
    if (index >= 0) {
        AddThumbnailImage(index, pageNo);
    }
}

void TzkCustomPDFEngine::AddThumbnailImage(int index, int pageNo) {
    TzkPDFThumbnailState& thumbs = FDoc->Thumbnails;
    if (!IsDocumentStarted()) {
        return;
    }
    auto item = std::make_unique<TzkPDFThumbnailItem>();
    const TzkImageSettings& settings = ImageSettings();
    // Thumbnails are raw samples or JPEG; any other format is written as raw samples.
    item->SetOutputImageFormat(IsThumbnailFormat(settings.OutputImageFormat())
                                   ? settings.OutputImageFormat()
                                   : TzkOutputImageFormat::ifBMP);
    item->SetImagePixelFormat(settings.ImagePixelFormat());
    item->SetJPEGQuality(settings.JPEGQuality());
    item->SetIndexNo(index);

    const auto existing = std::find_if(thumbs.FThumbnailList.begin(), thumbs.FThumbnailList.end(),
                                       [&](const auto& entry) { return entry.first == pageNo; });
    if (existing != thumbs.FThumbnailList.end()) {
        if (Preferences().ProcessAfterEachPage()) {
            return; // the first registration counts
        }
        thumbs.FThumbnailList.erase(existing);
    }
    thumbs.FThumbnailList.emplace_back(pageNo, std::move(item));
}

const TzkPDFThumbnailItem* TzkCustomPDFEngine::PageThumbnail(int pageNo) const {
    const TzkPDFThumbnailState& thumbs = FDoc->Thumbnails;
    // Pages usually register their own thumbnail as they are drawn: search from the end.
    for (auto it = thumbs.FThumbnailList.rbegin(); it != thumbs.FThumbnailList.rend(); ++it) {
        if (it->first == pageNo) {
            return it->second.get();
        }
    }
    return nullptr;
}

void TzkCustomPDFEngine::SettleThumbnail() {
    TzkPDFThumbnailState& thumbs = FDoc->Thumbnails;
    auto* thumb = const_cast<TzkPDFThumbnailItem*>(PageThumbnail(CurrentPage()));
    if (thumb == nullptr || thumb->ObjNo() > 0) {
        return;
    }
    const int index = thumb->IndexNo();
    const TGraphic* graphic = GetGraphicResource(index);
    if (graphic == nullptr || graphic->Empty()) {
        return; // no picture (any more): the page has no thumbnail
    }

    // An earlier page's thumbnail of this resource, encoded alike, is shown again; the last
    // such image counts.
    if (static_cast<std::size_t>(index) < thumbs.FThumbnailReuseList.size()) {
        int found = 0;
        for (const auto& [objNo, copy] :
             thumbs.FThumbnailReuseList[static_cast<std::size_t>(index)]) {
            if (copy->IsEqual(*thumb)) {
                found = objNo;
            }
        }
        if (found > 0) {
            thumb->SetObjNo(found);
            return;
        }
    }

    // A new image, encoded now: the resource may be released once the page is done.
    auto image = std::make_unique<TzkThumbnailImage>();
    TBitmap bitmap(graphic->Width(), graphic->Height());
    bitmap.Canvas().Draw(0, 0, *graphic);
    bitmap.SetPixelFormat(thumb->ImagePixelFormat());
    image->Format = thumb->OutputImageFormat();
    if (image->Format == TzkOutputImageFormat::ifJPEG) {
        image->Data = GetBitmapAsJPGGIFStream(bitmap, true, thumb->JPEGQuality());
    } else {
        const std::unique_ptr<TMemoryStream> samples = GetPDFBitmapStream(bitmap);
        image->Data = std::make_unique<TMemoryStream>();
        CompressStream(*samples, *image->Data, Compression().Enabled(), Compression().Level());
    }
    image->Width = bitmap.Width();
    image->Height = bitmap.Height();

    image->ObjNo = GetNewObjNo();
    thumb->SetObjNo(image->ObjNo);
    if (thumbs.FThumbnailReuseList.size() <= static_cast<std::size_t>(index)) {
        thumbs.FThumbnailReuseList.resize(static_cast<std::size_t>(index) + 1);
    }
    auto copy = std::make_unique<TzkPDFThumbnailItem>();
    copy->Assign(*thumb);
    copy->SetObjNo(image->ObjNo);
    thumbs.FThumbnailReuseList[static_cast<std::size_t>(index)].emplace_back(image->ObjNo,
                                                                             std::move(copy));
    thumbs.FThumbnailImages.push_back(std::move(image));
}

void TzkCustomPDFEngine::WriteThumbnails() {
    TzkPDFThumbnailState& thumbs = FDoc->Thumbnails;
    const auto write = [this](TzkThumbnailImage& image) {
        if (image.Written) {
            return;
        }
        image.Written = true;
        std::string colorSpace = "DeviceRGB";
        if (image.Format == TzkOutputImageFormat::ifJPEG) {
            // Declared as the encoder wrote it (a gray bitmap makes a gray JPEG).
            colorSpace = ReadJPEGInfo(image.Data->Memory(), image.Data->Data().size()).ColorSpace();
        }
        const std::string dictionary = "/Width " + std::to_string(image.Width) + "/Height " +
                                       std::to_string(image.Height) + "/ColorSpace /" + colorSpace +
                                       " /BitsPerComponent 8 /Length " +
                                       std::to_string(StreamLength(image.Data->Size())) +
                                       GetImageFilter(image.Format) + "\r\n";
        WriteObj(dictionary, image.ObjNo, false);
        WriteStreamData(*image.Data, image.ObjNo);
        image.Data.reset();
    };
    const auto byNumber = [&thumbs](int objNo) -> TzkThumbnailImage* {
        const auto it =
            std::lower_bound(thumbs.FThumbnailImages.begin(), thumbs.FThumbnailImages.end(), objNo,
                             [](const std::unique_ptr<TzkThumbnailImage>& image, int n) {
                                 return image->ObjNo < n;
                             });
        return it != thumbs.FThumbnailImages.end() && (*it)->ObjNo == objNo ? it->get() : nullptr;
    };
    // In the order of the registrations; a thumbnail that never got a number (its page was
    // not written, or it came too late) has no image.
    for (const auto& [pageNo, thumb] : thumbs.FThumbnailList) {
        if (thumb->ObjNo() > 0) {
            if (TzkThumbnailImage* image = byNumber(thumb->ObjNo())) {
                write(*image);
            }
        }
    }
    // A page's thumbnail replaced after its page was written still has its image referred to.
    for (const auto& image : thumbs.FThumbnailImages) {
        write(*image);
    }
}

} // namespace pressglint

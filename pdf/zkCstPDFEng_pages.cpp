// TzkCustomPDFEngine: pages. The content buffer and its scaling line, the background, the
// page dictionary and the objects written at the end of a page.

#include "pdf/zkCstPDFEng.h"

#include "pdf/zkCstPDFEng_state.h"
#include "pdf/zkPDFUtils.h"

#include <algorithm>
#include <tuple>

namespace pressglint {

double TzkCustomPDFEngine::GetNativeXPos(double x) const {
    return x * FPixelToPointMultiplier * (static_cast<double>(InputXRes()) / CPixelsPerInch);
}

double TzkCustomPDFEngine::GetNativeYPos(double y, int pageNo) const {
    const double scale = static_cast<double>(InputYRes()) / CPixelsPerInch;
    const double r = y * FPixelToPointMultiplier * scale;
    if (const TzkPageInfo* page = PageInfo(pageNo); page && page->Height != 0) {
        return page->Height * scale - r;
    }
    return r;
}

const TzkPageInfo* TzkCustomPDFEngine::PageInfo(int pageNo) const {
    const auto& pages = FDoc->FPageList;
    return pageNo >= 1 && static_cast<std::size_t>(pageNo) <= pages.size() &&
                   pages[static_cast<std::size_t>(pageNo) - 1]
               ? &*pages[static_cast<std::size_t>(pageNo) - 1]
               : nullptr;
}

std::pair<double, double> TzkCustomPDFEngine::PageSizeInPoints() const {
    const TzkPageSettings* s = CurrentPageSettings();
    if (s == nullptr) {
        return {0, 0};
    }
    return {s->Width() * FPixelToPointMultiplier, s->Height() * FPixelToPointMultiplier};
}

void TzkCustomPDFEngine::BeginPage() {
    {
        const auto [w, h] = PageSizeInPoints();
        CheckArchivalPage(w, h);
    }
    TzkCustomPlainSheetEngine::BeginPage();
    TzkPDFPageBuffers& page = FDoc->Page;
    page.FIsClipState = false;
    FDoc->Path = {};
    page.ClearBuffers();
    WriteContent("q " + NumToStr(static_cast<double>(CPixelsPerInch) / InputXRes()) + " 0 0 " +
                 NumToStr(static_cast<double>(CPixelsPerInch) / InputYRes()) + " 0 0 cm\r\n");

    TzkPageInfo info;
    info.ObjNo = GetNewObjNo();
    std::tie(info.Width, info.Height) = PageSizeInPoints();
    const auto index = static_cast<std::size_t>(std::max(CurrentPage(), 1)) - 1;
    if (FDoc->FPageList.size() <= index) {
        FDoc->FPageList.resize(index + 1);
    }
    FDoc->FPageList[index] = info;

    page.FContentsObjNo = GetNewObjNo();
    page.FAnnots.clear();
    page.FLengthObjNo = GetNewObjNo();
    WriteBackground();
}

void TzkCustomPDFEngine::WriteBackground() {
    const auto [w, h] = PageSizeInPoints();
    std::string b;
    if (BackgroundColor() != clNone) {
        // The rectangle is in the content stream's user space, which the scaling line has
        // scaled by CPixelsPerInch / InputRes: scale it back so it covers the whole page.
        const double cw = w * InputXRes() / CPixelsPerInch;
        const double ch = h * InputYRes() / CPixelsPerInch;
        b += ColorToPDFColor(BackgroundColor()) + " rg n " + NumToStr(0) + " " + NumToStr(0) + " " +
             NumToStr(cw) + " " + NumToStr(ch) + " re f " + "\r\n";
    }
    b += BackgroundImageOperators(w, h);
    WriteContent("\r\nq\r\n" + b + "\r\n" + "Q");
}

std::string TzkCustomPDFEngine::GetPageDictionary(int /*objNo*/) {
    const auto [w, h] = PageSizeInPoints();
    std::string d = "/Type/Page/Parent " + MakeObjRef(2) + "/MediaBox [0 0 " + NumToStr(w) + " " +
                    NumToStr(h) + "]" + "/Resources " + MakeObjRef(5) + "/Contents " +
                    MakeObjRef(FDoc->Page.FContentsObjNo);
    const std::string& annots = FDoc->Page.FAnnots;
    const std::size_t first = annots.find_first_not_of(" \t\r\n");
    if (first != std::string::npos) {
        const std::size_t last = annots.find_last_not_of(" \t\r\n");
        d += "/Annots [" + annots.substr(first, last - first + 1) + "]";
    }
    if (const int rotation = PageRotation(CurrentPage()); rotation != 0) {
        d += "/Rotate " + std::to_string(rotation);
    }
    d += FViewerPreferences->GetTransitionEffectAndDuration();
    if (const TzkPDFThumbnailItem* thumb = PageThumbnail(CurrentPage());
        thumb && thumb->ObjNo() > 0) {
        d += "/Thumb " + MakeObjRef(thumb->ObjNo());
    }
    return d;
}

void TzkCustomPDFEngine::SetPageRotation(int pageNo, int degrees) {
    if (!IsDocumentStarted() || pageNo < 1) {
        return;
    }
    const int quarter = ((degrees % 360 + 360) % 360) / 90 * 90;
    if (quarter == 0) {
        FDoc->FPageRotation.erase(pageNo);
    } else {
        FDoc->FPageRotation[pageNo] = quarter;
    }
}

int TzkCustomPDFEngine::PageRotation(int pageNo) const {
    const auto it = FDoc->FPageRotation.find(pageNo);
    return it == FDoc->FPageRotation.end() ? 0 : it->second;
}

void TzkCustomPDFEngine::EndPage() {
    const auto& pages = FDoc->FPageList;
    if (pages.empty() || !pages.back()) {
        throw EPDFWriterError("EndPage without BeginPage");
    }
    SettleThumbnail();
    const int pageObjNo = pages.back()->ObjNo;
    WriteObj(GetPageDictionary(pageObjNo) + "\r\n", pageObjNo, true);
    TzkPDFPageBuffers& page = FDoc->Page;
    WriteContent(page.FIsClipState ? "\r\nQ\r\n" : "\r\n\r\n");
    WriteStreamObj(page.FContentsObjNo, "", page.FContentStream, page.FLengthObjNo);

    // The page's new image objects follow its length object directly.
    const std::int64_t base = OutputOffset();
    for (const auto& [offset, objNo] : page.FImageXRefList) {
        AppendXRef(base + offset, objNo);
    }
    // The buffer, with its large stream data put back in place.
    const TMemoryStream& images = page.FImageStream;
    const auto* buffer = reinterpret_cast<const char*>(images.Memory());
    std::int64_t written = 0;
    for (const auto& [at, bytes] : page.FImageChunks) {
        WriteOutput(std::string_view(buffer + written, static_cast<std::size_t>(at - written)));
        WriteOutput(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        written = at;
    }
    if (images.Size() > written) {
        WriteOutput(
            std::string_view(buffer + written, static_cast<std::size_t>(images.Size() - written)));
    }
    page.ClearBuffers();
    TzkCustomPlainSheetEngine::EndPage();
}

void TzkCustomPDFEngine::BeginImageBufferObject(int objNo) {
    TzkPDFPageBuffers& page = FDoc->Page;
    page.FImageXRefList.emplace_back(page.FImageStream.Size() + page.FImageChunkBytes, objNo);
}

} // namespace pressglint

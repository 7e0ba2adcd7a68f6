// TzkCustomPDFEngine: texts that show the page count on pages output before the document's
// end. Such a page shows the text through a form XObject whose number is given when the page
// is written; Finish writes the form with the final count, measured and aligned then, and its
// glyphs go into the fonts written after it.

#include "pdf/zkCstPDFEng.h"

#include "engine/zkTextItems.h"
#include "pdf/zkCstPDFEng_state.h"
#include "pdf/zkPDFUtils.h"

namespace pressglint {

namespace {

std::string FormName(int objNo) {
    return "PC" + std::to_string(objNo);
}

std::unique_ptr<TzkTextItem> CopyOfLine(const TzkTextItem& item) {
    auto copy = std::make_unique<TzkTextItem>();
    copy->SetX(item.X());
    copy->SetY(item.Y());
    copy->Lines().Add(item.Lines().Get(0));
    copy->SetFont(item.Font());
    copy->SetBrush(item.Brush());
    copy->SetTextEffects(item.TextEffects());
    copy->SetRotationAngle(item.RotationAngle());
    copy->SetIsClipRect(item.IsClipRect());
    copy->SetClipRect(item.ClipRect());
    copy->SetAlignment(item.Alignment());
    copy->SetIsFromMetafile(item.IsFromMetafile());
    copy->SetIsWideString(item.IsWideString());
    copy->SetBiDiMode(item.BiDiMode());
    copy->SetCharSpaceArray(item.CharSpaceArray());
    return copy;
}

} // namespace

bool TzkCustomPDFEngine::EncodePageCountText(TzkTextItem& item) {
    const TzkPageInfo* page = PageInfo(CurrentPage());
    if (!page) {
        return false; // not a page being written
    }
    TzkPageCountForm form;
    form.ObjNo = GetNewObjNo();
    form.Item = CopyOfLine(item);
    form.PageWidth = page->Width;
    form.PageHeight = page->Height;
    if (ShowsHyperLinks(item)) {
        // The page is written before its links are measured: their numbers go into its
        // /Annots now (the count so far links as the final one does: digits either way).
        const std::size_t links = HyperLinksIn(ReplacePageCount(item.Lines().Get(0))).size();
        for (std::size_t i = 0; i < links; ++i) {
            form.LinkObjNos.push_back(GetNewObjNo());
            FDoc->Page.FAnnots += " " + MakeObjRef(form.LinkObjNos.back());
        }
    }
    WriteContent("\r\nq /" + FormName(form.ObjNo) + " Do Q\r\n");
    FDoc->FPageCountForms.push_back(std::move(form));
    return true;
}

void TzkCustomPDFEngine::WritePageCountForms() {
    if (FDoc->FPageCountForms.empty()) {
        return;
    }
    // The items are encoded on the page Finish stands on (the last one): vertical positions
    // are measured from its top. The form's matrix moves them to the top of their own page.
    const double scaleX = static_cast<double>(InputXRes()) / CPixelsPerInch;
    const double scaleY = static_cast<double>(InputYRes()) / CPixelsPerInch;
    const TzkPageInfo* page = PageInfo(CurrentPage());
    const double referenceHeight = page ? page->Height : 0;
    std::vector<std::uint8_t> pageContent = FContentStream.TakeData();
    const std::string annots = FDoc->Page.FAnnots;
    for (TzkPageCountForm& form : FDoc->FPageCountForms) {
        auto& item = static_cast<TzkTextItem&>(*form.Item);
        item.Lines().Put(0, ReplacePageCount(item.Lines().Get(0)));
        const double dy = (form.PageHeight - referenceHeight) * scaleY;
        FContentStream.Clear();
        WriteContent("q\r\n");
        FDoc->Text.FLinkObjNos = std::move(form.LinkObjNos);
        FDoc->Text.FLinkShiftY = dy;
        EncodeText(item);
        FDoc->Text.FLinkObjNos.clear(); // any number left is a null object in its page's /Annots
        FDoc->Text.FLinkShiftY = 0;
        WriteContent("\r\nQ\r\n");
        const std::vector<std::uint8_t> bytes = FContentStream.TakeData();
        const std::string box = "/BBox [" + NumToStr(-1) + " " + NumToStr(-dy - 1) + " " +
                                NumToStr(form.PageWidth * scaleX + 1) + " " +
                                NumToStr(form.PageHeight * scaleY - dy + 1) + "]";
        WritePatternObj(TzkPDFPattern{FormName(form.ObjNo), form.ObjNo,
                                      "/Type/XObject/Subtype/Form/FormType 1" + box +
                                          "/Matrix [1 0 0 1 0 " + NumToStr(dy) + "]/Resources " +
                                          MakeObjRef(5) + "\r\n",
                                      std::string(bytes.begin(), bytes.end())});
        form.Item.reset();
    }
    // The links' numbers are in their pages' /Annots (EncodePageCountText).
    FDoc->Page.FAnnots = annots;
    FContentStream.SetData(std::move(pageContent));
}

void TzkCustomPDFEngine::WritePageCountFormResources(std::string& body) const {
    for (const TzkPageCountForm& form : FDoc->FPageCountForms) {
        body += " /" + FormName(form.ObjNo) + " " + MakeObjRef(form.ObjNo);
    }
}

} // namespace pressglint

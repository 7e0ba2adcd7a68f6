// TzkExPDFEngine: PDF/A-1b. The XMP metadata that repeats the information dictionary, and
// the refusals of what PDF/A-1 forbids among annotations, actions, form fields, scripts and
// custom metadata, each raised before anything of it is written.

#include "pdf/zkExPDFEng.h"

#include "pdf/zkExPDFEng_state.h"

namespace pressglint {

namespace {

/// "D:yyyymmddhhnnss+hh'mm'" as an XMP date, "yyyy-mm-ddThh:nn:ss+hh:mm".
std::string XMPDate(const std::string& pdfDate) {
    if (pdfDate.size() < 22 || pdfDate.compare(0, 2, "D:") != 0) {
        return {};
    }
    const std::string d = pdfDate.substr(2);
    return d.substr(0, 4) + "-" + d.substr(4, 2) + "-" + d.substr(6, 2) + "T" + d.substr(8, 2) +
           ":" + d.substr(10, 2) + ":" + d.substr(12, 2) + d.substr(14, 1) + d.substr(15, 2) + ":" +
           d.substr(18, 2);
}

/// The longest text a PDF/A-1 string holds (ISO 19005-1, 6.1.12: 65535 bytes), in UTF-16
/// units after the byte-order mark.
constexpr std::size_t CMaxTextUnits = (65535 - 2) / 2;

void CheckTextLength(std::u16string_view text, const std::string& what) {
    if (text.size() > CMaxTextUnits) {
        throw EPDFConformance("PDF/A-1b forbids " + what + " of " + std::to_string(text.size()) +
                              " characters (ISO 19005-1, 6.1.12: strings of 65535 bytes at "
                              "most)");
    }
}

const char* ActionName(TzkAnnotActionType type) {
    switch (type) {
    case TzkAnnotActionType::aaLaunch:
        return "a Launch action";
    case TzkAnnotActionType::aaJavaScript:
        return "a JavaScript action";
    default:
        return nullptr;
    }
}

} // namespace

TzkArchivalMetadata TzkExPDFEngine::ArchivalMetadata() const {
    TzkArchivalMetadata m;
    const TzkDocInfo& info = DocInfo();
    m.Title = info.Title();
    m.Author = info.Author();
    m.Subject = info.Subject();
    m.Keywords = info.Keywords();
    m.Creator = info.Creator();
    m.Producer = CPDFProducer;
    m.CreateDate = XMPDate(CreationTime());
    m.ModifyDate = m.CreateDate;
    return m;
}

void TzkExPDFEngine::CheckArchivalMetadata() const {
    if (PDFPreferences().Conformance() != TzkPDFConformance::pcPDFA1b) {
        return;
    }
    const TzkDocInfo& info = DocInfo();
    const std::pair<const char*, const std::u16string*> entries[] = {
        {"Title", &info.Title()},       {"Author", &info.Author()},   {"Subject", &info.Subject()},
        {"Keywords", &info.Keywords()}, {"Creator", &info.Creator()},
    };
    for (const auto& [key, value] : entries) {
        CheckTextLength(*value, std::string("a document information ") + key);
        if (!IsXMLText(*value)) {
            throw EPDFConformance(std::string("PDF/A-1b forbids a document information ") + key +
                                  " that the XMP metadata cannot repeat: it holds a character "
                                  "XML does not allow (ISO 19005-1, 6.7.3)");
        }
    }
    if (FDocEventJSAction.Any()) {
        RefuseInArchival("document JavaScript actions", "6.6.1 and 6.6.2: no JavaScript, no /AA "
                                                        "in the catalog");
    }
}

void TzkExPDFEngine::CheckArchivalAction(const TzkAnnotAction* action) const {
    if (action == nullptr) {
        return;
    }
    if (const char* name = ActionName(action->SubType())) {
        RefuseInArchival(name, "6.6.1: no Launch, Sound, Movie, ResetForm, ImportData or "
                               "JavaScript actions");
    }
}

void TzkExPDFEngine::CheckArchivalAnnot(const TzkPDFAnnot& annot) const {
    if (!IsArchival()) {
        return;
    }
    if (dynamic_cast<const TzkPDFFileAttachmentAnnot*>(&annot) != nullptr) {
        RefuseInArchival("a file attachment", "6.1.11 and 6.5.2: no embedded files, no "
                                              "FileAttachment annotations");
    }
    if (dynamic_cast<const TzkPDFPolygonAnnot*>(&annot) != nullptr ||
        dynamic_cast<const TzkPDFCaretAnnot*>(&annot) != nullptr) {
        RefuseInArchival("polygon, poly-line and caret annotations",
                         "6.5.2: only the annotation types of PDF 1.4");
    }
    CheckTextLength(annot.Contents, "annotation contents");
    CheckTextLength(annot.Title, "an annotation title");
    CheckTextLength(annot.Subject, "an annotation subject");
    CheckArchivalAction(annot.Action.get());
}

void TzkExPDFEngine::CheckArchivalField(const TzkPDFFormField& field) const {
    if (!IsArchival()) {
        return;
    }
    if (dynamic_cast<const TzkPDFFormCheckBox*>(&field) != nullptr ||
        dynamic_cast<const TzkPDFFormRadioButton*>(&field) != nullptr) {
        RefuseInArchival("check boxes and radio buttons: their marks are drawn in the standard "
                         "font ZapfDingbats, which is not embedded",
                         "6.3.4: every font embedded");
    }
    if (dynamic_cast<const TzkPDFFormSignatureField*>(&field) != nullptr) {
        RefuseInArchival("an unsigned signature field, which has no appearance",
                         "6.5.3 and 6.9: an appearance for every widget");
    }
    if (const auto* button = dynamic_cast<const TzkPDFFormPushButton*>(&field)) {
        if (!button->Visible) {
            RefuseInArchival("a push button without its appearance (Visible false)",
                             "6.9: NeedAppearances false, an appearance for every widget");
        }
        if (button->Action == TzkPushButtonAction::pbaReset) {
            RefuseInArchival("a ResetForm action", "6.6.1");
        }
        if (button->Action == TzkPushButtonAction::pbaJavaScript) {
            RefuseInArchival("a JavaScript action", "6.6.1");
        }
    }
}

} // namespace pressglint

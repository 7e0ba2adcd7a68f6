// TzkCustomPDFEngine: construction, the document's start and finish, and the document-level
// objects (catalog, page tree, resources, procedure sets, information, trailer).

#include "pdf/zkCstPDFEng.h"

#include "pdf/zkCstPDFEng_state.h"
#include "pdf/zkPDFUtils.h"

#include <cstdio>
#include <cstdlib>

namespace pressglint {

namespace {

std::string TwoDigits(int v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.2d", v);
    return buf;
}

} // namespace

std::string FormatPDFDate(const TLocalDateTime& t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "D:%.4d%.2d%.2d%.2d%.2d%.2d", t.Year, t.Month, t.Day, t.Hour,
                  t.Minute, t.Second);
    const int offset = std::abs(t.UtcOffsetMinutes);
    return std::string(buf) + (t.UtcOffsetMinutes >= 0 ? "+" : "-") + TwoDigits(offset / 60) + "'" +
           TwoDigits(offset % 60) + "'";
}

void TzkPDFPreferences::Assign(const TzkPreferences& source) {
    TzkPlainSheetPreferences::Assign(source);
    if (const auto* pdf = dynamic_cast<const TzkPDFPreferences*>(&source)) {
        FEmbedTrueTypeFonts = pdf->FEmbedTrueTypeFonts;
        FApplyEmfCharSpacing = pdf->FApplyEmfCharSpacing;
        FTypographicShaping = pdf->FTypographicShaping;
        FConformance = pdf->FConformance;
    }
}

TzkCustomPDFEngine::TzkCustomPDFEngine()
    : FDoc(std::make_unique<TzkPDFDocumentState>()), FContentStream(FDoc->Page.FContentStream),
      FImageStream(FDoc->Page.FImageStream), FIsClipState(FDoc->Page.FIsClipState),
      FImageSettings(FDoc->FImageSettings), FPattern(FDoc->FPattern),
      FBGImageObj(FDoc->FBGImageObj), FPixelToPointMultiplier(72.0 / CPixelsPerInch),
      FViewerPreferences(std::make_unique<TzkViewerPreferences>()),
      FEncryption(std::make_unique<TzkPDFEncryptionSettings>()),
      FTextCache(std::make_unique<TzkPDFTextCache>()) {
    SetFileExtension("pdf");
    SetFileDescription("Adobe PDF Files");
    SetCapabilities({TzkCapabilityKind::ckText, TzkCapabilityKind::ckImage,
                     TzkCapabilityKind::ckShape, TzkCapabilityKind::ckImageStretch,
                     TzkCapabilityKind::ckImageFrame, TzkCapabilityKind::ckInputRes});
}

TzkCustomPDFEngine::~TzkCustomPDFEngine() = default;

void TzkCustomPDFEngine::SetViewerPreferences(std::unique_ptr<TzkViewerPreferences> v) {
    FViewerPreferences = v ? std::move(v) : std::make_unique<TzkViewerPreferences>();
}

TzkPDFPreferences& TzkCustomPDFEngine::PDFPreferences() {
    return static_cast<TzkPDFPreferences&>(Preferences());
}

const TzkPDFPreferences& TzkCustomPDFEngine::PDFPreferences() const {
    return static_cast<const TzkPDFPreferences&>(Preferences());
}

std::unique_ptr<TzkPreferences> TzkCustomPDFEngine::CreatePreferences() const {
    return std::make_unique<TzkPDFPreferences>();
}

const TzkPDFEncryption* TzkCustomPDFEngine::PDFEncrypt() const {
    return FDoc->FPDFEncrypt.get();
}

const std::vector<std::unique_ptr<TzkPDFFont>>& TzkCustomPDFEngine::FontTable() const {
    return FDoc->FFontTable;
}

void TzkCustomPDFEngine::ReleaseDocumentState() noexcept {
    EndObjects();
    // The document state is assigned in place: FContentStream and the other members that
    // refer into it stay valid.
    *FDoc = {};
}

void TzkCustomPDFEngine::Start() {
    TzkCustomPlainSheetEngine::Start();
    *FDoc = {};
    CheckArchivalStart(); // before the output opens: a refused document leaves no file
    FDoc->FArchival = PDFPreferences().Conformance() == TzkPDFConformance::pcPDFA1b;
    // The security handler first: a password it cannot take stops the document before a
    // file is made.
    FCreationTime = FormatPDFDate(Now());
    StartEncryption();
    TStream* output = nullptr;
    if (Preferences().OutputToUserStream()) {
        output = UserStream();
        if (output == nullptr) {
            throw EPDFWriterError("OutputToUserStream is set, but no UserStream is assigned");
        }
    } else {
        FDoc->FFileStream = CreateFile(FileName() + "." + FileExtension());
        output = FDoc->FFileStream.get();
    }
    BeginObjects(*output);
    WriteOutput(FileHeader());
    FDoc->FSysFonts = InstalledFontNames();
}

void TzkCustomPDFEngine::Finish() {
    TzkCustomPlainSheetEngine::Finish();
    WriteObj(GetCatalogDictionary() + "\r\n", 1, true);
    if (!FDoc->Thumbnails.FThumbnailList.empty() || !FDoc->Thumbnails.FThumbnailImages.empty()) {
        WriteThumbnails();
    }
    if (!FTOCItemList.empty()) {
        WriteOutlines();
    }
    FDoc->Thumbnails = {};

    std::string kids;
    int count = 0;
    for (const auto& page : FDoc->FPageList) {
        if (page) {
            if (count++ > 0) {
                kids += ' ';
            }
            kids += MakeObjRef(page->ObjNo);
        }
    }
    WriteObj("/Type/Pages/Count " + std::to_string(count) + "/Kids [" + kids + "]\r\n", 2, true);

    WritePageCountForms();
    AddBackgroundPattern();
    WriteObj(GetResourceDictionary(), 5, true);
    WriteObj(GetProcSet(), 4, true);
    for (const TzkPDFPattern& pattern : FPattern) {
        WritePatternObj(pattern);
    }
    WriteFonts();
    WriteEncryptionDictionary();
    WriteObj(GetInfoDictionary(), 3, true);

    // Every number handed out gets an object, so no cross-reference entry is missing.
    WriteUnusedObjects();
    const std::int64_t startXRef = WriteXRefSection();
    FDoc->FStartXRef = startXRef;
    WriteTrailer(GetTrailer(), startXRef);

    if (FDoc->FFileStream) {
        FDoc->FFileStream->Close();
    }
    ReleaseDocumentState();
}

void TzkCustomPDFEngine::CancelOutput() {
    ReleaseDocumentState(); // closes the file without raising; the engine deletes it
    TzkCustomPlainSheetEngine::CancelOutput();
}

std::string TzkCustomPDFEngine::GetCatalogDictionary() {
    std::string d = "/Type/Catalog/Pages " + MakeObjRef(2) + CatalogExtensions();
    if (!FTOCItemList.empty()) {
        if (FDoc->FOutlines == 0) {
            FDoc->FOutlines = GetNewObjNo();
        }
        d += "/Outlines " + MakeObjRef(FDoc->FOutlines);
    }
    return d + FViewerPreferences->GetViewerPreferences() + ArchivalCatalogEntries();
}

std::string TzkCustomPDFEngine::GetTrailer() {
    return "/Root " + MakeObjRef(1) + "/Info " + MakeObjRef(3) + "/Size " +
           std::to_string(static_cast<std::int64_t>(LastObjNo()) + 1) + GetEncryptionTrailer() +
           ArchivalTrailerID();
}

std::string TzkCustomPDFEngine::GetResourceDictionary() const {
    std::string body;
    if (!FPattern.empty()) {
        body += "/ColorSpace <</CSP [/Pattern /DeviceRGB]>>\r\n/Pattern <<";
        for (const TzkPDFPattern& p : FPattern) {
            body += "/" + p.Name + " " + MakeObjRef(p.ObjNo);
        }
        body += ">>\r\n";
    }
    WriteFontResources(body);
    body += "/ProcSet " + MakeObjRef(4);
    const bool background = !BackgroundImage().Empty() && FBGImageObj > 0;
    if (!FImageSettings.empty() || background || !FDoc->FPageCountForms.empty()) {
        body += "/XObject <<";
        for (std::size_t i = 0; i < FImageSettings.size(); ++i) {
            if (!FImageSettings[i]) {
                continue;
            }
            const TzkPDFImageVariants& variants = *FImageSettings[i];
            for (std::size_t j = 0; j < variants.size(); ++j) {
                body += "/Img" + ImageXObjectName(static_cast<int>(i), static_cast<int>(j)) + " " +
                        MakeObjRef(variants[j]->ObjNo());
            }
        }
        if (background) {
            body += " /Img0 " + MakeObjRef(FBGImageObj);
        }
        WritePageCountFormResources(body);
        body += " >>";
    }
    body += "\r\n";
    return body;
}

std::string TzkCustomPDFEngine::GetProcSet() const {
    std::string s = "[/PDF";
    if (ItemsToRender().Contains(TzkItemsToRenderKind::irText)) {
        s += " /Text";
    }
    if (ItemsToRender().Contains(TzkItemsToRenderKind::irImage)) {
        s += " /ImageC";
    }
    return s + "]";
}

std::string TzkCustomPDFEngine::GetInfoDictionary() {
    const std::string date = GetHexOfStr(WritePDFString(FCreationTime, 3, 0));
    std::string body = "/CreationDate <" + date + ">/ModDate <" + date + ">/Producer <" +
                       ToUnicodeHex(CPDFProducer, 3, 0) + ">";
    const TzkDocInfo& info = DocInfo();
    const std::pair<const char*, const std::u16string*> entries[] = {
        {"/Author <", &info.Author()},   {"/Keywords <", &info.Keywords()},
        {"/Creator <", &info.Creator()}, {"/Title <", &info.Title()},
        {"/Subject <", &info.Subject()},
    };
    for (const auto& [key, value] : entries) {
        if (!IsBlankText(*value)) {
            body += key + ToUnicodeHex(*value, 3, 0) + ">";
        }
    }
    return body + "\r\n";
}

void TzkCustomPDFEngine::WritePatternObj(const TzkPDFPattern& pattern) {
    TMemoryStream content;
    content.WriteString(pattern.Content);
    const bool compressed = Compression().Enabled();
    std::string dict = pattern.Dictionary;
    int lengthNo = 0;
    if (compressed) {
        lengthNo = GetNewObjNo();
        dict += "/Length\r\n" + MakeObjRef(lengthNo) + "/Filter/FlateDecode";
    } else {
        dict += "/Length " + std::to_string(StreamLength(content.Size())) + "\r\n";
    }
    WriteObj(dict, pattern.ObjNo, false);
    TMemoryStream data;
    const std::int64_t length = CompressStream(content, data, compressed, Compression().Level());
    WriteStreamData(data, pattern.ObjNo);
    if (compressed) {
        WriteObj(std::to_string(StreamLength(length)), lengthNo, true);
    }
}

} // namespace pressglint

// TzkCustomDocumentEngine: construction, settings, the document lifecycle and page
// processing. The output target is in zkCstDocEng_output.cpp, bands and states in
// zkCstDocEng_bands.cpp, the page filter in zkCstDocEng_filter.cpp.
#include "engine/zkCstDocEng.h"

#include "engine/zkCstDocEng_state.h"
#include "engine/zkTableItems.h"
#include "engine/zkTextItems.h"
#include "platform/os/Shell.h"

#include <cmath>

namespace pressglint {

namespace {

/// Marks lifecycle work in progress for its scope (see FBusy).
class TzkBusyGuard {
public:
    explicit TzkBusyGuard(int& busy) : FBusy(busy) { ++FBusy; }
    ~TzkBusyGuard() { --FBusy; }
    TzkBusyGuard(const TzkBusyGuard&) = delete;
    TzkBusyGuard& operator=(const TzkBusyGuard&) = delete;

private:
    int& FBusy;
};

} // namespace

void TzkDocumentItem::Replay(TzkCustomDocumentEngine& engine) {
    engine.EncodeCustomItem(*this);
}

void TzkBandItem::Clear() {
    FDocumentItems.clear();
    FOffsetY = 0;
}

// --- construction and settings ---------------------------------------------------------------

TzkCustomDocumentEngine::TzkCustomDocumentEngine() : FFlow(std::make_unique<TzkFlowState>()) {
    SetMeasurementUnit(TzkUnitType::muInches);
}

TzkCustomDocumentEngine::~TzkCustomDocumentEngine() {
    if (FSettings != nullptr) {
        FSettings->RemoveEngine(*this);
    }
    if (FIsDocumentStarted) {
        // The output engine's part is gone already; only the files remain to be removed.
        DeleteCreatedFiles(false);
    }
}

std::unique_ptr<TzkPreferences> TzkCustomDocumentEngine::CreatePreferences() const {
    return std::make_unique<TzkPreferences>();
}

TzkPreferences& TzkCustomDocumentEngine::Preferences() {
    if (!FPreferences) {
        FPreferences = CreatePreferences();
    }
    return *FPreferences;
}

const TzkPreferences& TzkCustomDocumentEngine::Preferences() const {
    if (!FPreferences) {
        FPreferences = CreatePreferences();
    }
    return *FPreferences;
}

void TzkCustomDocumentEngine::SetSettings(TzkDocSettings* settings) {
    if (settings == FSettings) {
        return;
    }
    if (FSettings != nullptr) {
        FSettings->RemoveEngine(*this);
    }
    FSettings = settings;
    if (settings != nullptr) {
        settings->AddEngine(*this);
    }
}

void TzkCustomDocumentEngine::SetMeasurementUnit(TzkUnitType unit) {
    FMeasurementUnit = unit;
    FNativeConversionFactor = CalculateNativeUnitFactor(unit);
    FPage.SetNativeFactor(FNativeConversionFactor);
    FTextFormatting.SetNativeFactor(FNativeConversionFactor);
    FTableSettings.SetNativeFactor(FNativeConversionFactor);
    // The open table's column widths keep their size, read and set in the new unit.
    if (TzkTableItem* table = FFlow->Table.Open()) {
        for (TzkColumn& column : table->Columns()) {
            column.SetNativeFactor(FNativeConversionFactor);
        }
    }
}

void TzkCustomDocumentEngine::SetInputXRes(int v) {
    if (v > 0) {
        FInputXRes = v;
    }
}

void TzkCustomDocumentEngine::SetInputYRes(int v) {
    if (v > 0) {
        FInputYRes = v;
    }
}

double TzkCustomDocumentEngine::NativeXPos(double x) const {
    double r = x * FNativeConversionFactor;
    if (FMeasurementUnit == TzkUnitType::muPixels) {
        r = r * CPixelsPerInch / FInputXRes;
    }
    return r;
}

double TzkCustomDocumentEngine::NativeYPos(double y) const {
    double r = y * FNativeConversionFactor;
    if (FMeasurementUnit == TzkUnitType::muPixels) {
        r = r * CPixelsPerInch / FInputYRes;
    }
    return r;
}

TzkRect TzkCustomDocumentEngine::NativeRect(const TzkRect& r) const {
    return TzkRect{NativeXPos(r.Left), NativeYPos(r.Top), NativeXPos(r.Right),
                   NativeYPos(r.Bottom)};
}

// --- item model ------------------------------------------------------------------------------

TzkPageItem* TzkCustomDocumentEngine::GetPages(int index) const {
    if (index < 0 || index >= static_cast<int>(FPages.size())) {
        return nullptr;
    }
    return FPages[static_cast<std::size_t>(index)].get();
}

TzkPageItem* TzkCustomDocumentEngine::CurrentPageItem() const {
    return GetPages(FCurrentPage - 1);
}

const TzkPageSettings* TzkCustomDocumentEngine::CurrentPageSettings() const {
    const TzkPageItem* page = CurrentPageItem();
    return page != nullptr ? &page->Settings() : nullptr;
}

TzkDocumentItem* TzkCustomDocumentEngine::AddDocumentItem(std::unique_ptr<TzkDocumentItem> item) {
    if (!FIsDocumentStarted || FCurrentDocumentItemList == nullptr || !item) {
        return nullptr;
    }
    FCurrentDocumentItemList->push_back(std::move(item));
    return FCurrentDocumentItemList->back().get();
}

bool TzkCustomDocumentEngine::IsDocumentItemInRange(double x, double y) const {
    return FBandRect.Left <= x && x < FBandRect.Right && FBandRect.Top <= y && y < FBandRect.Bottom;
}

void TzkCustomDocumentEngine::ReplayItems(TzkDocumentItemList& list) {
    // By index: a hook may add items to the list it is replaying.
    for (std::size_t i = 0; i < list.size(); ++i) {
        list[i]->Replay(*this);
    }
}

void TzkCustomDocumentEngine::FreeImageResourceList() {
    for (TzkImageResource& resource : FImageResourceList) {
        resource.Release();
    }
}

void TzkCustomDocumentEngine::FreeJpegImageResource() {
    for (TzkImageResource& resource : FImageResourceList) {
        resource.DirectStream = nullptr;
    }
}

// --- lifecycle -------------------------------------------------------------------------------

void TzkCustomDocumentEngine::BeginDoc() {
    if (FIsDocumentStarted || FBusy > 0) {
        return;
    }
    {
        const TzkBusyGuard busy(FBusy); // the event and the dialog cannot begin a document
        Fire(OnBeforeBeginDoc);
        if (Preferences().ShowSetupDialog()) {
            const bool accepted = FSetupDialog ? FSetupDialog(*this) : ShowSetupModal();
            if (!accepted) {
                FEngineStatus = TzkEngineStatus::esCancelled;
                return;
            }
        }
    }
    InitialiseDocument();
    try {
        NewPage();
        Start();
        FEngineStatus = TzkEngineStatus::esStarted;
        Fire(OnAfterBeginDoc);
    } catch (...) {
        Abandon(TzkEngineStatus::esError);
        throw;
    }
}

void TzkCustomDocumentEngine::InitialiseDocument() {
    FIsDocumentStarted = true;
    FAbortCreation = false; // a request left from before this document does not apply to it
    // The processing mode holds for the whole document: switched half way, pages kept so far
    // would never be output (or pages already output would be asked for again).
    FProcessEachPage = Preferences().ProcessAfterEachPage();
    FPageCountFinal = false;
    FPages.clear();
    FMetafile = std::make_unique<TMetafile>();
    FCanvas.reset();
    FHeaderItem = std::make_unique<TzkBandItem>();
    FFooterItem = std::make_unique<TzkBandItem>();
    FWatermarkItem = std::make_unique<TzkBandItem>();
    FStampItem = std::make_unique<TzkBandItem>();
    FImageResourceList.clear();
    FEngineStateList.clear();
    FDefaultState = -1;
    FDefaultState = SaveEngineState();
    FCreatedFiles.clear();
    FCurrentPage = 0;
    FPageCount = 0;
    FCurrentDocumentItemList = nullptr;
    FBandType = TzkBandType::btContent;
    *FFlow = TzkFlowState{};
}

void TzkCustomDocumentEngine::NewPage() {
    if (!FIsDocumentStarted || FBusy > 0) {
        return;
    }
    if (FAbortCreation) {
        Abandon(TzkEngineStatus::esCancelled);
        return;
    }
    try {
        const bool eachPage = FProcessEachPage;
        if (TzkPageItem* page = CurrentPageItem()) {
            page->SetOffsetY(FFlow->FCurrentOffsetY);
            if (!eachPage) {
                FlushCanvas(*page);
            } else {
                ProcessPage();
            }
        }
        ++FPageCount;
        FCurrentPage = FPageCount;
        auto page = std::make_unique<TzkPageItem>(*this);
        page->Settings().Assign(FPage);
        FCurrentDocumentItemList = &page->DocumentItems();
        FFlow->FCurrentOffsetY = page->OffsetY();
        FPages.push_back(std::move(page));
        NewSurface();
        SetBandType(TzkBandType::btContent);
    } catch (...) {
        Abandon(TzkEngineStatus::esError);
        throw;
    }
}

void TzkCustomDocumentEngine::EndDoc() {
    if (!FIsDocumentStarted || FBusy > 0) {
        return;
    }
    if (FAbortCreation) {
        Abandon(TzkEngineStatus::esCancelled);
        return;
    }
    try {
        const TzkBusyGuard busy(FBusy);
        FPageCountFinal = true; // no page begins from here on
        if (FProcessEachPage) {
            ProcessPage();
        } else {
            if (TzkPageItem* page = CurrentPageItem()) {
                FlushCanvas(*page);
            }
            for (int p = 1; p <= FPageCount; ++p) {
                FCurrentPage = p;
                ProcessPage();
            }
        }
        if (FAbortCreation) { // requested by an event while the pages were output
            Abandon(TzkEngineStatus::esCancelled);
            return;
        }
        Fire(OnBeforeEndDoc);
        FPages.clear();
        Finish();
        CommitFiles();
        Fire(OnAfterEndDoc);
    } catch (...) {
        Abandon(TzkEngineStatus::esError);
        throw;
    }
    const TzkBusyGuard busy(FBusy); // the opener cannot begin a document before Finalise
    if (FAbortCreation) {           // requested once the files were finished: they are deleted
        Finalise();
        FEngineStatus = TzkEngineStatus::esCancelled;
        return;
    }
    if (Preferences().OpenAfterCreate() && !FCreatedFiles.empty()) {
        const std::string first = FCreatedFiles.front().Name;
        try {
            if (const TDocumentOpener opener = DocumentOpener(); opener) {
                opener(first, "Open");
            }
        } catch (...) {
            // Failure to open the finished file is not reported.
        }
    }
    Finalise();
    FEngineStatus = TzkEngineStatus::esFinished;
}

void TzkCustomDocumentEngine::ProcessPage() {
    // The page's events and hooks cannot begin or end pages or documents meanwhile.
    const TzkBusyGuard busy(FBusy);
    TzkPageItem* page = CurrentPageItem();
    if (page == nullptr) {
        return;
    }
    const bool eachPage = FProcessEachPage;
    if (IsPageInRange(FCurrentPage)) {
        Fire(OnBeforeBeginPage);
        if (eachPage) {
            FlushCanvas(*page);
        }
        FBandType = TzkBandType::btContent;
        BeginPage();
        Fire(OnAfterBeginPage);
        EncodePageBorder();
        ReplayBand(TzkBandType::btHeader, TzkCapabilityKind::ckHeader);
        ReplayBand(TzkBandType::btWatermark, TzkCapabilityKind::ckWatermark);
        SetBandType(TzkBandType::btContent);
        ReplayItems(page->DocumentItems());
        ReplayBand(TzkBandType::btFooter, TzkCapabilityKind::ckFooter);
        ReplayBand(TzkBandType::btStamp, TzkCapabilityKind::ckStamp);
        SetBandType(TzkBandType::btContent);
        Fire(OnBeforeEndPage);
        EndPage();
        Fire(OnAfterEndPage);
    } else if (eachPage) {
        FCanvas.reset(); // the page is not output: its drawing is dropped
    }
    FreeJpegImageResource();
    page->DocumentItems().clear();
    if (!Preferences().UseImagesAsResources() && eachPage) {
        FreePageImageResources(); // band items keep theirs for the pages to come
    }
    if (FCurrentDocumentItemList == &page->DocumentItems()) {
        FCurrentDocumentItemList = nullptr;
    }
    FPages[static_cast<std::size_t>(FCurrentPage - 1)].reset();
}

void TzkCustomDocumentEngine::ReplayBand(TzkBandType type, TzkCapabilityKind onlyFirstPage) {
    // An output engine that has the band kind itself receives the band on page 1 only.
    if (FCapabilities.Contains(onlyFirstPage) && FCurrentPage != 1) {
        return;
    }
    SetBandType(type);
    ReplayItems(BandItem(type)->DocumentItems());
}

void TzkCustomDocumentEngine::FlushCanvas(TzkPageItem& page) {
    if (!FCanvas) {
        return;
    }
    FCanvas.reset();
    FCurrentDocumentItemList = &page.DocumentItems();
    if (FMetafile) {
        ProcessMetafile(*FMetafile, 0, 0);
    }
}

void TzkCustomDocumentEngine::NewSurface() {
    FCanvas.reset();
    FMetafile = std::make_unique<TMetafile>();
    if (const TzkPageSettings* s = CurrentPageSettings()) {
        FMetafile->SetWidth(static_cast<int>(std::lround(s->Width())));
        FMetafile->SetHeight(static_cast<int>(std::lround(s->Height())));
    }
    FCanvas = std::make_unique<TMetafileCanvas>(*FMetafile);
}

void TzkCustomDocumentEngine::Finalise() {
    if (FDefaultState >= 0 && FDefaultState < static_cast<int>(FEngineStateList.size())) {
        RestoreState(*FEngineStateList[static_cast<std::size_t>(FDefaultState)]);
    }
    FHeaderItem.reset();
    FFooterItem.reset();
    FWatermarkItem.reset();
    FStampItem.reset();
    FCanvas.reset();
    FMetafile.reset();
    FPages.clear();
    FreeImageResourceList();
    FImageResourceList.clear();
    if (FAbortCreation) {
        DeleteCreatedFiles(true); // restores what the committed files replaced
    }
    DropBackups();
    FAbortCreation = false;
    FCreatedFiles.clear();
    FEngineStateList.clear();
    FDefaultState = -1;
    FCurrentPage = 0;
    FPageCount = 0;
    FCurrentDocumentItemList = nullptr;
    FBandType = TzkBandType::btContent;
    FTextRotation = 0;
    FTextAlignment = TzkHAlignment::haLeft;
    *FFlow = TzkFlowState{}; // a paragraph or table left open is dropped with the document
    FIsDocumentStarted = false;
}

void TzkCustomDocumentEngine::Abandon(TzkEngineStatus status) {
    if (FIsDocumentStarted) {
        CancelDocument();
    }
    FEngineStatus = status;
}

void TzkCustomDocumentEngine::SetWorkingPage(int pageNo) {
    if (FProcessEachPage || FBusy > 0) {
        return;
    }
    if (pageNo < 1 || pageNo > FPageCount || GetPages(pageNo - 1) == nullptr) {
        ReportError(EInvalidPageNumber());
        return;
    }
    if (TzkPageItem* page = CurrentPageItem()) {
        page->SetOffsetY(FFlow->FCurrentOffsetY);
        FlushCanvas(*page);
    }
    FCurrentPage = pageNo;
    TzkPageItem* page = CurrentPageItem();
    FCurrentDocumentItemList = &page->DocumentItems();
    FFlow->FCurrentOffsetY = page->OffsetY();
    // The surface takes the size of the page being entered.
    NewSurface();
    SetBandType(TzkBandType::btContent);
}

// --- output hooks of the base engine -----------------------------------------------------------

void TzkCustomDocumentEngine::EncodeImage(TzkImageItem&) {}
void TzkCustomDocumentEngine::EncodeImageStream(TzkImageStream&) {}
void TzkCustomDocumentEngine::EncodeCCITTStream(TzkCCITTStream&) {}
void TzkCustomDocumentEngine::EncodeDirectImage(TzkDirectImageItem&) {}
void TzkCustomDocumentEngine::EncodeCustomItem(TzkDocumentItem&) {}
void TzkCustomDocumentEngine::EncodeClipRect(TzkClipItem&) {}
void TzkCustomDocumentEngine::EncodePathItem(TzkPathItem&) {}
void TzkCustomDocumentEngine::EncodeEOF(TzkEOFItem&) {}
void TzkCustomDocumentEngine::EncodePolyDraw(TzkPolyDrawItem&) {}
void TzkCustomDocumentEngine::EncodeShapeBitmap(double, double, TBitmap&) {}

void TzkCustomDocumentEngine::EncodePageBorder() {
    const TzkPageSettings* s = CurrentPageSettings();
    if (!FPageBorder.AnySide() || s == nullptr) {
        return;
    }
    TPen pen;
    pen.Width = FPageBorder.Width;
    pen.Color = FPageBorder.Color;
    pen.Style = FPageBorder.Style;
    const double left = s->LeftMargin(), top = s->TopMargin();
    const double right = s->Width() - s->RightMargin(), bottom = s->Height() - s->BottomMargin();
    if (FPageBorder.DrawLeft) {
        EncodeLine(left, top, left, bottom, pen);
    }
    if (FPageBorder.DrawRight) {
        EncodeLine(right, top, right, bottom, pen);
    }
    if (FPageBorder.DrawTop) {
        EncodeLine(left, top, right, top, pen);
    }
    if (FPageBorder.DrawBottom) {
        EncodeLine(left, bottom, right, bottom, pen);
    }
}

} // namespace pressglint

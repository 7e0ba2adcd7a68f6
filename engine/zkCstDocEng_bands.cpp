// TzkCustomDocumentEngine: the four page bands, the band rectangle and the saved states.
#include "engine/zkCstDocEng.h"

#include "engine/zkCstDocEng_state.h"

namespace pressglint {

// --- bands -----------------------------------------------------------------------------------

TzkBandItem* TzkCustomDocumentEngine::BandItem(TzkBandType type) const {
    switch (type) {
    case TzkBandType::btHeader:
        return FHeaderItem.get();
    case TzkBandType::btFooter:
        return FFooterItem.get();
    case TzkBandType::btWatermark:
        return FWatermarkItem.get();
    case TzkBandType::btStamp:
        return FStampItem.get();
    // Content has no band item, so it shares the null result that makes BeginBand, EndBand and
    // ClearBand return without doing anything.
    case TzkBandType::btContent:
        break;
    }
    return nullptr;
}

// Points the item list and the running offset at the band, resuming at the offset its last EndBand
// stored. The page's running offset is overwritten here; EndBand reads it back from the page item.
void TzkCustomDocumentEngine::BeginBand(TzkBandType type) {
    TzkBandItem* band = BandItem(type);
    if (!FIsDocumentStarted || band == nullptr) {
        return;
    }
    SetBandType(type);
    FCurrentDocumentItemList = &band->DocumentItems();
    FFlow->FCurrentOffsetY = band->OffsetY();
}

void TzkCustomDocumentEngine::EndBand(TzkBandType type) {
    TzkBandItem* band = BandItem(type);
    // Ending a band that is not the open one would hand the page's offset to that band.
    if (!FIsDocumentStarted || band == nullptr || FBandType != type) {
        return;
    }
    // Must come before the running offset is replaced by the page's below, or the band would lose
    // the height it has reached.
    band->SetOffsetY(FFlow->FCurrentOffsetY);
    SetBandType(TzkBandType::btContent);
    TzkPageItem* page = CurrentPageItem();
    FCurrentDocumentItemList = page != nullptr ? &page->DocumentItems() : nullptr;
    FFlow->FCurrentOffsetY = page != nullptr ? page->OffsetY() : 0;
}

void TzkCustomDocumentEngine::ClearBand(TzkBandType type) {
    TzkBandItem* band = BandItem(type);
    if (!FIsDocumentStarted || band == nullptr) {
        return;
    }
    band->Clear();
    // The running offset belongs to this band only while its list is the current target; otherwise
    // it is left alone.
    if (FCurrentDocumentItemList == &band->DocumentItems()) {
        FFlow->FCurrentOffsetY = 0;
    }
}

void TzkCustomDocumentEngine::SetBandType(TzkBandType t) {
    FBandType = t;
    if (FIsDocumentStarted) {
        RecomputeBandRect();
    }
}

void TzkCustomDocumentEngine::SetReferencePoint(TzkReferencePoint r) {
    FReferencePoint = r;
    if (FIsDocumentStarted) {
        RecomputeBandRect();
    }
}

// Sets the rectangle whose left and top CreateImageItem adds to an image's coordinates, so a
// change here moves the images placed later. Without page settings the previous rectangle stays.
// Example for rpBand: a 600 x 800 page with margins of 50, header 30 and footer 20 gives content
// (50, 80, 550, 730), header (50, 50, 550, 80) and footer (50, 730, 550, 750).
void TzkCustomDocumentEngine::RecomputeBandRect() {
    const TzkPageSettings* s = CurrentPageSettings();
    if (s == nullptr) {
        return;
    }
    // The page's settings copy reports native units.
    const double w = s->Width(), h = s->Height();
    const double lm = s->LeftMargin(), tm = s->TopMargin(), rm = s->RightMargin(),
                 bm = s->BottomMargin(), hh = s->HeaderHeight(), fh = s->FooterHeight();
    // Page and margin references ignore the open band; only rpBand goes on to look at FBandType.
    switch (FReferencePoint) {
    case TzkReferencePoint::rpPage:
        FBandRect = zkRect(0, 0, w, h);
        return;
    case TzkReferencePoint::rpMargin:
        FBandRect = zkRect(lm, tm, w - rm, h - bm);
        return;
    case TzkReferencePoint::rpBand:
        break;
    }
    switch (FBandType) {
    case TzkBandType::btContent:
        FBandRect = zkRect(lm, tm + hh, w - rm, h - fh - bm);
        break;
    case TzkBandType::btHeader:
        FBandRect = zkRect(lm, tm, w - rm, tm + hh);
        break;
    case TzkBandType::btFooter:
        FBandRect = zkRect(lm, h - fh - bm, w - rm, h - bm);
        break;
    // These two cover the whole area inside the margins, header and footer strips included.
    case TzkBandType::btWatermark:
    case TzkBandType::btStamp:
        FBandRect = zkRect(lm, tm, w - rm, h - bm);
        break;
    }
}

// --- saved states ------------------------------------------------------------------------------

int TzkCustomDocumentEngine::SaveEngineState() {
    if (!FIsDocumentStarted) {
        return -1;
    }
    auto state = std::make_unique<TzkEngineState>();
    // Keep this list in step with RestoreState: a setting stored here but not assigned there would
    // not come back.
    state->Font = FFont;
    state->Pen = FPen;
    state->Brush = FBrush;
    state->ImageSettings.Assign(FImageSettings);
    state->Page.Assign(FPage);
    state->TextFormatting.Assign(FTextFormatting);
    state->TextEffects.Assign(FTextEffects);
    state->TableSettings.Assign(FTableSettings);
    FEngineStateList.push_back(std::move(state));
    return static_cast<int>(FEngineStateList.size()) - 1;
}

void TzkCustomDocumentEngine::RestoreEngineState(int index) {
    if (!FIsDocumentStarted) {
        return;
    }
    const int count = static_cast<int>(FEngineStateList.size());
    // The count test is needed because -1, meaning the latest state, passes the range test even on
    // an empty list. With three states, -1 picks index 2, while -2 and 3 are reported as errors.
    if (index < -1 || index >= count || count == 0) {
        ReportError(EInvalidEngineState());
        return;
    }
    RestoreState(*FEngineStateList[static_cast<std::size_t>(index == -1 ? count - 1 : index)]);
}

// Drops the states after FDefaultState, so their indexes stop being valid and later saves hand out
// the same numbers again.
void TzkCustomDocumentEngine::ClearEngineStates() {
    if (!FIsDocumentStarted) {
        return;
    }
    // The state saved at BeginDoc stays: the end of the document restores it.
    FEngineStateList.resize(static_cast<std::size_t>(FDefaultState + 1));
}

// Copies the values out and leaves the state in the list, so one index can be restored repeatedly.
void TzkCustomDocumentEngine::RestoreState(const TzkEngineState& state) {
    FFont.Assign(state.Font);
    FPen.Assign(state.Pen);
    FBrush.Assign(state.Brush);
    FImageSettings.Assign(state.ImageSettings);
    FPage.Assign(state.Page);
    FTextFormatting.Assign(state.TextFormatting);
    FTextEffects.Assign(state.TextEffects);
    FTableSettings.Assign(state.TableSettings);
}

} // namespace pressglint

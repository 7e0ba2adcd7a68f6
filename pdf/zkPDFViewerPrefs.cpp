#include "pdf/zkPDFViewerPrefs.h"

namespace pressglint {

namespace {

const char* PageModeName(TzkPageMode m) {
    switch (m) {
    case TzkPageMode::pmUseOutlines:
        return "/UseOutlines";
    case TzkPageMode::pmUseThumbs:
        return "/UseThumbs";
    case TzkPageMode::pmFullScreen:
        return "/FullScreen";
    case TzkPageMode::pmUseNone:
        break;
    }
    return "/UseNone";
}

const char* PageLayoutName(TzkPageLayout l) {
    switch (l) {
    case TzkPageLayout::plSinglePage:
        return "/SinglePage";
    case TzkPageLayout::plTwoColumnLeft:
        return "/TwoColumnLeft";
    case TzkPageLayout::plTwoColumnRight:
        return "/TwoColumnRight";
    case TzkPageLayout::plOneColumn:
        break;
    }
    return "/OneColumn";
}

const char* NonFullScreenName(TzkNonFullScreenPageMode m) {
    switch (m) {
    case TzkNonFullScreenPageMode::nfspmUseOutlines:
        return "/UseOutlines";
    case TzkNonFullScreenPageMode::nfspmUseThumbs:
        return "/UseThumbs";
    case TzkNonFullScreenPageMode::nfspmUseNone:
        break;
    }
    return "/UseNone";
}

/// The style name and its parameters, as they follow "/S".
const char* TransitionStyle(TzkTransitionEffect e) {
    using enum TzkTransitionEffect;
    switch (e) {
    case teSplitHorizontalInward:
        return "/Split/Dm/H/M/I";
    case teSplitHorizontalOutward:
        return "/Split/Dm/H/M/O";
    case teSplitVerticalInward:
        return "/Split/Dm/V/M/I";
    case teSplitVerticalOutward:
        return "/Split/Dm/V/M/O";
    case teBlindsHorizontal:
        return "/Blinds/Dm/H";
    case teBlindsVertical:
        return "/Blinds/Dm/V";
    case teBoxInward:
        return "/Box/M/I";
    case teBoxOutward:
        return "/Box/M/O";
    case teWipeLeftToRight:
        return "/Wipe/Di 0";
    case teWipeBottomToTop:
        return "/Wipe/Di 90";
    case teWipeRightToLeft:
        return "/Wipe/Di 180";
    case teWipeTopToBottom:
        return "/Wipe/Di 270";
    case teDissolve:
        return "/Dissolve";
    case teGlitterLeftToRight:
        return "/Glitter/Di 0";
    case teGlitterTopToBottom:
        return "/Glitter/Di 270";
    case teGlitterTopLeftToBottomRight:
        return "/Glitter/Di 315";
    case teNone:
        break;
    }
    return "/R";
}

} // namespace

TzkViewerPreferences::TzkViewerPreferences()
    : FPresentationMode(std::make_unique<TzkPresentationMode>()) {}

void TzkViewerPreferences::Assign(const TzkViewerPreferences& source) {
    FPageLayout = source.FPageLayout;
    FPageMode = source.FPageMode;
    FHideToolBar = source.FHideToolBar;
    FHideMenuBar = source.FHideMenuBar;
    FHideWindowUI = source.FHideWindowUI;
    FFitWindow = source.FFitWindow;
    FCenterWindow = source.FCenterWindow;
    FNonFullScreenPageMode = source.FNonFullScreenPageMode;
    FPresentationMode->Assign(*source.FPresentationMode);
}

void TzkViewerPreferences::SetPresentationMode(std::unique_ptr<TzkPresentationMode> p) {
    FPresentationMode = p ? std::move(p) : std::make_unique<TzkPresentationMode>();
}

std::string
TzkViewerPreferences::GetViewerPreferences(TzkPageMode pageMode, TzkPageLayout pageLayout,
                                           bool centerWindow, bool fitWindow, bool hideWindowUI,
                                           bool hideMenuBar, bool hideToolBar,
                                           TzkNonFullScreenPageMode nonFullScreenPageMode) {
    std::string s = "/PageMode";
    s += PageModeName(pageMode);
    s += "/PageLayout";
    s += PageLayoutName(pageLayout);
    s += "/ViewerPreferences <<";
    if (centerWindow) {
        s += "/CenterWindow true";
    }
    if (fitWindow) {
        s += "/FitWindow true";
    }
    if (hideWindowUI) {
        s += "/HideWindowUI true";
    }
    if (hideMenuBar) {
        s += "/HideMenubar true";
    }
    if (hideToolBar) {
        s += "/HideToolbar true";
    }
    if (pageMode == TzkPageMode::pmFullScreen) {
        s += "/NonFullScreenPageMode";
        s += NonFullScreenName(nonFullScreenPageMode);
    }
    s += " >>";
    return s;
}

std::string TzkViewerPreferences::GetViewerPreferences() const {
    return GetViewerPreferences(FPageMode, FPageLayout, FCenterWindow, FFitWindow, FHideWindowUI,
                                FHideMenuBar, FHideToolBar, FNonFullScreenPageMode);
}

std::string
TzkViewerPreferences::GetTransitionEffectAndDuration(int duration,
                                                     TzkTransitionEffect transitionEffect) {
    std::string d = std::to_string(duration);
    return "/Dur " + d + "/Trans <</Type/Trans/D " + d + "/S" + TransitionStyle(transitionEffect) +
           " >>";
}

std::string TzkViewerPreferences::GetTransitionEffectAndDuration() const {
    std::string entries = GetTransitionEffectAndDuration(FPresentationMode->Duration(),
                                                         FPresentationMode->TransitionEffect());
    if (!FPresentationMode->PageDuration()) {
        entries.erase(0, entries.find("/Trans"));
    }
    return entries;
}

} // namespace pressglint

#pragma once
/// \file
/// How a viewer presents the document: the panel and page layout at opening, hidden parts
/// of the viewer window, and the page duration and transition effect of presentation mode.
/// The catalog receives GetViewerPreferences, every page dictionary
/// GetTransitionEffectAndDuration.

#include <cstdint>
#include <memory>
#include <string>

namespace pressglint {

/// Panel shown when the document is opened.
enum class TzkPageMode : std::uint8_t { pmUseNone, pmUseOutlines, pmUseThumbs, pmFullScreen };
/// Page layout when the document is opened.
enum class TzkPageLayout : std::uint8_t {
    plSinglePage,
    plOneColumn,
    plTwoColumnLeft,
    plTwoColumnRight
};
/// Panel shown on leaving full-screen mode.
enum class TzkNonFullScreenPageMode : std::uint8_t {
    nfspmUseNone,
    nfspmUseOutlines,
    nfspmUseThumbs
};
/// Effect used when moving to a page in presentation mode.
enum class TzkTransitionEffect : std::uint8_t {
    teNone,
    teSplitHorizontalInward,
    teSplitHorizontalOutward,
    teSplitVerticalInward,
    teSplitVerticalOutward,
    teBlindsHorizontal,
    teBlindsVertical,
    teBoxInward,
    teBoxOutward,
    teWipeLeftToRight,
    teWipeBottomToTop,
    teWipeRightToLeft,
    teWipeTopToBottom,
    teDissolve,
    teGlitterLeftToRight,
    teGlitterTopToBottom,
    teGlitterTopLeftToBottomRight
};

/// Page duration and transition of presentation mode.
class TzkPresentationMode {
public:
    void Assign(const TzkPresentationMode& source) { *this = source; }
    /// Seconds a page is shown, and the duration of the transition (default 1).
    int Duration() const { return FDuration; }
    void SetDuration(int v) { FDuration = v; }
    /// Whether pages carry a display duration (/Dur) and so advance by themselves in
    /// presentation mode (default true). Off, the transition is still written.
    bool PageDuration() const { return FPageDuration; }
    void SetPageDuration(bool v) { FPageDuration = v; }
    /// Default teNone.
    TzkTransitionEffect TransitionEffect() const { return FTransitionEffect; }
    void SetTransitionEffect(TzkTransitionEffect v) { FTransitionEffect = v; }

private:
    int FDuration = 1;
    bool FPageDuration = true;
    TzkTransitionEffect FTransitionEffect = TzkTransitionEffect::teNone;
};

/// The viewer preferences of a document (owned by the PDF engine).
class TzkViewerPreferences {
public:
    TzkViewerPreferences();
    TzkViewerPreferences(const TzkViewerPreferences&) = delete;
    TzkViewerPreferences& operator=(const TzkViewerPreferences&) = delete;
    /// Copies every value, the presentation mode's included.
    void Assign(const TzkViewerPreferences& source);

    TzkPageLayout PageLayout() const { return FPageLayout; }
    void SetPageLayout(TzkPageLayout v) { FPageLayout = v; }
    TzkPageMode PageMode() const { return FPageMode; }
    void SetPageMode(TzkPageMode v) { FPageMode = v; }
    bool HideToolBar() const { return FHideToolBar; }
    void SetHideToolBar(bool v) { FHideToolBar = v; }
    bool HideMenuBar() const { return FHideMenuBar; }
    void SetHideMenuBar(bool v) { FHideMenuBar = v; }
    bool HideWindowUI() const { return FHideWindowUI; }
    void SetHideWindowUI(bool v) { FHideWindowUI = v; }
    bool FitWindow() const { return FFitWindow; }
    void SetFitWindow(bool v) { FFitWindow = v; }
    bool CenterWindow() const { return FCenterWindow; }
    void SetCenterWindow(bool v) { FCenterWindow = v; }
    /// Used only when PageMode is pmFullScreen.
    TzkNonFullScreenPageMode NonFullScreenPageMode() const { return FNonFullScreenPageMode; }
    void SetNonFullScreenPageMode(TzkNonFullScreenPageMode v) { FNonFullScreenPageMode = v; }

    /// The presentation mode (owned). SetPresentationMode replaces it by `p`, which this
    /// object then owns; nullptr restores the defaults.
    TzkPresentationMode& PresentationMode() { return *FPresentationMode; }
    const TzkPresentationMode& PresentationMode() const { return *FPresentationMode; }
    void SetPresentationMode(std::unique_ptr<TzkPresentationMode> p);

    /// Catalog entries: "/PageMode<mode>/PageLayout<layout>/ViewerPreferences <<" + the
    /// flags that are set + (full screen only) "/NonFullScreenPageMode<mode>" + " >>".
    static std::string GetViewerPreferences(TzkPageMode pageMode, TzkPageLayout pageLayout,
                                            bool centerWindow, bool fitWindow, bool hideWindowUI,
                                            bool hideMenuBar, bool hideToolBar,
                                            TzkNonFullScreenPageMode nonFullScreenPageMode);
    /// GetViewerPreferences with this object's values.
    std::string GetViewerPreferences() const;
    /// Page entries: "/Dur D/Trans <</Type/Trans/D D/S<style and parameters> >>".
    static std::string GetTransitionEffectAndDuration(int duration,
                                                      TzkTransitionEffect transitionEffect);
    /// GetTransitionEffectAndDuration with the presentation mode's values; without its "/Dur"
    /// entry when the presentation mode's PageDuration is off.
    std::string GetTransitionEffectAndDuration() const;

private:
    TzkPageLayout FPageLayout = TzkPageLayout::plOneColumn;
    TzkPageMode FPageMode = TzkPageMode::pmUseNone;
    bool FHideToolBar = false, FHideMenuBar = false, FHideWindowUI = false, FFitWindow = false,
         FCenterWindow = false;
    TzkNonFullScreenPageMode FNonFullScreenPageMode = TzkNonFullScreenPageMode::nfspmUseNone;
    std::unique_ptr<TzkPresentationMode> FPresentationMode;
};

} // namespace pressglint

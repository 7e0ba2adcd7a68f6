// Viewer preferences (catalog entries) and page transitions (page entries).

#include "pdf/zkPDFViewerPrefs.h"

#include <gtest/gtest.h>

namespace pressglint {
namespace {

TEST(ViewerPreferences, CatalogEntries) {
    using enum TzkPageMode;
    using enum TzkPageLayout;
    using enum TzkNonFullScreenPageMode;
    struct Case {
        TzkPageMode Mode;
        TzkPageLayout Layout;
        bool Center, Fit, HideUI, HideMenu, HideTool;
        TzkNonFullScreenPageMode NonFull;
        const char* Expected;
    };
    // Mode and layout are written in every row, a flag only when it is true, and the flags keep a
    // fixed order. NonFullScreenPageMode appears only together with pmFullScreen: the second row
    // asks for nfspmUseOutlines under pmUseOutlines and gets no such entry. With nothing to list,
    // the dictionary is still written, as "<< >>".
    const Case cases[] = {
        {pmUseNone, plOneColumn, false, false, false, false, false, nfspmUseNone,
         "/PageMode/UseNone/PageLayout/OneColumn/ViewerPreferences << >>"},
        {pmUseOutlines, plSinglePage, false, false, false, false, false, nfspmUseOutlines,
         "/PageMode/UseOutlines/PageLayout/SinglePage/ViewerPreferences << >>"},
        {pmUseThumbs, plTwoColumnLeft, true, false, false, false, false, nfspmUseNone,
         "/PageMode/UseThumbs/PageLayout/TwoColumnLeft/ViewerPreferences <</CenterWindow true >>"},
        {pmFullScreen, plTwoColumnRight, false, false, false, false, false, nfspmUseThumbs,
         "/PageMode/FullScreen/PageLayout/TwoColumnRight/ViewerPreferences "
         "<</NonFullScreenPageMode/UseThumbs >>"},
        {pmFullScreen, plOneColumn, true, true, true, true, true, nfspmUseOutlines,
         "/PageMode/FullScreen/PageLayout/OneColumn/ViewerPreferences <</CenterWindow "
         "true/FitWindow true/HideWindowUI true/HideMenubar true/HideToolbar "
         "true/NonFullScreenPageMode/UseOutlines >>"},
        {pmUseNone, plOneColumn, false, true, false, false, true, nfspmUseNone,
         "/PageMode/UseNone/PageLayout/OneColumn/ViewerPreferences <</FitWindow "
         "true/HideToolbar true >>"},
        // Values outside the tables fall back to the defaults' names.
        {static_cast<TzkPageMode>(9), static_cast<TzkPageLayout>(9), false, false, false, false,
         false, nfspmUseNone, "/PageMode/UseNone/PageLayout/OneColumn/ViewerPreferences << >>"},
        {pmFullScreen, plOneColumn, false, false, false, false, false,
         static_cast<TzkNonFullScreenPageMode>(7),
         "/PageMode/FullScreen/PageLayout/OneColumn/ViewerPreferences "
         "<</NonFullScreenPageMode/UseNone >>"},
    };
    for (const auto& c : cases) {
        // This form takes all its settings as arguments and needs no object; the next test checks
        // the form that reads them from one.
        EXPECT_EQ(TzkViewerPreferences::GetViewerPreferences(c.Mode, c.Layout, c.Center, c.Fit,
                                                             c.HideUI, c.HideMenu, c.HideTool,
                                                             c.NonFull),
                  c.Expected);
    }
}

TEST(ViewerPreferences, ObjectValuesAndOwnership) {
    TzkViewerPreferences v;
    // A fresh object must give the same text as the first row of the table above.
    EXPECT_EQ(v.GetViewerPreferences(),
              "/PageMode/UseNone/PageLayout/OneColumn/ViewerPreferences << >>");
    // The default presentation mode has duration 1 and the plain /R style, and the duration shows
    // up twice: as /Dur for the page and as /D for the transition.
    EXPECT_EQ(v.GetTransitionEffectAndDuration(), "/Dur 1/Trans <</Type/Trans/D 1/S/R >>");
    v.SetPageMode(TzkPageMode::pmFullScreen);
    v.SetNonFullScreenPageMode(TzkNonFullScreenPageMode::nfspmUseThumbs);
    v.SetHideMenuBar(true);
    EXPECT_EQ(v.GetViewerPreferences(), "/PageMode/FullScreen/PageLayout/OneColumn/"
                                        "ViewerPreferences <</HideMenubar "
                                        "true/NonFullScreenPageMode/UseThumbs >>");
    auto p = std::make_unique<TzkPresentationMode>();
    p->SetDuration(3);
    p->SetTransitionEffect(TzkTransitionEffect::teWipeBottomToTop);
    // The raw pointer is taken before the move, since p is empty afterwards. It stays usable for
    // as long as v holds the object.
    TzkPresentationMode* raw = p.get();
    v.SetPresentationMode(std::move(p));
    // The same address shows that the setter takes over the object itself instead of copying its
    // values.
    EXPECT_EQ(&v.PresentationMode(), raw);
    EXPECT_EQ(v.GetTransitionEffectAndDuration(), "/Dur 3/Trans <</Type/Trans/D 3/S/Wipe/Di 90 >>");
    // Without a page duration pages do not advance by themselves; the transition stays.
    raw->SetPageDuration(false);
    // Changing the object through raw shows in the next output of v, so the text is built from the
    // current state on each call.
    EXPECT_EQ(v.GetTransitionEffectAndDuration(), "/Trans <</Type/Trans/D 3/S/Wipe/Di 90 >>");
    // The page duration is turned on again so that the copy below is compared with /Dur present.
    raw->SetPageDuration(true);

    TzkViewerPreferences copy;
    copy.Assign(v);
    EXPECT_EQ(copy.GetViewerPreferences(), v.GetViewerPreferences());
    EXPECT_EQ(copy.GetTransitionEffectAndDuration(), v.GetTransitionEffectAndDuration());
    // Assign must give the copy a presentation mode of its own. With a shared one, a change
    // through either object would show in both, and two owners would hold one object.
    EXPECT_NE(&copy.PresentationMode(), raw);
    // A null pointer brings back the defaults, duration 1 and /R, and PresentationMode still has
    // an object to work with. The object behind raw may be gone from here on, so raw must not be
    // used any more.
    v.SetPresentationMode(nullptr);
    EXPECT_EQ(v.GetTransitionEffectAndDuration(), "/Dur 1/Trans <</Type/Trans/D 1/S/R >>");
}

TEST(ViewerPreferences, TransitionTable) {
    using enum TzkTransitionEffect;
    // Each row holds what follows /S: the style name and then only the keys that style needs. /Dm
    // is the axis, H or V, /M the motion, inward or outward, and /Di the direction in degrees
    // counted counterclockwise from left to right, so bottom to top is 90 and top to bottom 270.
    // The value 17 lies outside the named effects and falls back to /R, like teNone.
    const std::pair<TzkTransitionEffect, const char*> cases[] = {
        {teNone, "/R"},
        {teSplitHorizontalInward, "/Split/Dm/H/M/I"},
        {teSplitHorizontalOutward, "/Split/Dm/H/M/O"},
        {teSplitVerticalInward, "/Split/Dm/V/M/I"},
        {teSplitVerticalOutward, "/Split/Dm/V/M/O"},
        {teBlindsHorizontal, "/Blinds/Dm/H"},
        {teBlindsVertical, "/Blinds/Dm/V"},
        {teBoxInward, "/Box/M/I"},
        {teBoxOutward, "/Box/M/O"},
        {teWipeLeftToRight, "/Wipe/Di 0"},
        {teWipeBottomToTop, "/Wipe/Di 90"},
        {teWipeRightToLeft, "/Wipe/Di 180"},
        {teWipeTopToBottom, "/Wipe/Di 270"},
        {teDissolve, "/Dissolve"},
        {teGlitterLeftToRight, "/Glitter/Di 0"},
        {teGlitterTopToBottom, "/Glitter/Di 270"},
        {teGlitterTopLeftToBottomRight, "/Glitter/Di 315"},
        {static_cast<TzkTransitionEffect>(17), "/R"},
    };
    for (const auto& [effect, style] : cases) {
        // The style strings bring their own slash, so "/S" and "/Wipe/Di 90" join to "/S/Wipe/Di
        // 90".
        EXPECT_EQ(TzkViewerPreferences::GetTransitionEffectAndDuration(2, effect),
                  std::string("/Dur 2/Trans <</Type/Trans/D 2/S") + style + " >>");
    }
    // A duration of zero is written out as 0, not treated as unset; only SetPageDuration(false)
    // drops /Dur.
    EXPECT_EQ(TzkViewerPreferences::GetTransitionEffectAndDuration(0, teDissolve),
              "/Dur 0/Trans <</Type/Trans/D 0/S/Dissolve >>");
}

} // namespace
} // namespace pressglint

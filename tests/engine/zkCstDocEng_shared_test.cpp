// Shared settings: TzkDocSettings copies into engines that join it and hands on later sets.
#include "engine/zkCstDocEng.h"
#include "engine/zkCstPlnEng.h"

#include <gtest/gtest.h>

namespace pressglint {
namespace {

// Joining overwrites the engine's own values with the shared ones at once, before any later set on
// the shared object.
TEST(DocSettings, JoiningCopiesTheSharedSettings) {
    TzkDocSettings shared;
    shared.SetBackgroundColor(clRed);
    shared.SetBackgroundImageDisplayType(TzkBackgroundDisplayType::dtTile);
    shared.DocInfo().SetTitle(u"Shared");
    shared.Preferences().SetProcessAfterEachPage(true);
    // Custom paper has to be chosen first, since a width set on a named paper size is ignored.
    shared.Page().SetPaperSize(TzkPaperSize::Custom);
    shared.Page().SetWidth(500); // muPixels, factor 1
    TPicture picture;
    TBitmap bitmap(3, 2);
    picture.SetGraphic(&bitmap);
    shared.SetBackgroundImage(picture);

    TzkCustomPlainSheetEngine engine; // inches
    engine.SetSettings(&shared);
    EXPECT_EQ(engine.Settings(), &shared);
    // The link runs both ways: the engine knows its settings object and that object lists the
    // engine.
    ASSERT_EQ(shared.EngineList().size(), 1u);
    EXPECT_EQ(engine.BackgroundColor(), clRed);
    EXPECT_EQ(engine.BackgroundImageDisplayType(), TzkBackgroundDisplayType::dtTile);
    EXPECT_EQ(engine.BackgroundImage().Width(), 3);
    EXPECT_EQ(engine.DocInfo().Title(), u"Shared");
    EXPECT_TRUE(engine.Preferences().ProcessAfterEachPage());
    // The unit is copied too, so the engine gives up its default of inches and the width of 500
    // reads the same on both sides.
    EXPECT_EQ(engine.MeasurementUnit(), TzkUnitType::muPixels);
    EXPECT_EQ(engine.Page().PaperSize(), TzkPaperSize::Custom);
    EXPECT_DOUBLE_EQ(engine.Page().Width(), 500);
    // The sheet engine keeps its own preferences class.
    EXPECT_TRUE(engine.PlainSheetPreferences().ActiveHyperLinks());
}

// Following is decided for each setting separately: a shared set reaches an engine whose value
// still equals the old shared one. An engine that changed its title keeps it but goes on receiving
// the settings it left alone.
TEST(DocSettings, SetsReachEnginesThatStillFollow) {
    TzkDocSettings shared;
    TzkCustomDocumentEngine follower, own;
    follower.SetSettings(&shared);
    own.SetSettings(&shared);

    // `own` changes its settings itself; later shared sets leave them alone.
    own.DocInfo().SetTitle(u"Mine");
    own.Page().SetLeftMargin(7);
    own.Page().SetPaperSize(TzkPaperSize::Letter);
    own.SetBackgroundColor(clBlue);

    shared.DocInfo().SetTitle(u"Shared");
    shared.Page().SetLeftMargin(20);
    shared.Page().SetPaperSize(TzkPaperSize::A5);
    shared.SetBackgroundColor(clYellow);
    // Neither engine has touched the display type, so this set reaches both, including the one
    // whose colour stays blue.
    shared.SetBackgroundImageDisplayType(TzkBackgroundDisplayType::dtBottomRight);

    EXPECT_EQ(follower.DocInfo().Title(), u"Shared");
    EXPECT_DOUBLE_EQ(follower.Page().LeftMargin(), 20);
    EXPECT_EQ(follower.Page().PaperSize(), TzkPaperSize::A5);
    // Paper width is 5.8267 inches for A5, and the engine took over pixels on joining, so the
    // result is 5.8267 * 96 = 559.3632.
    EXPECT_NEAR(follower.Page().Width(), 5.8267 * 96, 1e-9);
    EXPECT_EQ(follower.BackgroundColor(), clYellow);
    EXPECT_EQ(follower.BackgroundImageDisplayType(), TzkBackgroundDisplayType::dtBottomRight);

    EXPECT_EQ(own.DocInfo().Title(), u"Mine");
    EXPECT_DOUBLE_EQ(own.Page().LeftMargin(), 7);
    EXPECT_EQ(own.Page().PaperSize(), TzkPaperSize::Letter);
    EXPECT_EQ(own.BackgroundColor(), clBlue);
    EXPECT_EQ(own.BackgroundImageDisplayType(), TzkBackgroundDisplayType::dtBottomRight);

    // A boolean changed locally equals the new shared value; on the next change back it
    // is the shared old value again, so it follows from then on.
    own.Preferences().SetShowSetupDialog(false);
    shared.Preferences().SetShowSetupDialog(false);
    EXPECT_FALSE(own.Preferences().ShowSetupDialog());
    EXPECT_FALSE(follower.Preferences().ShowSetupDialog());
    follower.Preferences().SetOpenAfterCreate(false);
    // Handing on one preference must not copy the whole group, or the follower's own
    // OpenAfterCreate would be turned back to true.
    shared.Preferences().SetUseImagesAsResources(false);
    EXPECT_FALSE(follower.Preferences().UseImagesAsResources());
    EXPECT_FALSE(follower.Preferences().OpenAfterCreate()); // untouched by another field
}

TEST(DocSettings, UnitAndPageLengthsAreHandedOnInNativeUnits) {
    TzkDocSettings shared;
    // Shared settings start in pixels with factor 1, whereas an engine of its own starts in
    // inches.
    EXPECT_DOUBLE_EQ(shared.NativeConversionFactor(), 1.0);
    TzkCustomDocumentEngine a, b;
    a.SetSettings(&shared);
    b.SetSettings(&shared); // both muPixels now
    // This counts as a local change of the unit alone. The engine's margins still follow, as the
    // top margin below shows.
    b.SetMeasurementUnit(TzkUnitType::muInches);

    shared.SetMeasurementUnit(TzkUnitType::muMM);
    EXPECT_EQ(a.MeasurementUnit(), TzkUnitType::muMM);
    EXPECT_EQ(b.MeasurementUnit(), TzkUnitType::muInches); // changed locally
    EXPECT_DOUBLE_EQ(shared.Page().NativeFactor(), CalculateNativeUnitFactor(TzkUnitType::muMM));

    // Stored natively as 25.4 * 96 / 72 * 2.83464, about 95.9998. Each engine divides that by its
    // own factor, giving 25.4 in millimetres and about 1.0 in inches. The rounded millimetre
    // factor is why the inch check needs a looser tolerance.
    shared.Page().SetTopMargin(25.4); // millimetres
    EXPECT_NEAR(shared.Page().TopMargin(), 25.4, 1e-12);
    EXPECT_NEAR(a.Page().TopMargin(), 25.4, 1e-12);
    EXPECT_NEAR(b.Page().TopMargin(), 1.0, 1e-4); // the same length, in inches

    shared.Page().SetOrientation(TzkPageOrientation::poLandscape);
    EXPECT_EQ(a.Page().Orientation(), TzkPageOrientation::poLandscape);
    EXPECT_GT(a.Page().Width(), a.Page().Height());
}

// Unlike colours or margins, the image is not compared with the old shared one. A set replaces it
// even in an engine that has its own.
TEST(DocSettings, BackgroundImageIsCopiedToEveryEngine) {
    TzkDocSettings shared;
    TzkCustomDocumentEngine a, b;
    a.SetSettings(&shared);
    b.SetSettings(&shared);
    TPicture own;
    TBitmap small(1, 1);
    own.SetGraphic(&small);
    b.SetBackgroundImage(own);
    TPicture picture;
    TBitmap bitmap(4, 5);
    picture.SetGraphic(&bitmap);
    shared.SetBackgroundImage(picture);
    EXPECT_EQ(a.BackgroundImage().Height(), 5);
    EXPECT_EQ(b.BackgroundImage().Height(), 5);
}

TEST(DocSettings, EnginesLeaveAndForgetTheirSharedSettings) {
    TzkDocSettings first, second;
    {
        TzkCustomDocumentEngine engine;
        engine.SetSettings(&first);
        // Joining a second settings object has to leave the first, or the engine would stand in
        // two lists and be changed from both.
        engine.SetSettings(&second);
        EXPECT_TRUE(first.EngineList().empty());
        ASSERT_EQ(second.EngineList().size(), 1u);
        EXPECT_EQ(second.EngineList()[0], &engine);
    }
    // The destroyed engine left the list, so a later set does not reach it.
    EXPECT_TRUE(second.EngineList().empty());
    // With a stale pointer in the list, this set would write into the destroyed engine.
    second.Page().SetLeftMargin(3);

    TzkCustomDocumentEngine engine;
    {
        // The reverse lifetime: the settings object dies first and must clear the pointer the
        // engine holds, so that the engine can be used and joined to another object afterwards.
        TzkDocSettings shortLived;
        engine.SetSettings(&shortLived);
    }
    EXPECT_EQ(engine.Settings(), nullptr);
    engine.Page().SetLeftMargin(1);
    engine.SetSettings(&first);
    EXPECT_EQ(first.EngineList().size(), 1u);
    // Passing null is the way to leave without joining anything else.
    engine.SetSettings(nullptr);
    EXPECT_TRUE(first.EngineList().empty());
}

} // namespace
} // namespace pressglint

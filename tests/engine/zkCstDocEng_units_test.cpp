// Measurement units, paper sizes, orientation and the other settings of one engine.
#include "engine/zkCstDocEng.h"
#include "engine/zkCstPlnEng.h"

#include <gtest/gtest.h>

namespace pressglint {
namespace {

// The native unit is a pixel at 96 per inch, and a factor is the number of those pixels in one
// unit. The input resolution matters for pixel positions alone, because the other units already
// are physical lengths.
TEST(Units, FactorsAndNativePositions) {
    struct Case {
        TzkUnitType unit;
        double factor;
        double nativeOf300At300Dpi; // NativeXPos(300) with InputXRes = 300
    };
    // Worked for the value 300: as pixels at 300 per inch it is one inch, so 96. As points it is
    // 300 * 96 / 72 = 400. As twips it is 15 points, so 20.
    const Case cases[] = {
        {TzkUnitType::muPixels, 1.0, 96.0},
        {TzkUnitType::muInches, 96.0, 300 * 96.0},
        {TzkUnitType::muMM, 96.0 / 72 * 2.83464, 300 * 96.0 / 72 * 2.83464},
        {TzkUnitType::muPoints, 96.0 / 72, 400.0},
        {TzkUnitType::muTwips, 96.0 / 72 * 0.05, 20.0},
        // Outside the enumeration: factor 1, but it is not the pixel unit, so the input
        // resolution does not apply.
        {static_cast<TzkUnitType>(9), 1.0, 300.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.unit));
        TzkCustomDocumentEngine engine;
        EXPECT_DOUBLE_EQ(CalculateNativeUnitFactor(c.unit), c.factor);
        engine.SetMeasurementUnit(c.unit);
        EXPECT_DOUBLE_EQ(engine.NativeConversionFactor(), c.factor);
        EXPECT_DOUBLE_EQ(engine.Page().NativeFactor(), c.factor);
        // The default input resolution equals the native one, so even pixels pass unscaled here.
        // This must run before the resolution is changed below.
        EXPECT_DOUBLE_EQ(engine.NativeXPos(2), 2 * c.factor); // default input resolution
        engine.SetInputXRes(300);
        engine.SetInputYRes(300);
        EXPECT_DOUBLE_EQ(engine.NativeXPos(300), c.nativeOf300At300Dpi);
        EXPECT_DOUBLE_EQ(engine.NativeYPos(300), c.nativeOf300At300Dpi);
    }
    // Checks against plain numbers, since the table above repeats the formula and could share an
    // error with it.
    EXPECT_NEAR(CalculateNativeUnitFactor(TzkUnitType::muMM), 3.7795, 1e-4);
    EXPECT_NEAR(CalculateNativeUnitFactor(TzkUnitType::muTwips), 0.0667, 1e-4);
}

TEST(Units, DefaultsAndNativeRect) {
    TzkCustomDocumentEngine engine;
    EXPECT_EQ(engine.MeasurementUnit(), TzkUnitType::muInches);
    EXPECT_DOUBLE_EQ(engine.NativeConversionFactor(), 96.0);
    EXPECT_EQ(engine.InputXRes(), CPixelsPerInch);
    EXPECT_EQ(engine.InputYRes(), CPixelsPerInch);
    engine.SetMeasurementUnit(TzkUnitType::muPixels);
    engine.SetInputXRes(192);
    // Just the horizontal resolution was changed, to twice the native one. The x values are
    // halved, 10 to 5 and 30 to 15, while the y values stay at 20 and 40.
    EXPECT_EQ(engine.NativeRect(zkRect(10, 20, 30, 40)), zkRect(5, 20, 15, 40));
    EXPECT_EQ(zkRect(zkRect(1, 2, 3, 4), 2), zkRect(2, 4, 6, 8));
    // One inch is 96 native pixels or 72 points, so the two conversions undo each other.
    EXPECT_DOUBLE_EQ(PixelsToPoints(96), 72);
    EXPECT_DOUBLE_EQ(PointsToPixels(72), 96);
    EXPECT_NEAR(RadiansToDegrees(DegreesToRadians(30)), 30, 1e-12);
}

// Pixel positions shrink as the input resolution grows, so zero gives no usable scale and a
// negative value would mirror the page. Such values leave the previous resolution in place without
// raising.
TEST(Units, NonPositiveInputResolutionIsIgnored) {
    TzkCustomDocumentEngine engine;
    engine.SetMeasurementUnit(TzkUnitType::muPixels);
    for (int bad : {0, -1, -300}) {
        engine.SetInputXRes(bad);
        engine.SetInputYRes(bad);
        EXPECT_EQ(engine.InputXRes(), CPixelsPerInch);
        EXPECT_EQ(engine.InputYRes(), CPixelsPerInch);
        EXPECT_DOUBLE_EQ(engine.NativeXPos(10), 10);
    }
}

// Lengths are stored in native units, so a change of unit alters how they read and not what is
// stored.
TEST(Units, ChangingTheUnitKeepsPhysicalLengths) {
    TzkCustomDocumentEngine engine; // inches
    engine.Page().SetLeftMargin(1);
    engine.SetMeasurementUnit(TzkUnitType::muMM);
    // One inch is stored as 96 and read as 96 / 3.77952, about 25.40005. The small excess comes
    // from the rounded millimetre factor, hence the tolerance.
    EXPECT_NEAR(engine.Page().LeftMargin(), 25.4, 1e-3); // 2.83464 points a millimetre
    engine.SetMeasurementUnit(TzkUnitType::muPixels);
    EXPECT_DOUBLE_EQ(engine.Page().LeftMargin(), 96);
    engine.Page().SetTopMargin(48);
    engine.SetMeasurementUnit(TzkUnitType::muInches);
    // Set as 48 pixels and read in inches: 48 / 96 = 0.5.
    EXPECT_DOUBLE_EQ(engine.Page().TopMargin(), 0.5);
}

TEST(PaperSizes, TableSizesAndOrientation) {
    struct Case {
        TzkPaperSize paper;
        TzkPageOrientation orientation;
        double widthInches, heightInches;
        const char* name;
    };
    using O = TzkPageOrientation;
    // Portrait means the width and height as the table lists them, not that the page is taller
    // than wide: Ledger is 17 by 11 in portrait. Env B6 is listed wide, so landscape turns it into
    // the taller 4.9212 by 6.9291.
    const Case cases[] = {
        {TzkPaperSize::A4, O::poPortrait, 8.2677, 11.6929, "A4"},
        {TzkPaperSize::A4, O::poLandscape, 11.6929, 8.2677, "A4"},
        {TzkPaperSize::Letter, O::poPortrait, 8.5, 11, "Letter"},
        {TzkPaperSize::Ledger, O::poPortrait, 17, 11, "Ledger"},
        {TzkPaperSize::ps11X17, O::poPortrait, 10, 17, "11 X 17"},
        {TzkPaperSize::EnvC4, O::poPortrait, 9.1057, 12.7559, "Env C4"},
        {TzkPaperSize::EnvB6, O::poLandscape, 4.9212, 6.9291, "Env B6"},
        {TzkPaperSize::FanfoldUS, O::poPortrait, 14.875, 11, "Fanfold US"},
        {TzkPaperSize::ISOB4, O::poPortrait, 9.8425, 13.8976, "ISO B4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TzkCustomDocumentEngine engine;
        engine.SetMeasurementUnit(TzkUnitType::muPixels);
        // Orientation is set before the paper, so SetPaperSize itself has to apply the swap for a
        // landscape page.
        engine.Page().SetOrientation(c.orientation);
        engine.Page().SetPaperSize(c.paper);
        EXPECT_NEAR(engine.Page().Width(), c.widthInches * CPixelsPerInch, 1e-9);
        EXPECT_NEAR(engine.Page().Height(), c.heightInches * CPixelsPerInch, 1e-9);
        EXPECT_STREQ(PaperSizeName(c.paper), c.name);
    }
    // An A4 page in points.
    TzkPageSettings a4;
    // A page settings object without an engine has factor 1, so its width is in pixels. The A4
    // width of 8.2677 inches gives 8.2677 * 72 = 595.27 points.
    EXPECT_NEAR(PixelsToPoints(a4.Width()), 595.27, 0.01);
    EXPECT_NEAR(PixelsToPoints(a4.Height()), 841.89, 0.01);
    EXPECT_STREQ(PaperSizeName(TzkPaperSize::Custom), "Custom");
    // The size of the table sets the limit for paper values: 41 is the first index past its end
    // and is refused further below.
    EXPECT_EQ(CPaperDimensions.size(), 41u);
}

TEST(PaperSizes, WidthAndHeightNeedCustomPaper) {
    TzkCustomDocumentEngine engine;
    engine.SetMeasurementUnit(TzkUnitType::muPixels);
    const double a4w = engine.Page().Width(), a4h = engine.Page().Height();
    // With a named paper these two calls are dropped without an error, so a caller who sets the
    // size before choosing Custom loses it.
    engine.Page().SetWidth(2480);
    engine.Page().SetHeight(3508);
    EXPECT_DOUBLE_EQ(engine.Page().Width(), a4w);
    EXPECT_DOUBLE_EQ(engine.Page().Height(), a4h);
    engine.Page().SetPaperSize(TzkPaperSize::Custom);
    EXPECT_DOUBLE_EQ(engine.Page().Width(), a4w); // the previous paper's size stays
    engine.Page().SetWidth(2480);
    EXPECT_DOUBLE_EQ(engine.Page().Width(), 2480);
    // 2480 pixels * 72 / 96 = 1860 points.
    EXPECT_DOUBLE_EQ(PixelsToPoints(engine.Page().Width()), 1860);
}

// Setting an orientation exchanges width and height, so repeating the current one must do nothing.
// Otherwise a second landscape call would turn the page back to portrait measures.
TEST(PaperSizes, OrientationSwapsOnlyOnChange) {
    TzkPageSettings page;
    const double w = page.Width(), h = page.Height();
    page.SetOrientation(TzkPageOrientation::poPortrait);
    EXPECT_DOUBLE_EQ(page.Width(), w);
    page.SetOrientation(TzkPageOrientation::poLandscape);
    EXPECT_DOUBLE_EQ(page.Width(), h);
    EXPECT_DOUBLE_EQ(page.Height(), w);
    page.SetOrientation(TzkPageOrientation::poLandscape);
    EXPECT_DOUBLE_EQ(page.Width(), h);
    page.SetOrientation(TzkPageOrientation::poPortrait);
    EXPECT_DOUBLE_EQ(page.Width(), w);
    EXPECT_DOUBLE_EQ(page.Height(), h);
}

TEST(PaperSizes, SizeOutsideTheTableIsRefused) {
    TzkPageSettings page;
    // Letter differs from the default A4, so the checks below can tell a kept value from one that
    // was reset.
    page.SetPaperSize(TzkPaperSize::Letter);
    const double w = page.Width();
    for (int bad : {41, 42, 255}) {
        try {
            page.SetPaperSize(static_cast<TzkPaperSize>(bad));
            ADD_FAILURE() << "paper " << bad << " accepted";
        } catch (const EInvalidPaperSize& e) {
            EXPECT_EQ(e.ClassName(), "EInvalidPaperSize");
            // The message names the refused number.
            EXPECT_NE(e.Message().find(std::to_string(bad)), std::string::npos);
        }
        // The value is refused before anything is stored, so paper and width stay a matching pair.
        EXPECT_EQ(page.PaperSize(), TzkPaperSize::Letter);
        EXPECT_DOUBLE_EQ(page.Width(), w);
    }
    EXPECT_THROW(PaperSizeName(static_cast<TzkPaperSize>(41)), EInvalidPaperSize);
}

// The factor belongs to the owner of the page settings. Assign leaves the target's factor alone
// and copies native lengths, so the same page reads differently on each side.
TEST(PageSettings, AssignCopiesStoredValuesNotTheFactor) {
    TzkCustomDocumentEngine engine; // inches
    engine.Page().SetPaperSize(TzkPaperSize::Custom);
    engine.Page().SetWidth(5);
    engine.Page().SetLeftMargin(0.5);
    engine.Page().SetBinNumber(3);
    engine.Page().SetOrientation(TzkPageOrientation::poLandscape);
    TzkPageSettings copy;
    copy.Assign(engine.Page());
    EXPECT_DOUBLE_EQ(copy.NativeFactor(), 1.0);
    // 0.5 inch is stored as 0.5 * 96 = 48, and the copy reads it with factor 1.
    EXPECT_DOUBLE_EQ(copy.LeftMargin(), 48); // native units
    EXPECT_EQ(copy.PaperSize(), TzkPaperSize::Custom);
    EXPECT_EQ(copy.Orientation(), TzkPageOrientation::poLandscape);
    EXPECT_EQ(copy.BinNumber(), 3);
    EXPECT_DOUBLE_EQ(copy.Width(), engine.Page().Width() * 96);
}

TEST(Preferences, DefaultsAndClassByEngineKind) {
    TzkCustomDocumentEngine base;
    TzkCustomPlainSheetEngine sheet;
    // The cast from the base class tells which preferences object the engine created: null here,
    // and a real object for the sheet engine.
    EXPECT_EQ(dynamic_cast<TzkPlainSheetPreferences*>(&base.Preferences()), nullptr);
    ASSERT_NE(dynamic_cast<TzkPlainSheetPreferences*>(&sheet.Preferences()), nullptr);
    const TzkPreferences& p = base.Preferences();
    EXPECT_FALSE(p.ProcessAfterEachPage());
    EXPECT_FALSE(p.OutputToUserStream());
    EXPECT_TRUE(p.OpenAfterCreate());
    EXPECT_FALSE(p.EmailAfterCreate());
    EXPECT_TRUE(p.ShowSetupDialog());
    EXPECT_TRUE(p.CalculateVariables());
    EXPECT_TRUE(p.UseImagesAsResources());
    EXPECT_TRUE(sheet.PlainSheetPreferences().ActiveHyperLinks());

    // Assigning copies the common values, and ActiveHyperLinks between sheet preferences.
    TzkCustomPlainSheetEngine other;
    other.PlainSheetPreferences().SetActiveHyperLinks(false);
    other.Preferences().SetProcessAfterEachPage(true);
    // The argument has the base type, so the copy must find out at run time that the source is a
    // sheet preferences object before it can take ActiveHyperLinks.
    sheet.SetPreferences(other.Preferences());
    EXPECT_FALSE(sheet.PlainSheetPreferences().ActiveHyperLinks());
    EXPECT_TRUE(sheet.Preferences().ProcessAfterEachPage());
    // The reverse case: the source is a base object. Common values are overwritten, so
    // ProcessAfterEachPage returns to false, while ActiveHyperLinks keeps its last value.
    sheet.SetPreferences(base.Preferences());
    EXPECT_FALSE(sheet.Preferences().ProcessAfterEachPage());
    EXPECT_FALSE(sheet.PlainSheetPreferences().ActiveHyperLinks()); // not in the source
}

TEST(EngineSettings, DefaultsAndCopies) {
    TzkCustomDocumentEngine engine;
    EXPECT_EQ(engine.BackgroundColor(), clWhite);
    EXPECT_EQ(engine.BackgroundImageDisplayType(), TzkBackgroundDisplayType::dtCenter);
    EXPECT_TRUE(engine.BackgroundImage().Empty());
    EXPECT_FALSE(engine.PageBorder().AnySide());
    // The border has a width from the start even though no side is switched on.
    EXPECT_EQ(engine.PageBorder().Width, 1);
    EXPECT_EQ(engine.ReferencePoint(), TzkReferencePoint::rpBand);
    EXPECT_TRUE(engine.AutoPaginate());
    EXPECT_EQ(engine.EngineStatus(), TzkEngineStatus::esNone);
    EXPECT_TRUE(engine.Capabilities().Contains(TzkCapabilityKind::ckText));
    EXPECT_TRUE(engine.Capabilities().Contains(TzkCapabilityKind::ckImage));
    EXPECT_TRUE(engine.Capabilities().Contains(TzkCapabilityKind::ckShape));
    EXPECT_FALSE(engine.Capabilities().Contains(TzkCapabilityKind::ckHeader));
    // The additional parentheses are needed because the preprocessor would take the commas inside
    // the braces as separators of macro arguments.
    EXPECT_TRUE((engine.ItemsToRender() == TzkItemsToRender{TzkItemsToRenderKind::irText,
                                                            TzkItemsToRenderKind::irImage,
                                                            TzkItemsToRenderKind::irShape}));
    // No document has been started, so there is no canvas yet and callers have to allow for null.
    EXPECT_EQ(engine.Canvas(), nullptr);

    TzkDocInfo info;
    info.SetTitle(u"Report");
    info.SetAuthor(u"Ann");
    engine.SetDocInfo(info);
    info.SetTitle(u"Changed");
    EXPECT_EQ(engine.DocInfo().Title(), u"Report"); // a copy, not the object given
    EXPECT_EQ(engine.DocInfo().Author(), u"Ann");
}

TEST(FileName, ExtensionIsStrippedOnlyWhenItMatches) {
    struct Case {
        const char* given;
        const char* stored;
    };
    // The comparison ignores case and looks at the end of the name alone. Just the last extension
    // goes, so archive.tar.pdf becomes archive.tar, and a .pdf inside a directory name is left as
    // it is.
    const Case cases[] = {
        {"report.PDF", "report"},
        {"report.pdf", "report"},
        {"report.txt", "report.txt"},
        {"report", "report"},
        {"/tmp/a.pdf/report", "/tmp/a.pdf/report"},
        {"archive.tar.pdf", "archive.tar"},
    };
    for (const Case& c : cases) {
        TzkCustomDocumentEngine engine;
        // Set ahead of the name, so that the engine knows which extension to strip when the name
        // arrives.
        engine.SetFileExtension("pdf");
        engine.SetFileName(c.given);
        EXPECT_EQ(engine.FileName(), c.stored) << c.given;
    }
}

} // namespace
} // namespace pressglint

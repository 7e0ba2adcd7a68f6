// The metafile translation: mapping, objects, saved states, drawing and clip records, and
// the records it must not trust.
#include "engine/EmfFixture.h"

#include "engine/zkMetafileProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace pressglint::test {
namespace {

class MetafileTranslation : public TranslationTest {
protected:
    std::vector<TzkShapeItem*> Shapes() { return Engine.ItemsOf<TzkShapeItem>(); }
};

TEST_F(MetafileTranslation, AnisotropicMappingPlacesPointsByTheExtentsTheOriginAndTheStart) {
    struct Case {
        int inputRes;
        double expectX, expectY; // (1000, 1000) mapped
    };
    // 1000 window units are 500 viewport units; the viewport origin (10, 20) is added after
    // the input-resolution scale, the start (5, 7) last. (An output with ckInputRes takes the
    // metafile as it is.)
    Engine.SetCapabilities({TzkCapabilityKind::ckText, TzkCapabilityKind::ckImage,
                            TzkCapabilityKind::ckShape, TzkCapabilityKind::ckInputRes});
    for (const Case c : {Case{96, 515, 527}, Case{192, 265, 277}, Case{48, 1015, 1027}}) {
        Engine.SetInputXRes(c.inputRes);
        Engine.SetInputYRes(c.inputRes);
        TEmf emf;
        emf.Add(U_EMRSETMAPMODE_set(U_MM_ANISOTROPIC))
            .Add(U_EMRSETWINDOWEXTEX_set(U_SIZEL{1000, 1000}))
            .Add(U_EMRSETVIEWPORTEXTEX_set(U_SIZEL{500, 500}))
            .Add(U_EMRSETVIEWPORTORGEX_set(P(10, 20)))
            .Add(U_EMRMOVETOEX_set(P(0, 0)))
            .LineTo(1000, 1000);
        Engine.Translate(emf.Meta(), 5, 7);
        ASSERT_EQ(Shapes().size(), 1u) << c.inputRes;
        const TzkShapeItem& line = *Shapes()[0];
        EXPECT_EQ(line.ShapeType, TzkShapeType::stLine);
        EXPECT_DOUBLE_EQ(line.Points[1].X, c.expectX) << c.inputRes;
        EXPECT_DOUBLE_EQ(line.Points[1].Y, c.expectY) << c.inputRes;
        EXPECT_DOUBLE_EQ(line.Points[0].X, 15);
    }
}

TEST_F(MetafileTranslation, SixteenAndThirtyTwoBitPointRecordsGiveTheSameItems) {
    const U_POINTL p32[] = {{1, 2}, {30, 40}, {-5, 60}};
    const U_POINT16 p16[] = {{1, 2}, {30, 40}, {-5, 60}};
    struct Case {
        char* (*wide)(U_RECTL, uint32_t, const U_POINTL*);
        char* (*narrow)(U_RECTL, uint32_t, const U_POINT16*);
        TzkShapeType type;
    };
    for (const Case& c :
         {Case{U_EMRPOLYLINE_set, U_EMRPOLYLINE16_set, TzkShapeType::stPolyLine},
          Case{U_EMRPOLYGON_set, U_EMRPOLYGON16_set, TzkShapeType::stPolygon},
          Case{U_EMRPOLYBEZIER_set, U_EMRPOLYBEZIER16_set, TzkShapeType::stPolyBezier}}) {
        TEmf a, b;
        a.Add(c.wide(RectL(0, 0, 0, 0), 3, p32));
        b.Add(c.narrow(RectL(0, 0, 0, 0), 3, p16));
        Engine.Translate(a.Meta(), 3, 4);
        ASSERT_EQ(Shapes().size(), 1u);
        const std::vector<TzkPoint> wide = Shapes()[0]->Points;
        EXPECT_EQ(Shapes()[0]->ShapeType, c.type);
        EXPECT_EQ(Shapes()[0]->Brush.has_value(), c.type == TzkShapeType::stPolygon);
        Engine.Translate(b.Meta(), 3, 4);
        ASSERT_EQ(Shapes().size(), 1u);
        ASSERT_EQ(Shapes()[0]->Points.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(Shapes()[0]->Points[i].X, wide[i].X);
            EXPECT_EQ(Shapes()[0]->Points[i].Y, wide[i].Y);
        }
        EXPECT_DOUBLE_EQ(wide[2].X, -2);
    }
}

TEST_F(MetafileTranslation, PolyRecordsAtTheCurrentPositionMoveIt) {
    const U_POINTL pts[] = {{10, 0}, {10, 10}};
    TEmf emf;
    emf.Add(U_EMRMOVETOEX_set(P(1, 1)))
        .Add(U_EMRPOLYLINETO_set(RectL(0, 0, 0, 0), 2, pts))
        .LineTo(0, 0);
    Engine.Translate(emf.Meta());
    ASSERT_EQ(Shapes().size(), 2u);
    EXPECT_EQ(Shapes()[0]->Points.size(), 3u);
    EXPECT_DOUBLE_EQ(Shapes()[0]->Points[0].X, 1);
    EXPECT_DOUBLE_EQ(Shapes()[1]->Points[0].X, 10); // the line starts where the poly-line ended
    EXPECT_DOUBLE_EQ(Shapes()[1]->Points[0].Y, 10);
}

TEST_F(MetafileTranslation, ObjectsAreCreatedSelectedAndDeletedByIndex) {
    TEmf emf;
    const U_LOGPEN red = logpen_set(U_PS_DASH, U_POINT{3, 0}, U_COLORREF{255, 0, 0, 0});
    const U_LOGPEN blue = logpen_set(U_PS_SOLID, U_POINT{0, 0}, U_COLORREF{0, 0, 255, 0});
    emf.Add(U_EMRCREATEPEN_set(1, red))
        .Add(U_EMRSELECTOBJECT_set(1))
        .LineTo(1, 1)                     // red dashes, width 3
        .Add(U_EMRCREATEPEN_set(0, blue)) // index 0 creates nothing
        .Add(U_EMRSELECTOBJECT_set(0))    // and selects nothing
        .Add(U_EMRSELECTOBJECT_set(7))    // beyond the table: nothing
        .LineTo(2, 2)                     // still red
        .Add(U_EMRCREATEPEN_set(1, blue)) // replaces entry 1
        .Add(U_EMRSELECTOBJECT_set(1))
        .LineTo(3, 3) // blue, a zero width gives 1
        .Add(U_EMRDELETEOBJECT_set(1))
        .Add(U_EMRSELECTOBJECT_set(U_STOCK_OBJECT | U_BLACK_PEN))
        .LineTo(4, 4)
        .Add(U_EMRSELECTOBJECT_set(1)) // deleted: nothing
        .LineTo(5, 5)
        .Add(U_EMRSELECTOBJECT_set(U_STOCK_OBJECT | U_NULL_PEN))
        .LineTo(6, 6);
    Engine.Translate(emf.Meta());
    const auto s = Shapes();
    ASSERT_EQ(s.size(), 6u);
    EXPECT_EQ(s[0]->Pen.Color, clRed);
    EXPECT_EQ(s[0]->Pen.Style, TPenStyle::psDash);
    EXPECT_EQ(s[0]->Pen.Width, 3);
    EXPECT_EQ(s[1]->Pen.Color, clRed);
    EXPECT_EQ(s[2]->Pen.Color, clBlue);
    EXPECT_EQ(s[2]->Pen.Width, 1);
    EXPECT_EQ(s[3]->Pen.Color, clBlack);
    EXPECT_EQ(s[4]->Pen.Color, clBlack);
    EXPECT_EQ(s[5]->Pen.Style, TPenStyle::psClear);
}

TEST_F(MetafileTranslation, BrushesHatchesExtendedPensAndColoursThatAreNoRgbValues) {
    PU_EXTLOGPEN elp = extlogpen_set(U_PS_GEOMETRIC | U_PS_ENDCAP_FLAT | U_PS_JOIN_BEVEL, 4,
                                     U_BS_SOLID, U_COLORREF{0, 128, 0, 0}, 0, 0, nullptr);
    TEmf emf;
    emf.Add(U_EMREXTCREATEPEN_set(2, nullptr, 0, nullptr, elp))
        .Add(U_EMRSELECTOBJECT_set(2))
        .Add(U_EMRCREATEBRUSHINDIRECT_set(3, logbrush_set(U_BS_HATCHED, U_COLORREF{0, 0, 0, 1}, 4)))
        .Add(U_EMRSELECTOBJECT_set(3))
        .Add(U_EMRRECTANGLE_set(RectL(0, 0, 10, 10)))
        .Add(U_EMRSELECTOBJECT_set(U_STOCK_OBJECT | U_NULL_BRUSH))
        .Add(U_EMRELLIPSE_set(RectL(0, 0, 10, 10)));
    std::free(elp);
    Engine.Translate(emf.Meta());
    const auto s = Shapes();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0]->Pen.Width, 4);
    EXPECT_EQ(s[0]->Pen.Color, RGB(0, 128, 0));
    EXPECT_EQ(s[0]->PenJoinStyle, TzkPenJoinStyle::pjsBevel);
    EXPECT_EQ(s[0]->PenCapStyle, TzkPenCapStyle::pcsFlat);
    ASSERT_TRUE(s[0]->Brush);
    EXPECT_EQ(s[0]->Brush->Style, TBrushStyle::bsCross);
    EXPECT_EQ(s[0]->Brush->Color, clBlack); // a palette reference is drawn black
    EXPECT_EQ(s[1]->ShapeType, TzkShapeType::stEllipse);
    EXPECT_EQ(s[1]->Brush->Style, TBrushStyle::bsClear);
}

TEST_F(MetafileTranslation, UserStyledPensKeepTheirDashesAndHaveTheNearestFixedStyle) {
    struct Case {
        const char* what;
        std::vector<std::uint32_t> entries;
        TPenStyle expect;
        std::vector<double> dashes; // in pixels
        std::uint32_t claimed = 0;  // entries the pen claims when more than it holds
    };
    const Case cases[] = {
        {"no pattern", {}, TPenStyle::psSolid, {}},
        {"a dash and a gap", {50, 38}, TPenStyle::psDash, {50, 38}},
        {"dots of twice the width", {26, 26}, TPenStyle::psDot, {26, 26}},
        {"dash dot", {60, 20, 13, 20}, TPenStyle::psDashDot, {60, 20, 13, 20}},
        {"dash dot dot",
         {60, 20, 13, 20, 13, 20},
         TPenStyle::psDashDotDot,
         {60, 20, 13, 20, 13, 20}},
        // An odd count repeats with dashes and gaps swapped.
        {"three entries", {30, 10, 5}, TPenStyle::psDash, {30, 10, 5, 30, 10, 5}},
        // A pen that claims more entries than it holds is skipped whole: the default pen draws.
        {"more entries claimed than held", {50, 38}, TPenStyle::psSolid, {}, 1000},
    };
    for (const Case& c : cases) {
        PU_EXTLOGPEN elp =
            extlogpen_set(U_PS_GEOMETRIC | U_PS_USERSTYLE, 13, U_BS_SOLID, U_COLORREF{0, 0, 0, 0},
                          0, static_cast<std::uint32_t>(c.entries.size()),
                          const_cast<std::uint32_t*>(c.entries.data()));
        char* pen = U_EMREXTCREATEPEN_set(1, nullptr, 0, nullptr, elp);
        std::free(elp);
        if (c.claimed != 0) {
            reinterpret_cast<U_EMREXTCREATEPEN*>(pen)->elp.elpNumEntries = c.claimed;
        }
        TEmf emf;
        emf.Add(pen).Add(U_EMRSELECTOBJECT_set(1)).Add(U_EMRMOVETOEX_set(P(0, 0))).LineTo(50, 0);
        Engine.Translate(emf.Meta());
        const auto s = Shapes();
        ASSERT_EQ(s.size(), 1u) << c.what;
        EXPECT_EQ(s[0]->Pen.Style, c.expect) << c.what;
        EXPECT_EQ(s[0]->Pen.Width, c.claimed != 0 ? 1 : 13) << c.what;
        EXPECT_EQ(s[0]->Pen.Dashes, c.dashes) << c.what;
    }
    // In a file of 25 device pixels to a 96 px/inch pixel the dashes shrink with the width.
    const std::uint32_t entries[] = {250, 125};
    PU_EXTLOGPEN elp =
        extlogpen_set(U_PS_GEOMETRIC | U_PS_USERSTYLE, 12, U_BS_SOLID, U_COLORREF{0, 0, 0, 0}, 0, 2,
                      const_cast<std::uint32_t*>(entries));
    TEmf emf;
    emf.Add(U_EMREXTCREATEPEN_set(1, nullptr, 0, nullptr, elp))
        .Add(U_EMRSELECTOBJECT_set(1))
        .Add(U_EMRMOVETOEX_set(P(0, 0)))
        .LineTo(500, 0);
    std::free(elp);
    TMetafile fine;
    LoadWithDevice(emf.Meta(), fine, 20410, 26362, 216, 279);
    Engine.Translate(fine);
    const auto s = Shapes();
    ASSERT_EQ(s.size(), 1u);
    ASSERT_EQ(s[0]->Pen.Dashes.size(), 2u);
    EXPECT_NEAR(s[0]->Pen.Dashes[0], 10, 1e-3);
    EXPECT_NEAR(s[0]->Pen.Dashes[1], 5, 1e-3);
}

TEST_F(MetafileTranslation, SetPixelDrawsOnePixelOfItsColour) {
    TEmf emf;
    emf.Add(U_EMRSETPIXELV_set(P(10, 20), U_COLORREF{255, 0, 0, 0}))
        .Add(U_EMRSETPIXELV_set(P(-3, 0), U_COLORREF{0, 0, 0, 1})); // a palette index: black
    Engine.Translate(emf.Meta(), 5, 5);
    const auto s = Shapes();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0]->ShapeType, TzkShapeType::stRectangle);
    EXPECT_EQ(s[0]->Pen.Style, TPenStyle::psClear);
    ASSERT_TRUE(s[0]->Brush);
    EXPECT_EQ(s[0]->Brush->Color, clRed);
    EXPECT_EQ(s[0]->Brush->Style, TBrushStyle::bsSolid);
    ASSERT_EQ(s[0]->Points.size(), 2u);
    EXPECT_DOUBLE_EQ(s[0]->Points[0].X, 15);
    EXPECT_DOUBLE_EQ(s[0]->Points[0].Y, 25);
    EXPECT_DOUBLE_EQ(s[0]->Points[1].X, 16);
    EXPECT_DOUBLE_EQ(s[0]->Points[1].Y, 26);
    EXPECT_EQ(s[1]->Brush->Color, clBlack);
    EXPECT_DOUBLE_EQ(s[1]->Points[0].X, 2);
}

TEST_F(MetafileTranslation, PenWidthsAreAsPreciseAsTheRecord) {
    struct Case {
        const char* what;
        std::int32_t pixelsX, pixelsY, mmX, mmY; // the reference device
        std::uint32_t width;                     // in the record
        double fine;                             // in 96 px/inch pixels
        int whole;
    };
    const Case cases[] = {
        // 0.36 pt at 1200 px/inch (12 device pixels of 0.04 px each): 0.48 px, not 1 px.
        {"0.36 pt at 1200 px/inch", 20410, 26362, 216, 279, 12, 0.48, 1},
        {"3 px on a screen", 1920, 1080, 508, 286, 3, 3, 3},
        {"2.5 px at 1200 px/inch", 20410, 26362, 216, 279, 62, 2.48, 2},
        {"the thinnest line", 1920, 1080, 508, 286, 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TEmf emf;
        emf.Add(U_EMRCREATEPEN_set(1, logpen_set(U_PS_SOLID,
                                                 U_POINT{static_cast<std::int32_t>(c.width), 0},
                                                 U_COLORREF{0, 0, 0, 0})))
            .Add(U_EMRSELECTOBJECT_set(1))
            .Add(U_EMRMOVETOEX_set(P(0, 0)))
            .LineTo(50, 0);
        TMetafile file;
        LoadWithDevice(emf.Meta(), file, c.pixelsX, c.pixelsY, c.mmX, c.mmY);
        Engine.Translate(file);
        const auto s = Shapes();
        ASSERT_EQ(s.size(), 1u);
        EXPECT_NEAR(s[0]->Pen.FineWidth, c.fine, 1e-3);
        EXPECT_EQ(s[0]->Pen.Width, c.whole);
    }
}

TEST_F(MetafileTranslation, AnExtendedPenWithoutStyleEntriesEndsBeforeThem) {
    // 52 bytes: the fixed part without the one style entry the layout declares.
    PU_EXTLOGPEN elp = extlogpen_set(U_PS_GEOMETRIC | U_PS_DASH | U_PS_ENDCAP_FLAT, 3, U_BS_SOLID,
                                     U_COLORREF{255, 0, 0, 0}, 0, 0, nullptr);
    char* pen = U_EMREXTCREATEPEN_set(1, nullptr, 0, nullptr, elp);
    std::free(elp);
    reinterpret_cast<U_EMREXTCREATEPEN*>(pen)->emr.nSize = 52;
    TEmf emf;
    emf.Add(pen).Add(U_EMRSELECTOBJECT_set(1)).Add(U_EMRMOVETOEX_set(P(0, 0))).LineTo(50, 0);
    Engine.Translate(emf.Meta());
    const auto s = Shapes();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0]->Pen.Color, clRed);
    EXPECT_EQ(s[0]->Pen.Width, 3);
    EXPECT_EQ(s[0]->Pen.Style, TPenStyle::psDash);
    EXPECT_EQ(s[0]->PenCapStyle, TzkPenCapStyle::pcsFlat);
}

TEST_F(MetafileTranslation, RestoreDCRestoresOneStateAndDiscardsTheLaterOnes) {
    const U_LOGPEN red = logpen_set(U_PS_SOLID, U_POINT{1, 0}, U_COLORREF{255, 0, 0, 0});
    const U_LOGPEN green = logpen_set(U_PS_SOLID, U_POINT{1, 0}, U_COLORREF{0, 255, 0, 0});
    const U_LOGPEN blue = logpen_set(U_PS_SOLID, U_POINT{1, 0}, U_COLORREF{0, 0, 255, 0});
    TEmf emf;
    emf.Add(U_EMRCREATEPEN_set(1, red))
        .Add(U_EMRCREATEPEN_set(2, green))
        .Add(U_EMRCREATEPEN_set(3, blue))
        .Add(U_EMRSELECTOBJECT_set(1))
        .Add(U_EMRSAVEDC_set()) // state 1: red
        .Add(U_EMRSELECTOBJECT_set(2))
        .Add(U_EMRSAVEDC_set()) // state 2: green
        .Add(U_EMRSELECTOBJECT_set(3))
        .Add(U_EMRRESTOREDC_set(-1)) // green; state 2 gone
        .LineTo(1, 1)
        .Add(U_EMRSELECTOBJECT_set(3))
        .Add(U_EMRRESTOREDC_set(-1)) // red: the latest state is state 1 now
        .LineTo(2, 2)
        .Add(U_EMRSELECTOBJECT_set(3))
        .Add(U_EMRRESTOREDC_set(-1)) // nothing saved any more: still blue
        .LineTo(3, 3)
        .Add(U_EMRSAVEDC_set())
        .Add(U_EMRSELECTOBJECT_set(2))
        .Add(U_EMRSAVEDC_set())
        .Add(U_EMRSELECTOBJECT_set(1))
        .Add(U_EMRRESTOREDC_set(1)) // the first one saved: blue, both discarded
        .LineTo(4, 4)
        .Add(U_EMRRESTOREDC_set(-1)) // nothing left
        .LineTo(5, 5);
    Engine.Translate(emf.Meta());
    const auto s = Shapes();
    ASSERT_EQ(s.size(), 5u);
    EXPECT_EQ(s[0]->Pen.Color, clLime);
    EXPECT_EQ(s[1]->Pen.Color, clRed);
    EXPECT_EQ(s[2]->Pen.Color, clBlue);
    EXPECT_EQ(s[3]->Pen.Color, clBlue);
    EXPECT_EQ(s[4]->Pen.Color, clBlue);
    // Every restore, successful or not, ends the clip.
    int restores = 0;
    for (auto* clip : Engine.ItemsOf<TzkClipItem>()) {
        restores += clip->Restore ? 1 : 0;
    }
    EXPECT_EQ(restores, 5);
}

TEST_F(MetafileTranslation, ZeroDenominatorsAndZeroExtentsLeaveTheMappingAsItWas) {
    for (char* bad :
         {U_EMRSCALEWINDOWEXTEX_set(1, 0, 1, 1), U_EMRSCALEVIEWPORTEXTEX_set(1, 1, 1, 0),
          U_EMRSETWINDOWEXTEX_set(U_SIZEL{0, 100}), U_EMRSETVIEWPORTEXTEX_set(U_SIZEL{100, 0}),
          U_EMRSCALEWINDOWEXTEX_set(0, 5, 1, 1)}) {
        TEmf emf;
        emf.Add(U_EMRSETMAPMODE_set(U_MM_ISOTROPIC))
            .Add(U_EMRSETWINDOWEXTEX_set(U_SIZEL{100, 100}))
            .Add(U_EMRSETVIEWPORTEXTEX_set(U_SIZEL{200, 200}))
            .Add(bad)
            .Add(U_EMRMOVETOEX_set(P(0, 0)))
            .LineTo(10, 10);
        Engine.Translate(emf.Meta());
        ASSERT_EQ(Shapes().size(), 1u);
        EXPECT_DOUBLE_EQ(Shapes()[0]->Points[1].X, 20);
        EXPECT_DOUBLE_EQ(Shapes()[0]->Points[1].Y, 20);
    }
}

TEST_F(MetafileTranslation, PositionsThatOverflowStayFinite) {
    TEmf emf;
    emf.Add(U_EMRSETWORLDTRANSFORM_set(xform_set(3e38F, 0, 0, -3e38F, 0, 0)))
        .Add(U_EMRMOVETOEX_set(P(0, 0)))
        .LineTo(2000000000, 2000000000);
    Engine.Translate(emf.Meta());
    ASSERT_EQ(Shapes().size(), 1u);
    for (const TzkPoint& p : Shapes()[0]->Points) {
        EXPECT_TRUE(std::isfinite(p.X) && std::isfinite(p.Y));
        EXPECT_LE(std::abs(p.X), 1e9);
        EXPECT_LE(std::abs(p.Y), 1e9);
    }
}

TEST_F(MetafileTranslation, WorldTransformsAreSetAndComposed) {
    TEmf emf;
    emf.Add(U_EMRSETWORLDTRANSFORM_set(xform_set(2, 0, 0, 2, 10, 0)))
        .Add(U_EMRMOVETOEX_set(P(0, 0)))
        .LineTo(1, 1) // (12, 2)
        .Add(U_EMRMODIFYWORLDTRANSFORM_set(xform_set(1, 0, 0, 1, 0, 5), U_MWT_LEFTMULTIPLY))
        .LineTo(1, 1) // (1, 6) then x2 +10: (12, 12)
        .Add(U_EMRMODIFYWORLDTRANSFORM_set(xform_set(1, 0, 0, 1, 0, 5), U_MWT_RIGHTMULTIPLY))
        .LineTo(1, 1) // (12, 17)
        .Add(U_EMRMODIFYWORLDTRANSFORM_set(xform_set(3, 0, 0, 3, 0, 0), U_MWT_IDENTITY))
        .LineTo(1, 1);
    Engine.Translate(emf.Meta());
    const auto s = Shapes();
    ASSERT_EQ(s.size(), 4u);
    const double expect[][2] = {{12, 2}, {12, 12}, {12, 17}, {1, 1}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(s[i]->Points[1].X, expect[i][0]) << i;
        EXPECT_DOUBLE_EQ(s[i]->Points[1].Y, expect[i][1]) << i;
    }
}

TEST_F(MetafileTranslation, RegionClipsHoldTheBoundsFirstThenTheRectangles) {
    auto region = [](std::vector<U_RECTL> rects) {
        U_RECTL bound{0, 0, 0, 0};
        for (const auto& r : rects) {
            bound.right = std::max(bound.right, r.right);
            bound.bottom = std::max(bound.bottom, r.bottom);
        }
        PU_RGNDATA rd = rgndata_set(rgndataheader_set(static_cast<uint32_t>(rects.size()), bound),
                                    rects.data());
        char* rec = U_EMREXTSELECTCLIPRGN_set(U_RGN_COPY, rd);
        std::free(rd);
        return rec;
    };
    TEmf emf;
    emf.Add(region({RectL(0, 0, 10, 10), RectL(20, 0, 30, 10), RectL(0, 20, 5, 40)}))
        .Add(region({RectL(1, 2, 3, 4)}))
        .Raw({U_EMR_EXTSELECTCLIPRGN, 0, 0, U_RGN_COPY}); // no region data: the clip ends
    Engine.Translate(emf.Meta(), 100, 0);
    const auto clips = Engine.ItemsOf<TzkClipItem>();
    ASSERT_EQ(clips.size(), 3u);
    ASSERT_EQ(clips[0]->NoRects(), 4);
    EXPECT_EQ(clips[0]->ClipRects[0].Right, 130); // the bounds
    EXPECT_EQ(clips[0]->ClipRects[1].Left, 100);
    EXPECT_EQ(clips[0]->ClipRects[2].Left, 120);
    EXPECT_EQ(clips[0]->ClipRects[3].Bottom, 40);
    EXPECT_EQ(clips[0]->Mode, U_RGN_COPY);
    EXPECT_FALSE(clips[0]->Restore);
    ASSERT_EQ(clips[1]->NoRects(), 1);
    EXPECT_EQ(clips[1]->ClipRects[0].Right, 103); // the region's bounds
    EXPECT_TRUE(clips[2]->Restore);
    EXPECT_EQ(Engine.ItemsOf<TzkEOFItem>().size(), 1u);
}

TEST_F(MetafileTranslation, RecordsThatDoNotHoldWhatTheyClaimAreSkippedAndTheRestGoesOn) {
    struct Case {
        const char* what;
        std::vector<std::uint32_t> words; // type, size (filled in), parameters
    };
    const std::vector<Case> cases = {
        {"a poly-line counting more points than it holds",
         {U_EMR_POLYLINE, 0, 0, 0, 9, 9, 5, 1, 1}},
        {"a count whose byte size wraps 32 bits",
         {U_EMR_POLYLINE, 0, 0, 0, 9, 9, 0x40000000, 1, 1}},
        {"16-bit points beyond the record", {U_EMR_POLYGON16, 0, 0, 0, 9, 9, 3, 0x00010001}},
        {"poly-polygon counts adding up past the points",
         {U_EMR_POLYPOLYGON, 0, 0, 0, 9, 9, 1, 2, 7, 1, 1, 2, 2}},
        {"poly-polygon with more polygons than counts",
         {U_EMR_POLYPOLYGON16, 0, 0, 0, 9, 9, 0x20000000, 1, 1}},
        {"a region claiming more rectangles than it holds",
         {U_EMR_EXTSELECTCLIPRGN, 0, 48, 5, 32, 1, 50, 16, 0, 0, 5, 5, 0, 0, 5, 5}},
        {"a record shorter than its fixed part", {U_EMR_RECTANGLE, 0, 1, 2}},
        {"a move without its point", {U_EMR_MOVETOEX, 0, 5}},
        {"a font record without its logical font", {U_EMR_EXTCREATEFONTINDIRECTW, 0, 1, 12}},
    };
    for (const Case& c : cases) {
        TEmf emf;
        emf.Raw(c.words).Add(U_EMRMOVETOEX_set(P(0, 0))).LineTo(7, 8);
        Engine.Translate(emf.Meta());
        const auto s = Shapes();
        ASSERT_EQ(s.size(), 1u) << c.what;
        EXPECT_EQ(s[0]->ShapeType, TzkShapeType::stLine) << c.what;
        EXPECT_EQ(Engine.ItemsOf<TzkClipItem>().size(), 0u) << c.what;
    }
}

TEST_F(MetafileTranslation, ShapeRecordsFollowTheItemsToRender) {
    TEmf emf;
    emf.Add(U_EMRRECTANGLE_set(RectL(0, 0, 5, 5))).Add(U_EMRMOVETOEX_set(P(0, 0))).LineTo(9, 9);
    Engine.SetItemsToRender({TzkItemsToRenderKind::irText, TzkItemsToRenderKind::irImage});
    Engine.Translate(emf.Meta());
    EXPECT_TRUE(Shapes().empty());
    Engine.SetItemsToRender({TzkItemsToRenderKind::irText, TzkItemsToRenderKind::irImage,
                             TzkItemsToRenderKind::irShape});
}

TEST_F(MetafileTranslation, PathsAndPolyPolygons) {
    const U_POINTL pts[] = {{0, 0}, {10, 0}, {10, 10}, {20, 20}, {30, 20}, {30, 30}};
    const uint32_t counts[] = {3, 3};
    TEmf emf;
    emf.Add(U_EMRSETPOLYFILLMODE_set(U_ALTERNATE))
        .Add(U_EMRBEGINPATH_set())
        .Add(U_EMRPOLYPOLYGON_set(RectL(0, 0, 30, 30), 2, counts, 6, pts))
        .Add(U_EMRCLOSEFIGURE_set())
        .Add(U_EMRENDPATH_set())
        .Add(U_EMRSTROKEANDFILLPATH_set(RectL(0, 0, 30, 30)))
        .Add(U_EMRPOLYPOLYLINE_set(RectL(0, 0, 30, 30), 2, counts, 6, pts))
        .Add(U_EMRSELECTCLIPPATH_set(U_RGN_AND));
    Engine.Translate(emf.Meta());
    const auto paths = Engine.ItemsOf<TzkPathItem>();
    ASSERT_EQ(paths.size(), 5u);
    EXPECT_EQ(paths[0]->PathOperation, TzkPathOperation::poBeginPath);
    EXPECT_EQ(paths[3]->PathOperation, TzkPathOperation::poStrokeAndFillPath);
    EXPECT_TRUE(paths[3]->FillAlternate);
    EXPECT_TRUE(paths[3]->Brush && paths[3]->Pen);
    EXPECT_EQ(paths[4]->PathOperation, TzkPathOperation::poSelectClipPath);
    EXPECT_EQ(paths[4]->Mode, U_RGN_AND);
    const auto polys = Engine.ItemsOf<TzkPolyPolygonItem>();
    ASSERT_EQ(polys.size(), 1u);
    EXPECT_EQ(polys[0]->NoPoly, 2);
    EXPECT_EQ(polys[0]->Points.size(), 6u);
    const auto lines = Engine.ItemsOf<TzkPolyShapeItem>();
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0]->Shapes.size(), 2u);
    EXPECT_DOUBLE_EQ(lines[0]->Shapes[1]->Points[0].X, 20);
}

TEST_F(MetafileTranslation, AMetafilePlayedIntoARectangleIsMappedIntoIt) {
    TEmf inner; // a 200 x 200 picture with a line across it
    inner.Add(U_EMRMOVETOEX_set(P(0, 0))).LineTo(200, 200);
    TMetafile outer;
    outer.SetWidth(600);
    outer.SetHeight(400);
    {
        TMetafileCanvas canvas(outer);
        canvas.StretchDraw(Rect(100, 50, 200, 150), inner.Meta());
        canvas.MoveTo(0, 0);
        canvas.LineTo(10, 10); // after the played metafile: mapped as before it
    }
    Engine.Translate(outer);
    const auto s = Shapes();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_NEAR(s[0]->Points[0].X, 100, 1);
    EXPECT_NEAR(s[0]->Points[0].Y, 50, 1);
    EXPECT_NEAR(s[0]->Points[1].X, 200, 1);
    EXPECT_NEAR(s[0]->Points[1].Y, 150, 1);
    EXPECT_DOUBLE_EQ(s[1]->Points[1].X, 10);
}

TEST_F(MetafileTranslation, PlayMetafileCallsPlaceTheDrawing) {
    TEmf emf;
    emf.Add(U_EMRMOVETOEX_set(P(0, 0))).LineTo(20, 10);
    Engine.Items().clear();
    Engine.PlayMetafile(emf.Meta());
    Engine.PlayMetafile(30, 40, emf.Meta());
    const auto s = Shapes();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_DOUBLE_EQ(s[0]->Points[1].X, 20);
    EXPECT_DOUBLE_EQ(s[1]->Points[1].X, 50);
    EXPECT_DOUBLE_EQ(s[1]->Points[1].Y, 50);
}

TEST_F(MetafileTranslation, AFileAtItsOwnSizeHasItsFrameTopLeftAtTheStart) {
    struct Case {
        const char* what;
        U_RECTL frame; // 0.01 mm
        std::int32_t pixelsX, pixelsY, mmX, mmY;
        U_POINTL corner; // the frame's top-left corner in device pixels
    };
    const Case cases[] = {
        {"a frame at 50,30 mm on a screen", RectL(5000, 3000, 13000, 9000), 1920, 1080, 508, 286,
         P(189, 113)},
        {"a negative frame origin", RectL(-2000, -1000, 6000, 5000), 1920, 1080, 508, 286,
         P(-76, -38)},
        {"a frame at 10,20 mm at 1200 px/inch", RectL(1000, 2000, 9000, 8000), 20410, 26362, 216,
         279, P(945, 1890)},
        // A header that names no device: pixels of 96 per inch.
        {"no reference device", RectL(5000, 3000, 13000, 9000), 0, 0, 0, 0, P(189, 113)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TEmf emf; // a line from the frame's corner, 96 device pixels to the right
        emf.Add(U_EMRMOVETOEX_set(c.corner)).LineTo(c.corner.x + 96, c.corner.y);
        TMetafile file;
        LoadWithDevice(emf.Meta(), file, c.pixelsX, c.pixelsY, c.mmX, c.mmY, &c.frame);
        Engine.Translate(file, 30, 40);
        const auto s = Shapes();
        ASSERT_EQ(s.size(), 1u);
        EXPECT_NEAR(s[0]->Points[0].X, 30, 0.5);
        EXPECT_NEAR(s[0]->Points[0].Y, 40, 0.5);
        const double scale = c.pixelsX == 20410 ? c.mmX * 96 / 25.4 / c.pixelsX : 1;
        EXPECT_NEAR(s[0]->Points[1].X, 30 + 96 * scale, 0.5);
    }
}

TEST(MetafileTranslationEngine, ThePageSurfaceReachesThePageAndOtherInputResolutionsAreReplayed) {
    TTranslateEngine engine;
    engine.Preferences().SetProcessAfterEachPage(false);
    engine.SetInputXRes(192);
    engine.SetInputYRes(192);
    engine.BeginDoc();
    TEmf emf;
    emf.Add(U_EMRMOVETOEX_set(P(0, 0))).LineTo(100, 100);
    engine.PlayMetafile(TzkRect{0, 0, 100, 100}, emf.Meta());
    engine.Canvas()->MoveTo(0, 0);
    engine.Canvas()->LineTo(40, 40);
    engine.NewPage(); // page 1's surface becomes its items
    TzkPageItem* first = engine.GetPages(0);
    ASSERT_NE(first, nullptr);
    std::vector<const TzkShapeItem*> lines;
    for (auto& item : first->DocumentItems()) {
        if (auto* shape = dynamic_cast<const TzkShapeItem*>(item.get())) {
            lines.push_back(shape);
        }
    }
    // The base engine has no ckInputRes: the surface is replayed at the page's size first.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_GT(lines[1]->Points[1].X, 0);
    engine.EndDoc();
}

} // namespace
} // namespace pressglint::test

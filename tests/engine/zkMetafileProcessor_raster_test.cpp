// The raster records of the metafile translation: images, the raster-operation merge,
// scan-line bands, blits without a source and pattern tiling.
#include "engine/EmfFixture.h"

#include "engine/zkMetafileProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace pressglint::test {
namespace {

/// EMR_STRETCHDIBITS of `dib` to (x, y) sized (w, h), bounds matching.
char* StretchDIBits(TDibFixture& dib, int x, int y, int w, int h, std::uint32_t rop) {
    // The source is always the whole bitmap, from (0, 0) to its full width and height, so the
    // scale comes from w and h alone.
    return U_EMRSTRETCHDIBITS_set(RectL(x, y, x + w, y + h), P(x, y), P(w, h), P(0, 0),
                                  P(dib.Info.bmiHeader.biWidth, dib.Info.bmiHeader.biHeight),
                                  U_DIB_RGB_COLORS, rop, &dib.Info, dib.Size(), dib.Bits.data());
}

// EMR_SETDIBITSTODEVICE of the whole of `dib` at (x, y), one unit for each pixel. The record has
// no destination size and no raster operation; startScan is the number of the band's first scan
// line.
char* Band(TDibFixture& dib, int x, int y, std::uint32_t startScan) {
    const int w = dib.Info.bmiHeader.biWidth, h = dib.Info.bmiHeader.biHeight;
    return U_EMRSETDIBITSTODEVICE_set(RectL(x, y, x + w, y + h), P(x, y), P(0, 0), P(w, h),
                                      U_DIB_RGB_COLORS, startScan, static_cast<uint32_t>(h),
                                      &dib.Info, dib.Size(), dib.Bits.data());
}

// Each Translate leaves only the items of its own metafile, which is why the loops below can
// expect one image every time. Call Images again after each Translate instead of keeping its
// pointers.
class MetafileRaster : public TranslationTest {
protected:
    std::vector<TzkImageItem*> Images() { return Engine.ItemsOf<TzkImageItem>(); }
};

TEST_F(MetafileRaster, AStretchedBitmapBecomesAnImageItemOfItsPixels) {
    TDibFixture red(4, 3, 255, 0, 0);
    TEmf emf;
    emf.Add(StretchDIBits(red, 10, 20, 40, 30, rop::SRCCOPY));
    // The last two arguments shift the whole drawing, so the bitmap at (10, 20) lands at (15, 25).
    // Its size of 40 x 30 is not affected.
    Engine.Translate(emf.Meta(), 5, 5);
    const auto images = Images();
    ASSERT_EQ(images.size(), 1u);
    EXPECT_DOUBLE_EQ(images[0]->X(), 15);
    EXPECT_DOUBLE_EQ(images[0]->Y(), 25);
    EXPECT_DOUBLE_EQ(images[0]->Width(), 40);
    EXPECT_DOUBLE_EQ(images[0]->Height(), 30);
    // The scaling is left to the item: Stretch is set while the stored bitmap keeps its own 4 x 3
    // pixels.
    EXPECT_TRUE(images[0]->Settings().Stretch());
    const TBitmap* bmp = Engine.BitmapOf(*images[0]);
    ASSERT_NE(bmp, nullptr);
    EXPECT_EQ(bmp->Width(), 4);
    EXPECT_EQ(bmp->Height(), 3);
    EXPECT_EQ(bmp->Pixel(3, 2), clRed);
}

TEST_F(MetafileRaster, AStretchedBitmapIsPlacedByItsDestinationMappedAsEveryDrawing) {
    // Each case draws the bitmap to where the page's (10, 20) to (50, 50) is: through an
    // anisotropic mapping with origins (0.01 mm window on a pixel viewport), a world
    // transform, and the logical units of a 2400 px/inch reference device.
    TDibFixture red(4, 3, 255, 0, 0);
    TEmf mapped, turned, fine;
    // The mode comes first, since window and viewport extents count only in the modes with free
    // scaling. Across, (1000 - 500) * 100 / 1000 - 40 = 10; down, 100 * 100 / 1000 + 10 = 20; the
    // size 400 x 300 shrinks to 40 x 30.
    mapped.Add(U_EMRSETMAPMODE_set(U_MM_ANISOTROPIC))
        .Add(U_EMRSETWINDOWEXTEX_set(U_SIZEL{1000, 1000}))
        .Add(U_EMRSETVIEWPORTEXTEX_set(U_SIZEL{100, 100}))
        .Add(U_EMRSETWINDOWORGEX_set(P(500, 0)))
        .Add(U_EMRSETVIEWPORTORGEX_set(P(-40, 10)))
        .Add(StretchDIBits(red, 1000, 100, 400, 300, rop::SRCCOPY));
    // The transform doubles everything: (5, 10) becomes (10, 20) and 20 x 15 becomes 40 x 30.
    turned.Add(U_EMRSETWORLDTRANSFORM_set(xform_set(2, 0, 0, 2, 0, 0)))
        .Add(StretchDIBits(red, 5, 10, 20, 15, rop::SRCCOPY));
    // At 2400 units to the inch against 96, 25 units make one: 250 / 25 = 10 and 1000 / 25 = 40.
    fine.Add(StretchDIBits(red, 250, 500, 1000, 750, rop::SRCCOPY));
    TMetafile fineFile;
    // 20410 pixels on 216 mm are about 2400.06 to the inch, not exactly 2400, so the results below
    // are compared with a tolerance.
    LoadWithDevice(fine.Meta(), fineFile, 20410, 26362, 216, 279);
    for (const TMetafile* meta : {&mapped.Meta(), &turned.Meta(), &fineFile}) {
        Engine.Translate(*meta, 5, 5);
        const auto images = Images();
        ASSERT_EQ(images.size(), 1u);
        EXPECT_NEAR(images[0]->X(), 15, 0.01);
        EXPECT_NEAR(images[0]->Y(), 25, 0.01);
        EXPECT_NEAR(images[0]->Width(), 40, 0.01);
        EXPECT_NEAR(images[0]->Height(), 30, 0.01);
    }
}

TEST_F(MetafileRaster, AWorldTransformThatTurnsABitmapTurnsItsImage) {
    // A 40 x 20 bitmap drawn at (0, 0) under a transform to (100, 100): turned by 30 degrees
    // either way it keeps its size and turns about its top-left corner (counter-clockwise
    // degrees); mirrored it is not turned and lies where its corners go.
    const double c = std::cos(std::numbers::pi / 6), s = std::sin(std::numbers::pi / 6);
    struct Case {
        const char* what;
        U_XFORM xform;
        // Whole degrees counter-clockwise without a sign, so a clockwise turn of 30 degrees reads
        // 360 - 30 = 330.
        int inclination;
        double x, y;
    };
    // With y pointing down, the first matrix sends the corner (40, 0) to about (34.6, -20) before
    // the move, which is upwards and so counter-clockwise. The mirrored bitmap covers x from 100 -
    // 40 = 60 to 100, and the shift of 5 puts its left edge at 65.
    const Case cases[] = {
        {"counter-clockwise",
         xform_set(static_cast<float>(c), static_cast<float>(-s), static_cast<float>(s),
                   static_cast<float>(c), 100, 100),
         30, 105, 105},
        {"clockwise",
         xform_set(static_cast<float>(c), static_cast<float>(s), static_cast<float>(-s),
                   static_cast<float>(c), 100, 100),
         330, 105, 105},
        {"mirrored", xform_set(-1, 0, 0, 1, 100, 100), 0, 65, 105},
    };
    for (const Case& k : cases) {
        TDibFixture red(4, 2, 255, 0, 0);
        TEmf emf;
        // The transform applies to the records after it, so it has to be added before the bitmap.
        emf.Add(U_EMRSETWORLDTRANSFORM_set(k.xform))
            .Add(StretchDIBits(red, 0, 0, 40, 20, rop::SRCCOPY));
        Engine.Translate(emf.Meta(), 5, 5);
        const auto images = Images();
        ASSERT_EQ(images.size(), 1u) << k.what;
        EXPECT_EQ(images[0]->Settings().Inclination(), k.inclination) << k.what;
        EXPECT_NEAR(images[0]->X(), k.x, 0.01) << k.what;
        EXPECT_NEAR(images[0]->Y(), k.y, 0.01) << k.what;
        // The size is that of the unturned bitmap, not of the larger box around the turned one.
        EXPECT_NEAR(images[0]->Width(), 40, 0.01) << k.what;
        EXPECT_NEAR(images[0]->Height(), 20, 0.01) << k.what;
    }
}

TEST_F(MetafileRaster, BlitsOverTheSamePlaceAreMergedByTheirRasterOperation) {
    // The operations work bit by bit on each colour channel. Red or green gives yellow, and so
    // does red xor green, as they share no bits; red and green gives black. The inverted copy
    // drops the red and leaves the complement of green, (255, 0, 255).
    struct Case {
        const char* what;
        std::uint32_t first, second;
        TColor expect;
    };
    // Red, then green; a fresh bitmap starts white, so AND with red alone stays red.
    for (const Case& c : {Case{"or", rop::SRCCOPY, rop::SRCPAINT, RGB(255, 255, 0)},
                          Case{"and", rop::SRCCOPY, rop::SRCAND, clBlack},
                          Case{"and into white", rop::SRCAND, rop::SRCPAINT, RGB(255, 255, 0)},
                          Case{"xor", rop::SRCCOPY, rop::SRCINVERT, RGB(255, 255, 0)},
                          Case{"not copy", rop::SRCCOPY, rop::NOTSRCCOPY, RGB(255, 0, 255)}}) {
        TDibFixture red(2, 2, 255, 0, 0), green(2, 2, 0, 255, 0);
        TEmf emf;
        emf.Add(StretchDIBits(red, 0, 0, 20, 20, c.first))
            .Add(StretchDIBits(green, 0, 0, 20, 20, c.second));
        // Unlike the items, the resource list keeps growing from one translation to the next, so
        // it is compared with its size just before. One more entry for two blits shows that the
        // second one changed the first one's bitmap.
        const std::size_t resources = Engine.FImageResourceList.size();
        Engine.Translate(emf.Meta());
        const auto images = Images();
        ASSERT_EQ(images.size(), 1u) << c.what;
        EXPECT_EQ(Engine.FImageResourceList.size(), resources + 1) << c.what;
        EXPECT_EQ(Engine.BitmapOf(*images[0])->Pixel(1, 1), c.expect) << c.what;
    }
    // Elsewhere: two images.
    TDibFixture red(2, 2, 255, 0, 0);
    TEmf emf;
    // The second rectangle is moved by a single unit. Even though the two overlap almost fully,
    // only an equal place merges them.
    emf.Add(StretchDIBits(red, 0, 0, 20, 20, rop::SRCCOPY))
        .Add(StretchDIBits(red, 1, 0, 20, 20, rop::SRCCOPY));
    Engine.Translate(emf.Meta());
    EXPECT_EQ(Images().size(), 2u);
}

TEST_F(MetafileRaster, ScanLineBandsBuildOneImageAndABandOfAnotherWidthStartsANewOne) {
    TDibFixture top(5, 10, 0, 0, 255), bottom(5, 6, 0, 255, 0), other(7, 4, 255, 0, 0);
    TEmf emf;
    emf.Add(Band(top, 0, 0, 0)).Add(Band(bottom, 0, 10, 10)).Add(Band(other, 0, 16, 16));
    Engine.Translate(emf.Meta());
    const auto images = Images();
    ASSERT_EQ(images.size(), 2u);
    const TBitmap* joined = Engine.BitmapOf(*images[0]);
    ASSERT_NE(joined, nullptr);
    EXPECT_EQ(joined->Width(), 5);
    EXPECT_EQ(joined->Height(), 16);
    // The item has to grow along with its bitmap, or the 16 rows would be squeezed into the height
    // of the first band.
    EXPECT_EQ(images[0]->Height(), 16);
    // The first row comes from the first band and row 15 from the last line of the second, so the
    // bands were joined in their order from top to bottom.
    EXPECT_EQ(joined->Pixel(0, 0), clBlue);
    EXPECT_EQ(joined->Pixel(4, 15), clLime);
    EXPECT_EQ(Engine.BitmapOf(*images[1])->Width(), 7);
}

TEST_F(MetafileRaster, APatternBlitIsTiledInsideAClip) {
    TDibFixture pattern(8, 8, 0, 0, 255);
    TEmf emf;
    // The brush is created under handle 1 and then selected. The blit itself has no source bitmap,
    // so the pattern can come only from the selected brush.
    emf.Add(U_EMRCREATEDIBPATTERNBRUSHPT_set(1, U_DIB_RGB_COLORS, &pattern.Info, pattern.Size(),
                                             pattern.Bits.data()))
        .Add(U_EMRSELECTOBJECT_set(1))
        .Add(U_EMRBITBLT_set(RectL(0, 0, 20, 12), P(0, 0), P(20, 12), P(0, 0),
                             xform_set(1, 0, 0, 1, 0, 0), U_COLORREF{0, 0, 0, 0}, U_DIB_RGB_COLORS,
                             rop::PATCOPY, nullptr, 0, nullptr));
    Engine.Translate(emf.Meta());
    auto& items = Engine.Items();
    // rectangle, clip, 2 rows of 3 tiles, restoring clip, end of file
    ASSERT_EQ(items.size(), 10u);
    EXPECT_NE(dynamic_cast<TzkShapeItem*>(items[0].get()), nullptr);
    auto* clip = dynamic_cast<TzkClipItem*>(items[1].get());
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->Mode, 1u);
    // Three tiles of 8 reach to 24 and two rows reach to 16, past the 20 x 12 rectangle. The clip
    // cuts off what sticks out.
    EXPECT_EQ(clip->ClipRects[0].Right, 20);
    const auto images = Images();
    ASSERT_EQ(images.size(), 6u);
    // The tiles run row by row, three to a row: index 2 is the last of the first row, at 2 * 8 =
    // 16, and index 3 starts the second row at y 8.
    EXPECT_DOUBLE_EQ(images[2]->X(), 16);
    EXPECT_DOUBLE_EQ(images[3]->Y(), 8);
    EXPECT_EQ(images[0]->IndexNo(), images[5]->IndexNo()); // one shared resource
    // Index 8 follows the rectangle, the clip and the six tiles. Without this item the clip would
    // still hold for whatever is drawn next.
    EXPECT_TRUE(dynamic_cast<TzkClipItem*>(items[8].get())->Restore);

    // A huge rectangle under the small pattern stays a bounded number of items.
    TEmf huge;
    // Tiles of 8 would need 125000 in each direction, more than 15 billion items. The limit must
    // hold, yet the pattern may not vanish altogether, hence the lower bound of 1 below.
    huge.Add(U_EMRCREATEDIBPATTERNBRUSHPT_set(1, U_DIB_RGB_COLORS, &pattern.Info, pattern.Size(),
                                              pattern.Bits.data()))
        .Add(U_EMRSELECTOBJECT_set(1))
        .Add(U_EMRBITBLT_set(RectL(0, 0, 1000000, 1000000), P(0, 0), P(1000000, 1000000), P(0, 0),
                             xform_set(1, 0, 0, 1, 0, 0), U_COLORREF{0, 0, 0, 0}, U_DIB_RGB_COLORS,
                             rop::PATCOPY, nullptr, 0, nullptr));
    Engine.Translate(huge.Meta());
    EXPECT_LE(Images().size(), static_cast<std::size_t>(TzkMetafileProcessor::CMaxPatternTiles));
    EXPECT_GE(Images().size(), 1u);
}

TEST_F(MetafileRaster, BlitsWithoutASourceAreRectanglesOfTheCurrentBrush) {
    struct Case {
        std::uint32_t rop;
        std::size_t shapes;
    };
    // The first three operations paint without a source and give one rectangle each. The last one
    // leaves the destination as it is, so it must add no shape.
    for (const Case c : {Case{rop::BLACKNESS, 1}, Case{rop::PATCOPY, 1}, Case{rop::WHITENESS, 1},
                         Case{0x00AA0029 /* no operation */, 0}}) {
        TEmf emf;
        emf.Add(U_EMRCREATEBRUSHINDIRECT_set(1,
                                             logbrush_set(U_BS_SOLID, U_COLORREF{0, 0, 255, 0}, 0)))
            .Add(U_EMRSELECTOBJECT_set(1))
            .Add(U_EMRBITBLT_set(RectL(5, 5, 25, 15), P(5, 5), P(20, 10), P(0, 0),
                                 xform_set(1, 0, 0, 1, 0, 0), U_COLORREF{0, 0, 0, 0},
                                 U_DIB_RGB_COLORS, c.rop, nullptr, 0, nullptr));
        Engine.Translate(emf.Meta());
        const auto shapes = Engine.ItemsOf<TzkShapeItem>();
        ASSERT_EQ(shapes.size(), c.shapes) << std::hex << c.rop;
        if (c.shapes == 1) {
            EXPECT_EQ(shapes[0]->Brush->Color, clBlue); // the brush, not black or white
            // A blit has no outline, so the rectangle must not pick up a pen.
            EXPECT_EQ(shapes[0]->Pen.Style, TPenStyle::psClear);
            // The right edge is 5 + 20 = 25; this call to Translate passes no shift.
            EXPECT_DOUBLE_EQ(shapes[0]->Points[1].X, 25);
        }
    }
}

TEST_F(MetafileRaster, BitmapsThatDoNotHoldWhatTheyClaimAreSkipped) {
    struct Case {
        const char* what;
        // Changes a finished record in place through its two headers. The entries capture nothing,
        // so plain function pointers are enough.
        void (*patch)(U_EMRSTRETCHDIBITS& r, U_BITMAPINFOHEADER& h);
    };
    // Each entry breaks a single claim of a record that is otherwise valid, so a failure points to
    // one check. The offset 0x7FFFFFF0 lies so near the top of the signed 32-bit range that adding
    // the 40 bytes of a bitmap header to it would overflow there.
    const Case cases[] = {
        {"bits shorter than the rows",
         [](U_EMRSTRETCHDIBITS& r, U_BITMAPINFOHEADER&) { r.cbBitsSrc -= 12; }},
        {"more rows than the bits hold",
         [](U_EMRSTRETCHDIBITS&, U_BITMAPINFOHEADER& h) { h.biHeight = 50; }},
        {"run-length compression",
         [](U_EMRSTRETCHDIBITS&, U_BITMAPINFOHEADER& h) { h.biCompression = U_BI_RLE8; }},
        {"a colour table of more than 256 entries",
         [](U_EMRSTRETCHDIBITS&, U_BITMAPINFOHEADER& h) { h.biClrUsed = 300; }},
        {"a colour table beyond the bitmap-info block",
         [](U_EMRSTRETCHDIBITS&, U_BITMAPINFOHEADER& h) { h.biClrUsed = 2; }},
        {"bitmap info beyond the record",
         [](U_EMRSTRETCHDIBITS& r, U_BITMAPINFOHEADER&) { r.offBmiSrc = 0x7FFFFFF0; }},
        {"bits beyond the record",
         [](U_EMRSTRETCHDIBITS& r, U_BITMAPINFOHEADER&) { r.offBitsSrc += 64; }},
    };
    for (const Case& c : cases) {
        TDibFixture red(4, 4, 255, 0, 0);
        char* rec = StretchDIBits(red, 0, 0, 10, 10, rop::SRCCOPY);
        auto* r = reinterpret_cast<U_EMRSTRETCHDIBITS*>(rec);
        // Found through the offset before the patch runs, so it still points to the real header
        // when an entry overwrites offBmiSrc.
        auto* header = reinterpret_cast<U_BITMAPINFOHEADER*>(rec + r->offBmiSrc);
        c.patch(*r, *header);
        const std::size_t resources = Engine.FImageResourceList.size();
        TEmf emf;
        // The line after the bad record shows that only that record is dropped and the translation
        // goes on: it is the one shape expected below.
        emf.Add(rec).Add(U_EMRMOVETOEX_set(P(0, 0))).LineTo(3, 3);
        Engine.Translate(emf.Meta());
        EXPECT_TRUE(Images().empty()) << c.what;
        // The bitmap has to be refused before it is stored, or a resource that no item uses would
        // stay in the list.
        EXPECT_EQ(Engine.FImageResourceList.size(), resources) << c.what;
        EXPECT_EQ(Engine.ItemsOf<TzkShapeItem>().size(), 1u) << c.what;
    }
}

TEST_F(MetafileRaster, TheMetafileCanvasRecordsBitmapsWithTheirRasterOperation) {
    TBitmap bmp(3, 2);
    bmp.Canvas().Brush().Color = clRed;
    // The right and bottom edges of a fill are exclusive, so this rectangle covers all 3 x 2
    // pixels.
    bmp.Canvas().FillRect(Rect(0, 0, 3, 2));
    TMetafile meta;
    meta.SetWidth(100);
    meta.SetHeight(100);
    {
        // The inner scope destroys the canvas before meta is translated, so the recording is
        // finished by then.
        TMetafileCanvas canvas(meta);
        canvas.StretchDraw(Rect(10, 10, 40, 30), bmp);
        // It covers the same rectangle as the call before, so both end up in one image. Red
        // inverted is (0, 255, 255); if the operation were lost on the way, the pixel would still
        // be red.
        canvas.BitBlt(Rect(10, 10, 40, 30), &bmp, rop::NOTSRCCOPY);
    }
    Engine.Translate(meta);
    const auto images = Images();
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(Engine.BitmapOf(*images[0])->Pixel(2, 1), RGB(0, 255, 255));
}

} // namespace
} // namespace pressglint::test

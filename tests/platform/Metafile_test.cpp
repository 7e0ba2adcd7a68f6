#include "platform/graphics/Metafile.h"

#include "support/TestSupport.h"

#include <uemf.h>

#include <gtest/gtest.h>

#include <cstring>

namespace pressglint {
namespace {

std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) {
    std::uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

TEST(Metafile, AnUntouchedSurfaceIsEmptyAndYieldsNoRecords) {
    TMetafile meta;
    meta.SetWidth(100);
    meta.SetHeight(50);
    TMetafileCanvas canvas(meta);
    canvas.Brush().Color = clRed;
    EXPECT_TRUE(meta.Empty());
    EXPECT_EQ(meta.RecordCount(), 0u);
    TMemoryStream s;
    meta.SaveToStream(s);
    EXPECT_EQ(s.Size(), 88 + 20); // EMR_HEADER and EMR_EOF only
    EXPECT_EQ(U32(s.Data(), 0), 1u);
    EXPECT_EQ(U32(s.Data(), 40), 0x464D4520u);
    EXPECT_EQ(U32(s.Data(), 88), 14u);
    s.SetPosition(0);
    TMetafile back;
    back.LoadFromStream(s);
    EXPECT_TRUE(back.Empty());
    EXPECT_EQ(back.Width(), 100);
    EXPECT_EQ(back.Height(), 50);
    TBitmap bmp(2, 2);
    bmp.Canvas().Draw(0, 0, meta); // nothing to draw, nothing raised
    EXPECT_EQ(bmp.Pixel(0, 0), clWhite);
}

TEST(Metafile, RecordsRoundTripAndBadDataIsRefused) {
    TMetafile meta;
    meta.SetWidth(10);
    meta.SetHeight(10);
    meta.AddRecord({27, {1, 0, 0, 0, 2, 0, 0, 0}}); // EMR_MOVETOEX
    meta.AddRecord({54, {3, 0, 0, 0, 4, 0, 0, 0}}); // EMR_LINETO
    EXPECT_FALSE(meta.Empty());
    EXPECT_THROW(meta.AddRecord({14, {}}), EInvalidGraphicOperation);
    TMemoryStream s;
    meta.SaveToStream(s);
    EXPECT_EQ(U32(s.Data(), 48), static_cast<std::uint32_t>(s.Size())); // nBytes
    EXPECT_EQ(U32(s.Data(), 52), 4u);                                   // nRecords
    s.SetPosition(0);
    TMetafile back;
    back.LoadFromStream(s);
    EXPECT_EQ(back.Records(), meta.Records());
    auto clone = back.Clone();
    EXPECT_EQ(dynamic_cast<TMetafile&>(*clone).RecordCount(), 2u);
    TBitmap bmp(2, 2);
    EXPECT_THROW(bmp.Canvas().Draw(0, 0, meta), EInvalidGraphicOperation);
    EXPECT_THROW(meta.Assign(bmp), EInvalidGraphicOperation);

    std::vector<std::uint8_t> bytes = s.Data();
    const std::vector<std::uint8_t> noEof(bytes.begin(), bytes.end() - 20);
    std::vector<std::uint8_t> badSize = bytes;
    badSize[88 + 4] = 0xF0; // first record claims more than the file holds
    for (const auto& data :
         {std::vector<std::uint8_t>{}, std::vector<std::uint8_t>(88, 0), noEof, badSize}) {
        TMemoryStream in(data);
        TMetafile target;
        target.AddRecord({27, {0, 0, 0, 0}});
        EXPECT_THROW(target.LoadFromStream(in), EInvalidGraphic);
        EXPECT_EQ(target.RecordCount(), 1u);
    }
}

TEST(Metafile, TheCanvasRecordsWhatIsDrawnAndTheRecordsComeBackInFileOrder) {
    TMetafile meta;
    meta.SetWidth(300);
    meta.SetHeight(200);
    {
        TMetafileCanvas canvas(meta);
        canvas.Pen().Color = clRed;
        canvas.Pen().Width = 3;
        canvas.MoveTo(1, 2);
        canvas.LineTo(30, 40);
        canvas.LineTo(50, 40); // same pen: no second pen record
        canvas.Brush().Style = TBrushStyle::bsCross;
        canvas.Rectangle(0, 0, 10, 10);
        const TPoint pts[] = {{0, 0}, {5, 9}, {9, 0}};
        canvas.Polygon(pts);
        canvas.SaveDC();
        canvas.IntersectClipRect(Rect(0, 0, 50, 50));
        canvas.RestoreDC(-1);
        canvas.SetWorldTransform(TXForm{2, 0, 0, 2, 5, 5});
        const std::int32_t dx[] = {7, 7};
        canvas.ExtTextOut(3, 4, 0, nullptr, u"ab", dx);
        TBitmap bmp(2, 2);
        canvas.Draw(5, 5, bmp);
        canvas.FillRect(Rect(0, 0, 4, 4));
    }
    std::vector<std::uint32_t> types;
    bool allSafe = true;
    EnumEnhMetaFile(meta, [&](const std::uint8_t* rec, std::size_t size) {
        std::uint32_t type = 0;
        std::memcpy(&type, rec, 4);
        types.push_back(type);
        allSafe = allSafe && IsEmfRecordSafe(rec, size);
    });
    EXPECT_TRUE(allSafe);
    const std::vector<std::uint32_t> expect = {
        U_EMR_HEADER, U_EMR_MOVETOEX, U_EMR_CREATEPEN, U_EMR_SELECTOBJECT, U_EMR_LINETO,
        U_EMR_LINETO, U_EMR_CREATEBRUSHINDIRECT, U_EMR_SELECTOBJECT, U_EMR_RECTANGLE, U_EMR_POLYGON,
        U_EMR_SAVEDC, U_EMR_INTERSECTCLIPRECT, U_EMR_RESTOREDC, U_EMR_SETWORLDTRANSFORM,
        // after the restore the objects are selected again
        U_EMR_EXTCREATEFONTINDIRECTW, U_EMR_SELECTOBJECT, U_EMR_SETTEXTCOLOR, U_EMR_EXTTEXTOUTW,
        U_EMR_CREATEBRUSHINDIRECT, U_EMR_SELECTOBJECT, U_EMR_DELETEOBJECT, U_EMR_STRETCHDIBITS,
        U_EMR_BITBLT, U_EMR_EOF};
    EXPECT_EQ(types, expect);

    // Saved and loaded, through a file: the same records and the same size.
    test::TempDir dir;
    meta.SaveToFile(dir.File("a.emf"));
    TMetafile back;
    back.LoadFromFile(dir.File("a.emf"));
    EXPECT_EQ(back.Records(), meta.Records());
    EXPECT_EQ(back.Width(), 300);
    EXPECT_EQ(back.Height(), 200);
    // The header announces the object table a reader needs.
    const auto bytes = test::ReadFileBytes(dir.File("a.emf"));
    EXPECT_GE(U32(bytes, 56), 3u);
}

TEST(Metafile, TheSafeRecordCheckRefusesRecordsThatLeaveThemselves) {
    const U_POINTL pts[] = {{1, 2}, {3, 4}};
    char* rec = U_EMRPOLYLINE_set(U_RECTL{0, 0, 4, 4}, 2, pts);
    std::uint32_t size = 0;
    std::memcpy(&size, rec + 4, 4);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(rec);
    EXPECT_TRUE(IsEmfRecordSafe(bytes, size));
    EXPECT_FALSE(IsEmfRecordSafe(bytes, size - 4)); // the size field disagrees
    reinterpret_cast<U_EMRPOLYLINE*>(rec)->cptl = 3;
    EXPECT_FALSE(IsEmfRecordSafe(bytes, size)); // a third point would lie beyond the record
    std::free(rec);
    const std::uint32_t unknown[2] = {200, 8};
    EXPECT_TRUE(IsEmfRecordSafe(reinterpret_cast<const std::uint8_t*>(unknown), 8));
}

TEST(Metafile, TransformsCombineFirstThenSecond) {
    const TXForm scale{2, 0, 0, 3, 0, 0}, move{1, 0, 0, 1, 10, 20};
    const TXForm sm = CombineTransform(scale, move);
    EXPECT_EQ(sm, (TXForm{2, 0, 0, 3, 10, 20}));
    const TXForm ms = CombineTransform(move, scale);
    EXPECT_EQ(ms, (TXForm{2, 0, 0, 3, 20, 60}));
    const TXForm rot{0, 1, -1, 0, 0, 0}; // a quarter turn
    EXPECT_EQ(CombineTransform(rot, rot), (TXForm{-1, 0, 0, -1, 0, 0}));
}

TEST(RasterOps, TheTernaryOperationsCombinePatternSourceAndDestination) {
    struct Case {
        std::uint32_t rop;
        TColor expect; // pattern blue, source red, destination green
        bool usesSource;
    };
    const TColor p = clBlue, s = clRed, d = clLime;
    for (const Case c :
         {Case{rop::SRCCOPY, s, true}, Case{rop::SRCPAINT, s | d, true}, Case{rop::SRCAND, 0, true},
          Case{rop::SRCINVERT, s ^ d, true}, Case{rop::NOTSRCCOPY, 0xFFFFFF & ~s, true},
          Case{rop::MERGECOPY, p & s, true}, Case{rop::PATCOPY, p, false},
          Case{rop::PATINVERT, p ^ d, false}, Case{rop::DSTINVERT, 0xFFFFFF & ~d, false},
          Case{rop::BLACKNESS, clBlack, false}, Case{rop::WHITENESS, clWhite, false},
          Case{rop::SRCERASE, s & (0xFFFFFF & ~d), true}}) {
        EXPECT_EQ(rop::Apply(c.rop, p, s, d), c.expect) << std::hex << c.rop;
        EXPECT_EQ(rop::UsesSource(c.rop), c.usesSource) << std::hex << c.rop;
    }
    // On a canvas: a red source stretched over part of a green bitmap, OR-ed in.
    TBitmap target(4, 4), source(1, 1);
    target.Canvas().Brush().Color = clLime;
    target.Canvas().FillRect(Rect(0, 0, 4, 4));
    source.SetPixel(0, 0, clRed);
    target.Canvas().BitBlt(Rect(1, 1, 3, 3), &source, rop::SRCPAINT);
    EXPECT_EQ(target.Pixel(0, 0), clLime);
    EXPECT_EQ(target.Pixel(2, 2), RGB(255, 255, 0));
    target.Canvas().Brush().Color = clBlue;
    target.Canvas().BitBlt(Rect(0, 0, 1, 4), nullptr, rop::PATCOPY);
    EXPECT_EQ(target.Pixel(0, 3), clBlue);
}

} // namespace
} // namespace pressglint

#include "platform/graphics/Metafile.h"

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

} // namespace
} // namespace pressglint

// TBitmap: pixel formats and their conversion, row layout, transparency, limits, BMP files.
#include "platform/graphics/Graphics.h"

#include "support/TestSupport.h"

#include <climits>
#include <cstring>

namespace pressglint {
namespace {

constexpr TPixelFormat CFormats[] = {
    TPixelFormat::pf1bit,  TPixelFormat::pf4bit,  TPixelFormat::pf8bit, TPixelFormat::pf15bit,
    TPixelFormat::pf16bit, TPixelFormat::pf24bit, TPixelFormat::pf32bit};

std::string Name(TPixelFormat f) {
    static const char* names[] = {"pfDevice", "pf1bit",  "pf4bit",  "pf8bit",
                                  "pf15bit",  "pf16bit", "pf24bit", "pf32bit"};
    return names[static_cast<int>(f)];
}

// What a colour becomes when stored in each format.
struct ColorCase {
    TColor Source;
    TColor In1bit, In4bit, In8bit, In15bit, In16bit;
};
const ColorCase CColors[] = {
    {clBlack, clBlack, clBlack, clBlack, clBlack, clBlack},
    {clWhite, clWhite, clWhite, clWhite, clWhite, clWhite},
    {RGB(200, 100, 50), clBlack, clOlive, RGB(124, 124, 124), RGB(206, 99, 49), RGB(206, 101, 49)},
    {RGB(250, 10, 10), clBlack, clRed, RGB(82, 82, 82), RGB(255, 8, 8), RGB(255, 8, 8)},
    {RGB(180, 190, 200), clWhite, clSilver, RGB(188, 188, 188), RGB(181, 189, 206),
     RGB(181, 190, 206)},
};

TColor Expected(const ColorCase& c, TPixelFormat f) {
    switch (f) {
    case TPixelFormat::pf1bit:
        return c.In1bit;
    case TPixelFormat::pf4bit:
        return c.In4bit;
    case TPixelFormat::pf8bit:
        return c.In8bit;
    case TPixelFormat::pf15bit:
        return c.In15bit;
    case TPixelFormat::pf16bit:
        return c.In16bit;
    default:
        return c.Source;
    }
}

TEST(Bitmap, ConvertsColoursIntoEveryFormatAndBack) {
    for (TPixelFormat f : CFormats) {
        SCOPED_TRACE(Name(f));
        TBitmap bmp(std::size(CColors), 2, TPixelFormat::pf24bit);
        for (int i = 0; i < static_cast<int>(std::size(CColors)); ++i) {
            bmp.SetPixel(i, 0, CColors[i].Source);
            bmp.SetPixel(i, 1, CColors[i].Source);
        }
        bmp.SetPixelFormat(f);
        EXPECT_EQ(bmp.PixelFormat(), f);
        for (int i = 0; i < static_cast<int>(std::size(CColors)); ++i) {
            EXPECT_EQ(bmp.Pixel(i, 1), Expected(CColors[i], f)) << "colour " << i;
        }
        // Back to 24 bits the stored colour is kept exactly.
        bmp.SetPixelFormat(TPixelFormat::pf24bit);
        for (int i = 0; i < static_cast<int>(std::size(CColors)); ++i) {
            EXPECT_EQ(bmp.Pixel(i, 0), Expected(CColors[i], f)) << "colour " << i;
        }
    }
}

TEST(Bitmap, KeepsBlackAndWhiteThroughEveryPairOfFormats) {
    for (TPixelFormat from : CFormats) {
        for (TPixelFormat to : CFormats) {
            SCOPED_TRACE(Name(from) + " -> " + Name(to));
            TBitmap bmp(13, 3, from);
            for (int x = 0; x < 13; ++x) {
                bmp.SetPixel(x, 1, (x % 3 == 0) ? clBlack : clWhite);
            }
            bmp.SetPixelFormat(to);
            ASSERT_EQ(bmp.Width(), 13);
            ASSERT_EQ(bmp.Height(), 3);
            for (int x = 0; x < 13; ++x) {
                EXPECT_EQ(bmp.Pixel(x, 0), clWhite);
                EXPECT_EQ(bmp.Pixel(x, 1), (x % 3 == 0) ? clBlack : clWhite);
            }
        }
    }
}

TEST(Bitmap, OneBitToEightBitGivesZeroForBlackAnd255ForWhite) {
    TBitmap bmp(21, 5, TPixelFormat::pf1bit);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 21; ++x) {
            bmp.SetPixel(x, y, (x + y) % 2 ? clWhite : clBlack);
        }
    }
    bmp.SetMonochrome(true); // already monochrome: nothing changes
    bmp.SetPixelFormat(TPixelFormat::pf8bit);
    ASSERT_EQ(bmp.Palette().size(), 256u);
    EXPECT_EQ(bmp.Palette()[0], clBlack);
    EXPECT_EQ(bmp.Palette()[255], clWhite);
    EXPECT_EQ(bmp.Palette()[128], RGB(128, 128, 128));
    for (int y = 0; y < 5; ++y) {
        const std::uint8_t* row = bmp.ScanLine(y);
        for (int x = 0; x < 21; ++x) {
            EXPECT_EQ(row[x], (x + y) % 2 ? 255 : 0);
        }
    }
}

TEST(Bitmap, RowLayouts) {
    struct Layout {
        TPixelFormat Format;
        std::vector<std::uint8_t> FirstBytes; // row 0 after pixel 0 := RGB(1,2,3), 1 := white
        std::size_t Stride;                   // for a width of 5
    };
    const Layout layouts[] = {
        {TPixelFormat::pf24bit, {3, 2, 1, 255, 255, 255}, 16},
        {TPixelFormat::pf32bit, {3, 2, 1, 255, 255, 255, 255, 255}, 20},
        {TPixelFormat::pf1bit, {0x78}, 4}, // pixel 0 black, 1-4 white, padding 0
        {TPixelFormat::pf8bit, {2, 255}, 8},
        {TPixelFormat::pf15bit, {0x00, 0x00, 0xFF, 0x7F}, 12},
        {TPixelFormat::pf16bit, {0x00, 0x00, 0xFF, 0xFF}, 12},
    };
    for (const Layout& l : layouts) {
        SCOPED_TRACE(Name(l.Format));
        TBitmap bmp(5, 2, l.Format);
        EXPECT_EQ(bmp.Stride(), l.Stride);
        bmp.SetPixel(0, 0, RGB(1, 2, 3));
        const std::uint8_t* row = bmp.ScanLine(0);
        EXPECT_EQ(std::vector<std::uint8_t>(row, row + l.FirstBytes.size()), l.FirstBytes);
    }
    TBitmap bmp(5, 2);
    EXPECT_THROW(bmp.ScanLine(2), ERangeError);
    EXPECT_THROW(bmp.ScanLine(-1), ERangeError);
    EXPECT_EQ(bmp.Pixel(5, 0), clNone);
    bmp.SetPixel(-1, 0, clBlack); // ignored
}

TEST(Bitmap, ResizingKeepsPixelsAndFillsNewAreaWhite) {
    for (TPixelFormat f : CFormats) {
        SCOPED_TRACE(Name(f));
        TBitmap bmp(3, 2, f);
        bmp.SetPixel(2, 1, clBlack);
        bmp.SetPixel(0, 0, clBlack);
        bmp.SetSize(10, 4);
        EXPECT_EQ(bmp.Pixel(0, 0), clBlack);
        EXPECT_EQ(bmp.Pixel(2, 1), clBlack);
        EXPECT_EQ(bmp.Pixel(1, 0), clWhite);
        EXPECT_EQ(bmp.Pixel(9, 0), clWhite);
        EXPECT_EQ(bmp.Pixel(5, 3), clWhite);
        bmp.SetWidth(1);
        EXPECT_EQ(bmp.Width(), 1);
        EXPECT_EQ(bmp.Pixel(0, 0), clBlack);
    }
}

TEST(Bitmap, RefusesSizesBeyondTheLimitBeforeAllocating) {
    TBitmap bmp(4, 4);
    bmp.SetPixel(1, 1, clRed);
    const auto saved = TBitmap::MaxPixels();
    TBitmap::SetMaxPixels(1000);
    EXPECT_THROW(bmp.SetSize(100, 11), EOutOfResources);
    EXPECT_NO_THROW(bmp.SetSize(100, 10));
    TBitmap::SetMaxPixels(saved);
    // Far beyond memory: refused by arithmetic, not by a failed allocation.
    EXPECT_THROW(bmp.SetSize(INT_MAX, INT_MAX), EOutOfResources);
    EXPECT_THROW(bmp.SetSize(-1, 5), EInvalidGraphicOperation);
    // A refused size leaves the bitmap as it was.
    EXPECT_EQ(bmp.Width(), 100);
    EXPECT_EQ(bmp.Pixel(1, 1), clRed);
}

TEST(Bitmap, TransparentColour) {
    TBitmap bmp(4, 3);
    bmp.SetPixel(0, 2, clLime);
    EXPECT_EQ(bmp.TransparentMode(), TTransparentMode::tmAuto);
    EXPECT_EQ(bmp.TransparentColor(), clLime); // bottom-left pixel
    bmp.SetTransparentColor(clBtnFace);
    EXPECT_EQ(bmp.TransparentMode(), TTransparentMode::tmFixed);
    EXPECT_EQ(bmp.TransparentColor(), clSilver);
    bmp.SetTransparentMode(TTransparentMode::tmAuto);
    EXPECT_EQ(bmp.TransparentColor(), clLime);
    bmp.SetMonochrome(true);
    EXPECT_EQ(bmp.TransparentColor(), clWhite);
    EXPECT_FALSE(bmp.Transparent());
    bmp.SetTransparent(true);
    TBitmap copy;
    copy.Assign(bmp);
    EXPECT_TRUE(copy.Transparent());
    EXPECT_TRUE(copy.Monochrome());
}

TEST(Bitmap, AssignAndCloneCopyThePixels) {
    TBitmap bmp(3, 3, TPixelFormat::pf8bit);
    bmp.SetPixel(1, 1, RGB(10, 10, 10));
    auto clone = bmp.Clone();
    ASSERT_STREQ(clone->ClassName(), "TBitmap");
    auto& copy = dynamic_cast<TBitmap&>(*clone);
    bmp.SetPixel(1, 1, clWhite);
    EXPECT_EQ(copy.Pixel(1, 1), RGB(10, 10, 10));
    EXPECT_EQ(copy.PixelFormat(), TPixelFormat::pf8bit);
    EXPECT_TRUE(bmp.NewInstance()->Empty());
}

TEST(Bitmap, BmpFilesRoundTripInEveryFormat) {
    test::TempDir dir;
    for (TPixelFormat f : CFormats) {
        SCOPED_TRACE(Name(f));
        TBitmap bmp(7, 3, f);
        bmp.SetPixel(0, 0, clBlack);
        bmp.SetPixel(6, 2, clBlack);
        if (f != TPixelFormat::pf1bit) {
            bmp.SetPixel(3, 1, clRed);
        }
        const std::string path = dir.File(Name(f) + ".bmp");
        bmp.SaveToFile(path);
        const auto bytes = test::ReadFileBytes(path);
        ASSERT_GE(bytes.size(), 54u);
        EXPECT_EQ(bytes[0], 'B');
        EXPECT_EQ(bytes[1], 'M');
        EXPECT_EQ(bytes[28], TBitmap::BitsPerPixel(f));
        TBitmap loaded;
        loaded.LoadFromFile(path);
        EXPECT_EQ(loaded.PixelFormat(), f);
        ASSERT_EQ(loaded.Width(), 7);
        ASSERT_EQ(loaded.Height(), 3);
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 7; ++x) {
                EXPECT_EQ(loaded.Pixel(x, y), bmp.Pixel(x, y)) << x << "," << y;
            }
        }
    }
}

TEST(Bitmap, ReadsTopDownBmpAndRejectsBadOnes) {
    TBitmap bmp(2, 2);
    bmp.SetPixel(0, 0, clRed);
    bmp.SetPixel(1, 1, clBlue);
    TMemoryStream stream;
    bmp.SaveToStream(stream);
    std::vector<std::uint8_t> good = stream.Data();

    // Top-down: negative height and rows in order.
    std::vector<std::uint8_t> topDown = good;
    const std::int32_t minus2 = -2;
    std::memcpy(topDown.data() + 22, &minus2, 4);
    std::swap_ranges(topDown.begin() + 54, topDown.begin() + 62, topDown.begin() + 62);
    TMemoryStream in(topDown);
    TBitmap loaded;
    loaded.LoadFromStream(in);
    EXPECT_EQ(loaded.Pixel(0, 0), clRed);
    EXPECT_EQ(loaded.Pixel(1, 1), clBlue);

    auto patched = [&](std::size_t at, std::uint32_t value) {
        std::vector<std::uint8_t> b = good;
        std::memcpy(b.data() + at, &value, 4);
        return b;
    };
    const std::vector<std::vector<std::uint8_t>> bad = {
        {},
        {'P', 'K', 3, 4},
        std::vector<std::uint8_t>(good.begin(), good.end() - 3), // pixels cut short
        patched(18, 40000),
        patched(22, 40000),      // claims more than it holds
        patched(30, 1),          // RLE
        patched(14, 7),          // no such header
        patched(10, 0x94000032), // pixels 2.5 GB past the header: refused before any memory
        // A side of 0: rows of no bytes, which a height of billions would walk one by one.
        [&] {
            std::vector<std::uint8_t> b = patched(18, 0);
            const std::uint32_t height = 1447034880;
            std::memcpy(b.data() + 22, &height, 4);
            return b;
        }(),
        patched(22, 0), // no rows
    };
    for (std::size_t i = 0; i < bad.size(); ++i) {
        SCOPED_TRACE(i);
        TMemoryStream s(bad[i]);
        TBitmap target(1, 1);
        target.SetPixel(0, 0, clLime);
        EXPECT_THROW(target.LoadFromStream(s), EInvalidGraphic);
        EXPECT_EQ(target.Pixel(0, 0), clLime); // untouched
    }
}

} // namespace
} // namespace pressglint

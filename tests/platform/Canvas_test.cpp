// TCanvas on a bitmap: brush fills, copy modes, natural-size and stretched drawing.
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Jpeg.h"
#include "platform/graphics/Metafile.h"

#include <gtest/gtest.h>

namespace pressglint {
namespace {

// Sets the brush colour, fills the whole bitmap and returns the same bitmap, so the call can be
// nested. The canvas keeps the colour afterwards. The brush style is left as it was, so the fill
// is plain only while that style is solid.
TBitmap& Filled(TBitmap& bmp, TColor c) {
    bmp.Canvas().Brush().Color = c;
    bmp.Canvas().FillRect(Rect(0, 0, bmp.Width(), bmp.Height()));
    return bmp;
}

TEST(Canvas, FillRectClipsAndUsesTheBrush) {
    TBitmap bmp(6, 4);
    TCanvas& c = bmp.Canvas();
    c.Brush().Color = clBtnFace;
    // The rectangle overhangs the 6 by 4 bitmap on the left and at the bottom, so the part that
    // lands is columns 0 to 2 and rows 2 to 3. White elsewhere is what a new bitmap starts with.
    c.FillRect(Rect(-3, 2, 3, 99));
    EXPECT_EQ(bmp.Pixel(0, 3), clSilver);
    EXPECT_EQ(bmp.Pixel(2, 2), clSilver);
    EXPECT_EQ(bmp.Pixel(3, 2), clWhite); // right edge exclusive
    EXPECT_EQ(bmp.Pixel(0, 1), clWhite);
    c.Brush().Style = TBrushStyle::bsClear;
    c.Brush().Color = clRed;
    // A clear brush paints nothing even though its colour is red. Pixel (5, 0) lay outside the
    // first fill too, so it must still show the initial white.
    c.FillRect(Rect(0, 0, 6, 4));
    EXPECT_EQ(bmp.Pixel(5, 0), clWhite);
    // A hatch paints its lines only.
    TBitmap hatch(8, 8, TPixelFormat::pf8bit);
    hatch.Canvas().Brush().Style = TBrushStyle::bsHorizontal;
    hatch.Canvas().Brush().Color = clBlack;
    hatch.Canvas().FillRect(Rect(0, 0, 8, 8));
    // Row 0 carries a hatch line and row 1 lies between lines, where the pixels keep their old
    // colour.
    EXPECT_EQ(hatch.Pixel(3, 0), clBlack);
    EXPECT_EQ(hatch.Pixel(3, 1), clWhite);
}

TEST(Canvas, CopyModesCombineSourceAndDestination) {
    const TColor dst = RGB(0xF0, 0x0F, 0xAA);
    const TColor src = RGB(0x3C, 0xFF, 0x0F);
    struct Case {
        TCopyMode Mode;
        TColor Result;
    };
    // The results are bitwise per channel. For red, 0x3C and 0xF0 give 0x30 by AND, 0xFC by OR and
    // 0xCC by XOR. Blackness and whiteness use neither colour.
    const Case cases[] = {
        {TCopyMode::cmSrcCopy, src},
        {TCopyMode::cmSrcAnd, RGB(0x30, 0x0F, 0x0A)},
        {TCopyMode::cmSrcPaint, RGB(0xFC, 0xFF, 0xAF)},
        {TCopyMode::cmSrcInvert, RGB(0xCC, 0xF0, 0xA5)},
        {TCopyMode::cmBlackness, clBlack},
        {TCopyMode::cmWhiteness, clWhite},
    };
    TBitmap source(2, 2);
    Filled(source, src);
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.Mode));
        // Each mode gets a fresh target, because the result depends on what was there before the
        // draw.
        TBitmap target(4, 4);
        Filled(target, dst);
        target.Canvas().SetCopyMode(c.Mode);
        // The 2 by 2 source covers columns and rows 1 to 2, so the corners at (0, 0) and (3, 3)
        // must keep the old colour. That holds for blackness and whiteness as well, which stay
        // inside the drawn rectangle.
        target.Canvas().Draw(1, 1, source);
        EXPECT_EQ(target.Pixel(1, 1), c.Result);
        EXPECT_EQ(target.Pixel(2, 2), c.Result);
        EXPECT_EQ(target.Pixel(0, 0), dst);
        EXPECT_EQ(target.Pixel(3, 3), dst);
    }
}

TEST(Canvas, AndModeOverWhiteKeepsTheImageAndOverColourTintsIt) {
    // The transparent drawing of an image item: a white background ANDed with the image.
    TBitmap image(3, 1);
    image.SetPixel(0, 0, clBlack);
    image.SetPixel(1, 0, RGB(0x80, 0x40, 0x20));
    image.SetPixel(2, 0, clWhite);
    TBitmap target(3, 1);
    Filled(target, clWhite);
    target.Canvas().SetCopyMode(TCopyMode::cmSrcAnd);
    // ANDing with 0xFF returns the other operand, so over white the image arrives unchanged.
    target.Canvas().Draw(0, 0, image);
    for (int x = 0; x < 3; ++x) {
        EXPECT_EQ(target.Pixel(x, 0), image.Pixel(x, 0));
    }
    Filled(target, clYellow);
    // The AND mode set above still applies. Yellow has no blue, so the middle pixel loses its 0x20
    // of blue and keeps red and green, while white becomes yellow and black stays black.
    target.Canvas().Draw(0, 0, image);
    EXPECT_EQ(target.Pixel(0, 0), clBlack);
    EXPECT_EQ(target.Pixel(1, 0), RGB(0x80, 0x40, 0x00));
    EXPECT_EQ(target.Pixel(2, 0), clYellow);
}

// Gives the four pixels of a 2 by 2 bitmap different colours, so that a shifted, swapped or
// mirrored copy shows up in the tests below.
TBitmap& Quadrants(TBitmap& bmp) {
    bmp.SetPixel(0, 0, clRed);
    bmp.SetPixel(1, 0, clLime);
    bmp.SetPixel(0, 1, clBlue);
    bmp.SetPixel(1, 1, clBlack);
    return bmp;
}

TEST(Canvas, DrawsAtNaturalSizeClippedAtTheEdges) {
    TBitmap src(2, 2);
    Quadrants(src);
    TBitmap target(3, 3);
    target.Canvas().Draw(-1, 2, src); // only the top-right source pixel lands, at (0, 2)
    EXPECT_EQ(target.Pixel(0, 2), clLime);
    EXPECT_EQ(target.Pixel(1, 2), clWhite);
    EXPECT_EQ(target.Pixel(0, 1), clWhite);
    // This draw fits entirely, so source pixel (1, 1) lands at (2, 1).
    target.Canvas().Draw(1, 0, src);
    EXPECT_EQ(target.Pixel(1, 0), clRed);
    EXPECT_EQ(target.Pixel(2, 1), clBlack);
}

TEST(Canvas, StretchDrawIsNearestNeighbour) {
    TBitmap src(2, 2);
    Quadrants(src);
    TBitmap big(4, 6);
    big.Canvas().StretchDraw(Rect(0, 0, 4, 6), src);
    const TColor want[2][2] = {{clRed, clLime}, {clBlue, clBlack}};
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 4; ++x) {
            // Every source pixel grows to a block 2 columns wide and 3 rows high. Pixel (3, 4),
            // for example, takes want[1][1], black.
            EXPECT_EQ(big.Pixel(x, y), want[y / 3][x / 2]) << x << "," << y;
        }
    }
    // Shrinking samples pixel centres: of 4 columns into 2, columns 1 and 3.
    TBitmap wide(4, 1);
    for (int x = 0; x < 4; ++x) {
        wide.SetPixel(x, 0, RGB(static_cast<std::uint8_t>(x * 10), 0, 0));
    }
    TBitmap narrow(2, 1);
    // The centre of target column 0 is 0.5, which scales by 2 to source position 1.0, and that of
    // column 1 is 1.5, which scales to 3.0. Red is ten times the column number, so the values 10
    // and 30 name the sampled columns.
    narrow.Canvas().StretchDraw(Rect(0, 0, 2, 1), wide);
    EXPECT_EQ(narrow.Pixel(0, 0), RGB(10, 0, 0));
    EXPECT_EQ(narrow.Pixel(1, 0), RGB(30, 0, 0));
    // A mirrored rectangle mirrors the image.
    TBitmap mirrored(2, 2);
    // Left is greater than right, so only the columns are reversed: the top left target pixel
    // comes from source (1, 0) and the bottom right one from source (0, 1).
    mirrored.Canvas().StretchDraw(Rect(2, 0, 0, 2), src);
    EXPECT_EQ(mirrored.Pixel(0, 0), clLime);
    EXPECT_EQ(mirrored.Pixel(1, 1), clBlue);
}

TEST(Canvas, TransparentBitmapSkipsItsTransparentColour) {
    TBitmap src(2, 2);
    Quadrants(src);
    src.SetTransparentColor(clBlack);
    src.SetTransparent(true);
    TBitmap target(2, 2);
    Filled(target, clYellow);
    // Black is the transparent colour, so source pixel (1, 1) is skipped and the yellow below it
    // survives.
    target.Canvas().Draw(0, 0, src);
    EXPECT_EQ(target.Pixel(0, 0), clRed);
    EXPECT_EQ(target.Pixel(1, 1), clYellow);
}

TEST(Canvas, DrawsOntoIndexedTargets) {
    TBitmap src(2, 2);
    Quadrants(src);
    TBitmap mono(4, 4, TPixelFormat::pf1bit);
    mono.Canvas().StretchDraw(Rect(0, 0, 4, 4), src);
    EXPECT_EQ(mono.Pixel(0, 0), clBlack); // red is dark
    EXPECT_EQ(mono.Pixel(3, 0), clWhite); // lime is light
    EXPECT_EQ(mono.Pixel(3, 3), clBlack);
    TBitmap gray(2, 2, TPixelFormat::pf8bit);
    // The raw row byte is checked here, not the colour. The quotient is about 149.4 and is cut to
    // 149.
    gray.Canvas().Draw(0, 0, src);
    EXPECT_EQ(gray.ScanLine(0)[1], 149); // lime's luminance, 255 * 150 / 256
}

TEST(Canvas, DrawingAJpegDecodesIt) {
    TBitmap src(16, 8);
    Filled(src, clWhite);
    src.Canvas().Brush().Color = clBlack;
    // The edge between black and white falls on column 8, a border of the 8 by 8 blocks JPEG codes
    // separately, so neither half disturbs the other. The checks still use thresholds, since the
    // coding is lossy.
    src.Canvas().FillRect(Rect(0, 0, 8, 8));
    TJPEGImage jpeg;
    jpeg.SetCompressionQuality(95);
    jpeg.Assign(src);
    // Natural size (straight into the rows) and stretched.
    TBitmap target(20, 10);
    Filled(target, clRed);
    // The image covers columns 2 to 17 and rows 1 to 8. Columns 1 and 18 are its immediate
    // neighbours and must stay red.
    target.Canvas().Draw(2, 1, jpeg);
    EXPECT_LT(GetRValue(target.Pixel(3, 2)), 20);
    EXPECT_GT(GetGValue(target.Pixel(16, 6)), 235);
    EXPECT_EQ(target.Pixel(1, 1), clRed);
    EXPECT_EQ(target.Pixel(18, 1), clRed);
    TBitmap half(8, 4);
    half.Canvas().StretchDraw(Rect(0, 0, 8, 4), jpeg);
    EXPECT_LT(GetRValue(half.Pixel(1, 1)), 20);
    EXPECT_GT(GetGValue(half.Pixel(6, 2)), 235);
    // An untouched metafile draws nothing.
    TMetafile meta;
    // Pixel (1, 1) was black from the stretched JPEG and must still be dark after this call.
    half.Canvas().Draw(0, 0, meta);
    EXPECT_LT(GetRValue(half.Pixel(1, 1)), 20);
}

} // namespace
} // namespace pressglint

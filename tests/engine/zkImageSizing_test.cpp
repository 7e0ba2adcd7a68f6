/*
 * Checks the arithmetic that places a picture in a rectangle and plans the bitmap drawn for it.
 * FitImageItem turns a rectangle, a pixel size and the settings into an item box and a display
 * rectangle. LayoutImageBitmap takes item and display sizes with two engine capabilities and gives
 * the bitmap size, the drawing offset and two flags. Both are driven by tables of named cases that
 * share no state, so a row can be added or moved freely. The last tests cover refused sizes and
 * the rounding rule.
 */
#include "engine/zkImageSizing.h"

#include "platform/Exception.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace pressglint {
namespace {

// The tables write the four switches as 0 or 1, in the order auto size, stretch, keep ratio,
// centre. The default of 96 dpi equals the resolution passed to FitImageItem below, so only the
// auto size rows name another value.
TzkImageFit Fit(bool autoSize, bool stretch, bool keep, bool center, int dpi = 96) {
    TzkImageFit f;
    f.AutoSize = autoSize;
    f.Stretch = stretch;
    f.KeepAspectRatio = keep;
    f.Center = center;
    f.SourceDPI = dpi;
    return f;
}

TEST(ImageSizing, ItemSizeFollowsTheSettings) {
    // The given rectangle l, t, r, b and the pixel size gw x gh lead to the item box x, y, w, h
    // and the display rectangle dl, dt, dr, db.
    struct Case {
        const char* name;
        double l, t, r, b;
        int gw, gh;
        TzkImageFit fit;
        double x, y, w, h;
        double dl, dt, dr, db;
    };
    // Keeping the ratio takes the smaller of the two scales: 200 x 100 in a 100 x 20 rectangle has
    // 0.5 across and 0.2 down, so it becomes 40 x 20. Auto size ignores the right and bottom
    // given: 300 x 150 pixels at 300 dpi become 300 * 96 / 300 = 96 by 48, and the display
    // rectangle grows from (5, 5) to (101, 53).
    const Case cases[] = {
        {"fits: own size", 10, 20, 110, 120, 50, 40, Fit(0, 0, 0, 0), 10, 20, 50, 40, 10, 20, 110,
         120},
        {"too large: squeezed", 0, 0, 100, 100, 300, 150, Fit(0, 0, 0, 0), 0, 0, 100, 100, 0, 0,
         100, 100},
        {"corners swapped", 110, 120, 10, 20, 50, 40, Fit(0, 0, 0, 0), 10, 20, 50, 40, 10, 20, 110,
         120},
        {"stretch fills", 0, 0, 100, 80, 10, 10, Fit(0, 1, 0, 0), 0, 0, 100, 80, 0, 0, 100, 80},
        {"keep ratio, wide", 0, 0, 100, 100, 200, 100, Fit(0, 0, 1, 0), 0, 0, 100, 50, 0, 0, 100,
         100},
        {"keep ratio, wide, centred", 0, 0, 100, 100, 200, 100, Fit(0, 0, 1, 1), 0, 25, 100, 50, 0,
         0, 100, 100},
        {"keep ratio, tall, centred", 0, 0, 100, 100, 100, 200, Fit(0, 0, 1, 1), 25, 0, 50, 100, 0,
         0, 100, 100},
        {"keep ratio, wide but rect flatter", 0, 0, 100, 20, 200, 100, Fit(0, 0, 1, 0), 0, 0, 40,
         20, 0, 0, 100, 20},
        {"keep ratio, tall but rect narrower", 0, 0, 20, 100, 100, 200, Fit(0, 0, 1, 0), 0, 0, 20,
         40, 0, 0, 20, 100},
        {"keep ratio fits: own size", 0, 0, 100, 100, 60, 30, Fit(0, 0, 1, 0), 0, 0, 60, 30, 0, 0,
         100, 100},
        {"stretch + keep ratio scales up", 0, 0, 100, 100, 20, 10, Fit(0, 1, 1, 0), 0, 0, 100, 50,
         0, 0, 100, 100},
        {"centred fits", 0, 0, 100, 100, 50, 50, Fit(0, 0, 0, 1), 25, 25, 50, 50, 0, 0, 100, 100},
        {"halves round to even", 0, 0, 10.5, 11.5, 1, 1, Fit(0, 1, 0, 0), 0, 0, 10, 12, 0, 0, 10.5,
         11.5},
        {"centre uses the unrounded size", 0, 0, 10, 10, 1, 1, Fit(0, 1, 0, 1), 0, 0, 10, 10, 0, 0,
         10, 10},
        {"auto size at 300 dpi", 5, 5, 6, 6, 300, 150, Fit(1, 0, 0, 0, 300), 5, 5, 96, 48, 5, 5,
         101, 53},
        {"auto size, pixel for unit", 5, 5, 6, 6, 300, 150, Fit(1, 1, 1, 1, -1), 5, 5, 300, 150, 5,
         5, 305, 155},
        {"empty resource counts as 0 x 0", 0, 0, 100, 100, 0, 0, Fit(0, 0, 1, 0), 0, 0, 0, 0, 0, 0,
         100, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TzkImageBox box = FitImageItem(c.l, c.t, c.r, c.b, c.gw, c.gh, c.fit, 96);
        EXPECT_DOUBLE_EQ(box.X, c.x);
        EXPECT_DOUBLE_EQ(box.Y, c.y);
        EXPECT_DOUBLE_EQ(box.Width, c.w);
        EXPECT_DOUBLE_EQ(box.Height, c.h);
        // Centring moves X and Y but not the display rectangle. It keeps fractions too: a right
        // edge of 10.5 stays 10.5 while the item width is rounded to 10.
        EXPECT_DOUBLE_EQ(box.DisplayLeft, c.dl);
        EXPECT_DOUBLE_EQ(box.DisplayTop, c.dt);
        EXPECT_DOUBLE_EQ(box.DisplayRight, c.dr);
        EXPECT_DOUBLE_EQ(box.DisplayBottom, c.db);
    }
}

TEST(ImageSizing, BitmapLayoutFollowsSettingsAndCapabilities) {
    // The inputs are the image size gw x gh, the item size w x h, the display size dw x dh and
    // what the engine can do. The rest is the expected plan, with x, y as the offset of the image
    // inside the bitmap.
    struct Case {
        const char* name;
        int gw, gh;
        double w, h, dw, dh;
        TzkImageFit fit;
        bool canStretch, canFrame;
        std::int64_t bw, bh;
        bool stretchOver;
        std::int64_t x, y;
        bool refill;
    };
    // A centred offset is half the difference between bitmap and image: 300 x 200 in 100 x 100
    // gives -100 and -50, which crops, while a height of 50 gives +25, which pads. When the engine
    // cannot scale, the bitmap itself takes the item size, so 10 x 10 pixels become 100 x 80 with
    // StretchOver set.
    const Case cases[] = {
        {"natural size, nothing cropped", 640, 480, 640, 480, 640, 480, Fit(0, 0, 0, 0), 1, 1, 640,
         480, false, 0, 0, false},
        {"auto size stretches over the item", 300, 150, 96, 48, 96, 48, Fit(1, 0, 0, 0), 1, 1, 96,
         48, true, 0, 0, false},
        {"stretch, engine scales", 10, 10, 100, 80, 100, 80, Fit(0, 1, 0, 0), 1, 1, 10, 10, false,
         0, 0, false},
        {"stretch, engine cannot scale", 10, 10, 100, 80, 100, 80, Fit(0, 1, 0, 0), 0, 1, 100, 80,
         true, 0, 0, false},
        {"keep ratio too large, engine scales", 200, 100, 100, 50, 100, 100, Fit(0, 0, 1, 0), 1, 1,
         200, 100, false, 0, 0, false},
        {"keep ratio too large, engine cannot scale", 200, 100, 100, 50, 100, 100, Fit(0, 0, 1, 1),
         0, 1, 100, 50, true, 0, 0, false},
        {"centred, engine without frames", 50, 50, 50, 50, 100, 100, Fit(0, 0, 0, 1), 1, 0, 50, 50,
         false, 0, 0, true},
        {"centred and cropped, engine without frames", 200, 100, 100, 100, 100, 100,
         Fit(0, 0, 0, 1), 1, 0, 100, 100, false, -50, 0, true},
        {"centred fits, framing engine", 50, 50, 50, 50, 100, 100, Fit(0, 0, 0, 1), 1, 1, 50, 50,
         false, 0, 0, false},
        {"centred crop both ways", 300, 200, 100, 100, 100, 100, Fit(0, 0, 0, 1), 1, 1, 100, 100,
         false, -100, -50, true},
        {"centred crop across", 300, 50, 100, 100, 100, 100, Fit(0, 0, 0, 1), 1, 1, 100, 100, false,
         -100, 25, true},
        {"crop both ways", 300, 200, 100, 100, 100, 100, Fit(0, 0, 0, 0), 1, 1, 100, 100, false, 0,
         0, true},
        {"crop one way pads the other, never stretches", 50, 200, 100, 100, 100, 100,
         Fit(0, 0, 0, 0), 1, 1, 100, 100, false, 0, 0, true},
        {"item larger than image keeps the image for scaling", 100, 50, 200, 100, 200, 100,
         Fit(0, 0, 0, 0), 1, 1, 100, 50, false, 0, 0, false},
        {"engine without frames pads", 100, 50, 200, 100, 200, 100, Fit(0, 0, 0, 0), 1, 0, 200, 100,
         false, 0, 0, true},
        {"empty resource", 0, 0, 0, 0, 100, 100, Fit(0, 0, 0, 0), 1, 1, 0, 0, false, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TzkBitmapLayout l =
            LayoutImageBitmap(c.gw, c.gh, c.w, c.h, c.dw, c.dh, c.fit, c.canStretch, c.canFrame);
        EXPECT_EQ(l.Width, c.bw);
        EXPECT_EQ(l.Height, c.bh);
        EXPECT_EQ(l.StretchOver, c.stretchOver);
        EXPECT_EQ(l.DrawX, c.x);
        EXPECT_EQ(l.DrawY, c.y);
        EXPECT_EQ(l.Refill, c.refill);
    }
}

TEST(ImageSizing, SizesThatCannotBeABitmapAreRefused) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // 3e9 is beyond a signed 32-bit size. NaN needs its own case because each ordered comparison
    // with it is false, so a plain upper limit check would let it pass.
    for (double w : {3e9, nan, inf}) {
        EXPECT_THROW(LayoutImageBitmap(10, 10, w, 10, 10, 10, Fit(1, 0, 0, 0), true, true),
                     EOutOfResources);
        // The bad value is now the height and auto size is off, so the refusal must not depend on
        // one axis or one setting.
        EXPECT_THROW(LayoutImageBitmap(10, 10, 10, w, 5, 5, Fit(0, 0, 0, 0), true, true),
                     EOutOfResources);
    }
}

// Ties go to the even neighbour, so 0.5 gives 0 and 2.5 gives 2, where adding a half and cutting
// off would give 1 and 3. 2.6 is no tie and goes to the nearest number.
TEST(ImageSizing, RoundingIsHalfToEven) {
    EXPECT_EQ(RoundHalfEven(0.5), 0);
    EXPECT_EQ(RoundHalfEven(1.5), 2);
    EXPECT_EQ(RoundHalfEven(2.5), 2);
    EXPECT_EQ(RoundHalfEven(-0.5), 0);
    EXPECT_EQ(RoundHalfEven(2.6), 3);
}

} // namespace
} // namespace pressglint

// The base engine's shape fallback: each shape drawn into a transparent bitmap of its
// bounding box and handed to EncodeShapeBitmap.
#include "engine/zkCstDocEng.h"
#include "engine/zkShapeItems.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace pressglint {
namespace {

// Draws a few shapes through an engine whose only overridden hook is EncodeShapeBitmap, and checks
// pixels of the bitmaps that arrive there. The BitmapEngine constructor opens a document on a 400
// by 300 pixel page, the test adds its shapes, and the end of the document, reached through Only
// or EndDoc, must come before Shots is read. Each Captured stores the bitmap with its place on the
// page, so the tests ask for pixels in page coordinates.
struct Captured {
    double X = 0, Y = 0;
    TBitmap Bitmap;
    /// Alpha of the pixel at native (x, y); 0 outside the bitmap.
    int AlphaAt(double x, double y) const {
        // floor instead of a plain cast: half a pixel left of the bitmap, -0.5 becomes -1 and is
        // rejected, where a cast would give 0 and read the first column.
        const int px = static_cast<int>(std::floor(x - X)),
                  py = static_cast<int>(std::floor(y - Y));
        if (px < 0 || py < 0 || px >= Bitmap.Width() || py >= Bitmap.Height()) {
            return 0;
        }
        // Four bytes a pixel with alpha last: px 2 reads byte 11 of the row.
        return Bitmap.ScanLine(py)[static_cast<std::size_t>(px) * 4 + 3];
    }
    // Fully opaque only; a partly covered pixel counts as not drawn, so false does not prove alpha
    // 0.
    bool Drawn(double x, double y) const { return AlphaAt(x, y) == 0xFF; }
    // The point must lie inside the bitmap; unlike in AlphaAt, no range is checked here.
    TColor ColorAt(double x, double y) const {
        return Bitmap.Pixel(static_cast<int>(x - X), static_cast<int>(y - Y));
    }
};

class BitmapEngine : public TzkCustomDocumentEngine {
public:
    BitmapEngine() {
        Preferences().SetShowSetupDialog(false);
        SetMeasurementUnit(TzkUnitType::muPixels);
        Page().SetPaperSize(TzkPaperSize::Custom);
        Page().SetWidth(400);
        Page().SetHeight(300);
        BeginDoc();
    }
    std::vector<std::unique_ptr<Captured>> Shots;
    void EncodeShapeBitmap(double x, double y, TBitmap& bitmap) override {
        auto c = std::make_unique<Captured>();
        c->X = x;
        c->Y = y;
        c->Bitmap.Assign(bitmap);
        Shots.push_back(std::move(c));
    }
    /// Ends the document and returns the one bitmap it produced.
    const Captured& Only() {
        EndDoc();
        // EXPECT, because ASSERT returns without a value and does not compile in a function that
        // returns one.
        EXPECT_EQ(Shots.size(), 1u);
        if (Shots.empty()) {
            Shots.push_back(std::make_unique<Captured>());
        }
        return *Shots.front();
    }
};

TEST(ShapeBitmap, FilledRectangleHasItsInteriorOutlineAndTransparentSurround) {
    BitmapEngine e;
    e.Pen().Color = clBlue;
    e.Brush().Color = clRed;
    e.Rectangle(10, 10, 30, 20, true);
    const Captured& c = e.Only();
    EXPECT_EQ(c.Bitmap.PixelFormat(), TPixelFormat::pf32bit);
    EXPECT_TRUE(c.Bitmap.Transparent());
    // The bitmap covers the box and the pen's reach.
    EXPECT_LE(c.X, 10);
    EXPECT_LE(c.Y, 10);
    EXPECT_GE(c.X + c.Bitmap.Width(), 31);
    EXPECT_GE(c.Y + c.Bitmap.Height(), 21);
    EXPECT_EQ(c.ColorAt(20, 15), clRed);
    EXPECT_EQ(c.ColorAt(10, 10), clBlue);
    EXPECT_EQ(c.ColorAt(20, 10), clBlue);
    EXPECT_EQ(c.ColorAt(10, 15), clBlue);
    EXPECT_EQ(c.AlphaAt(c.X, c.Y), 0);
    EXPECT_EQ(c.AlphaAt(20, 8), 0);
}

TEST(ShapeBitmap, WithoutPenTheBitmapIsTheRoundedBoundingBox) {
    BitmapEngine e;
    e.Pen().Style = TPenStyle::psClear;
    e.Rectangle(10.2, 20.4, 30.6, 25.3, true);
    const Captured& c = e.Only();
    EXPECT_DOUBLE_EQ(c.X, 10.2);
    EXPECT_DOUBLE_EQ(c.Y, 20.4);
    EXPECT_EQ(c.Bitmap.Width(), 20);
    // 25.3 - 20.4 is 4.9, which gives 5: sizes round to the nearest pixel, while the origin above
    // keeps its fraction.
    EXPECT_EQ(c.Bitmap.Height(), 5);
}

TEST(ShapeBitmap, EllipseFillsItsMiddleButNotTheCornersOfItsBox) {
    BitmapEngine e;
    e.Pen().Style = TPenStyle::psClear;
    e.Brush().Color = clGreen;
    e.Ellipse(0, 0, 60, 40, true);
    const Captured& c = e.Only();
    EXPECT_EQ(c.ColorAt(30, 20), clGreen);
    EXPECT_TRUE(c.Drawn(2, 20));
    EXPECT_TRUE(c.Drawn(30, 1));
    // 27/30 squared plus 17/20 squared is about 1.53, above 1, so the point is outside the curve.
    EXPECT_FALSE(c.Drawn(3, 3));
    EXPECT_FALSE(c.Drawn(57, 37));
}

TEST(ShapeBitmap, PolyPolygonFillsByEvenOddOrNonzero) {
    for (bool alternate : {true, false}) {
        BitmapEngine e;
        auto item = std::make_unique<TzkPolyPolygonItem>();
        item->Brush.emplace();
        item->Brush->Color = clNavy;
        item->FillAlternate = alternate;
        // Two squares wound the same way, one inside the other.
        item->SetPolygons(
            {{0, 0}, {40, 0}, {40, 40}, {0, 40}, {10, 10}, {30, 10}, {30, 30}, {10, 30}}, {4, 4});
        e.AddDocumentItem(std::move(item));
        const Captured& c = e.Only();
        EXPECT_EQ(c.Bitmap.Width(), 42); // two pixels wider than the box
        EXPECT_EQ(c.Bitmap.Height(), 42);
        EXPECT_TRUE(c.Drawn(5, 5));
        // Inside both squares the winding number is 2: even, so a hole when alternate, and not
        // zero, so filled otherwise.
        EXPECT_EQ(c.Drawn(20, 20), !alternate) << "alternate " << alternate;
    }
}

TEST(ShapeBitmap, PolyPolylineFillsItsPolygonsTogether) {
    BitmapEngine e;
    auto item = std::make_unique<TzkPolyShapeItem>();
    item->FillAlternate = true;
    for (double inset : {0.0, 10.0}) {
        auto s = std::make_unique<TzkShapeItem>(TzkShapeType::stPolygon, true);
        s->Pen.Style = TPenStyle::psClear;
        s->Points = {
            {inset, inset}, {40 - inset, inset}, {40 - inset, 40 - inset}, {inset, 40 - inset}};
        item->Shapes.push_back(std::move(s));
    }
    e.AddDocumentItem(std::move(item));
    const Captured& c = e.Only();
    EXPECT_TRUE(c.Drawn(5, 5));
    // Filled one by one, the outer square would cover this point; a hole needs both outlines in
    // one even-odd fill.
    EXPECT_FALSE(c.Drawn(20, 20));
}

TEST(ShapeBitmap, DashedLineHasGapsAndSolidLineHasNone) {
    for (TPenStyle style : {TPenStyle::psSolid, TPenStyle::psDash, TPenStyle::psDot}) {
        BitmapEngine e;
        e.Pen().Style = style;
        e.Line(0, 5, 100, 5);
        const Captured& c = e.Only();
        int drawn = 0;
        for (int x = 0; x < 100; ++x) {
            drawn += c.Drawn(x + 0.5, 5.5);
        }
        EXPECT_FALSE(c.Drawn(50, 3.5)); // one pixel wide
        if (style == TPenStyle::psSolid) {
            EXPECT_EQ(drawn, 100);
        } else {
            // Loose bounds: the dashes must leave gaps without the test fixing the pattern's exact
            // lengths.
            EXPECT_GT(drawn, 30) << static_cast<int>(style);
            EXPECT_LT(drawn, 75) << static_cast<int>(style);
        }
    }
}

TEST(ShapeBitmap, WidePenCoversItsWidth) {
    BitmapEngine e;
    e.Pen().Width = 6;
    e.Line(10, 20, 60, 20);
    const Captured& c = e.Only();
    // Six pixels centred on y 20 reach from about 17 to 23, so rows 18 and 22 are covered and 25
    // is not.
    EXPECT_TRUE(c.Drawn(30, 18));
    EXPECT_TRUE(c.Drawn(30, 22));
    EXPECT_FALSE(c.Drawn(30, 25));
}

TEST(ShapeBitmap, HatchBrushLeavesItsGapsTransparent) {
    BitmapEngine e;
    e.Pen().Style = TPenStyle::psClear;
    e.Brush().Style = TBrushStyle::bsHorizontal;
    e.Rectangle(0, 0, 32, 32, true);
    const Captured& c = e.Only();
    int rowsDrawn = 0;
    for (int y = 0; y < 32; ++y) {
        rowsDrawn += c.Drawn(16, y + 0.5);
    }
    EXPECT_EQ(rowsDrawn, 4);
}

TEST(ShapeBitmap, ArcAndPieRunCounterClockwiseFromStartToEnd) {
    // Start to the right of the centre, end above it: the upper-right quarter.
    BitmapEngine e;
    e.Arc(0, 0, 100, 100, 100, 50, 50, 0);
    e.Brush().Color = clRed;
    e.Pie(200, 0, 300, 100, 300, 50, 250, 0, true);
    e.EndDoc();
    ASSERT_EQ(e.Shots.size(), 2u);
    const Captured& arc = *e.Shots[0];
    // The middle of the quarter, at 45 degrees on a radius of 50: d is about 35.36, the point
    // about (85.36, 14.64).
    const double d = 50 / std::sqrt(2.0);
    // A one-pixel curve may round to a neighbouring pixel, so three are accepted.
    EXPECT_TRUE(arc.Drawn(50 + d, 50 - d) || arc.Drawn(50 + d - 1, 50 - d) ||
                arc.Drawn(50 + d, 50 - d + 1));
    // The clockwise way from start to end would pass through this point and the next.
    EXPECT_FALSE(arc.Drawn(50 - d, 50 + d));
    EXPECT_FALSE(arc.Drawn(50 - d, 50 - d));
    const Captured& pie = *e.Shots[1];
    EXPECT_EQ(pie.ColorAt(270, 30), clRed);
    EXPECT_FALSE(pie.Drawn(230, 70));
    EXPECT_FALSE(pie.Drawn(230, 30));
}

TEST(ShapeBitmap, UndrawableShapesProduceNoBitmap) {
    BitmapEngine e;
    const std::vector<TzkPoint> three{{0, 0}, {5, 5}, {9, 0}};
    e.PolyBezier(three, 2); // a Bezier needs four points
    e.Pen().Style = TPenStyle::psClear;
    e.Line(0, 0, 10, 10); // no pen
    // The pen is back, so the next line can be dropped only for its coordinates.
    e.Pen().Style = TPenStyle::psSolid;
    e.Line(NAN, 0, 10, INFINITY);
    const std::vector<TzkPoint> bad{{0, 0}, {NAN, 5}, {9, 0}};
    e.Polygon(bad, 2, true);
    e.Ellipse(0, 0, 1e300, 10, true);
    e.EndDoc();
    EXPECT_TRUE(e.Shots.empty());
}

} // namespace
} // namespace pressglint

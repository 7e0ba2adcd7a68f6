// Shape calls, the vector items and their dispatch to the output hooks, the page border.
#include "engine/zkCstDocEng.h"
#include "engine/zkShapeItems.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace pressglint {
namespace {

// Turns shape calls and document items into lines of text and compares them with the expected
// lines. ShapeLogEngine overrides the output hooks so that each appends one entry to Log,
// formatted with helpers such as Num, Pts and BrushText. Items are recorded while the document is
// open and reach the hooks as pages are output, so the tests read the log after EndDoc: LastPage
// for the entries of the final page, Log itself where earlier pages matter. Other tests cover how
// point counts divide a poly-polygon and where the page border is drawn.
std::string Num(double v) {
    // %g writes at most six significant digits, so even a long result such as -1.23457e-308 fits
    // easily; 60.0 becomes 60, and differences beyond the sixth digit do not show in the log.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

std::string Pts(std::span<const TzkPoint> p) {
    std::string s;
    for (const TzkPoint& q : p) {
        s += " " + Num(q.X) + "," + Num(q.Y);
    }
    return s;
}

std::string BrushText(const TBrush* b) {
    // Null stands for an unfilled shape; otherwise the number of the style is logged, as in brush6
    // for bsCross.
    return b == nullptr ? " nobrush" : " brush" + std::to_string(static_cast<int>(b->Style));
}

/// Logs every shape hook with its arguments; draws nothing.
class ShapeLogEngine : public TzkCustomDocumentEngine {
public:
    ShapeLogEngine() {
        Preferences().SetShowSetupDialog(false);
        SetMeasurementUnit(TzkUnitType::muPixels);
        Page().SetPaperSize(TzkPaperSize::Custom);
        Page().SetWidth(400);
        Page().SetHeight(300);
    }
    using TzkCustomDocumentEngine::SetCapabilities;

    std::vector<std::string> Log;

    void BeginPage() override { Log.push_back("BeginPage"); }
    void EncodeLine(double x1, double y1, double x2, double y2, const TPen& pen) override {
        // Only this hook's entry carries join and cap, so a test of those two has to use lines.
        Log.push_back("Line " + Num(x1) + "," + Num(y1) + " " + Num(x2) + "," + Num(y2) + " w" +
                      std::to_string(pen.Width) + Join());
    }
    void EncodeRect(double x1, double y1, double x2, double y2, const TPen&,
                    const TBrush* brush) override {
        Log.push_back("Rect " + Num(x1) + "," + Num(y1) + " " + Num(x2) + "," + Num(y2) +
                      BrushText(brush));
    }
    void EncodeRoundRect(double x1, double y1, double x2, double y2, double x3, double y3,
                         const TPen&, const TBrush* brush) override {
        Log.push_back("RoundRect " + Num(x1) + "," + Num(y1) + " " + Num(x2) + "," + Num(y2) + " " +
                      Num(x3) + "," + Num(y3) + BrushText(brush));
    }
    void EncodeEllipse(double x1, double y1, double x2, double y2, const TPen&,
                       const TBrush* brush) override {
        Log.push_back("Ellipse " + Num(x1) + "," + Num(y1) + " " + Num(x2) + "," + Num(y2) +
                      BrushText(brush));
    }
    void EncodePolyLine(std::span<const TzkPoint> points, bool isClosed, const TPen&,
                        const TBrush* brush) override {
        Log.push_back(std::string(isClosed ? "Polygon" : "PolyLine") + Pts(points) +
                      BrushText(brush));
    }
    void EncodePolyPolyline(TzkPolyShapeItem& item, bool isPolygon) override {
        Log.push_back("PolyPoly " + std::to_string(item.Shapes.size()) +
                      (isPolygon ? " closed" : " open"));
    }
    void EncodeArc(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                   double y4, const TPen&) override {
        // The box corners come first, then the start and end points. The temporary vector lives to
        // the end of the full expression, long enough for the span that Pts reads.
        Log.push_back("Arc" + Pts(std::vector<TzkPoint>{{x1, y1}, {x2, y2}, {x3, y3}, {x4, y4}}));
    }
    void EncodePie(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                   double y4, const TPen&, const TBrush* brush) override {
        Log.push_back("Pie" + Pts(std::vector<TzkPoint>{{x1, y1}, {x2, y2}, {x3, y3}, {x4, y4}}) +
                      BrushText(brush));
    }
    void EncodeChord(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                     double y4, const TPen&, const TBrush* brush) override {
        Log.push_back("Chord" + Pts(std::vector<TzkPoint>{{x1, y1}, {x2, y2}, {x3, y3}, {x4, y4}}) +
                      BrushText(brush));
    }
    void EncodePolyBezier(std::span<const TzkPoint> points, const TPen&) override {
        Log.push_back("Bezier" + Pts(points));
    }
    void EncodePolyPolygon(TzkPolyPolygonItem& item) override {
        Log.push_back("PolyPolygon " + std::to_string(item.Polygons().size()));
    }
    void EncodeClipRect(TzkClipItem& item) override {
        Log.push_back("Clip " + std::to_string(item.NoRects()));
    }
    void EncodePathItem(TzkPathItem& item) override {
        Log.push_back("Path " + std::to_string(static_cast<int>(item.PathOperation)));
    }
    void EncodeEOF(TzkEOFItem& item) override {
        Log.push_back(std::string("EOF ") + (item.Status ? "1" : "0"));
    }
    void EncodePolyDraw(TzkPolyDrawItem& item) override {
        Log.push_back("PolyDraw " + std::to_string(item.NoPoints()));
    }

    /// The entries logged after the last BeginPage.
    std::vector<std::string> LastPage() const {
        std::vector<std::string> out;
        for (const std::string& e : Log) {
            if (e == "BeginPage") {
                // Each page start throws away what came before, so only entries after the last one
                // are left; earlier pages must be looked up in Log.
                out.clear();
            } else {
                out.push_back(e);
            }
        }
        return out;
    }

private:
    // Reads the engine's current state, since the hook gets only a pen. Without a join style the
    // cap is left out too, so ordinary lines end after the width.
    std::string Join() const {
        return CurrentPenJoin() == TzkPenJoinStyle::pjsNone
                   ? ""
                   : " join" + std::to_string(static_cast<int>(CurrentPenJoin())) + " cap" +
                         std::to_string(static_cast<int>(CurrentPenCap()));
    }
};

using Lines = std::vector<std::string>;

TEST(ShapeCalls, EachCallRecordsOneItemThatReachesItsHook) {
    ShapeLogEngine e;
    e.BeginDoc();
    const std::vector<TzkPoint> pts{{1, 2}, {3, 4}, {5, 6}, {7, 8}};
    e.Line(1, 2, 3, 4);
    e.Rectangle(1, 2, 3, 4, false);
    e.Rectangle(1, 2, 3, 4, true);
    e.RoundRect(1, 2, 30, 40, 5, 6, true);
    e.Ellipse(1, 2, 3, 4, false);
    // The number is the last index, not a count: 2 takes three of the four points, and 3 below
    // takes all.
    e.Polygon(pts, 2, true);
    e.PolyLine(pts, 3);
    e.Arc(0, 0, 10, 10, 10, 5, 0, 5);
    e.Pie(0, 0, 10, 10, 10, 5, 0, 5, true);
    e.Chord(0, 0, 10, 10, 10, 5, 0, 5, false);
    e.PolyBezier(pts, 3);
    e.EndDoc();
    EXPECT_EQ(e.LastPage(), (Lines{"Line 1,2 3,4 w1", "Rect 1,2 3,4 nobrush", "Rect 1,2 3,4 brush0",
                                   "RoundRect 1,2 30,40 5,6 brush0", "Ellipse 1,2 3,4 nobrush",
                                   "Polygon 1,2 3,4 5,6 brush0", "PolyLine 1,2 3,4 5,6 7,8 nobrush",
                                   "Arc 0,0 10,10 10,5 0,5", "Pie 0,0 10,10 10,5 0,5 brush0",
                                   "Chord 0,0 10,10 10,5 0,5 nobrush", "Bezier 1,2 3,4 5,6 7,8"}));
}

TEST(ShapeCalls, PointsAreConvertedAndMovedByTheBand) {
    ShapeLogEngine e;
    e.Page().SetLeftMargin(10);
    e.Page().SetTopMargin(20);
    e.Page().SetHeaderHeight(5);
    e.SetInputXRes(192); // caller pixels are half a native pixel wide
    e.SetInputYRes(48);  // and two high
    e.BeginDoc();
    // In x, 100 / 2 + 10 = 60 and 200 / 2 + 10 = 110. In y, 10 * 2 + 20 + 5 = 45 and 20 * 2 + 25 =
    // 65, with the header height added to the top margin.
    e.Line(100, 10, 200, 20);
    e.RoundRect(0, 0, 100, 10, 40, 4, false); // the corner size gets no band offset
    e.EndDoc();
    EXPECT_EQ(e.LastPage(), (Lines{"Line 60,45 110,65 w1", "RoundRect 10,25 60,45 20,8 nobrush"}));
}

TEST(ShapeCalls, ItemsCopyThePenAndBrushOfTheirTime) {
    ShapeLogEngine e;
    e.BeginDoc();
    e.Pen().Width = 3;
    e.Brush().Style = TBrushStyle::bsCross;
    e.Line(0, 0, 1, 1);
    e.Rectangle(0, 0, 1, 1, true);
    // Changed after recording but before EndDoc: an item that merely referred to the engine's pen
    // and brush would log w7 and brush0.
    e.Pen().Width = 7;
    e.Brush().Style = TBrushStyle::bsSolid;
    e.EndDoc();
    EXPECT_EQ(e.LastPage(), (Lines{"Line 0,0 1,1 w3", "Rect 0,0 1,1 brush6"}));
}

TEST(ShapeCalls, PointArraysAreReadOnlyUpToTheirSize) {
    ShapeLogEngine e;
    e.BeginDoc();
    const std::vector<TzkPoint> pts{{1, 1}, {2, 2}, {3, 3}};
    EXPECT_THROW(e.Polygon(pts, 3, false), EInvalidPointIndex);
    EXPECT_THROW(e.PolyLine(pts, 1000000), EInvalidPointIndex);
    // -2 is refused, although -1 below is accepted as no points.
    EXPECT_THROW(e.PolyBezier(pts, -2), EInvalidPointIndex);
    EXPECT_THROW(e.Polygon(std::span<const TzkPoint>{}, 0, false), EInvalidPointIndex);
    e.Polygon(pts, 2, false); // the whole array
    e.PolyLine(pts, 0);       // one point
    e.PolyLine(pts, -1);      // none: recorded, never drawn
    e.EndDoc();
    EXPECT_EQ(e.LastPage(), (Lines{"Polygon 1,1 2,2 3,3 nobrush", "PolyLine 1,1 nobrush"}));
}

TEST(ShapeCalls, NothingIsRecordedWithoutDocumentCapabilityOrItemKind) {
    ShapeLogEngine e;
    e.Line(0, 0, 1, 1); // no document yet
    e.BeginDoc();
    // The document is open and the engine can draw shapes, so only the missing irShape keeps this
    // line out.
    e.SetItemsToRender({TzkItemsToRenderKind::irText, TzkItemsToRenderKind::irImage});
    e.Line(0, 0, 2, 2);
    e.SetItemsToRender({TzkItemsToRenderKind::irShape});
    // Now the item kind is allowed again and the missing capability alone blocks the line. With
    // both set, the line to 4,4 gets through.
    e.SetCapabilities({TzkCapabilityKind::ckText});
    e.Line(0, 0, 3, 3);
    e.SetCapabilities({TzkCapabilityKind::ckShape});
    e.Line(0, 0, 4, 4);
    e.EndDoc();
    EXPECT_EQ(e.LastPage(), (Lines{"Line 0,0 4,4 w1"}));
}

TEST(ShapeCalls, ShapeInHeaderAppearsOnEveryPageAndShapesOutsideTheBandAreKept) {
    ShapeLogEngine e;
    e.BeginDoc();
    e.BeginHeader();
    e.Line(0, 0, 5, 0);
    e.EndHeader();
    e.Rectangle(-50, -50, 9000, 9000, false); // outside the band: recorded anyway
    e.NewPage();
    e.EndDoc();
    int begins = 0;
    for (const std::string& entry : e.Log) {
        begins += entry == "BeginPage";
    }
    EXPECT_EQ(begins, 2);
    // The header's line is repeated on page 2, while the rectangle stays on page 1 and must be
    // sought in the whole log.
    EXPECT_EQ(e.LastPage(), (Lines{"Line 0,0 5,0 w1"}));
    EXPECT_NE(std::find(e.Log.begin(), e.Log.end(), "Rect -50,-50 9000,9000 nobrush"), e.Log.end());
}

TEST(ShapeDispatch, ItemsMadeByHandGoToTheirHooksAndShortItemsAreSkipped) {
    ShapeLogEngine e;
    e.BeginDoc();
    auto add = [&](std::unique_ptr<TzkDocumentItem> item) { e.AddDocumentItem(std::move(item)); };

    auto joined = std::make_unique<TzkShapeItem>(TzkShapeType::stLine, false);
    joined->Points = {{1, 1}, {2, 2}};
    // Set on the item, not on its pen; the entry must show join3 cap2.
    joined->PenJoinStyle = TzkPenJoinStyle::pjsRound;
    joined->PenCapStyle = TzkPenCapStyle::pcsSquare;
    add(std::move(joined));
    // Each of these types needs more than one point, so a single point must keep the item from its
    // hook.
    for (TzkShapeType t : {TzkShapeType::stLine, TzkShapeType::stRoundRect, TzkShapeType::stArc,
                           TzkShapeType::stPie, TzkShapeType::stChord}) {
        auto shortItem = std::make_unique<TzkShapeItem>(t, true);
        shortItem->Points = {{1, 1}}; // fewer points than the type needs
        add(std::move(shortItem));
    }
    add(std::make_unique<TzkShapeItem>(TzkShapeType::stPolygon, false)); // no points

    auto polyShape = [](std::initializer_list<TzkShapeType> types) {
        auto item = std::make_unique<TzkPolyShapeItem>();
        for (TzkShapeType t : types) {
            item->Shapes.push_back(std::make_unique<TzkShapeItem>(t, false));
        }
        return item;
    };
    // A polygon in front makes the group closed even with a polyline after it, a polyline in front
    // makes it open, and a line in front drops the whole item, though a polygon follows.
    add(polyShape({TzkShapeType::stPolygon, TzkShapeType::stPolyLine}));
    add(polyShape({TzkShapeType::stPolyLine}));
    add(polyShape({TzkShapeType::stLine, TzkShapeType::stPolygon})); // skipped
    add(polyShape({}));                                              // skipped

    auto pp = std::make_unique<TzkPolyPolygonItem>();
    pp->SetPolygons({{0, 0}, {1, 0}, {1, 1}, {5, 5}, {6, 5}, {6, 6}}, {3, 3});
    add(std::move(pp));
    auto clip = std::make_unique<TzkClipItem>();
    clip->ClipRects = {Rect(0, 0, 5, 5)};
    add(std::move(clip));
    auto path = std::make_unique<TzkPathItem>();
    path->PathOperation = TzkPathOperation::poStrokePath;
    add(std::move(path));
    auto eof = std::make_unique<TzkEOFItem>();
    eof->Status = true;
    add(std::move(eof));
    auto draw = std::make_unique<TzkPolyDrawItem>();
    draw->Points = {{0, 0}, {1, 1}};
    draw->Operations = {6, 2};
    add(std::move(draw));
    e.Line(0, 0, 1, 0); // a recorded shape: join and cap back to none
    e.EndDoc();
    EXPECT_EQ(e.LastPage(), (Lines{"Line 1,1 2,2 w1 join3 cap2", "PolyPoly 2 closed",
                                   "PolyPoly 1 open", "PolyPolygon 2", "Clip 1", "Path 6", "EOF 1",
                                   "PolyDraw 2", "Line 0,0 1,0 w1"}));
}

TEST(PolyPolygonItem, CountsMustFitThePoints) {
    TzkPolyPolygonItem item;
    // 2 + 1 asks for three points where there are two.
    EXPECT_THROW(item.SetPolygons({{0, 0}, {1, 1}}, {2, 1}), EInvalidPointIndex);
    // The sum is 0 and would fit, so the negative count itself must be refused.
    EXPECT_THROW(item.SetPolygons({{0, 0}, {1, 1}}, {-1, 1}), EInvalidPointIndex);
    item.SetPolygons({{0, 0}, {1, 1}, {2, 2}, {3, 3}}, {3, 1});
    EXPECT_EQ(item.NoPoly, 2);
    // The first element is the total, 3 + 1 = 4; the counts of the polygons follow from index 1.
    EXPECT_EQ(item.NoPoints, (std::vector<int>{4, 3, 1}));
    // Counts set by hand that reach beyond the points are cut at the end of the array.
    item.NoPoints = {99, 3, 50, -4};
    item.NoPoly = 5;
    const auto polys = item.Polygons();
    ASSERT_EQ(polys.size(), 3u);
    EXPECT_EQ(polys[0].size(), 3u);
    EXPECT_EQ(polys[1].size(), 1u);
    EXPECT_EQ(polys[2].size(), 0u);
}

TEST(PageBorder, OnlyTheSidesSetAreDrawnOnEveryPageAtTheMargins) {
    struct Case {
        bool left, right, top, bottom;
        Lines expected;
    };
    // Sides are drawn in the order left, right, top, bottom. On the 400 by 300 page the margins
    // put the right side at 400 - 30 = 370 and the bottom at 300 - 40 = 260.
    const Case cases[] = {
        {false, false, true, false, {"Line 10,20 370,20 w2"}},
        {true,
         true,
         true,
         true,
         {"Line 10,20 10,260 w2", "Line 370,20 370,260 w2", "Line 10,20 370,20 w2",
          "Line 10,260 370,260 w2"}},
        {false, false, false, false, {}},
    };
    for (const Case& c : cases) {
        ShapeLogEngine e;
        e.Page().SetLeftMargin(10);
        e.Page().SetTopMargin(20);
        e.Page().SetRightMargin(30);
        e.Page().SetBottomMargin(40);
        e.PageBorder().DrawLeft = c.left;
        e.PageBorder().DrawRight = c.right;
        e.PageBorder().DrawTop = c.top;
        e.PageBorder().DrawBottom = c.bottom;
        e.PageBorder().Width = 2;
        e.BeginDoc();
        e.NewPage();
        e.NewPage();
        e.EndDoc();
        Lines expectedLog;
        // BeginDoc opens the first page and each NewPage one more, so three in all; comparing the
        // whole log shows that the border comes right after each page start.
        for (int page = 0; page < 3; ++page) {
            expectedLog.push_back("BeginPage");
            expectedLog.insert(expectedLog.end(), c.expected.begin(), c.expected.end());
        }
        EXPECT_EQ(e.Log, expectedLog);
    }
}

TEST(PageBorder, IsDrawnWhenShapesAreNotRendered) {
    ShapeLogEngine e;
    e.PageBorder().DrawTop = true;
    e.SetItemsToRender({TzkItemsToRenderKind::irText});
    e.BeginDoc();
    e.Rectangle(0, 0, 10, 10, true);
    e.EndDoc();
    // irText alone filters out the rectangle, yet the border passes. With no margins set it runs
    // the full 400 pixels at the top.
    EXPECT_EQ(e.Log, (Lines{"BeginPage", "Line 0,0 400,0 w1"}));
}

} // namespace
} // namespace pressglint

// Vector output of the PDF engine: the operators of each shape kind, hatch patterns, paths,
// clips and their save/restore balance, and what mupdf draws from them.
#include "PdfEngineFixture.h"

#include "engine/zkShapeItems.h"
#include "pdf/zkPDFVector.h"
#include "support/PdfProbe.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace pressglint::test {
namespace {

// Draws shapes, paths, clips, borders and images through the PDF engine and checks the result
// twice over: as operator text in the uncompressed content streams and as pixels of the rendered
// page. Write leaves a finished file at Path(); Items reduces its first page to the drawing
// operators, and Render reads the same file, so it needs a completed document first and sees the
// latest one. Expected operators are in points from the bottom left: the 400 x 300 pixel page is
// 300 x 225 points, so pixel (10, 10) appears as 7.5, 217.5.
constexpr std::uint32_t CWhite = 0xFFFFFF;

/// The content streams of the pages of an uncompressed file, in page order.
std::vector<std::string> PageContents(const std::string& pdf) {
    std::vector<std::string> out;
    // Searches the raw bytes, which works because the documents here are written without
    // compression. The order is that of the references in the file.
    for (std::size_t at = pdf.find("/Contents "); at != std::string::npos;
         at = pdf.find("/Contents ", at + 1)) {
        // Skips the ten characters of "/Contents " and reads the object number; stoi stops at the
        // blank after it, so "/Contents 5 0 R" gives 5.
        out.push_back(StreamData(pdf, std::stoi(pdf.substr(at + 10))));
    }
    return out;
}

/// The item operators of a content stream: what follows the scaling line and the (empty)
/// background block, without the closing line ends.
std::string ItemText(const std::string& content) {
    // Holds for pages at the native resolution only, where the scale is 1.0000. Tests with another
    // input resolution work on the whole stream from PageContents instead.
    const std::string head = "q 1.0000 0 0 1.0000 0 0 cm\r\n\r\nq\r\n\r\nQ";
    EXPECT_EQ(content.substr(0, head.size()), head);
    // EXPECT_EQ above reports a wrong head but carries on, and substr throws for a start beyond
    // the end, hence the min.
    std::string body = content.substr(std::min(head.size(), content.size()));
    if (body.size() >= 4 && body.substr(body.size() - 4) == "\r\n\r\n") {
        body.resize(body.size() - 4);
    }
    return body;
}

/// Save depth through a content stream: the lowest depth reached after the first q, and
/// the depth at the end.
struct SaveDepth {
    int Lowest = 0, Final = 0;
};
// Counts q and Q where they stand alone between white space. "q q Q Q" passes through depths 1, 2,
// 1, 0 and gives Lowest 0 and Final 0; "q q Q" gives 1 and 1.
SaveDepth SaveDepthOf(const std::string& content) {
    std::istringstream tokens(content);
    std::string t;
    // The large start value lets the first recorded depth become the minimum; it remains if the
    // stream has no q at all.
    SaveDepth d{1 << 20, 0};
    bool started = false;
    while (tokens >> t) {
        if (t == "q") {
            ++d.Final;
            started = true;
        } else if (t == "Q") {
            --d.Final;
        }
        if (started) {
            d.Lowest = std::min(d.Lowest, d.Final);
        }
    }
    return d;
}

class VectorTest : public PdfEngineTest {
protected:
    /// A 400 x 300 pixel page without background, uncompressed; `draw` runs on page 1.
    std::string Write(const std::function<void(TProbeEngine&)>& draw, int pages = 1,
                      int inputRes = CPixelsPerInch) {
        TProbeEngine e;
        Configure(e, Path(), 400, 300); // page sizes are native, whatever the input resolution
        // With 192 here, caller coordinates are half a native pixel, while the page keeps its 400
        // x 300 native pixels.
        e.SetInputXRes(inputRes);
        e.SetInputYRes(inputRes);
        // Without a background colour the second q/Q pair of the page stays empty, as ItemText
        // expects.
        e.SetBackgroundColor(clNone);
        // The tests search the file as plain text, for operators as well as for "/Contents ".
        e.Compression().SetEnabled(false);
        e.BeginDoc();
        draw(e);
        // Page 1 is already drawn, so the loop starts at 1. `draw` runs again on the same engine,
        // which still has the pen and brush the previous run left.
        for (int i = 1; i < pages; ++i) {
            e.NewPage();
            draw(e);
        }
        e.EndDoc();
        EXPECT_TRUE(QpdfCheck(Path()));
        return ReadFileText(Path());
    }
    /// Page 1's item operators.
    std::string Items(const std::function<void(TProbeEngine&)>& draw) {
        const auto pages = PageContents(Write(draw));
        // front() of an empty vector is undefined, so a file without pages gives an empty text.
        return pages.empty() ? "" : ItemText(pages.front());
    }
    // Renders at one image pixel per native pixel, so at the native resolution the coordinates
    // passed to the drawing calls can be looked up in the image directly.
    RgbImage Render(int page = 1) {
        return RenderPage(Path(), page, 400, 300, Dir.Path().string());
    }
};

void AddItem(TzkCustomDocumentEngine& e, std::unique_ptr<TzkDocumentItem> item) {
    e.AddDocumentItem(std::move(item));
}
// The item gets neither pen nor brush. Paths that are to be painted with given colours are
// therefore built by hand, as in RecordedPathsAreFilledStrokedOrDropped.
void AddPath(TzkCustomDocumentEngine& e, TzkPathOperation op, std::uint32_t mode = 0,
             bool alternate = false) {
    auto item = std::make_unique<TzkPathItem>();
    item->PathOperation = op;
    item->Mode = mode;
    item->FillAlternate = alternate;
    e.AddDocumentItem(std::move(item));
}
// A call with `restore` set and no rectangles asks for the end of the clip instead of a new one.
void AddClip(TzkCustomDocumentEngine& e, std::uint32_t mode, std::vector<TRect> rects,
             bool restore = false) {
    auto item = std::make_unique<TzkClipItem>();
    item->Mode = mode;
    item->ClipRects = std::move(rects);
    item->Restore = restore;
    e.AddDocumentItem(std::move(item));
}
// The clip tests use this item to end an open clip; the operators then show a Q in its place.
void AddEOF(TzkCustomDocumentEngine& e) {
    auto item = std::make_unique<TzkEOFItem>();
    item->Status = true;
    e.AddDocumentItem(std::move(item));
}

// --- operators ---------------------------------------------------------------------------------

TEST_F(VectorTest, OperatorsOfSimpleShapes) {
    // Every case is drawn by a new engine on a page of its own, so a pen or brush changed in one
    // case does not reach the next.
    struct Case {
        const char* name;
        std::function<void(TProbeEngine&)> draw;
        std::string expected;
    };
    const Case cases[] = {
        {"solid line", [](TProbeEngine& e) { e.Line(10, 10, 100, 10); },
         "\r\nq []0 d 0.7500 w 0.0000 0.0000 0.0000 RG 7.5000 217.5000 m 75.0000 217.5000 l "
         "S\r\nQ"},
        {"dashed wide line",
         [](TProbeEngine& e) {
             e.Pen().Style = TPenStyle::psDash;
             // 4 pixels are 3 points, hence "3.0000 w".
             e.Pen().Width = 4;
             e.Pen().Color = clRed;
             e.Line(0, 0, 40, 0);
         },
         "\r\nq [16 8]0 d 3.0000 w 1.0000 0.0000 0.0000 RG 0.0000 225.0000 m 30.0000 225.0000 l "
         "S\r\nQ"},
        {"clear pen line",
         [](TProbeEngine& e) {
             e.Pen().Style = TPenStyle::psClear;
             e.Line(0, 0, 40, 0);
         },
         ""},
        {"clear pen, clear brush rectangle",
         [](TProbeEngine& e) {
             e.Pen().Style = TPenStyle::psClear;
             e.Brush().Style = TBrushStyle::bsClear;
             e.Rectangle(0, 0, 40, 40, true);
         },
         ""},
        {"filled rectangle",
         [](TProbeEngine& e) {
             e.Brush().Color = clBlue;
             // 40 x 20 pixels are 30 x 15 points, and the lower edge lies at 225 - 15 = 210. Fill
             // and outline are two separate rectangles: first "re f", then "re s" with the pen.
             e.Rectangle(0, 0, 40, 20, true);
         },
         "\r\nq\r\n0.0000 0.0000 1.0000 rg 0.0000 210.0000 30.0000 15.0000 re f []0 d 0.7500 w "
         "0.0000 0.0000 0.0000 RG 0.0000 210.0000 30.0000 15.0000 re s\r\nQ"},
        {"Bezier of three points",
         [](TProbeEngine& e) {
             const std::vector<TzkPoint> p{{0, 0}, {10, 10}, {20, 0}};
             // The second argument is the index of the last point, not the count: three points are
             // passed as 2. A curve needs a start and three more points, so nothing is drawn.
             e.PolyBezier(p, 2);
         },
         ""},
        {"Bezier of four points",
         [](TProbeEngine& e) {
             const std::vector<TzkPoint> p{{0, 0}, {40, 0}, {40, 40}, {0, 40}};
             // One full curve: the first point goes to m, the other three to c. 40 pixels are 30
             // points, so the y of 40 becomes 225 - 30 = 195.
             e.PolyBezier(p, 3);
         },
         "\r\nq\r\n[]0 d 0.7500 w 0.0000 0.0000 0.0000 RG 0.0000 225.0000 m 30.0000 225.0000 "
         "30.0000 195.0000 0.0000 195.0000 c S\r\nQ"},
        {"open poly-line",
         [](TProbeEngine& e) {
             const std::vector<TzkPoint> p{{0, 0}, {40, 0}, {40, 40}};
             // The figure stays open: it ends in S, which strokes without closing, where s would
             // add the line back to the start.
             e.PolyLine(p, 2);
         },
         "\r\nq\r\n[]0 d 0.7500 w 0.0000 0.0000 0.0000 RG 0.0000 225.0000 m 30.0000 225.0000 l "
         "30.0000 195.0000 l  S \r\nQ"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Items(c.draw), c.expected) << c.name;
    }
}

TEST_F(VectorTest, LineStyleCarriesDashJoinAndCap) {
    TProbeEngine e;
    EXPECT_EQ(e.GetLineStyle(TPenStyle::psSolid), "[]0 d ");
    EXPECT_EQ(e.GetLineStyle(TPenStyle::psDashDotDot), "[8 4 2 4 2 8]0 d ");
    // This style yields no dash operator at all, unlike the solid one, which resets the pattern
    // with "[]0 d".
    EXPECT_EQ(e.GetLineStyle(TPenStyle::psInsideFrame), "");
    // Join and cap come from the shape item being replayed.
    const std::string items = Items([](TProbeEngine& engine) {
        auto item = std::make_unique<TzkShapeItem>(TzkShapeType::stLine, false);
        item->Points = {{0, 0}, {10, 0}};
        item->PenJoinStyle = TzkPenJoinStyle::pjsBevel;
        item->PenCapStyle = TzkPenCapStyle::pcsRound;
        AddItem(engine, std::move(item));
    });
    // In PDF, "2 j" is the bevel join and "1 J" the round cap. Both must come before the width,
    // and calls without a shape item, such as Line above, write neither.
    EXPECT_NE(items.find("q []0 d 2 j 1 J 0.7500 w"), std::string::npos) << items;
}

TEST_F(VectorTest, EllipseOfASquareUsesTheQuarterCircleControlDistance) {
    // The path starts at the top middle and runs clockwise, a quarter per curve. The control
    // points are the centre plus or minus the distance: 37.5 + 20.7107 = 58.2107 and 37.5 -
    // 20.7107 = 16.7893.
    const std::string items = Items([](TProbeEngine& e) { e.Ellipse(0, 0, 100, 100, false); });
    // Centre (37.5, 187.5), radius 37.5, control distance 0.5522847 x 37.5 = 20.7107.
    EXPECT_NE(items.find("37.5000 225.0000 m 58.2107 225.0000 75.0000 208.2107 75.0000 187.5000 c "
                         "75.0000 166.7893 58.2107 150.0000 37.5000 150.0000 c "
                         "16.7893 150.0000 0.0000 166.7893 0.0000 187.5000 c "
                         "0.0000 208.2107 16.7893 225.0000 37.5000 225.0000 c s"),
              std::string::npos)
        << items;
    // A box of 2 x 2 has radius 1, so the difference is the factor itself, 4/3 x (sqrt(2) - 1).
    const TzkEllipseCtrlPoints k = GetEllipseCtrlPts(0, 0, 2, 2);
    EXPECT_NEAR(k.X4 - k.X3, 0.5522847, 1e-7);
}

TEST_F(VectorTest, ArcsStartAndEndInTheirDirections) {
    // From the right of the centre counter-clockwise to the top: one quarter.
    std::string items = Items([](TProbeEngine& e) { e.Arc(0, 0, 100, 100, 100, 50, 50, 0); });
    // The start direction (100, 50) is the point 75, 187.5 and the end direction (50, 0) is 37.5,
    // 225. The arc is stroked with S and thus stays open.
    EXPECT_NE(items.find("75.0000 187.5000 m 75.0000 208.2107 58.2107 225.0000 37.5000 225.0000 c "
                         "S"),
              std::string::npos)
        << items;
    // Equal directions: a full turn in four quarter curves, back at the start.
    items = Items([](TProbeEngine& e) { e.Arc(0, 0, 100, 100, 50, 0, 50, 0); });
    std::size_t curves = 0;
    // " c" would also match the "cm" of the scaling line, but Items has already cut that off.
    for (std::size_t at = items.find(" c"); at != std::string::npos;
         at = items.find(" c", at + 1)) {
        ++curves;
    }
    EXPECT_EQ(curves, 4u) << items;
    EXPECT_NE(items.find("37.5000 225.0000 m"), std::string::npos) << items;
    EXPECT_NE(items.find("37.5000 225.0000 c S"), std::string::npos) << items;
}

TEST_F(VectorTest, RoundRectCornerLargerThanTheRectangleTakesItsSizePlusOne) {
    // Half of 41 pixels is 20.5, times 0.75 is 15.375 points; going one pixel back, 0.75 points,
    // ends at 14.625.
    const std::string items =
        Items([](TProbeEngine& e) { e.RoundRect(0, 0, 40, 20, 100, 100, false); });
    // The corner box is 41 x 21: its top middle is at x 15.375; the straight top edge is
    // 40 - 41 = -1 pixel long.
    EXPECT_NE(items.find("15.3750 225.0000 m 14.6250 225.0000 l"), std::string::npos) << items;
}

TEST_F(VectorTest, HatchPatternIsWrittenOncePerDocument) {
    const std::string pdf = Write(
        [](TProbeEngine& e) {
            e.Brush().Style = TBrushStyle::bsHorizontal;
            e.Rectangle(0, 0, 100, 100, true);
            e.Rectangle(200, 0, 300, 100, true);
            e.Brush().Style = TBrushStyle::bsCross;
            e.Ellipse(0, 150, 100, 250, true);
        },
        2);
    // Two pages with three hatched shapes each make six fills, but just two styles occur, so two
    // pattern objects are expected.
    std::size_t patterns = 0;
    for (std::size_t at = pdf.find("/PatternType 1"); at != std::string::npos;
         at = pdf.find("/PatternType 1", at + 1)) {
        ++patterns;
    }
    EXPECT_EQ(patterns, 2u);
    EXPECT_NE(pdf.find("/Pattern <</PH "), std::string::npos);
    EXPECT_NE(pdf.find("/PC "), std::string::npos);
    // The horizontal pattern is one line across the middle of a cell 5 points wide.
    EXPECT_NE(pdf.find("0 2.5 m 5 2.5 l S"), std::string::npos);
    // The colour is given where the pattern is used, in front of its name, so one pattern object
    // can serve brushes of different colours.
    EXPECT_NE(pdf.find("/CSP cs 1.0000 1.0000 1.0000 /PH scn n "), std::string::npos);

    TProbeEngine e;
    EXPECT_EQ(e.GetPattern(TBrushStyle::bsSolid), "");
    // The first request for a style takes one new object number, the second finds the stored
    // pattern; the solid style asked for before takes none and has no name.
    const int before = e.LastObjNo();
    EXPECT_EQ(e.GetPattern(TBrushStyle::bsDiagCross), "PDC");
    EXPECT_EQ(e.GetPattern(TBrushStyle::bsDiagCross), "PDC");
    EXPECT_EQ(e.LastObjNo(), before + 1);
    EXPECT_EQ(e.FPattern.size(), 1u);
}

TEST_F(VectorTest, CompletePDFPathPicksThePaintingOperator) {
    TPen pen, clearPen;
    clearPen.Style = TPenStyle::psClear;
    TBrush brush, clearBrush;
    clearBrush.Style = TBrushStyle::bsClear;
    // A null pen or brush counts like a clear one. With both painting, the result is "b*", which
    // closes the figure even though closing was not asked for; the star means even-odd filling.
    EXPECT_EQ(TzkCustomPDFEngine::CompletePDFPath(&pen, &brush, false), "b*");
    EXPECT_EQ(TzkCustomPDFEngine::CompletePDFPath(&clearPen, &brush, false), "f*");
    // The last argument chooses between s, which closes the outline first, and S, which does not.
    EXPECT_EQ(TzkCustomPDFEngine::CompletePDFPath(&pen, nullptr, true), "s");
    EXPECT_EQ(TzkCustomPDFEngine::CompletePDFPath(&pen, &clearBrush, false), "S");
    // Nothing paints, but a PDF path must still be ended, which n does without leaving a mark.
    EXPECT_EQ(TzkCustomPDFEngine::CompletePDFPath(nullptr, nullptr, false), "n");
}

// --- clips and their save/restore balance ------------------------------------------------------

TEST_F(VectorTest, ShapesInsideAClipHaveNoSaveOfTheirOwn) {
    const std::string items = Items([](TProbeEngine& e) {
        AddClip(e, 1, {Rect(0, 0, 40, 40)});
        e.Line(0, 0, 10, 0);
        e.Rectangle(0, 0, 10, 10, true);
        AddEOF(e);
        e.Line(0, 0, 10, 0);
    });
    // The clip brings its own save. The line and the rectangle after it then start without q and
    // end without Q, and the end of the figure writes the Q that belongs to the clip.
    EXPECT_EQ(items.substr(0, 4), " q 0");
    EXPECT_NE(items.find(" W* n \r\n\r\n[]0 d"), std::string::npos) << items;
    // Once the clip has ended, the next line is wrapped in q and Q again.
    EXPECT_NE(items.find("re s\r\n Q \r\nq []0 d"), std::string::npos) << items;
    // Balanced item text ends at 0 here, because Items has cut off the page's opening q.
    EXPECT_EQ(SaveDepthOf(items).Final, 0);
}

TEST_F(VectorTest, EveryClipStateIsOpenedWithTheSaveThatEndsIt) {
    const TRect r1 = Rect(50, 50, 150, 150);
    struct Case {
        const char* name;
        std::function<void(TProbeEngine&)> draw;
    };
    // Records two sides of a triangle; closing the figure supplies the third, from (100, 150) back
    // to (50, 50).
    const auto triangle = [](TProbeEngine& e) {
        AddPath(e, TzkPathOperation::poBeginPath);
        e.Line(50, 50, 150, 50);
        e.Line(150, 50, 100, 150);
        AddPath(e, TzkPathOperation::poCloseFigure);
        AddPath(e, TzkPathOperation::poEndPath);
    };
    const Case cases[] = {
        {"path clip, mode 1, no earlier path clip",
         [&](TProbeEngine& e) {
             triangle(e);
             AddPath(e, TzkPathOperation::poSelectClipPath, 1);
             e.Rectangle(0, 0, 200, 200, true);
             AddEOF(e);
         }},
        {"path clip, mode 5 twice, then mode 1",
         [&](TProbeEngine& e) {
             // Each selection gets a freshly recorded path. Three clips in a row with a single end
             // must still leave no save open.
             for (std::uint32_t mode : {5u, 5u, 1u}) {
                 triangle(e);
                 AddPath(e, TzkPathOperation::poSelectClipPath, mode);
             }
             AddEOF(e);
         }},
        {"clip rectangle of another mode, then restore",
         [&](TProbeEngine& e) {
             AddClip(e, 2, {r1});
             e.Rectangle(0, 0, 200, 200, true);
             AddClip(e, 0, {}, true);
         }},
        {"nested region clip, then restore",
         [&](TProbeEngine& e) {
             AddClip(e, 1, {r1});
             // Two clips are opened but only one restore follows, and the page must still end
             // balanced.
             AddClip(e, 1, {r1, Rect(50, 50, 90, 90), Rect(100, 100, 150, 150)});
             e.Rectangle(0, 0, 200, 200, true);
             AddClip(e, 0, {}, true);
         }},
        {"mode 5 clip rectangle left open at the page end",
         [&](TProbeEngine& e) {
             // Nothing ends this clip, so the page has to finish with its save already closed.
             AddClip(e, 5, {r1});
             e.Rectangle(0, 0, 200, 200, true);
         }},
        {"path clip of another mode, then end of figure",
         [&](TProbeEngine& e) {
             triangle(e);
             AddPath(e, TzkPathOperation::poSelectClipPath, 3);
             AddEOF(e);
             // One clip selection is followed by two ends. A second Q for it would take the depth
             // below 1.
             AddEOF(e);
         }},
    };
    for (const Case& c : cases) {
        // Takes the whole stream rather than Items, because the page's own opening q has to be
        // counted as depth 1.
        const auto pages = PageContents(Write(c.draw));
        ASSERT_EQ(pages.size(), 1u);
        const SaveDepth d = SaveDepthOf(pages.front());
        // The page's own q is never closed by its stream, so both checks together allow exactly
        // one final depth: not below 1, since Lowest includes the end, and not above 1.
        EXPECT_GE(d.Lowest, 1) << c.name << ": a Q popped the page's own state\n" << pages.front();
        EXPECT_LE(d.Final, 1) << c.name << ": a save is never restored\n" << pages.front();
    }
}

TEST_F(VectorTest, AfterAPathClipEndsTheScalingOfThePageStillHolds) {
    // At 192 dpi the page's first state scales the content by one half; a restore that
    // popped it would draw the last square twice as large and far away.
    Write(
        [](TProbeEngine& e) {
            AddPath(e, TzkPathOperation::poBeginPath);
            e.Rectangle(0, 0, 200, 200, false);
            AddPath(e, TzkPathOperation::poEndPath);
            AddPath(e, TzkPathOperation::poSelectClipPath, 1);
            AddEOF(e);
            e.Pen().Style = TPenStyle::psClear;
            e.Brush().Color = clRed;
            e.Rectangle(200, 200, 300, 300, true);
        },
        1, 192);
    // Caller coordinates 200 to 300 are native 100 to 150, so (125, 125) is the middle of the red
    // square and (90, 90) and (160, 160) lie just outside it on either side.
    const RgbImage img = Render();
    EXPECT_EQ(img.At(125, 125), 0xFF0000u);
    EXPECT_EQ(img.At(90, 90), CWhite);
    EXPECT_EQ(img.At(160, 160), CWhite);
    EXPECT_EQ(img.At(300, 250), CWhite);
}

// --- rendering -----------------------------------------------------------------------------------

TEST_F(VectorTest, FilledInteriorsAndOutlinesAsDrawn) {
    Write([](TProbeEngine& e) {
        // A width of 3 reaches 1.5 pixels to each side of an edge, so the edge pixels sampled
        // below are covered fully and show the pure pen colour.
        e.Pen().Width = 3;
        e.Pen().Color = clBlue;
        e.Brush().Color = clRed;
        e.Rectangle(20, 20, 120, 100, true);
        e.Brush().Color = clLime;
        e.Ellipse(150, 20, 250, 100, true);
        e.RoundRect(280, 20, 380, 100, 40, 40, true);
        const std::vector<TzkPoint> tri{{20, 200}, {120, 200}, {70, 120}};
        e.Brush().Color = clYellow;
        e.Polygon(tri, 2, true);
        e.Brush().Color = clAqua;
        // The last four numbers give two directions from the centre (200, 180): right and up. The
        // figure runs counter-clockwise between them.
        e.Pie(150, 130, 250, 230, 250, 180, 200, 130, true); // upper-right quarter
        e.Chord(280, 130, 380, 230, 380, 180, 330, 130, true);
    });
    const RgbImage img = Render();
    EXPECT_EQ(img.At(70, 60), 0xFF0000u);  // rectangle inside
    EXPECT_EQ(img.At(20, 60), 0x0000FFu);  // its left edge
    EXPECT_EQ(img.At(70, 100), 0x0000FFu); // its bottom edge
    EXPECT_EQ(img.At(70, 110), CWhite);
    EXPECT_EQ(img.At(200, 60), 0x00FF00u); // ellipse inside
    EXPECT_EQ(img.At(155, 25), CWhite);    // outside the ellipse, inside its box
    EXPECT_EQ(img.At(330, 60), 0x00FF00u);
    // The corner box of 40 x 40 gives a radius of 20 around (300, 40); (282, 22) is about 25 away
    // from there and so stays white.
    EXPECT_EQ(img.At(282, 22), CWhite); // a rounded corner
    EXPECT_EQ(img.At(70, 180), 0xFFFF00u);
    EXPECT_EQ(img.At(225, 160), 0x00FFFFu); // the pie's quarter
    EXPECT_EQ(img.At(175, 160), CWhite);
    EXPECT_EQ(img.At(175, 205), CWhite);
    // The chord line runs through the points where x - y = 200. (360, 145) gives 215 and lies in
    // the filled segment, (335, 175) gives 160 and lies on the other side.
    EXPECT_EQ(img.At(360, 145), 0x00FFFFu); // the chord's segment
    EXPECT_EQ(img.At(335, 175), CWhite);    // beyond the chord line
}

TEST_F(VectorTest, DashedLinesHaveGaps) {
    Write([](TProbeEngine& e) {
        e.Pen().Width = 2;
        e.Line(0, 50, 400, 50);
        e.Pen().Style = TPenStyle::psDash;
        e.Line(0, 100, 400, 100);
        e.Pen().Style = TPenStyle::psDot;
        e.Line(0, 150, 400, 150);
    });
    const RgbImage img = Render();
    // Counts every pixel that is not pure white, so a pixel partly covered at the end of a dash
    // counts as inked too.
    auto inked = [&](int y) {
        int n = 0;
        for (int x = 0; x < 400; ++x) {
            n += img.At(x, y) != CWhite;
        }
        return n;
    };
    EXPECT_EQ(inked(50), 400);
    // Dash 16 on, 8 off (points): two thirds inked; dot 3 on, 4 off: three sevenths.
    EXPECT_NEAR(inked(100), 400 * 2 / 3, 25);
    // The tolerance is wider than for dashes because a dot and its gap take 7 points against 24,
    // which puts many more partly covered ends on the row.
    EXPECT_NEAR(inked(150), 400 * 3 / 7, 35);
}

TEST_F(VectorTest, EvenOddAndNonzeroFilling) {
    Write([](TProbeEngine& e) {
        // k = 0 is the left column with even-odd filling, k = 1 the right one, 150 pixels further,
        // with nonzero filling.
        for (int k = 0; k < 2; ++k) {
            auto pp = std::make_unique<TzkPolyPolygonItem>();
            pp->Brush.emplace();
            pp->Brush->Color = clBlue;
            pp->FillAlternate = k == 0;
            const double x = 20 + 150 * k;
            // Both squares run in the same direction, so points inside the inner one have winding
            // number 2: even-odd leaves a hole there and nonzero fills it. Reversing one square
            // would give a hole under both rules.
            pp->SetPolygons({{x, 20},
                             {x + 120, 20},
                             {x + 120, 140},
                             {x, 140},
                             {x + 30, 50},
                             {x + 90, 50},
                             {x + 90, 110},
                             {x + 30, 110}},
                            {4, 4});
            AddItem(e, std::move(pp));
            auto ps = std::make_unique<TzkPolyShapeItem>();
            ps->FillAlternate = k == 0;
            // The same two squares as separate shapes, the outer with inset 0 and the inner with
            // 30. The hole appears only if both shapes are filled as one path.
            for (double inset : {0.0, 30.0}) {
                auto s = std::make_unique<TzkShapeItem>(TzkShapeType::stPolygon, true);
                s->Brush->Color = clRed;
                s->Points = {{x + inset, 160 + inset},
                             {x + 120 - inset, 160 + inset},
                             {x + 120 - inset, 280 - inset},
                             {x + inset, 280 - inset}};
                ps->Shapes.push_back(std::move(s));
            }
            AddItem(e, std::move(ps));
        }
        // A five-pointed star polygon is filled by one rule with and without its outline.
        const std::vector<TzkPoint> star{{360, 20}, {390, 110}, {310, 55}, {410, 55}, {330, 110}};
        e.Brush().Color = clGreen;
        e.Polygon(star, 4, true);
        // The second star has the same form 140 pixels lower but no outline, so a different
        // painting operator is used; the filling rule must not change with it.
        e.Pen().Style = TPenStyle::psClear;
        const std::vector<TzkPoint> star2{
            {360, 160}, {390, 250}, {310, 195}, {410, 195}, {330, 250}};
        e.Polygon(star2, 4, true);
    });
    const RgbImage img = Render();
    EXPECT_EQ(img.At(360, 30), 0x008000u);  // a point of the star
    EXPECT_EQ(img.At(360, 70), CWhite);     // its middle: even-odd
    EXPECT_EQ(img.At(360, 170), 0x008000u); // without outline
    EXPECT_EQ(img.At(360, 210), CWhite);    // the same rule
    EXPECT_EQ(img.At(30, 30), 0x0000FFu);
    EXPECT_EQ(img.At(80, 80), CWhite); // even-odd: a hole
    EXPECT_EQ(img.At(230, 80), 0x0000FFu);
    EXPECT_EQ(img.At(30, 170), 0xFF0000u);
    EXPECT_EQ(img.At(80, 220), CWhite);
    EXPECT_EQ(img.At(230, 220), 0xFF0000u);
}

TEST_F(VectorTest, HatchesDrawLinesWithGapsBetween) {
    Write([](TProbeEngine& e) {
        e.Pen().Style = TPenStyle::psClear;
        // The brush colour is that of the hatch lines; the space between them stays white.
        e.Brush().Color = clBlack;
        e.Brush().Style = TBrushStyle::bsHorizontal;
        e.Rectangle(0, 0, 200, 200, true);
        e.Brush().Style = TBrushStyle::bsVertical;
        e.Rectangle(200, 0, 400, 200, true);
    });
    const RgbImage img = Render();
    // One line every 5 points (6.67 pixels): some rows inked, most white, down a column.
    int inkedRows = 0, inkedColumns = 0;
    // One index serves both halves: as a row at x 100 in the left rectangle and as a column offset
    // from 200 in the right one.
    for (int i = 10; i < 190; ++i) {
        inkedRows += img.At(100, i) != CWhite;
        inkedColumns += img.At(200 + i, 100) != CWhite;
    }
    // 180 pixels hold about 27 lines at 6.67 pixels each. The lower bound catches missing lines,
    // the upper one a solid fill.
    EXPECT_GE(inkedRows, 20);
    EXPECT_LE(inkedRows, 120);
    EXPECT_GE(inkedColumns, 20);
    EXPECT_LE(inkedColumns, 120);
    // Horizontal lines do not vary along a row; vertical lines do not vary down a column.
    for (int x = 20; x < 180; x += 7) {
        EXPECT_EQ(img.At(x, 100) != CWhite, img.At(100, 100) != CWhite);
        EXPECT_EQ(img.At(300, 20 + x) != CWhite, img.At(300, 100) != CWhite);
    }
}

TEST_F(VectorTest, ClippingKeepsShapesInsideTheClip) {
    Write([](TProbeEngine& e) {
        AddClip(e, 1, {Rect(100, 100, 200, 200)});
        e.Pen().Style = TPenStyle::psClear;
        e.Brush().Color = clRed;
        // Covers the whole page, so white outside 100 to 200 can come from the clip alone.
        e.Rectangle(0, 0, 400, 300, true);
        AddClip(e, 0, {}, true);
        e.Brush().Color = clBlue;
        e.Rectangle(300, 0, 400, 50, true);
    });
    const RgbImage img = Render();
    EXPECT_EQ(img.At(150, 150), 0xFF0000u);
    EXPECT_EQ(img.At(50, 50), CWhite);
    EXPECT_EQ(img.At(250, 150), CWhite);
    EXPECT_EQ(img.At(350, 25), 0x0000FFu); // after the restore: not clipped
}

TEST_F(VectorTest, RecordedPathsAreFilledStrokedOrDropped) {
    Write([](TProbeEngine& e) {
        // Records a triangle from x to x + 80 and then paints it through an item with its own
        // brush and a clear pen, so even the stroke-and-fill operation leaves no outline.
        auto fillPath = [&](double x, TzkPathOperation paint, TColor color) {
            AddPath(e, TzkPathOperation::poBeginPath);
            e.Line(x, 20, x + 80, 20);
            e.Line(x + 80, 20, x + 40, 100);
            AddPath(e, TzkPathOperation::poCloseFigure);
            AddPath(e, TzkPathOperation::poEndPath);
            auto item = std::make_unique<TzkPathItem>();
            item->PathOperation = paint;
            item->Brush.emplace();
            item->Brush->Color = color;
            item->Pen.emplace();
            item->Pen->Style = TPenStyle::psClear;
            AddItem(e, std::move(item));
        };
        fillPath(20, TzkPathOperation::poFillPath, clRed);
        fillPath(120, TzkPathOperation::poStrokeAndFillPath, clBlue);
        // Dropping the path must discard it even though the item carries a brush: the triangle at
        // 220 stays white.
        fillPath(220, TzkPathOperation::poAbortPath, clGreen);
        // A poly-draw path whose last curve lacks its points: the rest is not read.
        AddPath(e, TzkPathOperation::poBeginPath);
        auto draw = std::make_unique<TzkPolyDrawItem>();
        // The first three points form a triangle that contains the sample (60, 180); the fourth
        // point stands alone where a curve would need three.
        draw->Points = {{20, 150}, {100, 150}, {60, 250}, {20, 250}};
        draw->Operations = {6, 2, 3, 4};
        AddItem(e, std::move(draw));
        // Has a brush and no pen, so the recorded path is filled and gets no outline.
        auto fill = std::make_unique<TzkPathItem>();
        fill->PathOperation = TzkPathOperation::poFillPath;
        fill->Brush.emplace();
        fill->Brush->Color = clBlack;
        AddItem(e, std::move(fill));
    });
    const RgbImage img = Render();
    EXPECT_EQ(img.At(60, 40), 0xFF0000u);
    EXPECT_EQ(img.At(160, 40), 0x0000FFu);
    EXPECT_EQ(img.At(260, 40), CWhite);
    EXPECT_EQ(img.At(60, 180), 0x000000u);
}

TEST_F(VectorTest, LengthsFollowTheInputResolution) {
    // At 192 dpi, caller pixels are half a native pixel: a 4-pixel pen is 2 native pixels,
    // like the coordinates.
    const std::string pdf = Write(
        [](TProbeEngine& e) {
            e.Pen().Width = 4;
            e.Line(0, 200, 800, 200);
            e.Pen().Style = TPenStyle::psDash;
            e.Line(0, 400, 800, 400);
        },
        1, 192);
    const auto pages = PageContents(pdf);
    ASSERT_EQ(pages.size(), 1u);
    // Width and dash lengths are written at twice their 96 dpi values, and the page's scale of one
    // half brings them back: 6 points become 3, which is 4 native pixels, and "32 16" becomes 16
    // and 8.
    EXPECT_NE(pages[0].find("[]0 d 6.0000 w"), std::string::npos) << pages[0];
    EXPECT_NE(pages[0].find("[32 16]0 d 6.0000 w"), std::string::npos) << pages[0];
    const RgbImage img = Render();
    int thick = 0;
    // The line at caller y 200 lies at native y 100. Covering 4 pixels, it may touch a fifth row
    // through anti-aliasing.
    for (int y = 90; y < 110; ++y) {
        thick += img.At(200, y) != CWhite;
    }
    EXPECT_GE(thick, 4);
    EXPECT_LE(thick, 5);
    int inked = 0;
    for (int x = 0; x < 400; ++x) {
        inked += img.At(x, 200) != CWhite;
    }
    EXPECT_NEAR(inked, 400 * 2 / 3, 25); // dashes of 16 + 8 points, as at 96 dpi
}

TEST_F(VectorTest, PointCountsBeyondTheArraysAreNotRead) {
    const std::string items = Items([](TProbeEngine& e) {
        auto pp = std::make_unique<TzkPolyPolygonItem>();
        pp->Brush.emplace();
        pp->Points = {{0, 0}, {10, 0}, {10, 10}};
        pp->NoPoly = 3;
        // The output matches the counts from entry 1 on: 2, 5000 and 7 are cut to the three points
        // that exist, giving 2, 1 and 0. The 1000 in entry 0 is no polygon's count.
        pp->NoPoints = {1000, 2, 5000, 7}; // set by hand, beyond the points
        AddItem(e, std::move(pp));
        auto ps = std::make_unique<TzkPolyShapeItem>();
        ps->Shapes.push_back(std::make_unique<TzkShapeItem>(TzkShapeType::stPolygon, false));
        AddItem(e, std::move(ps)); // a part without points
    });
    // The first polygon has its two points, the second the one point left, the third none.
    EXPECT_NE(items.find("0.0000 225.0000 m \r\n7.5000 225.0000 l \r\nh\r\n7.5000 217.5000 m "
                         "\r\nh\r\n\r\n\r\nf"),
              std::string::npos)
        << items;
    EXPECT_EQ(items.find("s\r\nQ"), std::string::npos) << items; // the empty poly-shape: nothing
}

// --- page border
// ----------------------------------------------------------------------------------

TEST_F(VectorTest, PageBorderWithOnlyTopDrawsOneLinePerPageAtTheTopMargin) {
    // The border must appear in both rounds, also when the list of items to render leaves shapes
    // out.
    for (bool shapes : {true, false}) {
        TProbeEngine e;
        Configure(e, Path(), 400, 300);
        e.Compression().SetEnabled(false);
        e.Page().SetLeftMargin(20);
        e.Page().SetTopMargin(30);
        e.Page().SetRightMargin(40);
        e.PageBorder().DrawTop = true;
        e.PageBorder().Width = 2;
        if (!shapes) {
            e.SetItemsToRender({TzkItemsToRenderKind::irText, TzkItemsToRenderKind::irImage});
        }
        e.BeginDoc();
        e.Rectangle(100, 100, 200, 200, true);
        // Pages 2 and 3 get no drawing call, so whatever is on them comes from the border.
        e.NewPage();
        e.NewPage();
        e.EndDoc();
        ASSERT_TRUE(QpdfCheck(Path()));
        const auto pages = PageContents(ReadFileText(Path()));
        ASSERT_EQ(pages.size(), 3u);
        for (int page = 1; page <= 3; ++page) {
            const std::string& c = pages[static_cast<std::size_t>(page - 1)];
            std::size_t lines = 0;
            // " l S" ends a stroked line. The rectangle is written with re and therefore does not
            // add to the count.
            for (std::size_t at = c.find(" l S"); at != std::string::npos;
                 at = c.find(" l S", at + 1)) {
                ++lines;
            }
            EXPECT_EQ(lines, 1u) << c;
            const RgbImage img = Render(page);
            // The line lies at the top margin, 30, and runs from 20 to 400 - 40 = 360; 25 is
            // inside that range, 15 and 365 are outside.
            EXPECT_NE(img.At(200, 30), CWhite);
            EXPECT_NE(img.At(25, 30), CWhite);
            EXPECT_EQ(img.At(15, 30), CWhite); // the line runs from margin to margin
            EXPECT_EQ(img.At(365, 30), CWhite);
            EXPECT_EQ(img.At(200, 40), CWhite);
            EXPECT_EQ(img.At(20, 150), CWhite); // no left side
            // The rectangle (moved by the band's corner, 20, 30) is on page 1 only, and only
            // while shapes are rendered.
            EXPECT_EQ(img.At(170, 130) != CWhite, shapes && page == 1) << page;
        }
    }
}

} // namespace
} // namespace pressglint::test

namespace pressglint::test {
namespace {

// --- image frames
// ----------------------------------------------------------------------------------

/// A 20 x 20 red bitmap.
std::unique_ptr<TBitmap> RedSquare() {
    auto b = std::make_unique<TBitmap>(20, 20);
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            b->SetPixel(x, y, clRed);
        }
    }
    return b;
}

TEST_F(VectorTest, FramedImagesGetTheirFrameAndBackground) {
    // Positions are multiplied by f, so both resolutions describe the same native layout and share
    // one set of expected pixels. Pen width 3 is left unscaled.
    for (int inputRes : {CPixelsPerInch, 2 * CPixelsPerInch}) {
        const double f = static_cast<double>(inputRes) / CPixelsPerInch; // caller pixels a native
        Write(
            [&](TProbeEngine& e) {
                const auto red = RedSquare();
                e.ImageSettings().SetIsFrame(true);
                // Unstretched and centred, the small bitmap leaves most of the frame free, so the
                // yellow background shows at (80, 80) and the image at the centre (150, 100).
                e.ImageSettings().SetStretch(false);
                e.ImageSettings().SetCenter(true);
                e.Pen().Color = clBlue;
                e.Pen().Width = 3;
                e.Brush().Color = clYellow;
                e.DrawImage(zkRect(50 * f, 50 * f, 250 * f, 150 * f), *red);
                // Turned by 30 degrees about its top-left corner, left and bottom sides only.
                e.ImageSettings().SetInclination(30);
                e.Frame().SetIsTop(false);
                e.Frame().SetIsRight(false);
                // With a clear brush the turned frame gets no background, and the samples on its
                // two missing sides must be white.
                e.Brush().Style = TBrushStyle::bsClear;
                e.DrawImage(zkRect(100 * f, 180 * f, 200 * f, 260 * f), *red);
            },
            1, inputRes);
        const RgbImage img = Render();
        EXPECT_EQ(img.At(50, 100), 0x0000FFu) << inputRes;  // left side
        EXPECT_EQ(img.At(250, 100), 0x0000FFu) << inputRes; // right side, as wide as asked
        EXPECT_EQ(img.At(150, 50), 0x0000FFu) << inputRes;
        EXPECT_EQ(img.At(80, 80), 0xFFFF00u) << inputRes; // background
        const std::uint32_t image = img.At(150, 100);     // the image (JPEG: nearly red)
        EXPECT_TRUE((image >> 16) > 0xF0 && (image & 0xFFFF) < 0x1010) << std::hex << image;
        EXPECT_EQ(img.At(260, 100), CWhite) << inputRes;
        // The turned frame: P0 (100, 180), top side towards (186.6, 130), left side towards
        // (140, 249.3) on the page (y down).
        EXPECT_EQ(img.At(120, 215), 0x0000FFu) << inputRes; // middle of the left side
        // From the lower left corner (140, 249.3), half the bottom side adds 43.3 to x and takes
        // 25 from y, which gives (183.3, 224.3).
        EXPECT_EQ(img.At(183, 224), 0x0000FFu) << inputRes; // middle of the bottom side
        EXPECT_EQ(img.At(143, 155), CWhite) << inputRes;    // no top side
        EXPECT_EQ(img.At(207, 165), CWhite) << inputRes;    // no right side
    }
}

} // namespace
} // namespace pressglint::test

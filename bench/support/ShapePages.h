#pragma once
/// \file
/// The pages of the writer comparison: shapes and images described once, so that the engine
/// and the peer library draw exactly the same things. Coordinates are points on an A4 page
/// with the origin at the top-left corner, y downwards.

#include "bench/support/BenchImages.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace pressglint::bench {

inline constexpr double CPageWidthPt = 595.0;
inline constexpr double CPageHeightPt = 842.0;

enum class TShapeKind : std::uint8_t { skLine, skRect, skEllipse, skPolygon, skPolyLine, skBezier };

struct TShapePoint {
    double X = 0, Y = 0;
};

/// One shape: lines and rectangles use the first two points as corners; ellipses their
/// bounding box; polygons and poly-lines all points; Bezier curves a start point and three
/// points a segment.
struct TShape {
    TShapeKind Kind = TShapeKind::skLine;
    std::vector<TShapePoint> Points;
    int PenWidth = 1;         ///< pixels (1/96 inch)
    bool Dashed = false;      ///< the pen's dash style ("[16 8]" pixels)
    std::uint32_t PenRGB = 0; ///< 0xRRGGBB
    bool Filled = false;
    std::uint32_t FillRGB = 0;
};

/// An image placed on a page, in points.
struct TPlacement {
    double X = 0, Y = 0, Width = 0, Height = 0;
};

/// One page: its shapes, where the shared logo goes and where the page's own photo goes.
struct TShapePage {
    std::vector<TShape> Shapes;
    TPlacement Logo;
    TPlacement Photo;
};

/// Page `index` of a document with `shapes` shapes a page (the same for every run).
TShapePage MakeShapePage(int index, int shapes);

/// A JPEG of a photograph stand-in (4:2:0 baseline, TurboJPEG), one of a few distinct ones.
std::vector<std::uint8_t> PhotoJPEG(int index, int width, int height, int quality);

/// Everything one run of the writer comparison draws, made before its clock starts.
struct TWriterInputs {
    TImage8 Logo;                                  ///< 240 x 120 RGB, shared by every page
    std::vector<std::vector<std::uint8_t>> Photos; ///< 800 x 600 JPEGs; page i has i % size
    std::vector<TShapePage> Pages;
};

/// The main program of a writer under comparison, `name`: reads PAGES SHAPES OUTPUT.pdf from
/// the command line, makes the inputs, runs `write` (the measured part: the whole document
/// into the file) and prints "write_seconds=S". Returns the exit status: 0, 1 when writing
/// failed (the error on stderr), 2 for bad arguments.
int RunWriterComparison(
    const char* name, int argc, char** argv,
    const std::function<void(const char* fileName, const TWriterInputs& inputs)>& write);

} // namespace pressglint::bench

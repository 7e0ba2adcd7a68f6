#pragma once
/// \file
/// TzkShapeRaster, the small aliased rasteriser behind the base engine's shape fallback:
/// it fills polygons by the even-odd or the nonzero rule and strokes poly-lines with a pen's
/// width, colour and dash style, into a 32-bit bitmap whose pixels start fully transparent.
/// Coordinates are bitmap pixels: a fill covers the pixels whose centres lie inside; a stroke
/// along integer coordinates covers the pixels those coordinates name.

#include "engine/zkUtils3.h"
#include "platform/graphics/Graphics.h"

#include <memory>
#include <span>
#include <vector>

namespace pressglint {

class TzkShapeRaster {
public:
    /// A transparent pf32bit bitmap of width x height (alpha 0 everywhere, Transparent set).
    TzkShapeRaster(int width, int height);

    TBitmap& Bitmap() { return *FBitmap; }
    /// Hands the bitmap over; the raster is empty afterwards.
    std::unique_ptr<TBitmap> TakeBitmap() { return std::move(FBitmap); }

    /// Fills the polygons (each implicitly closed) with the brush: a solid colour, a hatch
    /// (8-pixel cells, the gaps stay transparent) or nothing for bsClear.
    void Fill(std::span<const std::vector<TzkPoint>> polygons, const TBrush& brush, bool evenOdd);
    /// Strokes the poly-line (closed: back to its first point) with the pen: nothing for
    /// psClear, dashes for the dashed styles, width max(1, Width), round joins and ends for
    /// wide pens.
    void Stroke(std::span<const TzkPoint> points, bool closed, const TPen& pen);

    // Outlines of curved shapes as poly-lines, in the coordinates given.

    /// The ellipse inscribed in the box (x1, y1)-(x2, y2), closed (first point not repeated).
    static std::vector<TzkPoint> EllipseOutline(double x1, double y1, double x2, double y2);
    /// The arc of that ellipse from the direction of `start` counter-clockwise (as seen with
    /// y growing downwards) to the direction of `end`; a full turn when the directions are
    /// equal. First and last points are the arc's ends.
    static std::vector<TzkPoint> ArcOutline(double x1, double y1, double x2, double y2,
                                            TzkPoint start, TzkPoint end);
    /// A rectangle with corners rounded by an ellipse of `w` x `h` (clamped to the box).
    static std::vector<TzkPoint> RoundRectOutline(double x1, double y1, double x2, double y2,
                                                  double w, double h);
    /// The cubic curves of a start point and groups of three further points (an incomplete
    /// last group is dropped).
    static std::vector<TzkPoint> BezierOutline(std::span<const TzkPoint> points);

private:
    template <typename Plot>
    void ScanFill(std::span<const std::vector<TzkPoint>> polygons, bool evenOdd, Plot plot);
    void Put(int x, int y, TColor rgb);

    std::unique_ptr<TBitmap> FBitmap;
};

} // namespace pressglint

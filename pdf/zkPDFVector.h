#pragma once
/// \file
/// Building blocks of the PDF writer's vector output that need no engine: the dash texts
/// of the pen styles, the hatch patterns, the Bezier control points of an ellipse and the
/// curve operator. The encoders themselves are members of TzkCustomPDFEngine
/// (zkCstPDFEng_vector.cpp).

#include "engine/zkUtils3.h"
#include "platform/graphics/Graphics.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pressglint {

/// State of the path being recorded between a begin-path item and its painting.
enum class TzkPathStatus : std::uint8_t { psPathBegins, psPathEnds, psNoPath };

/// The Bezier points of an ellipse in PDF space: X1 .. X5 from left to right, Y1 .. Y5 from
/// top to bottom (Y1 is the largest y).
struct TzkEllipseCtrlPoints {
    double X1 = 0, X2 = 0, X3 = 0, X4 = 0, X5 = 0;
    double Y1 = 0, Y2 = 0, Y3 = 0, Y4 = 0, Y5 = 0;
};

/// Centre and radii of the ellipse of an arc, in PDF space.
struct TzkArcFrame {
    TzkPoint Centre;
    double RX = 0, RY = 0;
};

/// Control distance of a quarter ellipse as a fraction of its radius: 4/3 (sqrt 2 - 1).
inline constexpr double CEllipseKappa = 0.55228474983079339840;

/// The control points of the ellipse in the box with corners (x1, y1) and (x2, y2), given
/// in PDF space (y upwards).
TzkEllipseCtrlPoints GetEllipseCtrlPts(double x1, double y1, double x2, double y2);

/// One cubic curve: "x1 y1 x2 y2 x3 y3 c", or "x1 y1 x3 y3 y" when the second control point
/// equals the end point. Numbers as NumToStr.
std::string PDFCurveto(TzkPoint c1, TzkPoint c2, TzkPoint end);

/// The dash array of a pen style for the d operator, with each length multiplied by
/// `scale`: psSolid "[]0", psDash "[16 8]0", psDot "[3 4]0", psDashDot "[8 4 2 4]0",
/// psDashDotDot "[8 4 2 4 2 8]0" (at scale 1); empty for every other style.
std::string LineType(TPenStyle style, double scale = 1.0);
/// A dash array of the lengths, each times `scale` ("[a b]0"); lengths that are all zero or
/// not finite give a solid line ("[]0").
std::string DashArray(const std::vector<double>& lengths, double scale);

/// Whether `style` is one of the six hatch styles.
bool IsHatchBrush(TBrushStyle style);
/// Name of the tiling pattern of a hatch style ("PH", "PV", "PFD", "PBD", "PC", "PDC");
/// empty for the other styles.
std::string HatchPatternName(TBrushStyle style);
/// Content of the 5 x 5 cell of the hatch pattern `name`; empty for an unknown name.
std::string HatchPatternContent(const std::string& name);
/// Dictionary entries of every hatch pattern object: an uncoloured tiling pattern with a
/// 5 x 5 cell.
extern const char* const CHatchPatternDictionary;

} // namespace pressglint

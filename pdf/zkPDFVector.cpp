// Dash texts, hatch patterns, ellipse control points and the curve operator of the PDF
// writer's vector output.
#include "pdf/zkPDFVector.h"

#include "pdf/zkPDFUtils.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace pressglint {

TzkEllipseCtrlPoints GetEllipseCtrlPts(double x1, double y1, double x2, double y2) {
    TzkEllipseCtrlPoints e;
    e.X1 = std::min(x1, x2);
    e.X5 = std::max(x1, x2);
    e.X3 = (e.X1 + e.X5) / 2;
    e.X2 = e.X3 - CEllipseKappa * (e.X3 - e.X1);
    e.X4 = e.X3 + CEllipseKappa * (e.X3 - e.X1);
    e.Y1 = std::max(y1, y2);
    e.Y5 = std::min(y1, y2);
    e.Y3 = (e.Y1 + e.Y5) / 2;
    e.Y2 = e.Y3 + CEllipseKappa * (e.Y1 - e.Y3);
    e.Y4 = e.Y3 - CEllipseKappa * (e.Y1 - e.Y3);
    return e;
}

std::string PDFCurveto(TzkPoint c1, TzkPoint c2, TzkPoint end) {
    const std::string head = NumToStr(c1.X) + " " + NumToStr(c1.Y) + " ";
    if (c2 == end) {
        return head + NumToStr(end.X) + " " + NumToStr(end.Y) + " y";
    }
    return head + NumToStr(c2.X) + " " + NumToStr(c2.Y) + " " + NumToStr(end.X) + " " +
           NumToStr(end.Y) + " c";
}

std::string LineType(TPenStyle style, double scale) {
    std::vector<double> lengths;
    switch (style) {
    case TPenStyle::psSolid:
        return "[]0";
    case TPenStyle::psDash:
        lengths = {16, 8};
        break;
    case TPenStyle::psDot:
        lengths = {3, 4};
        break;
    case TPenStyle::psDashDot:
        lengths = {8, 4, 2, 4};
        break;
    case TPenStyle::psDashDotDot:
        lengths = {8, 4, 2, 4, 2, 8};
        break;
    default:
        return "";
    }
    return DashArray(lengths, scale);
}

std::string DashArray(const std::vector<double>& lengths, double scale) {
    bool any = false;
    for (double v : lengths) {
        if (!std::isfinite(v * scale) || v < 0) {
            return "[]0";
        }
        any = any || v * scale > 0;
    }
    if (!any) {
        return "[]0";
    }
    std::string s = "[";
    for (double v : lengths) {
        if (s.size() > 1) {
            s += ' ';
        }
        s += FloatToStrLocale(std::round(v * scale * 1e4) / 1e4); // the writer's precision
    }
    return s + "]0";
}

namespace {

struct TzkHatch {
    TBrushStyle Style;
    const char* Name;
    const char* Content;
};

constexpr std::array<TzkHatch, 6> CHatches{{
    {TBrushStyle::bsHorizontal, "PH", "2 J 2 j 0.3 w 0 2.5 m 5 2.5 l S"},
    {TBrushStyle::bsVertical, "PV", "2 J 2 j 0.3 w 2.5 0 m 2.5 5 l S"},
    {TBrushStyle::bsFDiagonal, "PFD", "2 J 2 j 0.3 w 0 2.5 m 2.5 0 l 5 2.5 m 2.5 5 l S"},
    {TBrushStyle::bsBDiagonal, "PBD", "2 J 2 j 0.3 w 0 2.5 m 2.5 5 l 2.5 0 m 5 2.5 l S"},
    {TBrushStyle::bsCross, "PC", "2 J 2 j 0.3 w 0 2.5 m 5 2.5 l 2.5 0 m 2.5 5 l S"},
    {TBrushStyle::bsDiagCross, "PDC", "2 J 2 j 0.3 w 2.5 0 m 5 2.5 l 2.5 5 l 0 2.5 l s"},
}};

} // namespace

const char* const CHatchPatternDictionary =
    "/Type /Pattern\r\n/Resources << /ProcSet [/PDF ] >>\r\n/PatternType 1\r\n/PaintType "
    "2\r\n/TilingType 1\r\n/BBox [0 0 5 5]\r\n/XStep 5\r\n/YStep 5\r\n";

bool IsHatchBrush(TBrushStyle style) {
    return std::any_of(CHatches.begin(), CHatches.end(),
                       [&](const TzkHatch& h) { return h.Style == style; });
}

std::string HatchPatternName(TBrushStyle style) {
    for (const TzkHatch& h : CHatches) {
        if (h.Style == style) {
            return h.Name;
        }
    }
    return "";
}

std::string HatchPatternContent(const std::string& name) {
    for (const TzkHatch& h : CHatches) {
        if (name == h.Name) {
            return h.Content;
        }
    }
    return "";
}

} // namespace pressglint

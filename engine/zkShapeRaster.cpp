// TzkShapeRaster: scan-line polygon filling, poly-line stroking and the outlines of curved
// shapes for the base engine's shape fallback.
#include "engine/zkShapeRaster.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

namespace pressglint {

/// Double constants: the INFINITY and NAN macros are float.
constexpr double CInfinity = std::numeric_limits<double>::infinity();

namespace {

constexpr double CPi = std::numbers::pi;

/// Segments for a curve of about `length` pixels: about one every two pixels.
int SegmentsFor(double length, int minimum) {
    if (!(length > 0)) {
        return minimum;
    }
    // Clamped before the conversion: a huge length must not overflow the int.
    return static_cast<int>(std::clamp(std::ceil(length / 2.0), static_cast<double>(minimum),
                                       std::max(4096.0, static_cast<double>(minimum))));
}

/// `v` as a pixel index limited to lo .. hi (NaN gives lo), converted only once in range.
int PixelIndex(double v, int lo, int hi) {
    if (!(v > lo)) {
        return lo;
    }
    return v < hi ? static_cast<int>(v) : hi;
}

/// On and off lengths of a dashed pen style for a pen `width` wide; empty for a solid line.
std::vector<double> DashPattern(TPenStyle style, double width) {
    std::vector<double> d;
    switch (style) {
    case TPenStyle::psDash:
        d = {16, 8};
        break;
    case TPenStyle::psDot:
        d = {3, 4};
        break;
    case TPenStyle::psDashDot:
        d = {8, 4, 2, 4};
        break;
    case TPenStyle::psDashDotDot:
        d = {8, 4, 2, 4, 2, 8};
        break;
    default:
        break;
    }
    for (double& v : d) {
        v *= std::max(1.0, width);
    }
    return d;
}

/// Splits the poly-line into the pieces that the dash pattern draws.
std::vector<std::vector<TzkPoint>> DashPieces(const std::vector<TzkPoint>& line,
                                              const std::vector<double>& pattern) {
    std::vector<std::vector<TzkPoint>> pieces;
    if (pattern.empty()) {
        pieces.push_back(line);
        return pieces;
    }
    std::size_t k = 0;        // index into the pattern; even entries draw
    double left = pattern[0]; // what remains of the current entry
    std::vector<TzkPoint> current{line.front()};
    for (std::size_t i = 1; i < line.size(); ++i) {
        TzkPoint a = line[i - 1];
        const TzkPoint b = line[i];
        double len = std::hypot(b.X - a.X, b.Y - a.Y);
        while (len > left) {
            const double t = left / len;
            const TzkPoint m{a.X + (b.X - a.X) * t, a.Y + (b.Y - a.Y) * t};
            if (k % 2 == 0) {
                current.push_back(m);
                pieces.push_back(std::move(current));
            }
            current.assign(1, m);
            a = m;
            len -= left;
            k = (k + 1) % pattern.size();
            left = pattern[k];
        }
        left -= len;
        current.push_back(b);
    }
    if (k % 2 == 0 && current.size() > 1) {
        pieces.push_back(std::move(current));
    }
    return pieces;
}

std::vector<TzkPoint> Disc(TzkPoint c, double r) {
    const int n = SegmentsFor(2 * CPi * r, 8);
    std::vector<TzkPoint> d;
    d.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double a = 2 * CPi * i / n;
        d.push_back({c.X + r * std::cos(a), c.Y + r * std::sin(a)});
    }
    return d;
}

} // namespace

TzkShapeRaster::TzkShapeRaster(int width, int height)
    : FBitmap(std::make_unique<TBitmap>(width, height, TPixelFormat::pf32bit)) {
    for (int y = 0; y < height; ++y) {
        std::fill_n(FBitmap->ScanLine(y), static_cast<std::size_t>(width) * 4, std::uint8_t{0});
    }
    FBitmap->SetTransparent(true);
}

void TzkShapeRaster::Put(int x, int y, TColor rgb) {
    if (x < 0 || y < 0 || x >= FBitmap->Width() || y >= FBitmap->Height()) {
        return;
    }
    std::uint8_t* px = FBitmap->ScanLine(y) + static_cast<std::size_t>(x) * 4;
    px[0] = GetBValue(rgb);
    px[1] = GetGValue(rgb);
    px[2] = GetRValue(rgb);
    px[3] = 0xFF;
}

template <typename Plot>
void TzkShapeRaster::ScanFill(std::span<const std::vector<TzkPoint>> polygons, bool evenOdd,
                              Plot plot) {
    double ymin = CInfinity, ymax = -CInfinity;
    for (const auto& poly : polygons) {
        for (const TzkPoint& p : poly) {
            ymin = std::min(ymin, p.Y);
            ymax = std::max(ymax, p.Y);
        }
    }
    if (!(ymin <= ymax)) {
        return;
    }
    const int width = FBitmap->Width();
    const int first = PixelIndex(std::floor(ymin), 0, FBitmap->Height());
    const int last = PixelIndex(std::ceil(ymax), -1, FBitmap->Height() - 1);
    std::vector<std::pair<double, int>> cross;
    for (int row = first; row <= last; ++row) {
        const double yc = row + 0.5;
        cross.clear();
        for (const auto& poly : polygons) {
            const std::size_t n = poly.size();
            for (std::size_t i = 0; i < n; ++i) {
                const TzkPoint a = poly[i], b = poly[(i + 1) % n];
                int dir = 0;
                if (a.Y <= yc && b.Y > yc) {
                    dir = 1;
                } else if (b.Y <= yc && a.Y > yc) {
                    dir = -1;
                } else {
                    continue;
                }
                cross.emplace_back(a.X + (yc - a.Y) * (b.X - a.X) / (b.Y - a.Y), dir);
            }
        }
        std::sort(cross.begin(), cross.end());
        int winding = 0;
        for (std::size_t k = 0; k + 1 < cross.size(); ++k) {
            winding += evenOdd ? 1 : cross[k].second;
            const bool inside = evenOdd ? (winding % 2) != 0 : winding != 0;
            if (!inside) {
                continue;
            }
            // Pixels whose centre x + 0.5 lies in [left, right).
            const int x0 = PixelIndex(std::ceil(cross[k].first - 0.5), 0, width);
            const int x1 = PixelIndex(std::ceil(cross[k + 1].first - 0.5), 0, width);
            for (int x = x0; x < x1; ++x) {
                plot(x, row);
            }
        }
    }
}

void TzkShapeRaster::Fill(std::span<const std::vector<TzkPoint>> polygons, const TBrush& brush,
                          bool evenOdd) {
    if (brush.Style == TBrushStyle::bsClear) {
        return;
    }
    const TColor rgb = ColorToRGB(brush.Color);
    ScanFill(polygons, evenOdd, [&](int x, int y) {
        if (HatchCovers(brush.Style, x, y)) {
            Put(x, y, rgb);
        }
    });
}

void TzkShapeRaster::Stroke(std::span<const TzkPoint> points, bool closed, const TPen& pen) {
    if (pen.Style == TPenStyle::psClear || points.empty()) {
        return;
    }
    const double width = std::max(1, pen.Width);
    const TColor rgb = ColorToRGB(pen.Color);
    // Integer coordinates name pixels: move them to the pixel centres.
    std::vector<TzkPoint> line;
    line.reserve(points.size() + 1);
    for (const TzkPoint& p : points) {
        line.push_back({p.X + 0.5, p.Y + 0.5});
    }
    if (closed && line.size() > 1) {
        line.push_back(line.front());
    }
    auto plot = [&](int x, int y) { Put(x, y, rgb); };
    const double half = width / 2;
    for (const auto& piece : DashPieces(line, DashPattern(pen.Style, width))) {
        for (std::size_t i = 0; i + 1 < piece.size(); ++i) {
            const TzkPoint a = piece[i], b = piece[i + 1];
            const double len = std::hypot(b.X - a.X, b.Y - a.Y);
            if (len == 0) {
                continue;
            }
            const double nx = -(b.Y - a.Y) / len * half, ny = (b.X - a.X) / len * half;
            const std::vector<TzkPoint> quad[] = {{{a.X + nx, a.Y + ny},
                                                   {b.X + nx, b.Y + ny},
                                                   {b.X - nx, b.Y - ny},
                                                   {a.X - nx, a.Y - ny}}};
            ScanFill(quad, false, plot);
        }
        if (width > 2) {
            for (const TzkPoint& p : piece) {
                const std::vector<TzkPoint> disc[] = {Disc(p, half)};
                ScanFill(disc, false, plot);
            }
        }
    }
    if (line.size() == 1) { // a single point: one dot of the pen's size
        const std::vector<TzkPoint> disc[] = {Disc(line.front(), std::max(half, 0.5))};
        ScanFill(disc, false, plot);
    }
}

std::vector<TzkPoint> TzkShapeRaster::EllipseOutline(double x1, double y1, double x2, double y2) {
    const double cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
    const double rx = std::abs(x2 - x1) / 2, ry = std::abs(y2 - y1) / 2;
    const int n = SegmentsFor(CPi * (rx + ry), 12);
    std::vector<TzkPoint> out;
    out.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double t = 2 * CPi * i / n;
        out.push_back({cx + rx * std::cos(t), cy - ry * std::sin(t)});
    }
    return out;
}

std::vector<TzkPoint> TzkShapeRaster::ArcOutline(double x1, double y1, double x2, double y2,
                                                 TzkPoint start, TzkPoint end) {
    const double cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
    const double rx = std::abs(x2 - x1) / 2, ry = std::abs(y2 - y1) / 2;
    // Parameter of the ellipse point on the ray from the centre through p (y up).
    auto param = [&](TzkPoint p) { return std::atan2(-(p.Y - cy) * rx, (p.X - cx) * ry); };
    const double t0 = param(start);
    double t1 = param(end);
    while (t1 <= t0) {
        t1 += 2 * CPi;
    }
    const double sweep = t1 - t0;
    const int n = SegmentsFor(sweep * (rx + ry) / 2, 2);
    std::vector<TzkPoint> out;
    out.reserve(static_cast<std::size_t>(n) + 1);
    for (int i = 0; i <= n; ++i) {
        const double t = t0 + sweep * i / n;
        out.push_back({cx + rx * std::cos(t), cy - ry * std::sin(t)});
    }
    return out;
}

std::vector<TzkPoint> TzkShapeRaster::RoundRectOutline(double x1, double y1, double x2, double y2,
                                                       double w, double h) {
    const double l = std::min(x1, x2), r = std::max(x1, x2);
    const double t = std::min(y1, y2), b = std::max(y1, y2);
    const double rx = std::min(std::abs(w), r - l) / 2, ry = std::min(std::abs(h), b - t) / 2;
    const int n = SegmentsFor(CPi * (rx + ry) / 4, 2);
    std::vector<TzkPoint> out;
    // Corner centres counter-clockwise from the top right, each with its quarter.
    const TzkPoint centre[] = {
        {r - rx, t + ry}, {l + rx, t + ry}, {l + rx, b - ry}, {r - rx, b - ry}};
    for (int c = 0; c < 4; ++c) {
        for (int i = 0; i <= n; ++i) {
            const double a = CPi / 2 * (c + static_cast<double>(i) / n);
            out.push_back({centre[c].X + rx * std::cos(a), centre[c].Y - ry * std::sin(a)});
        }
    }
    return out;
}

std::vector<TzkPoint> TzkShapeRaster::BezierOutline(std::span<const TzkPoint> p) {
    std::vector<TzkPoint> out;
    if (p.empty()) {
        return out;
    }
    out.push_back(p[0]);
    for (std::size_t i = 1; i + 2 < p.size(); i += 3) {
        const TzkPoint a = p[i - 1], b = p[i], c = p[i + 1], d = p[i + 2];
        const double hull = std::hypot(b.X - a.X, b.Y - a.Y) + std::hypot(c.X - b.X, c.Y - b.Y) +
                            std::hypot(d.X - c.X, d.Y - c.Y);
        const int n = SegmentsFor(hull, 4);
        for (int k = 1; k <= n; ++k) {
            const double t = static_cast<double>(k) / n, s = 1 - t;
            const double w0 = s * s * s, w1 = 3 * s * s * t, w2 = 3 * s * t * t, w3 = t * t * t;
            out.push_back({w0 * a.X + w1 * b.X + w2 * c.X + w3 * d.X,
                           w0 * a.Y + w1 * b.Y + w2 * c.Y + w3 * d.Y});
        }
    }
    return out;
}

} // namespace pressglint

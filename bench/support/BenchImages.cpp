#include "bench/support/BenchImages.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

namespace pressglint::bench {

namespace {

/// A glyph: its ink coverage in a small box, and where the baseline lies in it.
struct TGlyph {
    int Width = 0;
    int Height = 0;
    int Baseline = 0;
    std::vector<std::uint8_t> Ink;
};

/// Letter proportions of a body type at 300 dpi, scaled by `scale`.
struct TTypeMetrics {
    int XHeight, Ascender, Descender, Stroke, Gap;
    explicit TTypeMetrics(double scale)
        : XHeight(std::max(4, static_cast<int>(std::lround(22 * scale)))),
          Ascender(std::max(2, static_cast<int>(std::lround(10 * scale)))),
          Descender(std::max(2, static_cast<int>(std::lround(9 * scale)))),
          Stroke(std::max(1, static_cast<int>(std::lround(3.5 * scale)))),
          Gap(std::max(1, static_cast<int>(std::lround(3 * scale)))) {}
};

void FillBox(TGlyph& g, int x0, int y0, int x1, int y1) {
    x0 = std::max(x0, 0), y0 = std::max(y0, 0);
    x1 = std::min(x1, g.Width), y1 = std::min(y1, g.Height);
    for (int y = y0; y < y1; ++y) {
        std::fill_n(g.Ink.begin() + y * g.Width + x0, std::max(0, x1 - x0), std::uint8_t{255});
    }
}

void Ring(TGlyph& g, double cx, double cy, double rx, double ry, double t) {
    for (int y = 0; y < g.Height; ++y) {
        for (int x = 0; x < g.Width; ++x) {
            const double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
            const double d = std::sqrt(dx * dx + dy * dy);
            const double inner = 1.0 - t / std::min(rx, ry);
            if (d <= 1.0 && d >= inner) {
                g.Ink[y * g.Width + x] = 255;
            }
        }
    }
}

void Stroke(TGlyph& g, double x0, double y0, double x1, double y1, double t) {
    const double vx = x1 - x0, vy = y1 - y0, len2 = vx * vx + vy * vy;
    for (int y = 0; y < g.Height; ++y) {
        for (int x = 0; x < g.Width; ++x) {
            const double px = x + 0.5 - x0, py = y + 0.5 - y0;
            const double u = std::clamp((px * vx + py * vy) / len2, 0.0, 1.0);
            const double ex = px - u * vx, ey = py - u * vy;
            if (ex * ex + ey * ey <= t * t / 4) {
                g.Ink[y * g.Width + x] = 255;
            }
        }
    }
}

/// A letter-like shape of two or three strokes: stems, bars, bowls and diagonals.
TGlyph MakeGlyph(const TTypeMetrics& m, TRandom& rnd) {
    TGlyph g;
    const int w = m.XHeight * rnd.Range(55, 100) / 100;
    g.Width = w;
    g.Height = m.Ascender + m.XHeight + m.Descender;
    g.Baseline = m.Ascender + m.XHeight;
    g.Ink.assign(static_cast<std::size_t>(g.Width) * g.Height, 0);
    const int top = m.Ascender, base = g.Baseline, t = m.Stroke;
    const int parts = rnd.Range(2, 3);
    for (int i = 0; i < parts; ++i) {
        switch (rnd.Range(0, 5)) {
        case 0: { // stem, perhaps with an ascender or a descender
            const int x = rnd.Range(0, 2) * (w - t) / 2;
            const int kind = rnd.Range(0, 3);
            FillBox(g, x, kind == 1 ? 0 : top, x + t, kind == 2 ? g.Height : base);
            break;
        }
        case 1: { // bar
            const int y = top + rnd.Range(0, 2) * (m.XHeight - t) / 2;
            FillBox(g, 0, y, w, y + t);
            break;
        }
        case 2:
        case 3: // bowl
            Ring(g, w / 2.0, top + m.XHeight / 2.0, w / 2.0, m.XHeight / 2.0, t);
            break;
        case 4: // diagonal
            Stroke(g, 0, base, w, top, t);
            break;
        default: // arch
            Ring(g, w / 2.0, top + m.XHeight / 2.0, w / 2.0, m.XHeight / 2.0, t);
            FillBox(g, 0, top + m.XHeight / 2, w, base);
            FillBox(g, t, top + m.XHeight / 2, w - t, base);
            for (int y = top + m.XHeight / 2; y < base; ++y) {
                for (int x = t; x < w - t; ++x) {
                    g.Ink[y * g.Width + x] = 0;
                }
            }
            break;
        }
    }
    return g;
}

std::vector<TGlyph> MakeAlphabet(const TTypeMetrics& m, std::uint64_t seed) {
    TRandom rnd(seed);
    std::vector<TGlyph> glyphs;
    for (int i = 0; i < 64; ++i) {
        glyphs.push_back(MakeGlyph(m, rnd));
    }
    return glyphs;
}

void Blit(TImage8& page, const TGlyph& g, int x, int baseline) {
    const int y0 = baseline - g.Baseline;
    for (int gy = 0; gy < g.Height; ++gy) {
        const int y = y0 + gy;
        if (y < 0 || y >= page.Height) {
            continue;
        }
        std::uint8_t* row = page.Row(y);
        for (int gx = 0; gx < g.Width && x + gx < page.Width; ++gx) {
            row[x + gx] = std::max(row[x + gx], g.Ink[gy * g.Width + gx]);
        }
    }
}

/// Sets words of `glyphs` on one line from `x` up to `right`; returns where the line ended.
int SetLine(TImage8& page, const std::vector<TGlyph>& glyphs, const TTypeMetrics& m, int x,
            int right, int baseline, TRandom& rnd) {
    const int wordSpace = m.XHeight * 6 / 10;
    while (true) {
        const int letters = rnd.Range(1, 9);
        std::vector<const TGlyph*> word;
        int width = 0;
        for (int i = 0; i < letters; ++i) {
            word.push_back(&glyphs[static_cast<std::size_t>(rnd.Range(0, 63))]);
            width += word.back()->Width + m.Gap;
        }
        if (x + width > right) {
            return x;
        }
        for (const TGlyph* g : word) {
            Blit(page, *g, x, baseline);
            x += g->Width + m.Gap;
        }
        x += wordSpace;
    }
}

} // namespace

TImage8 MakeTextCoverage(int width, int height, int dpi, std::uint64_t seed) {
    TImage8 page;
    page.Width = width;
    page.Height = height;
    page.Samples = 1;
    page.Pixels.assign(page.Stride() * static_cast<std::size_t>(height), 0);
    const double scale = dpi / 300.0;
    const TTypeMetrics body(scale), heading(scale * 1.7);
    // The same typeface on every page of a document; the text differs.
    const std::vector<TGlyph> bodyGlyphs = MakeAlphabet(body, 7);
    const std::vector<TGlyph> headGlyphs = MakeAlphabet(heading, 7);
    TRandom rnd(seed);

    const int margin = static_cast<int>(240 * scale);
    const int right = width - margin;
    const int pitch = body.XHeight * 26 / 10;
    int baseline = margin + heading.Ascender + heading.XHeight;
    if (seed % 3 == 0) { // a heading on some pages
        SetLine(page, headGlyphs, heading, margin, margin + (right - margin) * 2 / 3, baseline,
                rnd);
        baseline += pitch * 2;
    }
    while (baseline + body.Descender < height - margin) {
        const int lines = rnd.Range(4, 14);
        for (int i = 0; i < lines && baseline + body.Descender < height - margin; ++i) {
            const int indent = i == 0 ? body.XHeight * 2 : 0;
            const int end =
                i + 1 == lines ? margin + (right - margin) * rnd.Range(20, 90) / 100 : right;
            SetLine(page, bodyGlyphs, body, margin + indent, end, baseline, rnd);
            baseline += pitch;
        }
        baseline += pitch / 2;
    }
    // Scanner dust.
    const int specks = static_cast<int>(150 * scale * scale);
    for (int i = 0; i < specks; ++i) {
        const int cx = rnd.Range(0, width - 1), cy = rnd.Range(0, height - 1);
        const int r = rnd.Range(0, 1);
        for (int y = std::max(0, cy - r); y <= std::min(height - 1, cy + r); ++y) {
            for (int x = std::max(0, cx - r); x <= std::min(width - 1, cx + r); ++x) {
                page.Row(y)[x] = 255;
            }
        }
    }
    return page;
}

namespace {

/// Ink where the level is 128 or more.
TBilevel Threshold(const TImage8& levels, bool inkIsOne) {
    TBilevel page;
    page.Width = levels.Width;
    page.Height = levels.Height;
    page.InkIsOne = inkIsOne;
    page.Bits.assign(page.Stride() * static_cast<std::size_t>(page.Height), inkIsOne ? 0 : 0xFF);
    for (int y = 0; y < page.Height; ++y) {
        const std::uint8_t* src = levels.Row(y);
        std::uint8_t* dst = page.Bits.data() + page.Stride() * static_cast<std::size_t>(y);
        for (int x = 0; x < page.Width; ++x) {
            if (src[x] >= 128) {
                dst[x >> 3] ^= static_cast<std::uint8_t>(0x80u >> (x & 7));
            }
        }
    }
    return page;
}

} // namespace

TBilevel MakeTextPage(int width, int height, int dpi, std::uint64_t seed, bool inkIsOne) {
    return Threshold(MakeTextCoverage(width, height, dpi, seed), inkIsOne);
}

TBilevel MakeNoisyTextPage(int width, int height, int dpi, std::uint64_t seed, bool inkIsOne) {
    const TImage8 coverage = MakeTextCoverage(width, height, dpi, seed);
    TImage8 levels = coverage;
    TRandom rnd(seed ^ 0x5A5A5A5Aull);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* prev = coverage.Row(std::max(0, y - 1));
        const std::uint8_t* row = coverage.Row(y);
        const std::uint8_t* next = coverage.Row(std::min(height - 1, y + 1));
        std::uint8_t* dst = levels.Row(y);
        for (int x = 0; x < width; ++x) {
            // The optics' blur over 3 x 3 pixels, sensor noise, and now and then a speck of
            // dust.
            const int l = std::max(0, x - 1), r = std::min(width - 1, x + 1);
            const int sum = prev[l] + prev[x] + prev[r] + row[l] + row[x] + row[r] + next[l] +
                            next[x] + next[r];
            const std::uint64_t n = rnd.Next();
            const int level = (n >> 20) % 4000 == 0 ? 255 : sum / 9 + static_cast<int>(n % 97) - 48;
            dst[x] = static_cast<std::uint8_t>(std::clamp(level, 0, 255));
        }
    }
    return Threshold(levels, inkIsOne);
}

TImage8 MakeGrayPage(int width, int height, int dpi, std::uint64_t seed) {
    TImage8 page = MakeTextCoverage(width, height, dpi, seed);
    TRandom rnd(seed ^ 0xA5A5A5A5ull);
    std::vector<std::uint8_t> above(page.Stride()), here(page.Stride());
    for (int y = 0; y < height; ++y) {
        // A 3 x 3 box blur softens the edges the way a scanner's optics do.
        std::uint8_t* row = page.Row(y);
        const std::uint8_t* next = y + 1 < height ? page.Row(y + 1) : row;
        const std::uint8_t* prev = y > 0 ? above.data() : row;
        std::copy(row, row + width, here.begin());
        for (int x = 0; x < width; ++x) {
            int sum = 0;
            for (int dx = -1; dx <= 1; ++dx) {
                const int xx = std::clamp(x + dx, 0, width - 1);
                sum += prev[xx] + here[xx] + next[xx];
            }
            const int paper =
                230 + 10 * x / width - 6 * y / height + static_cast<int>(rnd.Next() % 5) - 2;
            const int ink = sum / 9;
            row[x] = static_cast<std::uint8_t>(paper - ink * (paper - 40) / 255);
        }
        above.swap(here);
    }
    return page;
}

TImage8 MakePhoto(int width, int height, std::uint64_t seed) {
    TRandom rnd(seed);
    TImage8 photo;
    photo.Width = width;
    photo.Height = height;
    photo.Samples = 3;
    photo.Pixels.resize(photo.Stride() * static_cast<std::size_t>(height));

    // Light: a sum of a few broad waves per channel, made separable (cos(a+b) expanded) so
    // that each pixel costs a few multiplications.
    constexpr int CWaves = 4;
    struct Wave {
        double Amplitude[3];
        std::vector<double> CosX, SinX, CosY, SinY;
    };
    std::vector<Wave> waves(CWaves);
    for (Wave& w : waves) {
        const double fx = (rnd.Unit() * 3 + 0.3) * 2 * std::numbers::pi / width;
        const double fy = (rnd.Unit() * 3 + 0.3) * 2 * std::numbers::pi / height;
        const double phase = rnd.Unit() * 2 * std::numbers::pi;
        for (double& a : w.Amplitude) {
            a = 15 + rnd.Unit() * 25;
        }
        for (int x = 0; x < width; ++x) {
            w.CosX.push_back(std::cos(fx * x + phase));
            w.SinX.push_back(std::sin(fx * x + phase));
        }
        for (int y = 0; y < height; ++y) {
            w.CosY.push_back(std::cos(fy * y));
            w.SinY.push_back(std::sin(fy * y));
        }
    }
    const double base[3] = {90 + rnd.Unit() * 60, 90 + rnd.Unit() * 60, 90 + rnd.Unit() * 60};
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = photo.Row(y);
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < 3; ++c) {
                double v = base[c] + 30.0 * (height - y) / height;
                for (const Wave& w : waves) {
                    v += w.Amplitude[c] * (w.CosX[x] * w.CosY[y] - w.SinX[x] * w.SinY[y]);
                }
                row[x * 3 + c] = static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
            }
        }
    }
    // Objects: ellipses and boxes with a shading of their own.
    for (int i = 0; i < 30; ++i) {
        const int rx = std::max(2, width * rnd.Range(3, 18) / 100);
        const int ry = std::max(2, height * rnd.Range(3, 18) / 100);
        const int cx = rnd.Range(0, width - 1), cy = rnd.Range(0, height - 1);
        const bool ellipse = rnd.Range(0, 2) != 0;
        double colour[3], slope[3];
        for (int c = 0; c < 3; ++c) {
            colour[c] = rnd.Range(20, 235);
            slope[c] = (rnd.Unit() - 0.5) * 80.0 / rx;
        }
        for (int y = std::max(0, cy - ry); y < std::min(height, cy + ry); ++y) {
            std::uint8_t* row = photo.Row(y);
            for (int x = std::max(0, cx - rx); x < std::min(width, cx + rx); ++x) {
                const double dx = static_cast<double>(x - cx) / rx;
                const double dy = static_cast<double>(y - cy) / ry;
                if (ellipse && dx * dx + dy * dy > 1.0) {
                    continue;
                }
                for (int c = 0; c < 3; ++c) {
                    const double v = colour[c] + slope[c] * (x - cx) - 20 * dy;
                    row[x * 3 + c] = static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
                }
            }
        }
    }
    // Sensor noise, triangular, about +-6.
    for (std::uint8_t& p : photo.Pixels) {
        const std::uint64_t r = rnd.Next();
        const int n = static_cast<int>(r & 7) + static_cast<int>((r >> 3) & 7) - 7;
        p = static_cast<std::uint8_t>(std::clamp(p + n, 0, 255));
    }
    return photo;
}

namespace {

std::vector<std::uint8_t> PNMHeader(const char* magic, int width, int height, bool maxval) {
    std::string head = std::string(magic) + "\n" + std::to_string(width) + " " +
                       std::to_string(height) + "\n" + (maxval ? "255\n" : "");
    return {head.begin(), head.end()};
}

} // namespace

std::vector<std::uint8_t> ToPNM(const TBilevel& image) {
    std::vector<std::uint8_t> out = PNMHeader("P4", image.Width, image.Height, false);
    // PBM: a set bit is black.
    for (std::uint8_t b : image.Bits) {
        out.push_back(image.InkIsOne ? b : static_cast<std::uint8_t>(~b));
    }
    return out;
}

std::vector<std::uint8_t> ToPNM(const TImage8& image) {
    std::vector<std::uint8_t> out =
        PNMHeader(image.Samples == 3 ? "P6" : "P5", image.Width, image.Height, true);
    out.insert(out.end(), image.Pixels.begin(), image.Pixels.end());
    return out;
}

} // namespace pressglint::bench

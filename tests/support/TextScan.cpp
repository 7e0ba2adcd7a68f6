// Text drawn into scan frames with FreeType, word boxes taken from the ink drawn.
#include "support/TextScan.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace pressglint::test {

namespace {

constexpr const char* CScanFace =
    "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";

/// The code points of UTF-8 `text` (well-formed input only: the tests' own strings).
std::vector<char32_t> CodePoints(const std::string& text) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t c = n == 1 ? b : b & (0x7F >> n);
        for (int k = 1; k < n && i + k < text.size(); ++k) {
            c = c << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        out.push_back(c);
        i += n;
    }
    return out;
}

class TFace {
public:
    TFace() {
        if (FT_Init_FreeType(&FLibrary) != 0 || FT_New_Face(FLibrary, CScanFace, 0, &FFace) != 0) {
            throw std::runtime_error(std::string("cannot load ") + CScanFace);
        }
    }
    ~TFace() {
        FT_Done_Face(FFace);
        FT_Done_FreeType(FLibrary);
    }
    TFace(const TFace&) = delete;
    TFace& operator=(const TFace&) = delete;
    FT_Face Get() const { return FFace; }

private:
    FT_Library FLibrary = nullptr;
    FT_Face FFace = nullptr;
};

} // namespace

std::vector<std::string> WrapToWidth(const std::string& text, double points, double dpi,
                                     int width) {
    TFace face;
    FT_Face f = face.Get();
    FT_Set_Char_Size(f, 0, static_cast<FT_F26Dot6>(std::lround(points * 64)),
                     static_cast<FT_UInt>(dpi), static_cast<FT_UInt>(dpi));
    const auto advance = [f](const std::string& s) {
        double pen = 0;
        for (const char32_t c : CodePoints(s)) {
            if (FT_Load_Char(f, c, FT_LOAD_DEFAULT) == 0) {
                pen += f->glyph->advance.x / 64.0;
            }
        }
        return pen;
    };
    std::vector<std::string> lines;
    std::string line;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(' ', start);
        end = end == std::string::npos ? text.size() : end;
        const std::string word = text.substr(start, end - start);
        start = end + 1;
        if (word.empty()) {
            continue;
        }
        const std::string longer = line.empty() ? word : line + " " + word;
        if (!line.empty() && advance(longer) > width) {
            lines.push_back(line);
            line = word;
        } else {
            line = longer;
        }
    }
    if (!line.empty()) {
        lines.push_back(line);
    }
    return lines;
}

TScan RenderScan(int width, int height, double dpi, const std::vector<TScanLine>& lines) {
    TScan scan;
    scan.Width = width;
    scan.Height = height;
    scan.Dpi = dpi;
    scan.Gray.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 255);
    TFace face;
    FT_Face f = face.Get();
    for (const TScanLine& line : lines) {
        FT_Set_Char_Size(f, 0, static_cast<FT_F26Dot6>(std::lround(line.Points * 64)),
                         static_cast<FT_UInt>(dpi), static_cast<FT_UInt>(dpi));
        double pen = line.X;
        TScanWord word;
        bool inWord = false;
        const int ascent = static_cast<int>(f->size->metrics.ascender / 64);
        const int descent = static_cast<int>(-f->size->metrics.descender / 64);
        const auto endWord = [&] {
            if (inWord) {
                word.Band = {word.Left, line.Baseline - ascent, word.Right,
                             line.Baseline + descent};
                scan.Words.push_back(word);
            }
            inWord = false;
            word = {};
        };
        for (const char32_t c : CodePoints(line.Text)) {
            if (FT_Load_Char(f, c, FT_LOAD_RENDER) != 0) {
                throw std::runtime_error("cannot draw a character");
            }
            const FT_GlyphSlot g = f->glyph;
            if (c == U' ') {
                endWord();
            } else {
                const int x0 = static_cast<int>(std::lround(pen)) + g->bitmap_left;
                const int y0 = line.Baseline - g->bitmap_top;
                const auto rows = static_cast<int>(g->bitmap.rows);
                const auto cols = static_cast<int>(g->bitmap.width);
                for (int y = 0; y < rows; ++y) {
                    for (int x = 0; x < cols; ++x) {
                        const int px = x0 + x, py = y0 + y;
                        const std::uint8_t ink = g->bitmap.buffer[y * g->bitmap.pitch + x];
                        if (ink == 0 || px < 0 || py < 0 || px >= width || py >= height) {
                            continue;
                        }
                        std::uint8_t& p = scan.Gray[static_cast<std::size_t>(py) * width + px];
                        p = static_cast<std::uint8_t>(std::min<int>(p, 255 - ink));
                        if (!inWord) {
                            word.Left = word.Right = px;
                            word.Top = word.Bottom = py;
                            inWord = true;
                        }
                        word.Left = std::min(word.Left, px);
                        word.Top = std::min(word.Top, py);
                        word.Right = std::max(word.Right, px + 1);
                        word.Bottom = std::max(word.Bottom, py + 1);
                    }
                }
                std::string utf8;
                if (c < 0x80) {
                    utf8 += static_cast<char>(c);
                } else if (c < 0x800) {
                    utf8 += static_cast<char>(0xC0 | c >> 6);
                    utf8 += static_cast<char>(0x80 | (c & 0x3F));
                } else {
                    utf8 += static_cast<char>(0xE0 | c >> 12);
                    utf8 += static_cast<char>(0x80 | (c >> 6 & 0x3F));
                    utf8 += static_cast<char>(0x80 | (c & 0x3F));
                }
                word.Text += utf8;
            }
            pen += g->advance.x / 64.0;
        }
        endWord();
        scan.Text += line.Text + "\n";
    }
    return scan;
}

TScan TurnedClockwise(const TScan& scan) {
    TScan out;
    out.Width = scan.Height;
    out.Height = scan.Width;
    out.Dpi = scan.Dpi;
    out.Text = scan.Text;
    out.Gray.resize(scan.Gray.size());
    // Source (x, y) goes to (H - 1 - y, x).
    for (int y = 0; y < scan.Height; ++y) {
        for (int x = 0; x < scan.Width; ++x) {
            out.Gray[static_cast<std::size_t>(x) * out.Width + (scan.Height - 1 - y)] =
                scan.Gray[static_cast<std::size_t>(y) * scan.Width + x];
        }
    }
    const auto turn = [&scan](const TScanBox& b) {
        return TScanBox{scan.Height - b.Bottom, b.Left, scan.Height - b.Top, b.Right};
    };
    for (const TScanWord& w : scan.Words) {
        const TScanBox ink = turn({w.Left, w.Top, w.Right, w.Bottom});
        out.Words.push_back({w.Text, ink.Left, ink.Top, ink.Right, ink.Bottom, turn(w.Band)});
    }
    return out;
}

TScan Skewed(const TScan& scan, double degrees) {
    TScan out = scan;
    const double a = degrees * 3.14159265358979323846 / 180;
    const double c = std::cos(a), s = std::sin(a);
    const double cx = scan.Width / 2.0, cy = scan.Height / 2.0;
    // Counter-clockwise on the page (y down): (x, y) -> (cx + dx c + dy s, cy - dx s + dy c).
    const auto turn = [&](double x, double y, double& tx, double& ty) {
        tx = cx + (x - cx) * c + (y - cy) * s;
        ty = cy - (x - cx) * s + (y - cy) * c;
    };
    for (int y = 0; y < scan.Height; ++y) {
        for (int x = 0; x < scan.Width; ++x) {
            // The source of target pixel (x, y): the inverse turn.
            const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            const double sx = cx + dx * c - dy * s - 0.5, sy = cy + dx * s + dy * c - 0.5;
            const int x0 = static_cast<int>(std::floor(sx)), y0 = static_cast<int>(std::floor(sy));
            const double fx = sx - x0, fy = sy - y0;
            const auto at = [&](int px, int py) -> double {
                return px < 0 || py < 0 || px >= scan.Width || py >= scan.Height
                           ? 255.0
                           : scan.Gray[static_cast<std::size_t>(py) * scan.Width + px];
            };
            const double v = (at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx) * (1 - fy) +
                             (at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx) * fy;
            out.Gray[static_cast<std::size_t>(y) * scan.Width + x] =
                static_cast<std::uint8_t>(std::lround(v));
        }
    }
    // The box around a box turned.
    const auto around = [&turn](const TScanBox& b) {
        double xs[4], ys[4];
        turn(b.Left, b.Top, xs[0], ys[0]);
        turn(b.Right, b.Top, xs[1], ys[1]);
        turn(b.Left, b.Bottom, xs[2], ys[2]);
        turn(b.Right, b.Bottom, xs[3], ys[3]);
        return TScanBox{static_cast<int>(std::floor(*std::min_element(xs, xs + 4))),
                        static_cast<int>(std::floor(*std::min_element(ys, ys + 4))),
                        static_cast<int>(std::ceil(*std::max_element(xs, xs + 4))),
                        static_cast<int>(std::ceil(*std::max_element(ys, ys + 4)))};
    };
    for (TScanWord& w : out.Words) {
        const TScanBox ink = around({w.Left, w.Top, w.Right, w.Bottom});
        w.Left = ink.Left;
        w.Top = ink.Top;
        w.Right = ink.Right;
        w.Bottom = ink.Bottom;
        w.Band = around(w.Band);
    }
    return out;
}

TiffFrame GrayFrameOf(const TScan& scan) {
    TiffFrame frame = Frame(static_cast<std::uint32_t>(scan.Width),
                            static_cast<std::uint32_t>(scan.Height), 8, 1, 1);
    frame.Samples = scan.Gray;
    frame.XResolution = frame.YResolution = scan.Dpi;
    return frame;
}

TiffFrame Group4FrameOf(const TScan& scan) {
    TiffFrame frame = Frame(static_cast<std::uint32_t>(scan.Width),
                            static_cast<std::uint32_t>(scan.Height), 1, 1, 0);
    frame.Compression = 4;
    const std::size_t stride = (static_cast<std::size_t>(scan.Width) + 7) / 8;
    frame.Samples.assign(stride * static_cast<std::size_t>(scan.Height), 0);
    for (int y = 0; y < scan.Height; ++y) {
        for (int x = 0; x < scan.Width; ++x) {
            if (scan.Gray[static_cast<std::size_t>(y) * scan.Width + x] < 128) { // black: 1
                frame.Samples[y * stride + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            }
        }
    }
    frame.XResolution = frame.YResolution = scan.Dpi;
    return frame;
}

double CharacterErrorRate(const std::string& reference, const std::string& text) {
    const auto folded = [](const std::string& s) {
        std::vector<char32_t> out;
        for (const char32_t c : CodePoints(s)) {
            const bool space = c == U' ' || c == U'\n' || c == U'\t' || c == U'\r' || c == U'\f';
            if (space) {
                if (!out.empty() && out.back() != U' ') {
                    out.push_back(U' ');
                }
            } else {
                out.push_back(c);
            }
        }
        if (!out.empty() && out.back() == U' ') {
            out.pop_back();
        }
        return out;
    };
    const std::vector<char32_t> a = folded(reference), b = folded(text);
    std::vector<std::size_t> previous(b.size() + 1), current(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) {
        previous[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1,
                                   previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
        }
        std::swap(previous, current);
    }
    return a.empty() ? (b.empty() ? 0.0 : 1.0)
                     : static_cast<double>(previous[b.size()]) / static_cast<double>(a.size());
}

} // namespace pressglint::test

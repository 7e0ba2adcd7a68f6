// TzkCustomDocumentEngine: rich text laid out on the page's drawing surface (DrawRichText,
// ExportRichText), continued over pages.
#include "engine/zkCstDocEng.h"

#include "engine/zkRichText.h"
#include "platform/text/FontService.h"

#include <algorithm>
#include <cmath>
#include <deque>

namespace pressglint {

namespace {

constexpr double CTwipsToPixels = CPixelsPerInch / 1440.0;
// TA_BASELINE of the metafile's text alignment.
constexpr std::uint32_t CTextAlignBaseline = 24;
// Tab stops every half inch.
constexpr int CTabStop = CPixelsPerInch / 2;
// Text is recorded in sixteenths of a pixel (a world transform of 1/16), so that advances
// keep their fractions instead of being rounded to whole pixels.
constexpr int CSubPixels = 16;

int Px(int twips) {
    return static_cast<int>(std::lround(twips * CTwipsToPixels));
}

struct TFontMetrics {
    TFont Font;
    HFONT Handle;
    int Ascent = 0, Descent = 0;
};

/// Measures fonts once each. Its entries stay where they are while it grows (glyphs point
/// at them).
class TFontCache {
public:
    const TFontMetrics& Get(const TFont& font) {
        for (const auto& m : FFonts) {
            if (m.Font == font) {
                return m;
            }
        }
        TFontMetrics m;
        m.Font = font;
        m.Handle = GetFontHandle(font);
        const TEXTMETRICW tm = GetTextMetricsW(m.Handle);
        m.Ascent = tm.tmAscent;
        m.Descent = tm.tmDescent;
        FFonts.push_back(std::move(m));
        return FFonts.back();
    }

private:
    std::deque<TFontMetrics> FFonts;
};

/// One character of a paragraph with its font and advance.
struct TGlyph {
    char16_t C;
    const TFontMetrics* Font;
    /// In pixels, as precise as the face's advance.
    double Advance;
    /// Pixels above the baseline (below when negative).
    int Raise = 0;
};

/// Lays rich text out page by page on a surface.
class TRichTextLayout {
public:
    TRichTextLayout(const TzkRichText& doc, const TRect& box) : FDoc(doc), FBox(box) {}

    /// Lays characters from `pos` (up to `end`) into the box on `canvas`; returns the position
    /// of the first character that did not fit (`end` when all did).
    std::size_t LayPage(TMetafileCanvas& canvas, std::size_t pos, std::size_t end) {
        struct TSubPixels {
            TMetafileCanvas& Canvas;
            explicit TSubPixels(TMetafileCanvas& c) : Canvas(c) {
                Canvas.SetWorldTransform(TXForm{1.0 / CSubPixels, 0, 0, 1.0 / CSubPixels, 0, 0});
            }
            ~TSubPixels() { Canvas.SetWorldTransform(TXForm{}); }
        } subPixels(canvas);
        canvas.SetBkMode(TBkMode::bkTransparent);
        // Reference points are on the baseline: runs of every font and size on a line share
        // it, as the translation places baseline-aligned text.
        canvas.SetTextAlign(CTextAlignBaseline);
        int y = FBox.Top;
        bool first = true; // nothing laid on this page yet
        std::size_t offset = 0;
        for (const auto& para : FDoc.Paragraphs()) {
            const std::size_t length = para.Length();
            const std::size_t paraStart = offset;
            offset += length;
            if (offset <= pos) {
                continue;
            }
            if (paraStart >= end) {
                return end;
            }
            if (para.PageBreakBefore && paraStart >= pos && !first) {
                return paraStart;
            }
            const std::size_t from = std::max(pos, paraStart) - paraStart;
            const std::size_t to = std::min(end, paraStart + length - 1) - paraStart;
            if (!first && from == 0) {
                y += Px(para.SpaceBefore);
            }
            std::vector<TGlyph> glyphs = Glyphs(para);
            std::size_t at = from;
            do {
                bool hardBreak = false;
                const bool firstLine = at == 0;
                const int left =
                    FBox.Left + Px(para.LeftIndent) + (firstLine ? Px(para.FirstLineIndent) : 0);
                const int avail = std::max(1, FBox.Right - Px(para.RightIndent) - left);
                const std::size_t stop = Wrap(glyphs, at, to, avail, hardBreak);
                const int height = LineHeight(para, glyphs, at, stop);
                if (!first && y + height > FBox.Bottom) {
                    return paraStart + at; // the line goes to the next page
                }
                DrawLine(canvas, para, glyphs, at, stop, left, avail, y, stop >= to || hardBreak);
                y += height;
                first = false;
                at = stop;
                if (at < glyphs.size() && glyphs[at].C == u'\n') {
                    ++at;
                }
            } while (at < to);
            if (to < length - 1) {
                return end; // the range ends inside this paragraph
            }
            y += Px(para.SpaceAfter);
            first = false;
        }
        return end;
    }

private:
    std::vector<TGlyph> Glyphs(const TzkRichTextParagraph& para) {
        std::vector<TGlyph> glyphs;
        for (const auto& run : para.Runs) {
            const TFontMetrics& m = FFonts.Get(run.Font);
            const int raise = static_cast<int>(std::lround(run.Raise / 2.0 * CPixelsPerInch / 72));
            const TFontFace& face = m.Handle->Face();
            const double scale = m.Handle->Em() / std::max(1, face.UnitsPerEm());
            for (char16_t c : run.Text) {
                const char32_t shown = c == u'\t' ? U' ' : static_cast<char32_t>(c);
                const double advance =
                    c == u'\n' ? 0 : face.GlyphAdvanceUnits(face.GlyphIndex(shown)) * scale;
                glyphs.push_back(TGlyph{c, &m, advance, raise});
            }
        }
        return glyphs;
    }

    /// The end of the line that starts at `at`: after the last space that fits, or as many
    /// characters as fit when there is none (at least one), or at a line break.
    std::size_t Wrap(std::vector<TGlyph>& glyphs, std::size_t at, std::size_t to, int avail,
                     bool& hardBreak) {
        double width = 0;
        std::size_t lastSpace = 0;
        for (std::size_t i = at; i < to; ++i) {
            TGlyph& g = glyphs[i];
            if (g.C == u'\n') {
                hardBreak = true;
                return i;
            }
            if (g.C == u'\t') {
                g.Advance = CTabStop - std::fmod(width, CTabStop);
            }
            if (width + g.Advance > avail && i > at && g.C != u' ') {
                return lastSpace > at ? lastSpace : i;
            }
            width += g.Advance;
            if (g.C == u' ' || g.C == u'\t') {
                lastSpace = i + 1;
            }
        }
        return to;
    }

    int LineHeight(const TzkRichTextParagraph& para, const std::vector<TGlyph>& glyphs,
                   std::size_t from, std::size_t to) const {
        int ascent = 0, descent = 0;
        for (std::size_t i = from; i < to; ++i) {
            ascent = std::max(ascent, glyphs[i].Font->Ascent + glyphs[i].Raise);
            descent = std::max(descent, glyphs[i].Font->Descent - glyphs[i].Raise);
        }
        if (ascent == 0 && descent == 0 && !para.Runs.empty()) {
            const TFontMetrics& m = FFonts.Get(para.Runs.back().Font);
            ascent = m.Ascent;
            descent = m.Descent;
        } else if (ascent == 0 && descent == 0) {
            const TFontMetrics& m = FFonts.Get(TFont{});
            ascent = m.Ascent;
            descent = m.Descent;
        }
        const int natural = ascent + descent;
        if (para.LineSpacing < 0) {
            return Px(-para.LineSpacing);
        }
        if (para.LineSpacing > 0) {
            return para.LineSpacingMultiple
                       ? static_cast<int>(std::lround(natural * para.LineSpacing / 240.0))
                       : std::max(natural, Px(para.LineSpacing));
        }
        return natural;
    }

    void DrawLine(TMetafileCanvas& canvas, const TzkRichTextParagraph& para,
                  const std::vector<TGlyph>& glyphs, std::size_t from, std::size_t to, int left,
                  int avail, int top, bool lastLine) {
        // Trailing spaces take no room for the alignment.
        std::size_t visible = to;
        while (visible > from &&
               (glyphs[visible - 1].C == u' ' || glyphs[visible - 1].C == u'\t')) {
            --visible;
        }
        double width = 0;
        int spaces = 0, ascent = 0;
        for (std::size_t i = from; i < visible; ++i) {
            width += glyphs[i].Advance;
            spaces += glyphs[i].C == u' ' ? 1 : 0;
        }
        for (std::size_t i = from; i < to; ++i) {
            ascent = std::max(ascent, glyphs[i].Font->Ascent + glyphs[i].Raise);
        }
        double x = left;
        double extra = 0;
        switch (para.Alignment) {
        case TzkHAlignment::haRight:
            x += avail - width;
            break;
        case TzkHAlignment::haCenter:
            x += (avail - width) / 2;
            break;
        case TzkHAlignment::haJustify:
            extra = lastLine || spaces == 0 ? 0 : avail - width;
            break;
        default:
            break;
        }
        const int baseline = top + ascent;
        std::size_t i = from;
        while (i < visible) {
            const TFontMetrics* font = glyphs[i].Font;
            const int raise = glyphs[i].Raise;
            std::u16string text;
            std::vector<std::int32_t> dx;
            // Advances in sixteenths of a pixel, rounded where they end so that no error adds up.
            const double start = x;
            std::int64_t done = 0;
            for (; i < visible && glyphs[i].Font == font && glyphs[i].Raise == raise; ++i) {
                const TGlyph& g = glyphs[i];
                double advance = g.Advance;
                if (g.C == u' ' && extra > 0) {
                    advance += extra / spaces; // the extra room goes to the spaces
                }
                text.push_back(g.C == u'\t' ? u' ' : g.C);
                x += advance;
                const auto reached =
                    static_cast<std::int64_t>(std::llround((x - start) * CSubPixels));
                dx.push_back(static_cast<std::int32_t>(reached - done));
                done = reached;
            }
            TFont shown = font->Font;
            shown.Size *= CSubPixels;
            canvas.Font() = shown;
            canvas.ExtTextOut(static_cast<int>(std::lround(start * CSubPixels)),
                              (baseline - raise) * CSubPixels, 0, nullptr, text, dx);
        }
    }

    const TzkRichText& FDoc;
    TRect FBox;
    mutable TFontCache FFonts;
};

} // namespace

int TzkCustomDocumentEngine::DrawRichText(const TzkRichText& richText, double aLeft, double aTop,
                                          double aRight, double aBottom, int startPos, int endPos,
                                          TColor backgroundColor) {
    if (!FIsDocumentStarted || !FCanvas) {
        return startPos;
    }
    const TzkRect r = NativeRect(TzkRect{aLeft, aTop, aRight, aBottom});
    auto side = [](double v) { return static_cast<int>(std::clamp(std::round(v), -1e8, 1e8)); };
    const TRect box{side(std::min(r.Left, r.Right)), side(std::min(r.Top, r.Bottom)),
                    side(std::max(r.Left, r.Right)), side(std::max(r.Top, r.Bottom))};
    const std::size_t total = richText.TextLength();
    std::size_t pos = static_cast<std::size_t>(std::max(0, startPos));
    const std::size_t end = endPos < 0 || static_cast<std::size_t>(endPos) > total
                                ? total
                                : static_cast<std::size_t>(endPos);
    TRichTextLayout layout(richText, box);
    while (pos < end && FCanvas) {
        TMetafileCanvas& canvas = *FCanvas;
        if (backgroundColor != clWhite) {
            const TBrush saved = canvas.Brush();
            canvas.Brush() = TBrush{};
            canvas.Brush().Color = backgroundColor;
            canvas.FillRect(box);
            canvas.Brush() = saved;
        }
        const std::size_t next = layout.LayPage(canvas, pos, end);
        if (next >= end || next <= pos) {
            pos = std::max(next, pos);
            break;
        }
        pos = next;
        NewPage(); // the rest continues in the same rectangle of the next page
    }
    return static_cast<int>(std::min<std::size_t>(pos, INT32_MAX));
}

int TzkCustomDocumentEngine::ExportRichText(const std::string& filePath, double aLeft, double aTop,
                                            double aRight, double aBottom, int startPos, int endPos,
                                            TColor backgroundColor) {
    TzkRichText doc;
    doc.LoadFromFile(filePath);
    return DrawRichText(doc, aLeft, aTop, aRight, aBottom, startPos, endPos, backgroundColor);
}

int TzkCustomDocumentEngine::ExportRichText(TStream& stream, double aLeft, double aTop,
                                            double aRight, double aBottom, int startPos, int endPos,
                                            TColor backgroundColor) {
    TzkRichText doc;
    doc.LoadFromStream(stream);
    return DrawRichText(doc, aLeft, aTop, aRight, aBottom, startPos, endPos, backgroundColor);
}

} // namespace pressglint

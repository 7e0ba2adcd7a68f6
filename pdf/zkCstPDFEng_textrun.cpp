// TzkCustomPDFEngine: one run of a text item as a text object (position, rotation, clip,
// render mode, rise, colour, font resource and show operator), its background shading,
// underline and strike-out, and the link annotations of the hyperlinks in an item's line.

#include "pdf/zkCstPDFEng.h"

#include "engine/zkTextItems.h"
#include "pdf/zkCstPDFEng_state.h"
#include "pdf/zkPDFUtils.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

namespace pressglint {

namespace {

std::string Hex4(std::uint16_t v) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string s(4, '0');
    for (int i = 3; i >= 0; --i) {
        s[static_cast<std::size_t>(i)] = digits[v & 0xF];
        v = static_cast<std::uint16_t>(v >> 4);
    }
    return s;
}

std::string Point(double x, double y) {
    return NumToStr(x) + " " + NumToStr(y);
}

bool HasStyle(const TFont& font, TFontStyle style) {
    return (font.Style & static_cast<TFontStyles>(style)) != 0;
}

/// The bytes of a URI: ASCII as it is, anything else as percent-escaped UTF-8.
std::string UriBytes(std::u16string_view text) {
    static constexpr char digits[] = "0123456789ABCDEF";
    const std::string utf8 = Utf16ToUtf8(text);
    std::string out;
    for (unsigned char c : utf8) {
        if (c > 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 0xF];
        }
    }
    return out;
}

/// Whether `link` is a URI as it stands: it begins with its scheme ("https://…", "mailto:…")
/// or with "www.", so an "@" in it marks no mail address of its own.
bool IsWebLink(std::u16string_view link) {
    auto startsWith = [link](std::u16string_view prefix) {
        return link.size() >= prefix.size() &&
               std::equal(prefix.begin(), prefix.end(), link.begin(), [](char16_t p, char16_t c) {
                   return p == (c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 0x20) : c);
               });
    };
    return startsWith(u"www.") || startsWith(u"mailto:") ||
           link.find(u"://") != std::u16string_view::npos;
}

/// The inside of a literal string for any bytes (an encrypted string among them): ( ) \ CR
/// and LF escaped, every other byte as it is.
std::string EscapeBytes(std::string_view bytes) {
    std::string out;
    for (char c : bytes) {
        if (c == '(' || c == ')' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out;
}

/// Appends the escaped bytes of a simple run to `out`. Its characters are printable Latin-1,
/// where Windows-1252 gives each the byte of its own code; anything else goes through the
/// code page's table.
void AppendSimpleRunBytes(std::string& out, std::u16string_view text) {
    const std::size_t at = out.size();
    out.resize(at + 2 * text.size()); // room for every character escaped
    char* p = out.data() + at;
    for (char16_t c : text) {
        if (c > 0xFF || c < 0x20 || (c >= 0x7F && c < 0xA0)) {
            out.resize(at);
            out += StringToEscapeString(WideToAnsi(text));
            return;
        }
        if (c == u'(' || c == u')' || c == u'\\') {
            *p++ = '\\';
        }
        *p++ = static_cast<char>(c);
    }
    out.resize(static_cast<std::size_t>(p - out.data()));
}

/// `line` without the "\r\n" it may end with.
std::u16string_view WithoutLineEnd(std::u16string_view line) {
    return line.ends_with(u"\r\n") ? line.substr(0, line.size() - 2) : line;
}

/// One glyph of a show operator (its code) with its own placement: the TJ number before it
/// (thousandths of the em; positive moves the pen left) and its rise above the baseline
/// (thousandths of the em).
struct TzkShownGlyph {
    std::uint16_t ID = 0;
    double Before = 0;
    double Rise = 0;
};

/// Where a glyph stands relative to its pen position, in thousandths of the em (the glyphs
/// are shaped with the measuring font of 1000 points).
double OffsetUnits(std::int32_t pixels) {
    return PixelsToPoints(pixels);
}

bool HasOffsets(const TzkGlyphInfoList& glyphs) {
    return std::any_of(glyphs.begin(), glyphs.end(),
                       [](const TzkGlyphInfo& g) { return g.XOffset != 0 || g.YOffset != 0; });
}

/// The show operators of glyphs in the order given: TJ arrays, with a text rise (`baseRise`
/// plus the glyph's own, in text space units of a font of `fontSize`) set wherever the rise
/// changes and `baseRise` again at the end.
std::string PlacedShowOperator(const std::vector<TzkShownGlyph>& glyphs, double fontSize,
                               double baseRise) {
    std::string t = "[";
    double rise = 0;
    for (const auto& g : glyphs) {
        if (g.Rise != rise) {
            rise = g.Rise;
            t += "] TJ " + NumToStr(baseRise + rise * fontSize / 1000.0) + " Ts [";
        }
        if (std::abs(g.Before) > 1e-9) {
            t += NumToStr(g.Before);
        }
        t += "<" + Hex4(g.ID) + ">";
    }
    t += "] TJ";
    if (rise != 0) {
        t += " " + NumToStr(baseRise) + " Ts";
    }
    return t;
}

/// Whether a glyph of the run is shown where the font's widths and its pen alone do not put
/// it: moved by an offset, or after a glyph whose advance here is not its width in the font
/// (a space glyph that HarfBuzz gives no advance, a contextual advance).
bool NeedsPlacing(const TzkRunStore& store, const TzkPDFFont& font) {
    const auto& glyphs = store.GlyphInfoList;
    for (std::size_t k = 0; k < glyphs.size(); ++k) {
        const TzkGlyphInfo& g = glyphs[k];
        if (g.XOffset != 0 || g.YOffset != 0 ||
            TzkPDFFont::AdvanceWidth(g.AdvWidth) != font.CIDWidth(store.CodeOf(k))) {
            return true;
        }
    }
    return false;
}

/// The show operator of a glyph run whose glyphs need placing: each glyph at its pen position
/// (the advances HarfBuzz gave the glyphs before it in visual order) moved by its offset. A
/// right-to-left run shows its glyphs in logical order (rightmost first), as
/// RightToLeftShowOperator does.
std::string PlacedGlyphShowOperator(const TzkRunStore& store, const TzkPDFFont& font,
                                    double fontSize, double baseRise) {
    const auto& glyphs = store.GlyphInfoList;
    const std::size_t count = glyphs.size();
    std::vector<double> pen(count);
    double x = 0;
    for (std::size_t i = 0; i < count; ++i) {
        pen[i] = x;
        x += TzkPDFFont::AdvanceWidth(glyphs[i].AdvWidth);
    }
    const bool rightToLeft = store.RunInfo.GlyphType.Contains(TzkGlyphType::gdRTL);
    std::vector<TzkShownGlyph> shown;
    shown.reserve(count);
    double at = 0; // the pen, in thousandths of the em
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t i = rightToLeft ? count - 1 - k : k;
        const TzkGlyphInfo& g = glyphs[i];
        const double target = pen[i] + OffsetUnits(g.XOffset);
        shown.push_back(TzkShownGlyph{store.CodeOf(i), at - target, OffsetUnits(g.YOffset)});
        at = target + font.CIDWidth(store.CodeOf(i));
    }
    return PlacedShowOperator(shown, fontSize, baseRise);
}

std::u16string Trimmed(std::u16string_view s) {
    const auto first = s.find_first_not_of(u" \t\r\n");
    if (first == std::u16string_view::npos) {
        return {};
    }
    const auto last = s.find_last_not_of(u" \t\r\n");
    return std::u16string(s.substr(first, last - first + 1));
}

} // namespace

const std::string& TzkCustomPDFEngine::PDFColorOf(TColor color) {
    TzkPDFTextCache& cache = *FTextCache;
    if (cache.FTextColorText.empty() || color != cache.FTextColor) {
        cache.FTextColor = color;
        cache.FTextColorText = ColorToPDFColor(color);
    }
    return cache.FTextColorText;
}

std::string TzkCustomPDFEngine::MetafileShowOperator(const TzkRunStore& store,
                                                     const TzkPDFFont& font, double& runWidth,
                                                     double fontSize, double baseRise) {
    const TzkTextItem& item = *FDoc->Text.FCurrentTextObj;
    const auto& advances = item.CharSpaceArray();
    const double size = std::max(1.0, std::abs(static_cast<double>(store.Font.Size)));
    const auto start = static_cast<std::size_t>(std::max(0, store.RunInfo.StartPos));
    const auto advance = [&](std::size_t i) {
        return start + i < advances.size() ? advances[start + i] : 0.0;
    };
    runWidth = 0;
    std::string t = "[";
    if (!store.IsGlyphRun()) {
        double previous = 0;
        for (std::size_t i = 0; i < store.RunText.size(); ++i) {
            const char16_t c = store.RunText[i];
            const double natural = font.IsTrueType() && c >= 32 && c <= 255
                                       ? PointsToPixels(font.CodeWidth(c)) * size / 1000.0
                                       : ScreenTextSize(std::u16string_view(&c, 1), store.Font).cx;
            const double a = advance(i);
            runWidth += a;
            if (i > 0) {
                t += NumToStr(previous * FPixelToPointMultiplier);
            }
            previous = (natural - a) / size * 1000.0;
            const std::string byte = WideToAnsi(std::u16string_view(&c, 1));
            t += "(" + StringToEscapeString(byte) + ")";
        }
        return t + "] TJ";
    }
    // Glyph runs: one adjustment per cluster, before the next glyph that starts a cluster.
    std::map<std::uint16_t, double> advanceOfCluster;
    for (std::size_t i = 0; i < store.LogClust.size(); ++i) {
        advanceOfCluster[store.LogClust[i]] += advance(i);
        runWidth += advance(i);
    }
    // Glyphs with offsets stand moved from their pen positions, the pen itself unchanged.
    std::vector<TzkShownGlyph> shown;
    shown.reserve(store.GlyphInfoList.size());
    double previousOffset = 0;
    double natural = 0;
    double pending = 0;
    bool first = true;
    std::uint16_t current = 0;
    for (std::size_t g = 0; g < store.GlyphInfoList.size(); ++g) {
        const TzkGlyphInfo& glyph = store.GlyphInfoList[g];
        const auto index = static_cast<std::uint16_t>(g);
        double before = 0;
        if (advanceOfCluster.count(index) != 0) {
            if (!first) {
                pending = (natural - advanceOfCluster[current]) / size * 1000.0;
                before = pending * FPixelToPointMultiplier;
                t += NumToStr(before);
            }
            first = false;
            current = index;
            natural = 0;
        }
        natural += PointsToPixels(font.CIDWidth(store.CodeOf(g))) * size / 1000.0;
        t += "<" + Hex4(store.CodeOf(g)) + ">";
        const double offset = OffsetUnits(glyph.XOffset);
        shown.push_back(TzkShownGlyph{store.CodeOf(g), before + previousOffset - offset,
                                      OffsetUnits(glyph.YOffset)});
        previousOffset = offset;
    }
    return HasOffsets(store.GlyphInfoList) ? PlacedShowOperator(shown, fontSize, baseRise)
                                           : t + "] TJ";
}

std::string TzkCustomPDFEngine::RightToLeftShowOperator(const TzkRunStore& store,
                                                        const TzkPDFFont& font) {
    // The glyphs stand in visual order; they are shown in logical order (rightmost first),
    // each moved back to its own place, so that readers meet the characters in reading
    // order. A TJ number moves the pen left by that many thousandths of the em.
    const auto& glyphs = store.GlyphInfoList;
    if (glyphs.empty()) {
        return "<> Tj";
    }
    long before = 0;
    for (std::size_t i = 0; i + 1 < glyphs.size(); ++i) {
        before += font.CIDWidth(store.CodeOf(i));
    }
    std::string t = "[" + std::to_string(-before);
    for (std::size_t k = glyphs.size(); k-- > 0;) {
        t += "<" + Hex4(store.CodeOf(k)) + ">";
        if (k > 0) {
            t += std::to_string(static_cast<long>(font.CIDWidth(store.CodeOf(k))) +
                                font.CIDWidth(store.CodeOf(k - 1)));
        }
    }
    return t + "] TJ";
}

void TzkCustomPDFEngine::EncodeTextPart(TzkRunStore& store, double ax, double ay, int runIndex,
                                        int runCount) {
    TzkPDFTextRunState& run = FDoc->Text;
    const TzkTextItem& item = *run.FCurrentTextObj;
    bool identityH = true;
    int angleDegrees = store.Angle;
    if (!store.RunText.empty() && store.RunText.front() >= 0x4E00 &&
        store.RunText.front() <= 0x9FFF && !store.Font.Name.empty() &&
        store.Font.Name.front() == u'@') {
        identityH = false; // vertical writing
        angleDegrees += 90;
    }
    int resourceNo = 0;
    TzkPDFFont& font = RunFontEntry(store, identityH, &resourceNo);
    // A line written as one run was measured already for its character spacing.
    const TSize measured = run.FRunLineMeasured && runCount == 1 && store.Font == run.FRunFont
                               ? run.FRunLineSize
                               : ScreenTextSize(store.RunText, store.Font);
    // The line's baseline and height are the item font's, also for a run in a fallback face.
    const bool itemFace = store.Font.Name == run.FRunFont.Name;
    // Text in other widths than the font service's (typographically shaped, in a fallback
    // face, shaped, .notdef glyphs) is as wide as its glyphs, its background too. Horizontal
    // scaling (Tz) widens or narrows the glyphs and every advance.
    const bool ownWidths =
        PDFPreferences().TypographicShaping() ||
        !ShowsServiceWidths(store.RunInfo, store.RunText.size(), store.GlyphInfoList);
    const double scaling = item.TextEffects().HorizontalScaling() / 100;
    const double w0 = (ownWidths && font.IsTrueType() ? RunAdvance(store, font, runIndex, runCount)
                                                      : measured.cx) *
                      scaling;
    if (!itemFace && !run.FRunItemMetricsKnown) {
        const HFONT measuring = ServiceFontHandle(run.FRunMeasuringFont);
        run.FRunAscent =
            std::nearbyint(GetTextMetricsW(measuring).tmAscent * 72.0 / CScreenPixelsPerInch);
        run.FRunCellHeight = ScreenTextSize(u"", run.FRunFont).cy;
        run.FRunItemMetricsKnown = true;
    }
    const double h0 = itemFace ? measured.cy : run.FRunCellHeight;
    const double ascent = itemFace ? font.FontInfo().FfiFontBBox.Top : run.FRunAscent;
    const int page = CurrentPage();
    const double size = std::abs(static_cast<double>(store.Font.Size));
    const double inputScale = static_cast<double>(InputXRes()) / CPixelsPerInch;

    const double alpha = DegreesToRadians(angleDegrees);
    const double sinA = std::sin(alpha), cosA = std::cos(alpha);
    const double x1 = GetNativeXPos(ax), y1 = GetNativeYPos(ay, page);
    const double fh = size * PointsToPixels(ascent) / 1000.0 / inputScale;
    const double d = y1 - GetNativeYPos(ay + fh, page);
    const double left = x1 + sinA * d, bottom = y1 - cosA * d;
    const double boxW = w0 * FPixelToPointMultiplier, boxH = h0 * FPixelToPointMultiplier;
    const double beta = boxW == 0 ? alpha - std::numbers::pi : alpha - std::atan(boxH / boxW);
    const double diagonal = std::hypot(boxW, boxH);
    const double p2x = x1 + boxH * sinA, p2y = y1 - boxH * cosA;
    const double p3x = x1 + diagonal * std::cos(beta), p3y = y1 + diagonal * std::sin(beta);
    const double p4x = x1 + boxW * cosA, p4y = y1 + boxW * sinA;
    run.FRunBoxBottom = p3y;
    if (run.FDrawn != nullptr) {
        run.FDrawn->Fonts.insert(resourceNo);
        if (runIndex == 0) {
            run.FDrawn->Baseline = bottom;
        }
    }

    // Background shading (none for a clear brush: only the line breaks around it).
    const TBrush& brush = item.Brush();
    if (brush.Style == TBrushStyle::bsClear) {
        WriteContent("\r\n\r\n");
    } else {
        const std::string path = Point(p2x, p2y) + " m " + Point(p3x, p3y) + " l " +
                                 Point(p4x, p4y) + " l " + Point(x1, y1) + " l ";
        std::string shading;
        if (brush.Style == TBrushStyle::bsSolid) {
            shading =
                "\r\nq\r\n" + ColorToPDFColor(brush.Color) + " rg " + path + " f" + "\r\n" + "Q";
        } else {
            shading = "\r\nq\r\n/CSP cs " + ColorToPDFColor(brush.Color) + " /" +
                      GetPattern(brush.Style) + " scn n " + path + " f" + "\r\n" + "Q";
        }
        WriteContent("\r\n" + shading + "\r\n");
    }

    // The text itself, only through a TrueType font that will be written.
    double runWidth = 0;
    if (font.IsTrueType()) {
        const double charSpacePt = PixelsToPoints(run.FRunCharSpace);
        const bool metafileSpacing =
            PDFPreferences().ApplyEmfCharSpacing() && item.IsFromMetafile() &&
            item.CharSpaceArray().size() >=
                (store.IsGlyphRun() ? store.GlyphInfoList.size() : store.RunText.size());
        // The item's superscript or subscript rise (text space units).
        double baseRise = 0;
        if (item.TextEffects().TextRise() == TzkTextRise::trSuperscript) {
            baseRise = item.Font().Size / 2.0;
        } else if (item.TextEffects().TextRise() == TzkTextRise::trSubscript) {
            baseRise = -item.Font().Size / 2.0;
        }
        const double fontSize = static_cast<double>(static_cast<long>(size)); // as in Tf
        std::string show;
        if (metafileSpacing) {
            show = MetafileShowOperator(store, font, runWidth, fontSize, baseRise);
        } else {
            runWidth = RunAdvance(store, font, runIndex, runCount);
            if (store.IsGlyphRun() && NeedsPlacing(store, font)) {
                show = PlacedGlyphShowOperator(store, font, fontSize, baseRise);
            } else if (store.IsGlyphRun() &&
                       store.RunInfo.GlyphType.Contains(TzkGlyphType::gdRTL)) {
                show = RightToLeftShowOperator(store, font);
            } else if (store.IsGlyphRun()) {
                show = "<";
                for (std::size_t k = 0; k < store.GlyphInfoList.size(); ++k) {
                    show += Hex4(store.CodeOf(k));
                }
                show += "> Tj";
            } else {
                show.reserve(store.RunText.size() + 16);
                show += '(';
                AppendSimpleRunBytes(show, store.RunText);
                show += ") Tj";
            }
        }
        const auto& type = store.RunInfo.GlyphType;
        if (store.IsGlyphRun() && !type.Contains(TzkGlyphType::gdRTL) &&
            (type.Contains(TzkGlyphType::gdComplex) || type.Contains(TzkGlyphType::gdLigature) ||
             store.HasNotdef())) {
            // Readers take the run's characters in logical order from the span, whatever
            // order and clusters its glyphs have (reordered vowel signs, conjuncts), and
            // whatever characters its .notdef glyphs stand for. Not for right-to-left runs:
            // poppler reverses a span's text inside right-to-left words.
            show = "/Span<</ActualText <" + GetHexOfStr(ToUnicodeBytes(store.RunText)) +
                   ">>> BDC " + show + " EMC";
        }
        std::string clip;
        if (item.IsClipRect()) {
            const TzkRect& r = item.ClipRect();
            clip = NumToStr(GetNativeXPos(r.Left)) + " " + NumToStr(GetNativeYPos(r.Bottom, page)) +
                   " " +
                   NumToStr((r.Right - r.Left) * FPixelToPointMultiplier *
                            (static_cast<double>(InputXRes()) / CPixelsPerInch)) +
                   " " +
                   NumToStr((r.Bottom - r.Top) * FPixelToPointMultiplier *
                            (static_cast<double>(InputYRes()) / CPixelsPerInch)) +
                   " re W n" + "\r\n";
        }
        const char* mode = "0 Tr";
        // Filled text in a regular face that serves a bold font is emboldened: filled and
        // stroked in its colour with a line of 1/30 em.
        bool embolden = false;
        switch (item.TextEffects().TextRenderMode()) {
        case TzkTextRenderMode::trmFill:
            embolden = font.IsSyntheticBold();
            if (embolden) {
                mode = "2 Tr";
            }
            break;
        case TzkTextRenderMode::trmStroke:
            mode = "1 Tr";
            break;
        case TzkTextRenderMode::trmFillStroke:
            mode = "2 Tr";
            break;
        case TzkTextRenderMode::trmInvisible:
            mode = "3 Tr";
            break;
        }
        runWidth *= scaling;
        // The text object, made in one buffer kept between runs.
        std::string& t = FTextCache->FTextObject;
        t.clear();
        t += "\r\n q ";
        t += clip;
        t += "BT\r\n";
        t += mode;
        if (item.TextEffects().TextRise() != TzkTextRise::trNormal) {
            t += ' ';
            t += NumToStr(baseRise);
            t += " Ts";
        }
        t += "\r\n";
        t += PDFColorOf(store.Font.Color);
        t += " rg\r\n";
        if (embolden) {
            t += PDFColorOf(store.Font.Color);
            t += " RG ";
            t += NumToStr(size / 30.0);
            t += " w\r\n";
        }
        t += "/F";
        t += std::to_string(resourceNo);
        t += ' ';
        t += std::to_string(static_cast<long>(size));
        t += " Tf\r\n";
        if (scaling != 1) {
            t += NumToStr(scaling * 100);
            t += " Tz\r\n";
        }
        if (angleDegrees % 360 != 0) {
            for (const double v : {cosA, sinA, -sinA, cosA, left, bottom}) {
                t += NumToStr(v);
                t += ' ';
            }
            t += "Tm \r\n";
        } else {
            t += NumToStr(left);
            t += ' ';
            t += NumToStr(bottom);
            t += " Td ";
        }
        // The first run sets the spacing; later runs of a stretched line need it in their own
        // text object too.
        if (runIndex == 0 || run.FRunCharSpace != 0) {
            t += " 0 Tw\r\n";
            t += NumToStr(charSpacePt);
            t += " Tc\r\n";
        }
        t += show;
        if (embolden) {
            t += " 0 Tr";
        }
        t += "\r\nET Q \r\n";
        WriteContent(t);
    }

    // Advance the pen past the run.
    run.FRunTextX += cosA * (CPixelsPerInch / static_cast<double>(InputXRes())) * runWidth;
    run.FRunTextY -= sinA * (CPixelsPerInch / static_cast<double>(InputXRes())) * runWidth;

    // Underline and strike-out.
    const auto decoration = [&](double thickness, double position) {
        const double g = size - position;
        const double sx = GetNativeXPos(ax) + sinA * g, sy = GetNativeYPos(ay, page) - cosA * g;
        double dx = runWidth * FPixelToPointMultiplier;
        if (!item.IsFromMetafile()) {
            dx *= 96.0 / CPixelsPerInch;
        }
        const double gamma = g == 0 ? alpha + std::numbers::pi : alpha + std::atan(dx / g);
        const double r = std::hypot(dx, g);
        const double ex = GetNativeXPos(ax) + r * std::sin(gamma);
        const double ey = GetNativeYPos(ay, page) - r * std::cos(gamma);
        return "\r\n" + std::string("q") + "\r\n" + ColorToPDFColor(store.Font.Color) + " RG " +
               NumToStr(thickness) + " w " + Point(sx, sy) + " m " + Point(ex, ey) + " l S" +
               "\r\n" + "Q";
    };
    std::string decorations;
    const auto& info = font.FontInfo();
    if (item.TextEffects().TextRenderMode() == TzkTextRenderMode::trmInvisible) {
        return; // lines under or through invisible text are not shown either
    }
    if (HasStyle(store.Font, TFontStyle::fsUnderline)) {
        decorations += decoration(info.FfiUnderscoreSize, info.FfiUnderscorePosition);
    }
    if (HasStyle(store.Font, TFontStyle::fsStrikeOut)) {
        decorations += decoration(info.FfiStrikeoutSize, info.FfiStrikeoutPosition);
    }
    if (!decorations.empty()) {
        WriteContent(decorations + "\r\n");
    }
}

bool TzkCustomPDFEngine::ShowsHyperLinks(const TzkTextItem& item) const {
    return PDFPreferences().ActiveHyperLinks() && item.RotationAngle() % 360 == 0 &&
           FDoc->Text.FDrawn == nullptr;
}

std::vector<std::pair<int, std::u16string>>
TzkCustomPDFEngine::HyperLinksIn(std::u16string_view line) const {
    // Every kind of link holds "www.", "://", "mailto:", "@" or ":\\".
    if (std::none_of(line.begin(), line.end(),
                     [](char16_t c) { return c == u'@' || c == u':' || c == u'.'; })) {
        return {};
    }
    const std::u16string text(WithoutLineEnd(line));
    std::vector<std::pair<int, std::u16string>> links;
    int position = 0;
    while (position < static_cast<int>(text.size())) {
        int start = position;
        std::u16string link = GetHyperLinkText(text, start);
        if (link.empty()) {
            break;
        }
        position = start + static_cast<int>(std::max<std::size_t>(link.size(), 1));
        links.emplace_back(start, std::move(link));
    }
    return links;
}

void TzkCustomPDFEngine::WriteHyperLinks(const std::u16string& line, double x, double y) {
    TzkPDFTextRunState& run = FDoc->Text;
    const std::vector<std::pair<int, std::u16string>> links = HyperLinksIn(line);
    if (links.empty()) {
        return;
    }
    const std::u16string_view text = WithoutLineEnd(line);
    const TFont& font = run.FCurrentTextObj->Font();
    const int page = CurrentPage();
    const double x1 = GetNativeXPos(x);
    const double top = GetNativeYPos(y, page) + run.FLinkShiftY;
    const double bottom = top - ScreenTextSize(text, font).cy * FPixelToPointMultiplier;
    for (const auto& [start, link] : links) {
        const std::u16string trimmed = Trimmed(link);
        // Measured as shown, with the text before it: that may be drawn in other faces, and
        // then the link's own characters in the widths of their glyphs.
        const std::u16string_view head = text.substr(0, static_cast<std::size_t>(start));
        const double before = head.empty() ? 0 : ShownTextExtent(head, font).cx;
        const double startX = x1 + before * FPixelToPointMultiplier;
        const double endX =
            x1 + ShownTextExtent(std::u16string(head) + trimmed, font).cx * FPixelToPointMultiplier;
        int objNo = 0;
        if (run.FLinkObjNos.empty()) {
            objNo = GetNewObjNo();
            FDoc->Page.FAnnots += " " + MakeObjRef(objNo);
        } else { // listed in its page's /Annots already
            objNo = run.FLinkObjNos.front();
            run.FLinkObjNos.erase(run.FLinkObjNos.begin());
        }
        std::string action;
        if (!IsWebLink(trimmed) && trimmed.find(u'@') != std::u16string::npos) {
            action = "/S/URI /URI<" +
                     GetHexOfStr(WritePDFString("mailto:" + UriBytes(trimmed), objNo, 0)) + ">" +
                     "\r\n";
        } else if (const auto drive = trimmed.find(u":\\");
                   drive != std::u16string::npos && !IsArchival()) {
            // A PDF/A document has no Launch actions (ISO 19005-1, 6.6.1): there the path is
            // the address of a URI action, as any other link.
            std::u16string path = trimmed;
            path.replace(drive, 2, u"/");
            std::replace(path.begin(), path.end(), u'\\', u'/');
            if (path.find(u'/') != std::u16string::npos &&
                path.find(u"..") == std::u16string::npos) {
                path.insert(0, u"/");
            }
            action = "/Type /Action/S /Launch/F (" +
                     EscapeBytes(WritePDFString(WideToAnsi(path), objNo, 0)) + ") /NewWindow true";
        } else {
            action = "/S/URI /URI<" + GetHexOfStr(WritePDFString(UriBytes(trimmed), objNo, 0)) +
                     ">" + "\r\n";
        }
        // A PDF/A document's annotations are printed (ISO 19005-1, 6.5.3).
        WriteObj(std::string("/Type/Annot/Border [0 0 0]/H/I/Subtype/Link/F ") +
                     (IsArchival() ? "4" : "0") + "/C [0 0 1]/Rect [" + NumToStr(startX) + " " +
                     NumToStr(bottom) + " " + NumToStr(endX) + " " + NumToStr(top) + "]" + "\r\n" +
                     "/A" + "\r\n" + "<<" + "\r\n" + action + ">>",
                 objNo, true);
    }
}

} // namespace pressglint

// TzkExPDFEngine: the appearance streams of form fields. Each is a form XObject of the
// widget's size in points, written uncompressed with a direct length: push buttons raised
// (normal, rollover) or pressed (down) with their caption, check boxes and radio items with
// and without their ZapfDingbats mark, text fields, combo boxes and list boxes with their
// text in the field's font. Text in a simple form font is one text object; text beyond
// Windows-1252 is drawn by the engine's own text path (the page's font linking, shaping,
// composite fonts and .notdef reports) at a fixed size, then moved and scaled into place.
// Free-text annotations get an appearance of their lines alike.

#include "pdf/zkExPDFEng.h"

#include "engine/zkTextItems.h"
#include "pdf/zkExPDFEng_state.h"
#include "pdf/zkPDFUtils.h"
#include "platform/text/FontService.h"
#include "platform/text/LineBreaking.h"

#include <algorithm>
#include <vector>

namespace pressglint {

namespace {

std::string N(double v) {
    return NumToStr(v);
}

/// "r g b" + op, or nothing for clNone.
std::string Paint(TColor c, const char* op) {
    // The text ends in a space so that the next operand can follow directly.
    return c == clNone ? std::string() : ColorToPDFColor(c) + " " + op + " ";
}

/// The colour `c` darkened to three quarters (the pressed look).
std::string Darker(TColor c) {
    CheckSysColor(c);
    // The lowest byte is red, so the shifts 0, 8 and 16 give the operands in r g b order. A byte
    // of 200 becomes 200 * 0.75 / 255, about 0.588. Callers test for clNone first, because here it
    // would be read as a colour.
    const auto part = [&](int shift) { return N(((c >> shift) & 0xFF) * 0.75 / 255.0); };
    return part(0) + " " + part(8) + " " + part(16) + " rg ";
}

/// The background and a one-unit border of a w x h box.
std::string Box(const TzkPDFFormField& f, double w, double h, bool border) {
    std::string s;
    if (f.BackgroundColor != clNone) {
        s += Paint(f.BackgroundColor, "rg") + "0 0 " + N(w) + " " + N(h) + " re f ";
    }
    // The path lies half a unit inside the box so that the whole line stays within it: with w =
    // 100 it runs from 0.5 to 99.5 and the stroke covers 0 to 100.
    if (border && f.BorderColor != clNone) {
        s += Paint(f.BorderColor, "RG") + "1 w 0.5 0.5 " + N(w - 1) + " " + N(h - 1) + " re s ";
    }
    return s;
}

/// A bevel: the top-left strip in `topLeft` grey, the bottom-right one in `bottomRight`.
std::string Bevel(double w, double h, double inset, const char* topLeft, const char* bottomRight) {
    // Each strip is a six-point polygon between the outer offset a and the inner offset b. For a
    // 100 x 20 box with inset 2 the top-left strip runs (2,2) (2,18) (98,18) (96,16) (4,16) (4,4).
    const double a = inset, b = inset * 2;
    const std::string tl = std::string(topLeft) + " g " + N(a) + " " + N(a) + " m " + N(a) + " " +
                           N(h - a) + " l " + N(w - a) + " " + N(h - a) + " l " + N(w - b) + " " +
                           N(h - b) + " l " + N(b) + " " + N(h - b) + " l " + N(b) + " " + N(b) +
                           " l f ";
    // This strip shares the slanted corner edges with the first one, (98,18)-(96,16) and
    // (2,2)-(4,4) in the same example, so the two meet without gap or overlap.
    const std::string br = std::string(bottomRight) + " g " + N(w - a) + " " + N(h - a) + " m " +
                           N(w - a) + " " + N(a) + " l " + N(a) + " " + N(a) + " l " + N(b) + " " +
                           N(b) + " l " + N(w - b) + " " + N(b) + " l " + N(w - b) + " " +
                           N(h - b) + " l f ";
    return tl + br;
}

/// A circle of radius r around (cx, cy) as four Bezier curves.
std::string Circle(double cx, double cy, double r) {
    // 0.5523 of the radius is the usual control point distance for a quarter circle. The path
    // starts at the rightmost point, runs counter-clockwise and carries no painting operator: the
    // caller appends f or s.
    const double k = r * 0.5523;
    return N(cx + r) + " " + N(cy) + " m " + N(cx + r) + " " + N(cy + k) + " " + N(cx + k) + " " +
           N(cy + r) + " " + N(cx) + " " + N(cy + r) + " c " + N(cx - k) + " " + N(cy + r) + " " +
           N(cx - r) + " " + N(cy + k) + " " + N(cx - r) + " " + N(cy) + " c " + N(cx - r) + " " +
           N(cy - k) + " " + N(cx - k) + " " + N(cy - r) + " " + N(cx) + " " + N(cy - r) + " c " +
           N(cx + k) + " " + N(cy - r) + " " + N(cx + r) + " " + N(cy - k) + " " + N(cx + r) + " " +
           N(cy) + " c ";
}

/// The font size of a field: its font's size, or what fits a line of height h when the
/// font has none.
double FontSize(const TzkPDFFormField& f, double h) {
    // A line height of 20 gives (20 - 4) * 0.8 = 12.8. The lower bound of 1 keeps the size
    // positive in boxes four units high or less.
    return f.Font.Size > 0 ? f.Font.Size : std::max(h - 4, 1.0) * 0.8;
}

/// The lines of a text: split at CR LF, LF and CR.
std::vector<std::u16string> TextLines(std::u16string_view text) {
    std::vector<std::u16string> lines(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' || text[i] == u'\n') {
            if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
                ++i;
            }
            lines.emplace_back();
        } else {
            lines.back() += text[i];
        }
    }
    return lines;
}

/// `text` without the spaces it ends with.
std::u16string_view WithoutTrailingSpaces(std::u16string_view text) {
    const std::size_t end = text.find_last_not_of(u' ');
    return end == std::u16string_view::npos ? std::u16string_view() : text.substr(0, end + 1);
}

/// The font size a drawn line is drawn at before it is scaled to its own.
constexpr double CDrawnSize = 100;

} // namespace

struct TzkExPDFEngine::TAppearanceLine {
    /// Width in points at the line's size.
    double Width = 0;
    /// The escaped bytes of a line in a simple font.
    std::string Bytes;
    /// A line drawn by the engine (not simple), at CDrawnSize points.
    bool IsDrawn = false;
    TzkDrawnText Drawn;
    double Scale = 1;
};

TzkExPDFEngine::TAppearanceLine TzkExPDFEngine::PrepareLine(const TFont& font, int formFont,
                                                            std::u16string_view text, double size,
                                                            TColor color) {
    TAppearanceLine line;
    if (formFont >= 0) {
        const TzkPDFFont& simple = *FExDoc->FFormFonts[static_cast<std::size_t>(formFont)];
        const std::string bytes = WideToAnsi(text);
        double units = 0;
        for (char b : bytes) {
            units += simple.CodeWidth(static_cast<unsigned char>(b));
        }
        line.Width = units * size / 1000.0;
        line.Bytes = StringToEscapeString(bytes);
        return line;
    }
    // A line break or tab of a single-line text is a space there, as viewers show it.
    std::u16string shown(text);
    std::replace_if(
        shown.begin(), shown.end(), [](char16_t c) { return c < 0x20; }, u' ');
    TzkTextItem item;
    item.Lines().Add(shown);
    // The base direction is that of the first strong character, as in a paragraph.
    item.SetBiDiMode(FirstStrongDirection(shown) == TTextDirection::tdRightToLeft
                         ? TBiDiMode::bdRightToLeft
                         : TBiDiMode::bdLeftToRight);
    TFont itemFont = font;
    itemFont.Size = static_cast<int>(CDrawnSize);
    itemFont.Color = color;
    item.SetFont(itemFont);
    TBrush clear;
    clear.Style = TBrushStyle::bsClear;
    item.SetBrush(clear);
    line.IsDrawn = true;
    line.Drawn = DrawTextForForm(item);
    line.Scale = size / CDrawnSize;
    line.Width = line.Drawn.Width * line.Scale;
    return line;
}

std::string TzkExPDFEngine::ShowLine(const TAppearanceLine& line, const std::string& fontName,
                                     double size, const std::string& colorOps, double x, double y) {
    if (!line.IsDrawn) {
        return "BT " + fontName + " " + N(size) + " Tf " + colorOps + N(x) + " " + N(y) + " Td (" +
               line.Bytes + ") Tj ET";
    }
    FExDoc->FAppearanceFonts.insert(line.Drawn.Fonts.begin(), line.Drawn.Fonts.end());
    const double k = line.Scale;
    return "q " + N(k) + " 0 0 " + N(k) + " " + N(x - k * line.Drawn.Left) + " " +
           N(y - k * line.Drawn.Baseline) + " cm" + line.Drawn.Operators + "Q";
}

std::string TzkExPDFEngine::ShowText(const TFont& font, int formFont, std::u16string_view text,
                                     bool multiline, double size, TColor color, TzkAlign align,
                                     double w, double h, const std::string& fontName) {
    const std::string colorOps = ColorToPDFColor(color) + " rg ";
    std::string shown;
    const auto show = [&](const TAppearanceLine& line, double y) {
        const double x = align == TzkAlign::taRight    ? w - 2 - line.Width
                         : align == TzkAlign::taCenter ? (w - line.Width) / 2
                                                       : 2;
        shown += (shown.empty() ? "" : " ") + ShowLine(line, fontName, size, colorOps, x, y);
    };
    if (!multiline) {
        show(PrepareLine(font, formFont, text, size, color), (h - size * 0.7) / 2);
        return shown;
    }
    const double room = std::max(w - 4, 1.0);
    double y = h - 2 - size;
    for (const std::u16string& paragraph : TextLines(text)) {
        std::u16string_view rest = paragraph;
        do {
            if (y + size < 0) {
                return shown; // below the box: clipped away
            }
            if (rest.empty()) {
                break;
            }
            TAppearanceLine line = PrepareLine(font, formFont, rest, size, color);
            std::size_t used = rest.size();
            if (line.Width > room) {
                // The longest part up to a break that fits (the widths grow with the parts);
                // the first part when none does, clipped then.
                const std::vector<std::size_t> breaks = LineBreakOpportunities(rest);
                std::size_t lo = 0, hi = breaks.size();
                bool fits = false;
                while (lo < hi) {
                    const std::size_t mid = (lo + hi) / 2;
                    TAppearanceLine part = PrepareLine(
                        font, formFont, WithoutTrailingSpaces(rest.substr(0, breaks[mid])), size,
                        color);
                    if (part.Width <= room) {
                        line = std::move(part);
                        used = breaks[mid];
                        fits = true;
                        lo = mid + 1;
                    } else {
                        hi = mid;
                    }
                }
                if (!fits && !breaks.empty()) {
                    used = breaks.front();
                    line = PrepareLine(font, formFont, WithoutTrailingSpaces(rest.substr(0, used)),
                                       size, color);
                }
            }
            show(line, y);
            rest = rest.substr(used);
            y -= size * 1.15;
        } while (!rest.empty());
        if (paragraph.empty()) {
            y -= size * 1.15;
        }
    }
    return shown;
}

int TzkExPDFEngine::WriteAppearance(const std::string& ops, double w, double h,
                                    const std::string& fontName, int fontObj) {
    const int objNo = GetNewObjNo();
    std::string fonts = fontObj > 0 ? fontName + " " + MakeObjRef(fontObj) + " " : std::string();
    for (const int i : FExDoc->FAppearanceFonts) {
        fonts += "/F" + std::to_string(i) + " " +
                 MakeObjRef(FontTable()[static_cast<std::size_t>(i)]->FontInfo().FfiFontObjRef) +
                 " ";
    }
    FExDoc->FAppearanceFonts.clear();
    const std::string resources = !fonts.empty()
                                      ? "/ProcSet [ /PDF /Text ] /Font << " + fonts + ">> "
                                      : std::string("/ProcSet [ /PDF ] ");
    WriteObj("/Length " + std::to_string(StreamLength(std::ssize(ops))) +
                 "/Subtype /Form /BBox [ 0 0 " + N(w) + " " + N(h) + " ] /Resources << " +
                 resources + " >>\r\n",
             objNo, false);
    TMemoryStream data;
    data.WriteString(ops);
    WriteStreamData(data, objNo);
    return objNo;
}

std::string TzkExPDFEngine::PushButtonAppearance(const TzkPDFFormPushButton& f, double w, double h,
                                                 std::u16string_view caption, bool down) {
    const auto [font, fontObj] = FieldFont(f);
    std::string s;
    if (f.BackgroundColor != clNone) {
        s += (down ? Darker(f.BackgroundColor) : Paint(f.BackgroundColor, "rg")) + "0 0 " + N(w) +
             " " + N(h) + " re f ";
    }
    if (f.BorderColor != clNone) {
        s += Paint(f.BorderColor, "RG") + "2 w 1 1 " + N(w - 2) + " " + N(h - 2) + " re S ";
    }
    s += down ? Bevel(w, h, 2, "0.5", "1") : Bevel(w, h, 2, "1", "0.5");
    if (!caption.empty()) {
        const double size = FontSize(f, h);
        const TAppearanceLine line = PrepareLine(f.Font, f.FFontIndex, caption, size, f.Font.Color);
        const double x = std::max((w - line.Width) / 2, 4.0) + (down ? 1 : 0);
        const double y = (h - size * 0.7) / 2 - (down ? 1 : 0);
        s += "q 4 4 " + N(std::max(w - 8, 0.0)) + " " + N(std::max(h - 8, 0.0)) + " re W n " +
             ShowLine(line, font, size, ColorToPDFColor(f.Font.Color) + " rg ", x, y) + " Q";
    }
    return s;
}

// An empty `symbol` gives the unmarked state; `round` chooses the circle of a radio item over the
// rectangle of a check box.
std::string TzkExPDFEngine::MarkAppearance(const TzkPDFFormField& f, double w, double h,
                                           const std::string& symbol, bool down, bool round) const {
    std::string s;
    const std::string fill = f.BackgroundColor == clNone ? std::string()
                             : down                      ? Darker(f.BackgroundColor)
                                                         : Paint(f.BackgroundColor, "rg");
    const std::string stroke = f.BorderColor == clNone ? std::string() : Paint(f.BorderColor, "RG");
    if (round) {
        // The circle is half a line width smaller than fits: a 20 x 20 box has r = 10 and a circle
        // of 9.5, whose stroke reaches exactly 10.
        const double r = std::min(w, h) / 2;
        if (!fill.empty()) {
            s += fill + Circle(w / 2, h / 2, std::max(r - 0.5, 0.0)) + "f ";
        }
        if (!stroke.empty()) {
            s += stroke + "1 w " + Circle(w / 2, h / 2, std::max(r - 0.5, 0.0)) + "s ";
        }
    } else {
        if (!fill.empty()) {
            s += fill + "0 w 0.6 0.6 " + N(w - 2) + " " + N(h - 2) + " re f ";
        }
        if (!stroke.empty()) {
            s += stroke + "1 w 0.5 0.5 " + N(w - 1) + " " + N(h - 1) + " re s ";
        }
    }
    if (!symbol.empty()) {
        // The mark is centred: a ZapfDingbats mark is about 0.8 em wide and 0.7 em high.
        const double size = std::min(FontSize(f, h), std::min(w, h) * 0.8);
        // The font name is fixed here, so the resources given to WriteAppearance must list /ZaDb.
        s += "q 1 1 " + N(std::max(w - 2, 0.0)) + " " + N(std::max(h - 2, 0.0)) +
             " re W n BT /ZaDb " + N(size) + " Tf " + ColorToPDFColor(f.Font.Color) +
             " rg 1 0 0 1 " + N((w - size * 0.8) / 2) + " " + N((h - size * 0.7) / 2) + " Tm (" +
             symbol + ") Tj ET Q";
    }
    return s;
}

std::string TzkExPDFEngine::TextFieldAppearance(const TzkPDFFormTextField& f, double w, double h) {
    const auto [font, fontObj] = FieldFont(f);
    std::string s = Box(f, w, h, f.IsBorder) + "/Tx BMC ";
    if (!f.IsPassword && !f.Value.empty()) {
        const double size = FontSize(f, h);
        s += "q 1 1 " + N(std::max(w - 2, 0.0)) + " " + N(std::max(h - 2, 0.0)) + " re W n " +
             ShowText(f.Font, f.FFontIndex, f.Value, f.IsMultiline, size, f.Font.Color,
                      f.HAlignment, w, h, font) +
             " Q ";
    }
    return s + "EMC";
}

std::string TzkExPDFEngine::ChoiceAppearance(const TzkPDFFormField& f, double w, double h,
                                             const std::vector<std::u16string>& lines, bool combo) {
    const auto [font, fontObj] = FieldFont(f);
    const double size = FontSize(f, combo ? h : 14);
    std::string s = Box(f, w, h, true);
    if (combo) {
        s += Bevel(w, h, 1, "0.5", "0.75");
    }
    s += "/Tx BMC q 1 1 " + N(std::max(w - 2, 0.0)) + " " + N(std::max(h - 2, 0.0)) + " re W n ";
    const double lineHeight = size * 1.15;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const double y = combo ? (h - size * 0.7) / 2
                               : h - 2 - lineHeight * static_cast<double>(i + 1) + size * 0.25;
        if (!combo && y + size < 0) {
            break;
        }
        std::string color = ColorToPDFColor(f.Font.Color) + " rg ";
        TColor textColor = f.Font.Color;
        if (!combo && i == 0) {
            // The selected item, on a dark blue bar.
            s += "0 0 0.502 rg 1 " + N(y - size * 0.25) + " " + N(std::max(w - 2, 0.0)) + " " +
                 N(lineHeight) + " re f ";
            color = "1 g ";
            textColor = clWhite;
        }
        s += ShowLine(PrepareLine(f.Font, f.FFontIndex, lines[i], size, textColor), font, size,
                      color, 3, y) +
             " ";
    }
    return s + "Q EMC";
}

std::u16string TzkExPDFEngine::ComboShownValue(const TzkPDFFormComboBox& f) {
    // A valid index wins over Value. The appearance, /V and /DV of a combo box all take this
    // result, so they agree.
    if (f.SelectedItemIndex >= 0 &&
        static_cast<std::size_t>(f.SelectedItemIndex) < f.Items.size()) {
        return f.Items[static_cast<std::size_t>(f.SelectedItemIndex)];
    }
    return f.Value.empty() ? std::u16string(u"Choice") : f.Value;
}

int TzkExPDFEngine::FreeTextAppearance(const TzkPDFFreeTextAnnot& a, double w, double h,
                                       int formFont, const std::string& fontName, int fontObj) {
    const double size = a.TextFont.Size > 0 ? a.TextFont.Size : 10;
    const std::string s = "q 1 1 " + N(std::max(w - 2, 0.0)) + " " + N(std::max(h - 2, 0.0)) +
                          " re W n " +
                          ShowText(a.TextFont, formFont, a.Contents, true, size, a.TextColor,
                                   a.TextAlign, w, h, fontName) +
                          " Q";
    return WriteAppearance(s, w, h, fontName, fontObj);
}

} // namespace pressglint

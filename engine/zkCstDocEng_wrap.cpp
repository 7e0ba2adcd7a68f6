// TzkCustomDocumentEngine: word wrapping (WrapTextIntoLines). The wrap itself is WrapText of
// zkDocUtils; here it measures as the output engine shows the text (ShownTextExtent).
#include "engine/zkCstDocEng.h"

#include "engine/zkDocUtils.h"
#include "platform/text/FontService.h"
#include "platform/text/Unicode.h"

#include <climits>
#include <cmath>

namespace pressglint {

namespace {

/// `v` rounded to the nearest integer, halves to even, within the range of int (0 for a
/// value that is not a number).
int RoundWidth(double v) {
    if (std::isnan(v)) {
        return 0;
    }
    const double r = std::nearbyint(v);
    if (r >= static_cast<double>(INT_MAX)) {
        return INT_MAX;
    }
    if (r <= static_cast<double>(INT_MIN)) {
        return INT_MIN;
    }
    return static_cast<int>(r);
}

} // namespace

int TzkCustomDocumentEngine::WrapTextIntoLines(const std::u16string& text, double width,
                                               double firstLineWidth, TWideStrings& lines,
                                               bool autoResize, const TFont& font) {
    const int result = RoundWidth(width);
    if (autoResize) {
        lines.Clear();
        lines.Add(text);
        return RoundWidth(TextSize(text + u" ", font).cx + 2.0 * FPen.Width);
    }
    if (!(width > 0)) {
        return result;
    }
    // Words hold no line breaks: measured as shown, as TextSize does.
    const TzkShownTextMeasure shown = ShownTextMeasure(font, text);
    WrapText(text, width, firstLineWidth, lines, shown.Width, shown.InFontWidths);
    return result;
}

int TzkCustomDocumentEngine::WrapTextIntoLines(const std::string& text, double width,
                                               double firstLineWidth,
                                               std::vector<std::string>& lines, bool autoResize,
                                               const TFont& font) {
    // UTF-8 where it is well-formed, else Windows-1252.
    const auto wide = [](const std::string& bytes) {
        auto utf16 = Utf8ToUtf16(bytes);
        return utf16 ? std::move(*utf16) : AnsiToWide(bytes);
    };
    TWideStrings wideLines;
    for (const std::string& line : lines) {
        wideLines.Add(wide(line));
    }
    const int result =
        WrapTextIntoLines(wide(text), width, firstLineWidth, wideLines, autoResize, font);
    lines.clear();
    for (const std::u16string& line : wideLines) {
        lines.push_back(Utf16ToUtf8(line));
    }
    return result;
}

} // namespace pressglint

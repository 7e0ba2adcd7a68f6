// The installed face that stands in for a font another program's file names.
#include "engine/zkFontSubstitute.h"

#include "platform/text/FontService.h"

#include <algorithm>
#include <array>

namespace pressglint {

namespace {

char16_t Lower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

/// The name without case, spaces, hyphens and underscores, as fontconfig compares names.
std::u16string Compact(std::u16string_view name) {
    std::u16string out;
    for (char16_t c : name) {
        if (c != u' ' && c != u'-' && c != u'_') {
            out.push_back(Lower(c));
        }
    }
    return out;
}

bool SameName(std::u16string_view a, std::u16string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](char16_t x, char16_t y) { return Lower(x) == Lower(y); });
}

/// The installed name that `name` is, spelled as installed or written without separators.
std::u16string InstalledName(std::u16string_view name) {
    if (name.empty()) {
        return {};
    }
    if (IsFontInstalled(name)) {
        return std::u16string(name);
    }
    const std::u16string compact = Compact(name);
    for (const auto& installed : InstalledFontNames()) {
        if (Compact(installed) == compact) {
            return installed;
        }
    }
    return {};
}

struct TStyleSuffix {
    std::u16string_view Suffix;
    TFontStyles Style;
};

constexpr TFontStyles CBold = static_cast<TFontStyles>(TFontStyle::fsBold);
constexpr TFontStyles CItalic = static_cast<TFontStyles>(TFontStyle::fsItalic);

/// The styles a PostScript name's suffix stands for; false for a suffix that is none.
bool StyleOfSuffix(std::u16string_view suffix, TFontStyles& style) {
    static const std::array<TStyleSuffix, 10> suffixes = {{
        {u"Roman", 0},
        {u"Regular", 0},
        {u"Book", 0},
        {u"Medium", 0},
        {u"Bold", CBold},
        {u"Italic", CItalic},
        {u"Oblique", CItalic},
        {u"BoldItalic", CBold | CItalic},
        {u"BoldOblique", CBold | CItalic},
        {u"Semibold", CBold},
    }};
    for (const auto& s : suffixes) {
        if (SameName(s.Suffix, suffix)) {
            style = s.Style;
            return true;
        }
    }
    return false;
}

enum class TKind : std::uint8_t { kNone, kSerif, kSans, kMono };

/// Well-known faces of other systems, by the kind of face they are (files often give no
/// family bits).
TKind KnownKind(std::u16string_view name) {
    struct TKnown {
        std::u16string_view Name;
        TKind Kind;
    };
    static const std::array<TKnown, 34> known = {{
        {u"Times", TKind::kSerif},
        {u"Times New Roman", TKind::kSerif},
        {u"Georgia", TKind::kSerif},
        {u"Cambria", TKind::kSerif},
        {u"Garamond", TKind::kSerif},
        {u"Book Antiqua", TKind::kSerif},
        {u"Palatino", TKind::kSerif},
        {u"Palatino Linotype", TKind::kSerif},
        {u"Century Schoolbook", TKind::kSerif},
        {u"Constantia", TKind::kSerif},
        {u"Bookman Old Style", TKind::kSerif},
        {u"Baskerville", TKind::kSerif},
        {u"Helvetica", TKind::kSans},
        {u"Arial", TKind::kSans},
        {u"Verdana", TKind::kSans},
        {u"Segoe UI", TKind::kSans},
        {u"Calibri", TKind::kSans},
        {u"Candara", TKind::kSans},
        {u"Corbel", TKind::kSans},
        {u"Trebuchet MS", TKind::kSans},
        {u"Century Gothic", TKind::kSans},
        {u"Gill Sans", TKind::kSans},
        {u"Franklin Gothic", TKind::kSans},
        {u"Lucida Sans", TKind::kSans},
        {u"Helvetica Neue", TKind::kSans},
        {u"Frutiger", TKind::kSans},
        {u"Courier", TKind::kMono},
        {u"Courier New", TKind::kMono},
        {u"Consolas", TKind::kMono},
        {u"Lucida Console", TKind::kMono},
        {u"Monaco", TKind::kMono},
        {u"Menlo", TKind::kMono},
        {u"Andale Mono", TKind::kMono},
        {u"Cascadia Code", TKind::kMono},
    }};
    const std::u16string compact = Compact(name);
    for (const auto& k : known) {
        if (Compact(k.Name) == compact) {
            return k.Kind;
        }
    }
    return TKind::kNone;
}

/// A metric-compatible face of a well-known one, where it is installed.
std::u16string MetricCompatible(std::u16string_view name) {
    static const std::array<std::pair<std::u16string_view, std::u16string_view>, 2> pairs = {{
        {u"Calibri", u"Carlito"},
        {u"Cambria", u"Caladea"},
    }};
    for (const auto& [of, by] : pairs) {
        if (Compact(of) == Compact(name)) {
            return InstalledName(by);
        }
    }
    return {};
}

} // namespace

TzkFontSubstitute SubstituteFont(const TzkFontRequest& request) {
    TzkFontSubstitute out;
    std::u16string_view name = request.Name;
    out.Name = InstalledName(name);
    if (!out.Name.empty()) {
        return out;
    }
    // A PostScript name: the family, then a style suffix.
    if (const auto dash = name.rfind(u'-'); dash != std::u16string_view::npos && dash > 0) {
        TFontStyles style = 0;
        if (StyleOfSuffix(name.substr(dash + 1), style)) {
            out.AddedStyle = style;
            name = name.substr(0, dash);
            out.Name = InstalledName(name);
            if (!out.Name.empty()) {
                return out;
            }
        }
    }
    out.Name = MetricCompatible(name);
    if (!out.Name.empty()) {
        return out;
    }
    TKind kind = TKind::kNone;
    switch (request.Family & 0xF0) {
    case FF_ROMAN:
        kind = TKind::kSerif;
        break;
    case FF_SWISS:
        kind = TKind::kSans;
        break;
    case FF_MODERN:
        kind = TKind::kMono;
        break;
    default:
        kind = KnownKind(name);
        break;
    }
    if (kind == TKind::kNone && request.Pitch == 2) {
        kind = TKind::kMono;
    }
    switch (kind) {
    case TKind::kSerif:
        out.Name = u"Liberation Serif";
        break;
    case TKind::kMono:
        out.Name = u"Liberation Mono";
        break;
    default:
        out.Name = FallbackFamilyName();
        break;
    }
    return out;
}

} // namespace pressglint

// TzkCustomDocumentEngine: markup text (HTMLTextOut), placeholders, hyperlink detection and
// right-to-left reordering.
#include "engine/zkCstDocEng.h"

#include "engine/zkDocUtils.h"
#include "engine/zkTextItems.h"
#include "platform/os/LocalTime.h"

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

namespace pressglint {

namespace {

char16_t LowerAscii(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 0x20) : c;
}

std::u16string LowerCopy(std::u16string_view s) {
    std::u16string r(s);
    for (char16_t& c : r) {
        c = LowerAscii(c);
    }
    return r;
}

bool EqualsIgnoreCase(std::u16string_view a, std::u16string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](char16_t x, char16_t y) { return LowerAscii(x) == LowerAscii(y); });
}

/// Index of `pattern` in `text` from `from`, letters compared without case; npos if none.
std::size_t FindIgnoreCase(std::u16string_view text, std::u16string_view pattern,
                           std::size_t from = 0) {
    if (pattern.empty() || text.size() < pattern.size()) {
        return std::u16string_view::npos;
    }
    for (std::size_t i = from; i + pattern.size() <= text.size(); ++i) {
        if (EqualsIgnoreCase(text.substr(i, pattern.size()), pattern)) {
            return i;
        }
    }
    return std::u16string_view::npos;
}

/// Replaces every occurrence of `pattern` (any case) by `value`; returns whether any was found.
bool ReplaceAllIgnoreCase(std::u16string& text, std::u16string_view pattern,
                          std::u16string_view value) {
    std::size_t p = FindIgnoreCase(text, pattern);
    if (p == std::u16string::npos) {
        return false;
    }
    std::u16string result;
    std::size_t from = 0;
    while (p != std::u16string::npos) {
        result.append(text, from, p - from);
        result += value;
        from = p + pattern.size();
        p = FindIgnoreCase(text, pattern, from);
    }
    result.append(text, from, std::u16string::npos);
    text = std::move(result);
    return true;
}

std::u16string DecimalText(int v) {
    const std::string s = std::to_string(v);
    return std::u16string(s.begin(), s.end());
}

// --- date and time in the user's locale ------------------------------------------------------

/// The user's locale for dates and times: LC_ALL, LC_TIME or LANG (the first that is set),
/// without its code set and modifier; the C and POSIX locales (and none) give US English.
icu::Locale UserTimeLocale() {
    std::string name;
    for (const char* variable : {"LC_ALL", "LC_TIME", "LANG"}) {
        if (const char* v = std::getenv(variable); v != nullptr && *v != '\0') {
            name = v;
            break;
        }
    }
    name = name.substr(0, name.find_first_of(".@"));
    if (name.empty() || name == "C" || name == "POSIX") {
        name = "en_US";
    }
    return icu::Locale(name.c_str());
}

enum class TzkDateTimeKind { ShortDate, ShortTime, LongDate, LongTime };

/// Now (from the injectable clock, local time) in the form `kind` of `locale`.
std::u16string FormatNow(TzkDateTimeKind kind, const icu::Locale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateFormat> format;
    switch (kind) {
    case TzkDateTimeKind::ShortDate: {
        // The numeric date with the full year (the locale's short style has two digits).
        std::unique_ptr<icu::DateTimePatternGenerator> generator(
            icu::DateTimePatternGenerator::createInstance(locale, status));
        if (U_SUCCESS(status)) {
            const icu::UnicodeString pattern = generator->getBestPattern(u"yMd", status);
            format = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
        }
        break;
    }
    case TzkDateTimeKind::LongDate:
        format.reset(icu::DateFormat::createDateInstance(icu::DateFormat::kFull, locale));
        break;
    case TzkDateTimeKind::ShortTime:
        format.reset(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, locale));
        break;
    case TzkDateTimeKind::LongTime:
        format.reset(icu::DateFormat::createTimeInstance(icu::DateFormat::kMedium, locale));
        break;
    }
    if (!format || U_FAILURE(status)) {
        return {};
    }
    // The local fields are formatted as they are, in a zone without offset.
    const TLocalDateTime now = Now();
    icu::GregorianCalendar calendar(*icu::TimeZone::getGMT(), locale, status);
    calendar.clear();
    calendar.set(now.Year, now.Month - 1, now.Day, now.Hour, now.Minute, now.Second);
    const UDate date = calendar.getTime(status);
    if (U_FAILURE(status)) {
        return {};
    }
    format->setTimeZone(*icu::TimeZone::getGMT());
    icu::UnicodeString text;
    format->format(date, text);
    std::u16string result(text.getBuffer(), static_cast<std::size_t>(text.length()));
    // Newer locale data puts a narrow no-break space before AM/PM; plain text wants a space.
    std::replace(result.begin(), result.end(), u'\u202F', u' ');
    return result;
}

} // namespace

// --- placeholders ----------------------------------------------------------------------------

std::u16string TzkCustomDocumentEngine::ReplacePageInfo(const std::u16string& text) {
    std::u16string result = text;
    ReplaceAllIgnoreCase(result, u"<%Pg#%>", DecimalText(FCurrentPage));
    ReplaceAllIgnoreCase(result, u"<%PgCnt%>", DecimalText(FPageCount));
    return result;
}

std::u16string TzkCustomDocumentEngine::ReplacePageCount(const std::u16string& text) const {
    if (text.find(u"<%") == std::u16string::npos) {
        return text;
    }
    std::u16string result = text;
    ReplaceAllIgnoreCase(result, u"<%PgCnt%>", DecimalText(FPageCount));
    return result;
}

bool TzkCustomDocumentEngine::EncodePageCountText(TzkTextItem&) {
    return false;
}

std::u16string TzkCustomDocumentEngine::ReplacePlaceHoldersButPageCount(const std::u16string& text,
                                                                        bool& showsPageCount) {
    // The count is kept out of the replacement under a noncharacter no text can hold.
    constexpr std::u16string_view guard = u"\uFDD0";
    // Every placeholder begins with "<%": a text without one has nothing to replace.
    if (text.find(u"<%") == std::u16string::npos) {
        showsPageCount = false;
        return text;
    }
    showsPageCount = Preferences().CalculateVariables() &&
                     FindIgnoreCase(text, u"<%PgCnt%>") != std::u16string::npos &&
                     text.find(guard) == std::u16string::npos;
    if (!showsPageCount) {
        return ReplacePlaceHolders(text, true);
    }
    std::u16string guarded = text;
    ReplaceAllIgnoreCase(guarded, u"<%PgCnt%>", guard);
    std::u16string result = ReplacePlaceHolders(guarded, true);
    ReplaceAllIgnoreCase(result, guard, u"<%PgCnt%>");
    return result;
}

std::u16string TzkCustomDocumentEngine::ReplacePlaceHolders(const std::u16string& text,
                                                            bool replacePageInfo) {
    // Every placeholder begins with "<%": a text without one has nothing to replace.
    if (!Preferences().CalculateVariables() || text.find(u"<%") == std::u16string::npos) {
        return text;
    }
    std::u16string result = replacePageInfo ? ReplacePageInfo(text) : text;

    static constexpr std::array<std::pair<std::u16string_view, TzkDateTimeKind>, 4> dates = {{
        {u"<%ShortDate%>", TzkDateTimeKind::ShortDate},
        {u"<%ShortTime%>", TzkDateTimeKind::ShortTime},
        {u"<%LongDate%>", TzkDateTimeKind::LongDate},
        {u"<%LongTime%>", TzkDateTimeKind::LongTime},
    }};
    for (const auto& [name, kind] : dates) {
        if (FindIgnoreCase(result, name) != std::u16string::npos) {
            ReplaceAllIgnoreCase(result, name, FormatNow(kind, UserTimeLocale()));
        }
    }
    ReplaceAllIgnoreCase(result, u"<%Author%>", FDocInfo.Author());
    ReplaceAllIgnoreCase(result, u"<%Creator%>", FDocInfo.Creator());
    ReplaceAllIgnoreCase(result, u"<%Subject%>", FDocInfo.Subject());
    ReplaceAllIgnoreCase(result, u"<%Title%>", FDocInfo.Title());

    if (!OnCalcVariables) {
        return result;
    }
    // One pass over the text: each name is asked for once and all its placeholders take the
    // value. Values are not searched again, so a value that holds a placeholder (even its
    // own) is left as it is and the pass always ends.
    std::map<std::u16string, std::u16string> values;
    std::u16string out;
    std::size_t copied = 0;
    std::size_t p = result.find(u"<%");
    while (p != std::u16string::npos) {
        const std::size_t q = result.find(u"%>", p + 2);
        if (q == std::u16string::npos) {
            break;
        }
        const std::size_t inner = result.find(u"<%", p + 2);
        const std::u16string name = result.substr(p + 2, q - p - 2);
        if (name.empty() || (inner != std::u16string::npos && inner < q) ||
            EqualsIgnoreCase(name, u"Pg#") || EqualsIgnoreCase(name, u"PgCnt")) {
            p = result.find(u"<%", p + 2);
            continue;
        }
        auto known = values.find(name);
        if (known == values.end()) {
            std::u16string value;
            OnCalcVariables(*this, name, value);
            known = values.emplace(name, std::move(value)).first;
        }
        out.append(result, copied, p - copied);
        out += known->second;
        copied = q + 2;
        p = result.find(u"<%", copied);
    }
    out.append(result, copied, std::u16string::npos);
    return out;
}

// --- hyperlinks ------------------------------------------------------------------------------

namespace {

/// Characters of a web address: ASCII letters and digits and the URI punctuation, except the
/// comma, which ends a link as a space does.
bool IsLinkChar(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
           std::u16string_view(u"-._~:/?#[]@!$&'()*+;=%").find(c) != std::u16string_view::npos;
}

/// Characters of a mail address's domain.
bool IsDomainChar(char16_t c) {
    return c == u'-' || c == u'.' || (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z');
}

/// Characters of a mail address's local part.
bool IsLocalPartChar(char16_t c) {
    return c == u'+' || c == u'_' || IsDomainChar(c);
}

/// `end` moved back over what closes the sentence around a link rather than the link that
/// begins at `start`: final ". : ; ! ? '" and a ")" or "]" that no earlier "(" or "[" of the
/// link opened (so "…/Foo_(bar)" keeps its bracket, "(see www.a.com)" does not).
std::size_t WithoutTrailingPunctuation(std::u16string_view t, std::size_t start, std::size_t end) {
    const std::u16string_view link = t.substr(start, end - start);
    // Brackets opened less the brackets closed in t[start, end).
    auto open = [link](char16_t opening, char16_t closing) {
        return std::count(link.begin(), link.end(), opening) -
               std::count(link.begin(), link.end(), closing);
    };
    auto parentheses = open(u'(', u')');
    auto brackets = open(u'[', u']');
    while (end > start) {
        const char16_t c = t[end - 1];
        if (std::u16string_view(u".:;!?'").find(c) != std::u16string_view::npos) {
            --end;
        } else if (c == u')' && parentheses < 0) {
            ++parentheses;
            --end;
        } else if (c == u']' && brackets < 0) {
            ++brackets;
            --end;
        } else {
            break;
        }
    }
    return end;
}

/// Where a link of `keyword` found at `at` of the lower-case text `t` begins and ends (0-based,
/// end excluded); an empty span when the keyword marks no link there.
std::pair<std::size_t, std::size_t> LinkAt(std::u16string_view t, std::u16string_view keyword,
                                           std::size_t at) {
    if (keyword == u":\\") { // a file path from its drive letter
        if (at == 0) {
            return {0, 0};
        }
        const auto end = static_cast<std::size_t>(GetFilePathFromText(t, static_cast<int>(at - 1)));
        return {at - 1, end <= at ? at - 1 : WithoutTrailingPunctuation(t, at - 1, end)};
    }
    if (keyword == u"@") { // local@domain, the domain with a dot inside
        std::size_t start = at;
        while (start > 0 && IsLocalPartChar(t[start - 1])) {
            --start;
        }
        std::size_t end = at + 1;
        while (end < t.size() && IsDomainChar(t[end])) {
            ++end;
        }
        end = WithoutTrailingPunctuation(t, at + 1, end);
        const std::size_t dot = t.substr(at + 1, end - at - 1).find(u'.');
        if (start == at || dot == std::u16string_view::npos || dot == 0) {
            return {at, at};
        }
        return {start, end};
    }
    std::size_t end = at;
    while (end < t.size() && IsLinkChar(t[end])) {
        ++end;
    }
    end = WithoutTrailingPunctuation(t, at, end);
    return {at, end > at + keyword.size() ? end : at}; // a scheme or "www." alone is no link
}

} // namespace

std::u16string TzkCustomDocumentEngine::GetHyperLinkText(const std::u16string& text,
                                                         int& startPos) const {
    const std::size_t from = startPos < 0 ? 0 : static_cast<std::size_t>(startPos);
    if (from >= text.size()) {
        return {};
    }
    const std::u16string t = LowerCopy(std::u16string_view(text).substr(from));
    static constexpr std::array<std::u16string_view, 7> keywords = {
        u"www.", u"ftp://", u"http://", u"https://", u"mailto:", u"@", u":\\"};
    // Each keyword's first occurrence that marks a link; the link that begins first wins. A
    // mail address may begin before a link found so far ("ab.www.me@x.org"), the others not.
    std::size_t start = t.size();
    std::size_t end = t.size();
    for (const std::u16string_view keyword : keywords) {
        for (std::size_t at = t.find(keyword);
             at != std::u16string::npos && (at <= start || keyword == u"@");
             at = t.find(keyword, at + 1)) {
            const auto [s, e] = LinkAt(t, keyword, at);
            if (e > s) {
                if (s < start) {
                    start = s;
                    end = e;
                }
                break;
            }
            if (keyword == u":\\") {
                break; // a path is found from the text's last backslash: no later one differs
            }
        }
    }
    if (start == t.size()) {
        return {};
    }
    startPos = static_cast<int>(from + start);
    return text.substr(from + start, end - start);
}

// --- right-to-left reordering ----------------------------------------------------------------

namespace {

enum class TzkCharClass : std::uint8_t { Digit, Neutral, RightToLeft, LeftToRight };

TzkCharClass ClassOf(char16_t c) {
    if (c >= u'0' && c <= u'9') {
        return TzkCharClass::Digit;
    }
    if ((c >= 0x20 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
        (c >= 0x7B && c <= 0x7E)) {
        return TzkCharClass::Neutral;
    }
    if ((c >= 0x0590 && c <= 0x06FF) || (c >= 0xFB1E && c <= 0xFDFF) ||
        (c >= 0xFE70 && c <= 0xFEFF)) {
        return TzkCharClass::RightToLeft;
    }
    return TzkCharClass::LeftToRight;
}

/// Signs that belong to a number next to them: currency, separators and the percent sign.
bool IsNumberSign(char16_t c) {
    return c == u'$' || c == u'%' || c == u'.' || c == u',' || c == u'#' || c == u'+' ||
           c == u'-' || c == 0x00A2 || c == 0x00A3 || c == 0x00A5 || c == 0x20AA || c == 0x20AC ||
           c == 0x066B || c == 0x066C || c == 0x060C;
}

/// The other character of a bracket pair; any other character unchanged.
char16_t Mirrored(char16_t c) {
    static constexpr std::u16string_view pairs = u"()<>[]{}";
    const std::size_t k = pairs.find(c);
    return k == std::u16string_view::npos ? c : pairs[k ^ 1U];
}

} // namespace

std::u16string TzkCustomDocumentEngine::R2LString(const std::u16string& text) const {
    const std::size_t n = text.size();
    std::vector<TzkCharClass> cls(n);
    bool anyRightToLeft = false;
    for (std::size_t i = 0; i < n; ++i) {
        cls[i] = ClassOf(text[i]);
        anyRightToLeft = anyRightToLeft || cls[i] == TzkCharClass::RightToLeft;
    }
    if (!anyRightToLeft) {
        return text; // nothing reads right to left
    }
    // A sign directly before (or after) a digit stays with the number.
    for (std::size_t i = 0; i < n; ++i) {
        if (cls[i] == TzkCharClass::Neutral && IsNumberSign(text[i]) &&
            ((i + 1 < n && cls[i + 1] == TzkCharClass::Digit) ||
             (i > 0 && cls[i - 1] == TzkCharClass::Digit && text[i] == u'%'))) {
            cls[i] = TzkCharClass::Digit;
        }
    }
    // Neutrals take the direction of their neighbours when both agree (a number counts as
    // right to left there), else the text's own, right to left.
    std::vector<bool> leftToRight(n, false);
    for (std::size_t i = 0; i < n;) {
        if (cls[i] != TzkCharClass::Neutral) {
            leftToRight[i] = cls[i] != TzkCharClass::RightToLeft;
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < n && cls[j] == TzkCharClass::Neutral) {
            ++j;
        }
        const bool before = i > 0 && cls[i - 1] == TzkCharClass::LeftToRight;
        const bool after = j < n && cls[j] == TzkCharClass::LeftToRight;
        for (std::size_t k = i; k < j; ++k) {
            leftToRight[k] = before && after;
        }
        i = j;
    }
    // Runs in reverse order; right-to-left runs reversed and mirrored, the others as they are.
    std::u16string result;
    result.reserve(n);
    std::size_t end = n;
    while (end > 0) {
        std::size_t start = end - 1;
        while (start > 0 && leftToRight[start - 1] == leftToRight[end - 1]) {
            --start;
        }
        if (leftToRight[end - 1]) {
            result.append(text, start, end - start);
        } else {
            for (std::size_t k = end; k > start; --k) {
                result += Mirrored(text[k - 1]);
            }
        }
        end = start;
    }
    return result;
}

// --- markup ----------------------------------------------------------------------------------

void TzkCustomDocumentEngine::HTMLTextOut(double x, double y, const std::u16string& htmlStr) {
    if (!CanDrawText()) {
        return;
    }
    double penX = NativeXPos(x) + FBandRect.Left;
    const double penY = NativeYPos(y) + FBandRect.Top;
    TFontStyles switchedOn = 0;
    std::u16string segment;
    auto emit = [&]() {
        AddTextItem(penX, penY, segment, false);
        if (!segment.empty()) {
            penX += TextSize(segment, FFont).cx;
        }
        segment.clear();
    };
    static constexpr std::array<std::pair<std::u16string_view, TFontStyle>, 4> tags = {{
        {u"b", TFontStyle::fsBold},
        {u"u", TFontStyle::fsUnderline},
        {u"i", TFontStyle::fsItalic},
        {u"s", TFontStyle::fsStrikeOut},
    }};
    const std::size_t n = htmlStr.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t c = htmlStr[i];
        if (c == u'/') {
            if (i + 1 < n &&
                (htmlStr[i + 1] == u'/' || htmlStr[i + 1] == u'<' || htmlStr[i + 1] == u'>')) {
                segment += htmlStr[++i];
            }
            continue; // a "/" before anything else is dropped
        }
        if (c == u'>') {
            continue;
        }
        if (c != u'<') {
            segment += c;
            continue;
        }
        emit();
        std::size_t j = i + 1;
        while (j < n && htmlStr[j] != u'>' && htmlStr[j] != u' ') {
            ++j;
        }
        if (j >= n || htmlStr[j] == u' ') {
            i = j - 1; // no tag: reading goes on at the space
            continue;
        }
        const std::u16string name =
            LowerCopy(std::u16string_view(htmlStr).substr(i + 1, j - i - 1));
        i = j;
        const bool closing = !name.empty() && name[0] == u'/';
        const std::u16string_view bare = closing ? std::u16string_view(name).substr(1) : name;
        for (const auto& [tag, style] : tags) {
            if (bare != tag) {
                continue;
            }
            const auto bit = static_cast<TFontStyles>(style);
            if (closing) {
                FFont.Style = static_cast<TFontStyles>(FFont.Style & ~bit);
            } else if ((FFont.Style & bit) == 0) {
                FFont.Style = static_cast<TFontStyles>(FFont.Style | bit);
                switchedOn = static_cast<TFontStyles>(switchedOn | bit);
            }
        }
    }
    emit();
    FFont.Style = static_cast<TFontStyles>(FFont.Style & ~switchedOn);
}

} // namespace pressglint

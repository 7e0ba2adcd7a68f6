#include "engine/zkDocUtils.h"

#include "engine/zkUtils3.h"
#include "platform/text/LineBreaking.h"
#include "platform/text/Shaping.h"
#include "platform/text/Unicode.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace pressglint {

namespace {

bool IsLineBreak(char16_t c) {
    return c == u'\r' || c == u'\n';
}

/// The longest prefix of `word` (at least one character, whole surrogate pairs) that is at
/// most `width` wide; 0 when not even the first character fits. Widths grow with the
/// prefix, so the boundary is found by bisection.
std::size_t LongestFittingPrefix(std::u16string_view word, double width,
                                 const TzkTextMeasure& measure) {
    if (word.empty()) {
        return 0;
    }
    std::size_t first = 0; // the units of the first character
    NextCodePoint(word, first);
    if (measure(word.substr(0, first)) > width) {
        return 0;
    }
    std::size_t lo = first, hi = word.size(); // measure(lo) fits; anything above hi does not
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo + 1) / 2;
        if (measure(word.substr(0, mid)) <= width) {
            lo = mid;
        } else {
            hi = mid - 1;
        }
    }
    if (lo < word.size() && lo > first && IsHighSurrogate(word[lo - 1]) &&
        IsLowSurrogate(word[lo])) {
        --lo;
    }
    return lo;
}

} // namespace

std::u16string GetJustifiedText(std::u16string_view s, const TFont& font, double width) {
    return GetJustifiedText(s, width,
                            [&font](std::u16string_view t) { return TextSize(t, font).cx; });
}

std::u16string GetJustifiedText(std::u16string_view s, double width,
                                const TzkTextMeasure& measure) {
    if (s.empty() || !std::isfinite(width)) {
        return std::u16string(s);
    }
    const int spaceWidth = measure(u" ");
    if (spaceWidth <= 0) {
        return std::u16string(s); // nothing to stretch with
    }
    const double spaces = std::trunc((width - measure(s)) / spaceWidth);
    if (spaces <= 0) {
        return std::u16string(s);
    }
    int extra = static_cast<int>(std::min<double>(spaces, CMaxJustifySpaces));

    // Words end after each space; leading spaces belong to the first word.
    std::vector<std::u16string_view> words;
    std::size_t start = 0, i = 0;
    while (i < s.size() && s[i] == u' ') {
        ++i;
    }
    for (; i < s.size(); ++i) {
        if (s[i] == u' ') {
            words.push_back(s.substr(start, i + 1 - start));
            start = i + 1;
        }
    }
    if (start < s.size()) {
        words.push_back(s.substr(start));
    }
    // A single word of a script written without spaces (Thai, ideographs) or of one whose
    // characters join into clusters has nothing to stretch: a space between its characters
    // would split its words or clusters.
    if (words.size() < 2 && (NeedsLineBreakAnalysis(s) || NeedsComplexProcessing(s))) {
        return std::u16string(s);
    }

    const auto spread = [&](int count) {
        std::u16string result;
        result.reserve(s.size() + static_cast<std::size_t>(count));
        if (words.size() >= 2) {
            const int gaps = static_cast<int>(words.size()) - 1;
            for (int k = 0; k <= gaps; ++k) {
                result += words[static_cast<std::size_t>(k)];
                if (k < gaps) {
                    const int n = count / (gaps - k);
                    result.append(static_cast<std::size_t>(n), u' ');
                    count -= n;
                }
            }
            return result;
        }
        const int length = static_cast<int>(s.size());
        for (int j = 1; j <= length; ++j) {
            result += s[static_cast<std::size_t>(j - 1)];
            // Spaces never go between the two halves of a surrogate pair.
            if (j < length && !(IsHighSurrogate(s[static_cast<std::size_t>(j - 1)]) &&
                                IsLowSurrogate(s[static_cast<std::size_t>(j)]))) {
                const int n = count / (length - j);
                result.append(static_cast<std::size_t>(n), u' ');
                count -= n;
            }
        }
        return result;
    };
    // The spaces inserted may be shown wider than a space alone (in the face of the text
    // around them): fewer, until the line is no wider than `width`.
    std::u16string result = spread(extra);
    for (double over = measure(result) - width; over > 0 && extra > 0;
         over = measure(result) - width) {
        extra = std::max(0, extra - std::max(1, static_cast<int>(over / spaceWidth)));
        result = spread(extra);
    }
    return result;
}

void WrapText(std::u16string_view text, double width, double firstLineWidth, TWideStrings& list,
              const TzkTextMeasure& measure, const TzkTextAdds& adds) {
    std::vector<std::u16string>& lines = list.Strings();
    if (!lines.empty() && lines.back().ends_with(u"\r\n")) {
        lines.emplace_back(); // the last line ended at a hard break: the text begins a new one
    }
    double free = lines.size() > 1 ? width : firstLineWidth;
    if (!lines.empty()) {
        free -= measure(lines.back());
    }
    const auto addsUp = [&adds](std::u16string_view s) { return !adds || adds(s); };
    // Whether the last line's widths add up: words are then put on it by their own widths.
    bool lineAdds = lines.empty() || addsUp(lines.back());
    // Puts a word on the current line, or on new lines when it does not fit (split by
    // characters when it is wider than a line); false when not even one character fits.
    const auto place = [&](std::u16string_view word) {
        const int w = measure(word);
        if (w <= free) {
            if (lines.empty()) {
                lines.emplace_back();
            }
            const bool wordAdds = addsUp(word);
            const bool empty = lines.back().empty();
            if (empty || (lineAdds && wordAdds)) {
                lines.back() += word;
                free -= w;
                lineAdds = (empty || lineAdds) && wordAdds;
                return true;
            }
            // Characters at a word's ends may take their face and glyphs from their
            // neighbours: the line is measured whole.
            const double limit = lines.size() > 1 ? width : firstLineWidth;
            const int joined = measure(lines.back() + std::u16string(word));
            if (joined <= limit) {
                lines.back() += word;
                free = limit - joined;
                lineAdds = false;
                return true;
            }
        }
        int rest = w;
        while (rest > width) {
            const std::size_t k = LongestFittingPrefix(word, width, measure);
            if (k == 0) {
                return false;
            }
            lines.emplace_back(word.substr(0, k));
            word.remove_prefix(k);
            rest = measure(word);
        }
        lines.emplace_back(word);
        free = width - rest;
        lineAdds = addsUp(word);
        return true;
    };
    // Spaces end the words of most scripts. A word in a script written without spaces, or
    // of ideographs, may also break where the Unicode line-breaking rules allow it: there it
    // is placed piece by piece. Other words never go through those rules, so their lines
    // stay as the spaces alone make them.
    const std::vector<std::size_t> opportunities =
        NeedsLineBreakAnalysis(text) ? LineBreakOpportunities(text) : std::vector<std::size_t>{};
    const auto placeWord = [&](std::size_t start, std::size_t end) {
        const std::u16string_view word = text.substr(start, end - start);
        if (opportunities.empty() || !NeedsLineBreakAnalysis(word)) {
            return place(word);
        }
        auto at = std::upper_bound(opportunities.begin(), opportunities.end(), start);
        for (std::size_t from = start; from < end; ++at) {
            const std::size_t to = at != opportunities.end() && *at < end ? *at : end;
            if (!place(text.substr(from, to - from))) {
                return false;
            }
            from = to;
        }
        return true;
    };

    const std::size_t n = text.size();
    std::size_t wordStart = 0;
    bool afterBreak = false;
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t c = text[i];
        // The second half of a two-character break ends nothing, not even as the last
        // character (a text ending in CR LF would get an empty line too many).
        const bool pairEnd = afterBreak && IsLineBreak(c);
        const bool isBreak = (i == n - 1 && !pairEnd) ||
                             (!afterBreak && (c == u' ' || IsLineBreak(c) || c == u'\0'));
        if (!isBreak) {
            if (IsLineBreak(c)) {
                wordStart = i + 1; // the second half of a two-character break
            }
            afterBreak = false;
            continue;
        }
        const std::size_t end = IsLineBreak(c) ? i : i + 1;
        if (end > wordStart && !placeWord(wordStart, end)) {
            break; // not even one character fits a line: the rest is dropped
        }
        if (IsLineBreak(c)) {
            if (lines.empty()) {
                lines.emplace_back();
            }
            lines.back() += u"\r\n";
            lines.emplace_back();
            free = width;
            lineAdds = true;
        }
        wordStart = i + 1;
        afterBreak = true;
    }
    if (!lines.empty() && lines.back().empty()) {
        lines.pop_back();
    }
}

// Reversing code units turns each surrogate pair round as well, low half first, so the loop swaps
// those halves back and skips past them.
std::u16string ReverseString(std::u16string_view text) {
    std::u16string result(text.rbegin(), text.rend());
    for (std::size_t i = 0; i + 1 < result.size(); ++i) {
        if (IsLowSurrogate(result[i]) && IsHighSurrogate(result[i + 1])) {
            std::swap(result[i], result[i + 1]);
            ++i;
        }
    }
    return result;
}

// Removes one CR LF at most: "a\r\n\r\n" keeps its first, and a lone LF stays.
std::string RemoveTerminalCRLF(std::string_view s) {
    if (s.size() >= 2 && s.substr(s.size() - 2) == "\r\n") {
        s.remove_suffix(2);
    }
    return std::string(s);
}

std::u16string RemoveTerminalCRLF(std::u16string_view s) {
    if (s.size() >= 2 && s.substr(s.size() - 2) == u"\r\n") {
        s.remove_suffix(2);
    }
    return std::u16string(s);
}

int GetFilePathFromText(std::u16string_view s, int pos) {
    if (pos < 0 || static_cast<std::size_t>(pos) >= s.size()) {
        return 0;
    }
    // The path's own backslashes only: a dot counts after the latest of them, and another
    // drive's colon ends the path before that drive's letter.
    const auto start = static_cast<std::size_t>(pos);
    bool slash = false, dot = false;
    for (std::size_t i = start; i < s.size(); ++i) {
        const char16_t c = s[i];
        if (c == u'\\') {
            slash = true;
            dot = false;
        } else if (c == u'.') {
            dot = dot || slash;
        } else if (c == u' ' || c == u'"' || c == u'*' || c == u'?' || c == u'|') {
            if (dot) {
                return static_cast<int>(i);
            }
            if (c != u' ') {
                return 0;
            }
        } else if (c == u':' && i != start + 1) {
            return dot ? static_cast<int>(i - 1) : 0;
        }
    }
    return dot ? static_cast<int>(s.size()) : 0;
}

} // namespace pressglint

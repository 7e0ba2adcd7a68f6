// TzkCustomDocumentEngine::IsPageInRange: the page filter PagesToRender.
#include "engine/zkCstDocEng.h"

#include <charconv>

namespace pressglint {

namespace {

bool IsBlank(char c) {
    return c != '\0' && static_cast<unsigned char>(c) <= ' ';
}

/// Splits comma text: entries end at a comma or a blank; blanks around entries are
/// skipped; two commas with only blanks between them give an empty entry, and so does a
/// trailing comma. An entry that starts with a double quote runs to the closing quote
/// ("" inside is one quote).
std::vector<std::string> SplitCommaText(const std::string& text) {
    std::vector<std::string> entries;
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && IsBlank(text[i])) {
        ++i;
    }
    while (i < n) {
        std::string entry;
        if (text[i] == '"') {
            ++i;
            while (i < n) {
                if (text[i] == '"') {
                    if (i + 1 < n && text[i + 1] == '"') {
                        entry += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                entry += text[i++];
            }
        } else {
            while (i < n && !IsBlank(text[i]) && text[i] != ',') {
                entry += text[i++];
            }
        }
        entries.push_back(std::move(entry));
        while (i < n && IsBlank(text[i])) {
            ++i;
        }
        if (i < n && text[i] == ',') {
            if (i + 1 == n) {
                entries.emplace_back();
            }
            do {
                ++i;
            } while (i < n && IsBlank(text[i]));
        }
    }
    return entries;
}

/// A page number: decimal digits only; anything else raises EConvertError.
int ToPageNumber(const std::string& s) {
    int value = 0;
    const char* first = s.data();
    const char* last = s.data() + s.size();
    auto [end, ec] = std::from_chars(first, last, value);
    if (s.empty() || s.front() == '-' || ec != std::errc() || end != last) {
        throw EConvertError("'" + s + "' is not a valid integer value");
    }
    return value;
}

} // namespace

bool TzkCustomDocumentEngine::IsPageInRange(int pageNo) const {
    if (FPagesToRender.empty()) {
        return true;
    }
    for (const std::string& entry : SplitCommaText(FPagesToRender)) {
        if (entry.find_first_not_of("0123456789-") != std::string::npos) {
            continue;
        }
        const std::size_t dash = entry.find('-');
        if (dash != std::string::npos) {
            const int low = ToPageNumber(entry.substr(0, dash));
            const int high = ToPageNumber(entry.substr(dash + 1));
            if (low <= pageNo && pageNo <= high) {
                return true;
            }
        } else if (ToPageNumber(entry) == pageNo) {
            return true;
        }
    }
    return false;
}

} // namespace pressglint

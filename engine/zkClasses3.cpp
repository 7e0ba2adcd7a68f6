#include "engine/zkClasses3.h"

#include "platform/text/FontService.h"
#include "platform/text/Unicode.h"

#include <algorithm>
#include <cstdint>

namespace pressglint {

namespace {

const std::u16string& EmptyString() {
    static const std::u16string empty;
    return empty;
}

char16_t FoldCase(char16_t c) {
    if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) {
        return static_cast<char16_t>(c + 0x20);
    }
    return c;
}

/// The bytes as text: UTF-16 after a byte order mark, else UTF-8 (its mark skipped) when
/// valid, else Windows-1252.
std::u16string DecodeTextBytes(const std::vector<std::uint8_t>& bytes) {
    const std::size_t n = bytes.size();
    if (n >= 2 &&
        ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF))) {
        const bool little = bytes[0] == 0xFF;
        std::u16string text;
        text.reserve((n - 2) / 2);
        for (std::size_t i = 2; i + 1 < n; i += 2) {
            const unsigned lo = little ? bytes[i] : bytes[i + 1];
            const unsigned hi = little ? bytes[i + 1] : bytes[i];
            text.push_back(static_cast<char16_t>(lo | (hi << 8)));
        }
        return text;
    }
    std::string_view view(reinterpret_cast<const char*>(bytes.data()), n);
    if (view.size() >= 3 && view.substr(0, 3) == "\xEF\xBB\xBF") {
        view.remove_prefix(3);
    }
    if (auto text = Utf8ToUtf16(view)) {
        return std::move(*text);
    }
    return AnsiToWide(view);
}

} // namespace

const std::u16string& TWideStrings::Get(int index) const {
    if (index < 0 || index >= Count()) {
        return EmptyString();
    }
    return FStrings[static_cast<std::size_t>(index)];
}

void TWideStrings::Put(int index, const std::u16string& s) {
    if (index < 0 || index > Count()) {
        return;
    }
    if (index == Count()) {
        FStrings.push_back(s);
    } else {
        FStrings[static_cast<std::size_t>(index)] = s;
    }
}

int TWideStrings::Add(const std::u16string& s) {
    FStrings.push_back(s);
    return Count() - 1;
}

void TWideStrings::Insert(int index, const std::u16string& s) {
    if (index < 0 || index > Count()) {
        return;
    }
    FStrings.insert(FStrings.begin() + index, s);
}

void TWideStrings::Delete(int index) {
    if (index < 0 || index >= Count()) {
        return;
    }
    FStrings.erase(FStrings.begin() + index);
}

int TWideStrings::IndexOf(std::u16string_view s) const {
    const auto it = std::find(FStrings.begin(), FStrings.end(), s);
    return it == FStrings.end() ? -1 : static_cast<int>(it - FStrings.begin());
}

int TWideStrings::IndexOfIgnoreCase(std::u16string_view s) const {
    for (int i = 0; i < Count(); ++i) {
        const std::u16string& candidate = FStrings[static_cast<std::size_t>(i)];
        if (candidate.size() == s.size() &&
            std::equal(candidate.begin(), candidate.end(), s.begin(),
                       [](char16_t a, char16_t b) { return FoldCase(a) == FoldCase(b); })) {
            return i;
        }
    }
    return -1;
}

void TWideStrings::SetTextStr(std::u16string_view text) {
    FStrings.clear();
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' || text[i] == u'\n') {
            FStrings.emplace_back(text.substr(start, i - start));
            if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
                ++i;
            }
            start = i + 1;
        }
    }
    if (start < text.size()) {
        FStrings.emplace_back(text.substr(start));
    }
}

std::u16string TWideStrings::Text() const {
    std::u16string text;
    for (const std::u16string& s : FStrings) {
        text += s;
        text += u"\r\n";
    }
    return text;
}

void TWideStrings::LoadFromStream(TStream& stream) {
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[16384];
    for (;;) {
        const std::size_t got = stream.Read(buffer, sizeof buffer);
        if (got == 0) {
            break;
        }
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    SetTextStr(DecodeTextBytes(bytes));
}

void TWideStrings::LoadFromFile(const std::string& path) {
    TFileStream stream(path, TFileMode::fmOpenRead);
    LoadFromStream(stream);
}

} // namespace pressglint

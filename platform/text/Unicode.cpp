#include "platform/text/Unicode.h"

namespace pressglint {

namespace {

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

/// `bytes` as UTF-16 into `out`; false at the first ill-formed piece unless `replace`, which
/// reads each as U+FFFD.
bool DecodeUtf8(std::string_view bytes, std::u16string& out, bool replace) {
    // UTF-8 never needs more UTF-16 units than it has bytes.
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const std::optional<char32_t> c = NextUtf8CodePoint(bytes, i);
        if (!c && !replace) {
            return false;
        }
        AppendUtf16(out, c.value_or(CReplacementCharacter));
    }
    return true;
}

} // namespace

void AppendUtf16(std::u16string& out, char32_t c) {
    if (c < 0x10000 && !IsSurrogate(c)) {
        out.push_back(static_cast<char16_t>(c));
    } else if (c >= 0x10000 && c <= CLastCodePoint) {
        c -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(CReplacementCharacter));
    }
}

std::optional<char32_t> NextUtf8CodePoint(std::string_view bytes, std::size_t& i) noexcept {
    const auto byte = [&bytes](std::size_t at) { return static_cast<unsigned char>(bytes[at]); };
    const unsigned lead = byte(i++);
    if (lead < 0x80) {
        return lead;
    }
    // The number of continuation bytes, the lead's bits of the code point, and the range of
    // the first continuation byte, which rules out overlong forms (E0, F0), surrogates (ED)
    // and values beyond U+10FFFF (F4); every later one is 80 to BF.
    std::size_t more = 0;
    char32_t c = 0;
    unsigned low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        more = 1, c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        more = 2, c = lead & 0x0F;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        more = 3, c = lead & 0x07;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return std::nullopt;
    }
    for (; more > 0; --more, low = 0x80, high = 0xBF) {
        if (i >= bytes.size() || byte(i) < low || byte(i) > high) {
            return std::nullopt;
        }
        c = (c << 6) | (byte(i++) & 0x3F);
    }
    return c;
}

std::optional<std::u16string> Utf8ToUtf16(std::string_view bytes) {
    std::u16string out;
    if (!DecodeUtf8(bytes, out, false)) {
        return std::nullopt;
    }
    return out;
}

std::u16string Utf8Argument(std::string_view bytes, std::string_view call) {
    auto text = Utf8ToUtf16(bytes);
    if (!text) {
        throw EInvalidUtf8(std::string(call) + " was given text that is not valid UTF-8");
    }
    return std::move(*text);
}

std::u16string Utf8ToUtf16Replacing(std::string_view bytes) {
    std::u16string out;
    DecodeUtf8(bytes, out, true);
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        AppendUtf8(out, NextCodePoint(text, i));
    }
    return out;
}

} // namespace pressglint

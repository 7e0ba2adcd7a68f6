// Windows-1252 <-> UTF-16 by table (never through the C library's locale).

#include "platform/text/FontService.h"

#include "platform/text/Unicode.h"

namespace pressglint {

namespace {

// Characters of the bytes 0x80-0x9F; the five bytes 1252 leaves undefined keep their C1 value.
constexpr char16_t C1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

} // namespace

char16_t AnsiCharToWide(std::uint8_t b) {
    return (b >= 0x80 && b <= 0x9F) ? C1252High[b - 0x80] : static_cast<char16_t>(b);
}

int WideCharToAnsi(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
        return static_cast<int>(c);
    }
    for (int i = 0; i < 32; ++i) {
        if (C1252High[i] == c) {
            return 0x80 + i;
        }
    }
    return -1;
}

std::u16string AnsiToWide(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (char ch : text) {
        out.push_back(AnsiCharToWide(static_cast<std::uint8_t>(ch)));
    }
    return out;
}

std::string WideToAnsi(std::u16string_view text, char replacement, bool* lost) {
    std::string out;
    out.reserve(text.size());
    bool missing = false;
    for (std::size_t i = 0; i < text.size();) {
        // A pair is one character (1252 holds none outside the BMP), a lone surrogate U+FFFD.
        const int b = WideCharToAnsi(NextCodePoint(text, i));
        if (b < 0) {
            out.push_back(replacement);
            missing = true;
        } else {
            out.push_back(static_cast<char>(b));
        }
    }
    if (lost != nullptr) {
        *lost = missing;
    }
    return out;
}

bool IsAnsiText(std::u16string_view text) {
    for (char16_t c : text) {
        if (WideCharToAnsi(c) < 0) {
            return false;
        }
    }
    return true;
}

unsigned GetACP() {
    return 1252;
}

bool IsDBCSLeadByte(std::uint8_t) {
    return false;
}

int CodePageToCharSet(unsigned codePage) {
    switch (codePage) {
    case 874:
        return THAI_CHARSET;
    case 932:
        return SHIFTJIS_CHARSET;
    case 936:
        return GB2312_CHARSET;
    case 949:
        return HANGUL_CHARSET;
    case 950:
        return CHINESEBIG5_CHARSET;
    case 1250:
        return EASTEUROPE_CHARSET;
    case 1251:
        return RUSSIAN_CHARSET;
    case 1253:
        return GREEK_CHARSET;
    case 1254:
        return TURKISH_CHARSET;
    case 1255:
        return HEBREW_CHARSET;
    case 1256:
        return ARABIC_CHARSET;
    case 1257:
        return BALTIC_CHARSET;
    case 1258:
        return VIETNAMESE_CHARSET;
    case 1361:
        return JOHAB_CHARSET;
    default:
        return ANSI_CHARSET;
    }
}

} // namespace pressglint

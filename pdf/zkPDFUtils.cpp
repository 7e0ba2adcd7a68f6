#include "pdf/zkPDFUtils.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace pressglint {

namespace {

constexpr char CHexDigits[] = "0123456789ABCDEF";

/// The significant digits and the decimal exponent of a positive finite value rounded to
/// `precision` significant digits: value = 0.D1D2D3... x 10^(exponent + 1).
struct TDecimal {
    std::string Digits;
    int Exponent = 0;
};

TDecimal Decompose(double positive, int precision) {
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, positive, std::chars_format::scientific,
                             precision - 1);
    std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
    TDecimal d;
    std::size_t e = text.find('e');
    for (char c : text.substr(0, e)) {
        if (c != '.') {
            d.Digits.push_back(c);
        }
    }
    std::string_view exp = text.substr(e + 1);
    if (!exp.empty() && exp.front() == '+') {
        exp.remove_prefix(1);
    }
    std::from_chars(exp.data(), exp.data() + exp.size(), d.Exponent);
    return d;
}

std::string FixedZero(int digits) {
    return digits > 0 ? "0." + std::string(static_cast<std::size_t>(digits), '0') : "0";
}

/// "[-]int.frac" of the whole number `scaled` = value x 10^digits.
std::string FixedFromScaled(bool negative, std::uint64_t scaled, int digits) {
    std::uint64_t unit = 1;
    for (int i = 0; i < digits; ++i) {
        unit *= 10;
    }
    char buf[48];
    char* p = buf;
    if (negative && scaled != 0) {
        *p++ = '-';
    }
    p = std::to_chars(p, buf + sizeof buf, scaled / unit).ptr;
    if (digits > 0) {
        *p++ = '.';
        std::uint64_t frac = scaled % unit;
        for (int i = digits - 1; i >= 0; --i) {
            p[i] = static_cast<char>('0' + frac % 10);
            frac /= 10;
        }
        p += digits;
    }
    return {buf, static_cast<std::size_t>(p - buf)};
}

std::string FormatFixed(double value, int precision, int digits) {
    if (!std::isfinite(value) || value == 0) {
        return FixedZero(digits);
    }
    bool negative = value < 0;
    // Fast path for the numbers a page is made of. Below 10^9 (scaled), the rounding to
    // `precision` >= 17 significant digits moves value x 10^digits by at most 5e-9 and the
    // binary product errs by at most 1.2e-7; unless the fraction lies within 1e-5 of a
    // half, both roundings therefore land where the plain rounding of the product lands.
    if (precision >= 17 && digits <= 8) {
        static constexpr double CPow10[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
        const double scaled = std::fabs(value) * CPow10[digits];
        if (scaled < 1e9) {
            const double whole = std::floor(scaled);
            const double frac = scaled - whole;
            if (std::fabs(frac - 0.5) > 1e-5) {
                return FixedFromScaled(
                    negative, static_cast<std::uint64_t>(whole) + (frac > 0.5 ? 1 : 0), digits);
            }
        }
    }
    TDecimal d = Decompose(std::fabs(value), precision);
    // Digits of value * 10^digits, rounded half away from zero.
    long keep = static_cast<long>(d.Exponent) + 1 + digits;
    std::string n;
    if (keep >= 0) {
        n = d.Digits.substr(
            0, static_cast<std::size_t>(std::min<long>(keep, static_cast<long>(d.Digits.size()))));
        n.resize(static_cast<std::size_t>(keep), '0');
        if (static_cast<std::size_t>(keep) < d.Digits.size() &&
            d.Digits[static_cast<std::size_t>(keep)] >= '5') {
            std::size_t i = n.size();
            while (i > 0 && n[i - 1] == '9') {
                n[--i] = '0';
            }
            if (i == 0) {
                n.insert(n.begin(), '1');
            } else {
                ++n[i - 1];
            }
        }
    }
    if (n.find_first_not_of('0') == std::string::npos) {
        return FixedZero(digits);
    }
    std::size_t width = static_cast<std::size_t>(digits) + 1;
    if (n.size() < width) {
        n.insert(0, width - n.size(), '0');
    }
    std::size_t first = n.find_first_not_of('0');
    std::size_t intEnd = n.size() - static_cast<std::size_t>(digits);
    // Drop leading zeros of the integer part, keeping one digit before the point.
    n.erase(0, std::min(first, intEnd - 1));
    intEnd = n.size() - static_cast<std::size_t>(digits);
    std::string out = negative ? "-" : "";
    out.append(n, 0, intEnd);
    if (digits > 0) {
        out.push_back('.');
        out.append(n, intEnd, std::string::npos);
    }
    return out;
}

std::string FormatGeneral(double value, int precision) {
    if (!std::isfinite(value) || value == 0) {
        return "0";
    }
    TDecimal d = Decompose(std::fabs(value), precision);
    while (d.Digits.size() > 1 && d.Digits.back() == '0') {
        d.Digits.pop_back();
    }
    std::string out = value < 0 ? "-" : "";
    const std::string& s = d.Digits;
    int e = d.Exponent;
    if (e < -5 || e >= precision) {
        out.push_back(s[0]);
        if (s.size() > 1) {
            out.push_back('.');
            out.append(s, 1, std::string::npos);
        }
        out.push_back('E');
        if (e < 0) {
            out.push_back('-');
        }
        out += std::to_string(std::abs(e));
    } else if (e >= 0) {
        std::size_t intDigits = static_cast<std::size_t>(e) + 1;
        if (s.size() <= intDigits) {
            out += s;
            out.append(intDigits - s.size(), '0');
        } else {
            out.append(s, 0, intDigits);
            out.push_back('.');
            out.append(s, intDigits, std::string::npos);
        }
    } else {
        out += "0.";
        out.append(static_cast<std::size_t>(-e - 1), '0');
        out += s;
    }
    return out;
}

char AsciiUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

} // namespace

std::string FloatToStrFLocale(double value, TzkFloatFormat format, int precision, int digits) {
    precision = std::clamp(precision, 1, 18);
    digits = std::clamp(digits, 0, 18);
    return format == TzkFloatFormat::ffFixed ? FormatFixed(value, precision, digits)
                                             : FormatGeneral(value, precision);
}

std::string FloatToStrLocale(double value) {
    return FloatToStrFLocale(value, TzkFloatFormat::ffGeneral, 15, 0);
}

std::string NumToStr(double value) {
    return FloatToStrFLocale(value, TzkFloatFormat::ffFixed, 18, 4);
}

void CheckSysColor(TColor& color) {
    if ((color & 0xFF000000u) == 0xFF000000u) {
        color = ColorToRGB(color);
    }
}

std::string ColorToPDFColor(TColor color) {
    CheckSysColor(color);
    color &= 0x00FFFFFFu;
    return NumToStr(GetRValue(color) / 255.0) + " " + NumToStr(GetGValue(color) / 255.0) + " " +
           NumToStr(GetBValue(color) / 255.0);
}

std::string ColorBGRToRGB(TColor color) {
    CheckSysColor(color);
    std::string rgb;
    rgb.push_back(GetRValue(color));
    rgb.push_back(GetGValue(color));
    rgb.push_back(GetBValue(color));
    return GetHexOfStr(rgb);
}

std::string GetHexOfStr(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char c : bytes) {
        auto b = static_cast<unsigned char>(c);
        out.push_back(CHexDigits[b >> 4]);
        out.push_back(CHexDigits[b & 0xF]);
    }
    return out;
}

std::string GetHexOfStrw(std::u16string_view text) {
    std::string out;
    out.reserve(text.size() * 4);
    for (char16_t u : text) {
        for (int shift = 12; shift >= 0; shift -= 4) {
            out.push_back(CHexDigits[(u >> shift) & 0xF]);
        }
    }
    return out;
}

std::string PDFName(std::string_view name) {
    static constexpr std::string_view special = "()<>[]{}/%#";
    std::string out = "/";
    for (char ch : name) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < '!' || b > '~' || special.find(ch) != std::string_view::npos) {
            out += '#';
            out += CHexDigits[b >> 4];
            out += CHexDigits[b & 0xF];
        } else {
            out += ch;
        }
    }
    return out;
}

std::string URIAscii(std::string_view uri) {
    std::string out;
    for (char ch : uri) {
        const auto b = static_cast<unsigned char>(ch);
        if (b <= ' ' || b >= 0x7F) {
            out += '%';
            out += CHexDigits[b >> 4];
            out += CHexDigits[b & 0xF];
        } else {
            out += ch;
        }
    }
    return out;
}

std::string StringToEscapeString(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    int column = 8; // columns left to the next tab stop
    for (char c : text) {
        switch (c) {
        case '(':
            out += "\\(";
            --column;
            break;
        case ')':
            out += "\\)";
            --column;
            break;
        case '\\':
            out += "\\\\";
            --column;
            break;
        case '\r':
            out += "\\r";
            --column;
            break;
        case '\n':
            out += "\\n";
            --column;
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\t':
            out.append(static_cast<std::size_t>(column), ' ');
            column = 0;
            break;
        default:
            out.push_back(c);
            --column;
            break;
        }
        if (column == 0) {
            column = 8;
        }
    }
    return out;
}

std::string ReplaceString(std::string_view text, std::string_view oldPattern,
                          std::string_view newPattern) {
    if (oldPattern.empty()) {
        return std::string(text);
    }
    auto equalAt = [&](std::size_t pos) {
        for (std::size_t k = 0; k < oldPattern.size(); ++k) {
            if (AsciiUpper(text[pos + k]) != AsciiUpper(oldPattern[k])) {
                return false;
            }
        }
        return true;
    };
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text.size() - i >= oldPattern.size() && equalAt(i)) {
            out += newPattern;
            i += oldPattern.size();
        } else {
            out.push_back(text[i++]);
        }
    }
    return out;
}

std::string ToUnicodeBytes(std::u16string_view text) {
    std::string out = "\xFE\xFF";
    out.reserve(2 + text.size() * 2);
    for (char16_t u : text) {
        out.push_back(static_cast<char>(u >> 8));
        out.push_back(static_cast<char>(u & 0xFF));
    }
    return out;
}

bool IsBlankText(std::u16string_view text) {
    for (char16_t c : text) {
        if (c > u' ') {
            return false;
        }
    }
    return true;
}

} // namespace pressglint

#pragma once
/// \file
/// UTF-16 and UTF-8, in one place: the code points of a UTF-16 text, surrogate tests, and the
/// conversions between the two forms. Wide text is UTF-16 (std::u16string) throughout; file
/// names, command-line values and XML are UTF-8 at the edges.
///
/// A surrogate that is not half of a pair (a lone surrogate) is no character: where a code
/// point is wanted it reads as U+FFFD, the replacement character, one unit long, and the unit
/// after it is read on its own.

#include "platform/Exception.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pressglint {

/// U+FFFD, what a lone surrogate or an ill-formed UTF-8 sequence reads as.
inline constexpr char32_t CReplacementCharacter = 0xFFFD;
/// U+10FFFF, the last code point.
inline constexpr char32_t CLastCodePoint = 0x10FFFF;

/// Whether `c` is a high (leading) surrogate, U+D800 to U+DBFF.
constexpr bool IsHighSurrogate(char32_t c) noexcept {
    return c >= 0xD800 && c <= 0xDBFF;
}
/// Whether `c` is a low (trailing) surrogate, U+DC00 to U+DFFF.
constexpr bool IsLowSurrogate(char32_t c) noexcept {
    return c >= 0xDC00 && c <= 0xDFFF;
}
/// Whether `c` is a surrogate of either kind, U+D800 to U+DFFF.
constexpr bool IsSurrogate(char32_t c) noexcept {
    return c >= 0xD800 && c <= 0xDFFF;
}
/// Whether `c` is printable Latin-1 (U+0020 to U+007E, U+00A0 to U+00FF): where Windows-1252
/// and Unicode agree, the characters the PDF writer shows in simple runs of their own font.
constexpr bool IsPrintableLatin1(char32_t c) noexcept {
    return (c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xFF);
}

/// The code point that starts at `text[i]` (i < text.size()), with `i` moved past it: a
/// surrogate pair gives the code point beyond U+FFFF it stands for (two units); nothing for a
/// lone surrogate (`i` moves by one unit).
constexpr std::optional<char32_t> NextScalarValue(std::u16string_view text,
                                                  std::size_t& i) noexcept {
    const char32_t c = text[i++];
    if (!IsSurrogate(c)) {
        return c;
    }
    if (IsHighSurrogate(c) && i < text.size() && IsLowSurrogate(text[i])) {
        const char32_t low = text[i++];
        return 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
    }
    return std::nullopt;
}

/// The code point that starts at `text[i]` (i < text.size()), with `i` moved past it; a lone
/// surrogate gives U+FFFD (one unit).
constexpr char32_t NextCodePoint(std::u16string_view text, std::size_t& i) noexcept {
    return NextScalarValue(text, i).value_or(CReplacementCharacter);
}

/// Whether `test` holds for some code point of `text` (a lone surrogate read as U+FFFD).
template <typename Test> constexpr bool AnyCodePoint(std::u16string_view text, Test test) {
    for (std::size_t i = 0; i < text.size();) {
        if (test(NextCodePoint(text, i))) {
            return true;
        }
    }
    return false;
}

/// Appends code point `c` to `out`: one unit up to U+FFFF, a surrogate pair beyond. What is
/// no character (a surrogate, a value beyond U+10FFFF) appends U+FFFD.
void AppendUtf16(std::u16string& out, char32_t c);

/// The code point of the well-formed UTF-8 sequence that starts at `bytes[i]`
/// (i < bytes.size()), with `i` moved past it. Nothing for bytes that start no well-formed
/// sequence: a continuation byte or a byte that is never in UTF-8 (C0, C1, F5 to FF), an
/// overlong form, a surrogate, a value beyond U+10FFFF, a sequence cut short by the end or by
/// a byte that cannot continue it. `i` then moves past the longest start of a well-formed
/// sequence there, at least one byte (one replacement character a piece, as ICU reads it).
std::optional<char32_t> NextUtf8CodePoint(std::string_view bytes, std::size_t& i) noexcept;

/// Strict: `bytes` as UTF-16, or nothing when they are not well-formed UTF-8 throughout (see
/// NextUtf8CodePoint). A byte order mark is a character like any other.
std::optional<std::u16string> Utf8ToUtf16(std::string_view bytes);

/// Text handed as UTF-8 to a call that takes text is not well-formed UTF-8 (see
/// NextUtf8CodePoint); the message names the call.
PRESSGLINT_DECLARE_ERROR(EInvalidUtf8, Exception);

/// Strict, for the UTF-8 overloads of the calls that take text: `bytes` as UTF-16, or
/// EInvalidUtf8 naming `call` when they are not well-formed UTF-8 throughout.
std::u16string Utf8Argument(std::string_view bytes, std::string_view call);

/// Lenient: `bytes` as UTF-16 with each ill-formed piece (as NextUtf8CodePoint skips it) read
/// as U+FFFD; for text from a source that ought to be UTF-8 but is not checked.
std::u16string Utf8ToUtf16Replacing(std::string_view bytes);

/// `text` as UTF-8; a lone surrogate becomes U+FFFD (EF BF BD).
std::string Utf16ToUtf8(std::u16string_view text);

} // namespace pressglint

#pragma once
/// \file
/// Text helpers of the PDF writer: locale-free number formatting, colours for the colour
/// operators, hexadecimal and literal strings, text conversions. All results are PDF object
/// text, one byte a character.

#include "platform/graphics/Colors.h"
// Utf16ToUtf8 and the other UTF-16 and UTF-8 helpers the writer's text conversions use.
#include "platform/text/Unicode.h"

#include <array>
#include <string>
#include <string_view>

namespace pressglint {

/// Number formats of FloatToStrFLocale.
enum class TzkFloatFormat : std::uint8_t {
    ffGeneral, ///< shortest form with up to `precision` significant digits
    ffFixed    ///< fixed point with exactly `digits` decimals
};

/// Formats `value` with "." as the decimal separator, whatever the process locale.
/// ffFixed: the value's decimal expansion to `precision` significant digits is rounded to
/// `digits` decimals, halves away from zero; never exponent notation, no minus sign on a
/// value that rounds to zero. ffGeneral: up to `precision` significant digits, no trailing
/// zeros; exponent notation ("1.5E-6", "1E20") below 0.00001 or with more than `precision`
/// integer digits. Non-finite values give the zero of the format.
std::string FloatToStrFLocale(double value, TzkFloatFormat format, int precision, int digits);

/// General format with up to 15 significant digits ("0", "12.5", "-212").
std::string FloatToStrLocale(double value);

/// The writer's number format: fixed point, four decimals ("612.0000", "-3.1416").
std::string NumToStr(double value);

/// Replaces a system colour (top byte FF) by its RGB value; leaves other values unchanged.
void CheckSysColor(TColor& color);

/// "r g b" for the colour operators, each byte / 255 with four decimals ("1.0000 0.0000
/// 0.0000" for red). System colours are resolved; any other top byte is dropped.
std::string ColorToPDFColor(TColor color);

/// Six uppercase hex digits RRGGBB of the (resolved) colour.
std::string ColorBGRToRGB(TColor color);

/// Two uppercase hex digits a byte.
std::string GetHexOfStr(std::string_view bytes);
/// Whether `text` holds nothing above a space (the information dictionary leaves it out).
bool IsBlankText(std::u16string_view text);

/// Four uppercase hex digits a UTF-16 code unit, no byte-order mark.
std::string GetHexOfStrw(std::u16string_view text);

/// `name` as a PDF name object: "/" and the bytes, every byte that is not a regular
/// character (outside ! to ~, a delimiter ( ) < > [ ] { } / %, or #) written as #xx with
/// two uppercase hex digits ("/A#20B" for "A B").
std::string PDFName(std::string_view name);

/// A URI in printable ASCII: bytes outside ! to ~ (the UTF-8 of an international address,
/// spaces, controls) percent-encoded as %XX.
std::string URIAscii(std::string_view uri);

/// The text of enumerator `value` in a table indexed by the enumeration (the first entry
/// for a value outside the table).
template <typename E, std::size_t N>
const char* EnumText(E value, const std::array<const char*, N>& names) {
    const auto i = static_cast<std::size_t>(value);
    return names[i < N ? i : 0];
}

/// PDFName of EnumText.
template <typename E, std::size_t N>
std::string PDFEnumName(E value, const std::array<const char*, N>& names) {
    return PDFName(EnumText(value, names));
}

/// The inside of a PDF literal string: ( ) \ CR LF backspace and form feed escaped, tabs
/// expanded with spaces to the next multiple of 8 columns.
std::string StringToEscapeString(std::string_view text);

/// Every occurrence of `oldPattern` replaced by `newPattern`, ASCII letters matched without
/// regard to case. An empty pattern leaves the text unchanged.
std::string ReplaceString(std::string_view text, std::string_view oldPattern,
                          std::string_view newPattern);

/// FE FF followed by the UTF-16BE bytes of `text` (a PDF Unicode text string, unencrypted).
std::string ToUnicodeBytes(std::u16string_view text);

} // namespace pressglint

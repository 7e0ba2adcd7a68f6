// Number, colour and string helpers of the PDF writer.

#include "pdf/zkPDFUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <locale>
#include <string>
#include <utility>

namespace pressglint {
namespace {

// Whole strings are compared, so the rows fix the form as well as the value: four decimals, no
// grouping, no exponent, no minus on a zero result, and 0.0000 for NaN and infinity.
TEST(NumToStr, FixedFourDecimalsHalvesAwayFromZero) {
    const std::pair<double, const char*> cases[] = {
        {612, "612.0000"},
        {0.75, "0.7500"},
        {-3.14159, "-3.1416"},
        {96.0 / 96.0, "1.0000"},
        {0, "0.0000"},
        {0.00005, "0.0001"},
        {1234567.5, "1234567.5000"},
        {0.03125, "0.0313"},   // an exact half: away from zero, not to even
        {-0.03125, "-0.0313"}, // likewise below zero
        {0.99995, "1.0000"},   // carry into the integer part
        {9999.99996, "10000.0000"},
        {-0.00004, "0.0000"}, // rounds to zero: no minus sign
        {750, "750.0000"},
        {1e20, "100000000000000000000.0000"}, // never exponent notation
        {123456789.123456789, "123456789.1235"},
        {1e-300, "0.0000"},
        {std::numeric_limits<double>::quiet_NaN(), "0.0000"},
        {std::numeric_limits<double>::infinity(), "0.0000"},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(NumToStr(value), expected) << value;
    }
}

// Values just beside a rounding midpoint (k + 1/2) / 10^4, on both sides of the margin
// where formatting leaves binary arithmetic for the decimal digits: above the midpoint
// rounds up to k + 1, below it rounds down to k.
TEST(NumToStr, RoundsBesideEveryHalfTheWayTheDecimalExpansionDoes) {
    const long long ks[] = {0, 1, 7, 12345, 1234567, 99999999, 999999998};
    // Each offset is below 0.00005, half of one 0.0001 step, so the value stays between k / 10^4
    // and (k + 1) / 10^4 and the side alone decides the last digit. The largest magnitude is near
    // 10^5, where doubles lie about 1.5e-11 apart, so even 1e-10 still moves the value.
    const double offsets[] = {1e-10, 5e-10, 2e-9, 1e-8, 1e-6, 3e-5};
    for (long long k : ks) {
        for (double offset : offsets) {
            for (int side : {-1, 1}) {
                const double magnitude = (static_cast<double>(k) + 0.5) / 1e4 + side * offset;
                // The expected text below holds only for a positive magnitude. The smallest one
                // here is 0.00005 - 0.00003 = 0.00002.
                if (magnitude <= 0) {
                    continue;
                }
                // The expected text is built from integers, so it does not lean on floating-point
                // formatting. For k = 12345, the upper side gives n = 12346 and "1.2346", the
                // lower side "1.2345".
                const long long n = side > 0 ? k + 1 : k;
                std::string digits = std::to_string(n % 10000);
                // The remainder loses its leading zeros in to_string: n = 8 gives "8", which has
                // to become "0008".
                digits.insert(0, 4 - digits.size(), '0');
                const std::string text = std::to_string(n / 10000) + "." + digits;
                EXPECT_EQ(NumToStr(magnitude), text) << k << " " << side * offset;
                // Just below the first midpoint n is 0, and the negated value must then print
                // without a minus sign.
                EXPECT_EQ(NumToStr(-magnitude), n == 0 ? text : "-" + text)
                    << k << " " << side * offset;
            }
        }
    }
}

TEST(NumToStr, IgnoresTheProcessLocale) {
    // A stream using this facet would write 1234567.25 as 1.234.567,25; the "\3" asks for groups
    // of three digits.
    struct CommaPunct : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
        char do_thousands_sep() const override { return '.'; }
        std::string do_grouping() const override { return "\3"; }
    };
    // The locale takes over the facet and deletes it with its last reference, so the bare new
    // needs no delete here. The previous global locale is kept for the restore below.
    std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
    EXPECT_EQ(NumToStr(1234567.25), "1234567.2500");
    EXPECT_EQ(FloatToStrLocale(1234.5), "1234.5");
    EXPECT_EQ(ColorToPDFColor(clGray), "0.5020 0.5020 0.5020");
    // The global locale is shared by the whole process, so later tests would inherit the comma if
    // it stayed. EXPECT carries on after a failure and still reaches this line, which an ASSERT
    // above would not.
    std::locale::global(previous);
}

TEST(FloatToStrLocale, GeneralFormatFifteenDigits) {
    // At most 15 significant digits are kept, with trailing zeros dropped. 123456789012345 still
    // fits, while 1e15 needs 16 digits and switches to an exponent. On the small side 0.00001
    // stays plain and 0.000001 becomes 1E-6.
    const std::pair<double, const char*> cases[] = {
        {0, "0"},
        {12.5, "12.5"},
        {-212, "-212"},
        {0.1, "0.1"},
        {1.0 / 3.0, "0.333333333333333"},
        {2.0 / 3.0, "0.666666666666667"},
        {0.00001, "0.00001"},
        {0.000001, "1E-6"},
        {-2.5e-7, "-2.5E-7"},
        {123456789012345, "123456789012345"},
        {1e15, "1E15"},
        {1.5e20, "1.5E20"},
        {1000, "1000"},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(FloatToStrLocale(value), expected) << value;
    }
    EXPECT_EQ(FloatToStrFLocale(2.5, TzkFloatFormat::ffFixed, 15, 2), "2.50");
    // With no decimals the point goes too, and the half rounds away from zero: 2.5 gives 3, not 2.
    EXPECT_EQ(FloatToStrFLocale(2.5, TzkFloatFormat::ffFixed, 15, 0), "3");
}

TEST(Colours, PDFColourAndHexTriplets) {
    struct Case {
        TColor Color;
        const char* PDF;
        const char* Hex;
    };
    // A TColor keeps red in its low byte and blue in its third, so RGB(128, 64, 1) is 0x00014080,
    // yet both outputs start with red. PDF components are divided by 255: 64 / 255 = 0.25098,
    // written as 0.2510.
    const Case cases[] = {
        {clWhite, "1.0000 1.0000 1.0000", "FFFFFF"},
        {clBlack, "0.0000 0.0000 0.0000", "000000"},
        {clRed, "1.0000 0.0000 0.0000", "FF0000"},
        {clBlue, "0.0000 0.0000 1.0000", "0000FF"},
        {RGB(128, 64, 1), "0.5020 0.2510 0.0039", "804001"},
        {0x12FF0000, "0.0000 0.0000 1.0000", "0000FF"}, // top byte other than FF is dropped
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ColorToPDFColor(c.Color), c.PDF) << std::hex << c.Color;
        EXPECT_EQ(ColorBGRToRGB(c.Color), c.Hex) << std::hex << c.Color;
    }
}

TEST(Colours, SystemColoursUseThePlatformTable) {
    for (TColor sys : {clWindow, clWindowText, clBtnFace, clHighlight, clInfoBk}) {
        TColor rgb = ColorToRGB(sys);
        // A resolved colour has a zero top byte, which marks it as a plain RGB value.
        ASSERT_EQ(rgb & 0xFF000000u, 0u);
        TColor resolved = sys;
        // CheckSysColor changes its argument in place, so it works on a copy and sys remains
        // available for the comparisons below.
        CheckSysColor(resolved);
        EXPECT_EQ(resolved, rgb);
        // Both converters must resolve a system colour themselves; callers need not do it first.
        EXPECT_EQ(ColorToPDFColor(sys), ColorToPDFColor(rgb));
        EXPECT_EQ(ColorBGRToRGB(sys), ColorBGRToRGB(rgb));
    }
    TColor plain = 0x00123456;
    CheckSysColor(plain);
    EXPECT_EQ(plain, 0x00123456u);
}

TEST(HexStrings, BytesAndCodeUnits) {
    // The explicit length is needed because the first byte is NUL, where a plain C string would
    // end. The "a" is a separate literal, as it would otherwise be read as a further hex digit of
    // \x7F.
    EXPECT_EQ(GetHexOfStr(std::string_view("\x00\xFF\x7F"
                                           "a",
                                           4)),
              "00FF7F61");
    EXPECT_EQ(GetHexOfStr(""), "");
    EXPECT_EQ(GetHexOfStrw(u"A\u20AC"), "004120AC");
    // A character beyond U+FFFF is written as its two surrogates, high one first, each as four hex
    // digits.
    EXPECT_EQ(GetHexOfStrw(u"\U0001F600"), "D83DDE00");
    EXPECT_EQ(GetHexOfStr(ToUnicodeBytes(u"AB")), "FEFF00410042");
    // The FEFF byte order mark is there even when the text is empty.
    EXPECT_EQ(GetHexOfStr(ToUnicodeBytes(u"")), "FEFF");
    EXPECT_EQ(GetHexOfStr(ToUnicodeBytes(u"\u00E9\U0001F600")), "FEFF00E9D83DDE00");
}

TEST(StringToEscapeString, EscapesAndTabStops) {
    // Columns are counted on the input, not on the escaped output: "(" is written as two
    // characters but takes one column, so the tab after it adds 7 spaces. The last row has an
    // explicit length to keep its NUL, which passes through unchanged like the byte E9.
    const std::pair<std::string, std::string> cases[] = {
        {"(a)", "\\(a\\)"},
        {"back\\slash", "back\\\\slash"},
        {"\r\n", "\\r\\n"},
        {"\b\f", "\\b\\f"},
        {"\tX", "        X"},                 // tab at the start: eight spaces
        {"abc\tX", "abc     X"},              // after three characters: five
        {"\b\tX", "\\b        X"},            // a backspace takes no column
        {"\f\tX", "\\f        X"},            // nor does a form feed
        {"12345678\tX", "12345678        X"}, // at a tab stop: a full eight
        {"a\t\tb", "a               b"},      // 7 + 8
        {"\r\tX", "\\r       X"},             // CR counts as a column and does not reset it
        {"(\t", "\\(       "},
        {std::string("\xE9\x00", 2), std::string("\xE9\x00", 2)},
    };
    for (const auto& [in, expected] : cases) {
        EXPECT_EQ(StringToEscapeString(in), expected) << in;
    }
}

TEST(ReplaceString, MatchesWithoutRegardToCase) {
    EXPECT_EQ(ReplaceString("Hello hello HeLLo", "HELLO", "x"), "x x x");
    // Matching goes from left to right without overlap: the first two letters become b and the
    // third is left over.
    EXPECT_EQ(ReplaceString("aaa", "aa", "b"), "ba");
    // An empty pattern returns the text unchanged.
    EXPECT_EQ(ReplaceString("abc", "", "z"), "abc");
    EXPECT_EQ(ReplaceString("<%PAGE%>", "%page%", "12"), "<12>");
}

TEST(Utf16ToUtf8, PairsAndUnpairedSurrogates) {
    EXPECT_EQ(Utf16ToUtf8(u"A\u00E9\u20AC"), "A\xC3\xA9\xE2\x82\xAC");
    EXPECT_EQ(Utf16ToUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
    // The string is built from single code units because a literal cannot name a lone surrogate.
    // The surrogate becomes U+FFFD, bytes EF BF BD, and the b after it survives.
    std::u16string lone{u'a', char16_t(0xD800), u'b'};
    EXPECT_EQ(Utf16ToUtf8(lone), "a\xEF\xBF\xBD"
                                 "b");
}

} // namespace
} // namespace pressglint

// UTF-16 code points and the UTF-8 conversions, against the Unicode standard's own examples
// and against ICU.

#include "platform/text/Unicode.h"

#include <gtest/gtest.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <type_traits>
#include <vector>

namespace pressglint {
namespace {

/// The units of `text` in hexadecimal, for messages that show what differs.
template <typename Unit> std::string Hex(const std::basic_string<Unit>& text) {
    std::string out;
    for (Unit u : text) {
        char buffer[8];
        std::snprintf(buffer, sizeof buffer, sizeof(Unit) == 1 ? "%02X " : "%04X ",
                      static_cast<unsigned>(static_cast<std::make_unsigned_t<Unit>>(u)));
        out += buffer;
    }
    return out;
}

TEST(Unicode, SurrogateRanges) {
    for (char32_t c : {0xD7FFu, 0xD800u, 0xDBFFu, 0xDC00u, 0xDFFFu, 0xE000u}) {
        SCOPED_TRACE(static_cast<unsigned>(c));
        EXPECT_EQ(IsHighSurrogate(c), c >= 0xD800 && c < 0xDC00);
        EXPECT_EQ(IsLowSurrogate(c), c >= 0xDC00 && c < 0xE000);
        EXPECT_EQ(IsSurrogate(c), IsHighSurrogate(c) || IsLowSurrogate(c));
    }
    EXPECT_FALSE(IsSurrogate(0x1D800)) << "no truncation to 16 bits";
}

TEST(Unicode, CodePointsOfUtf16AndTheirUtf8) {
    struct Case {
        const char* Name;
        std::u16string Text;
        std::vector<char32_t> CodePoints; // NextCodePoint, one after another
        std::vector<bool> Lone;           // NextScalarValue gives nothing
        std::string Utf8;
    } cases[] = {
        {"ASCII and the two- and three-byte ends",
         {u'a', 0x7F, 0x80, 0x7FF, 0x800, 0xFFFF},
         {'a', 0x7F, 0x80, 0x7FF, 0x800, 0xFFFF},
         {false, false, false, false, false, false},
         "a\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
        {"pair", {0xD83D, 0xDE00}, {0x1F600}, {false}, "\xF0\x9F\x98\x80"},
        {"first and last pair",
         {0xD800, 0xDC00, 0xDBFF, 0xDFFF},
         {0x10000, 0x10FFFF},
         {false, false},
         "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
        {"lone high", {0xD800}, {0xFFFD}, {true}, "\xEF\xBF\xBD"},
        {"lone low",
         {u'a', 0xDC00, u'b'},
         {'a', 0xFFFD, 'b'},
         {false, true, false},
         "a\xEF\xBF\xBD"
         "b"},
        {"high + ASCII",
         {0xD800, u'a'},
         {0xFFFD, 'a'},
         {true, false},
         "\xEF\xBF\xBD"
         "a"},
        {"high at end", {u'a', 0xDBFF}, {'a', 0xFFFD}, {false, true}, "a\xEF\xBF\xBD"},
        {"two highs, then a low: the second high pairs",
         {0xD800, 0xD801, 0xDC00},
         {0xFFFD, 0x10400},
         {true, false},
         "\xEF\xBF\xBD\xF0\x90\x90\x80"},
        {"low before high is no pair",
         {0xDC00, 0xD800},
         {0xFFFD, 0xFFFD},
         {true, true},
         "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"a real U+FFFD is a character", {0xFFFD}, {0xFFFD}, {false}, "\xEF\xBF\xBD"},
        {"NUL is a character", std::u16string(1, u'\0'), {0}, {false}, std::string(1, '\0')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<char32_t> codePoints;
        std::vector<bool> lone;
        std::u16string again; // the code points appended again
        for (std::size_t i = 0, j = 0; i < c.Text.size();) {
            const std::size_t at = i;
            codePoints.push_back(NextCodePoint(c.Text, i));
            lone.push_back(!NextScalarValue(c.Text, j).has_value());
            EXPECT_EQ(i, j) << "both step alike";
            EXPECT_EQ(i - at, codePoints.back() > 0xFFFF ? 2u : 1u);
            AppendUtf16(again, codePoints.back());
        }
        EXPECT_EQ(codePoints, c.CodePoints);
        EXPECT_EQ(lone, c.Lone);
        EXPECT_EQ(Hex(Utf16ToUtf8(c.Text)), Hex(c.Utf8));
        // Round trip: the same units, with U+FFFD where a surrogate was lone.
        const auto back = Utf8ToUtf16(c.Utf8);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(Hex(*back), Hex(again));
        EXPECT_EQ(Utf8ToUtf16Replacing(c.Utf8), *back);
        if (std::find(c.Lone.begin(), c.Lone.end(), true) == c.Lone.end()) {
            EXPECT_EQ(Hex(*back), Hex(c.Text));
        }
    }
}

TEST(Unicode, AppendUtf16ReplacesWhatIsNoCharacter) {
    const struct {
        char32_t CodePoint;
        std::u16string Units;
    } cases[] = {
        {0, std::u16string(1, u'\0')},
        {0xD7FF, {0xD7FF}},
        {0xD800, {0xFFFD}},
        {0xDFFF, {0xFFFD}},
        {0xE000, {0xE000}},
        {0xFFFF, {0xFFFF}},
        {0x10000, {0xD800, 0xDC00}},
        {0x10FFFF, {0xDBFF, 0xDFFF}},
        {0x110000, {0xFFFD}},
        {0xFFFFFFFF, {0xFFFD}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<unsigned>(c.CodePoint));
        std::u16string out = u"x";
        AppendUtf16(out, c.CodePoint);
        EXPECT_EQ(Hex(out), Hex(u"x" + c.Units));
    }
}

// The ill-formed cases are those of the Unicode standard (Table 3-7 and the examples of
// U+FFFD substitution in chapter 3.9): one U+FFFD for each maximal start of a well-formed
// sequence, or else for each byte.
TEST(Unicode, StrictAndReplacingUtf8) {
    constexpr char16_t R = 0xFFFD;
    struct Case {
        const char* Name;
        std::string Bytes;
        std::u16string Replacing;
        bool WellFormed;
    } cases[] = {
        {"empty", "", u"", true},
        {"ASCII and NUL", std::string("a\0b", 3), std::u16string(u"a\0b", 3), true},
        {"each length's first and last",
         "\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
         {0x80, 0x7FF, 0x800, 0xFFFF, 0xD800, 0xDC00, 0xDBFF, 0xDFFF},
         true},
        {"around the surrogates", "\xED\x9F\xBF\xEE\x80\x80", {0xD7FF, 0xE000}, true},
        {"byte order mark and noncharacters",
         "\xEF\xBB\xBF\xEF\xBF\xBE\xF4\x8F\xBF\xBE",
         {0xFEFF, 0xFFFE, 0xDBFF, 0xDFFE},
         true},
        {"U+10FFFF", "\xF4\x8F\xBF\xBF", {0xDBFF, 0xDFFF}, true},
        {"overlong NUL", "\xC0\x80", {R, R}, false},
        {"overlong two bytes", "\xC1\xBF", {R, R}, false},
        {"overlong three bytes", "\xE0\x9F\xBF", {R, R, R}, false},
        {"overlong four bytes", "\xF0\x8F\xBF\xBF", {R, R, R, R}, false},
        {"surrogate in UTF-8", "a\xED\xA0\x80z", {u'a', R, R, R, u'z'}, false},
        {"surrogate pair in UTF-8", "\xED\xA0\xBD\xED\xB8\x80", {R, R, R, R, R, R}, false},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", {R, R, R, R}, false},
        {"lead bytes beyond F4", "\xF5\x80\x80\x80\xFF", {R, R, R, R, R}, false},
        {"truncated by the end, two bytes", "a\xC3", {u'a', R}, false},
        {"truncated by the end, three bytes", "\xE2\x82", {R}, false},
        {"truncated by the end, four bytes", "\xF0\x9F\x98", {R}, false},
        {"truncated by ASCII", "\xE2\x82(a", {R, u'(', u'a'}, false},
        {"truncated by a lead", "\xF0\x9F\xC3\xA9", {R, 0xE9}, false},
        {"stray continuation bytes",
         "a\x80\xBF"
         "b",
         {u'a', R, R, u'b'},
         false},
        {"bad second byte", "\xE2\x28\xA1", {R, u'(', R}, false},
        {"the standard's example",
         "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
         {0x61, R, R, R, 0x62, R, 0x63, R, R, 0x64},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Hex(Utf8ToUtf16Replacing(c.Bytes)), Hex(c.Replacing));
        const auto strict = Utf8ToUtf16(c.Bytes);
        EXPECT_EQ(strict.has_value(), c.WellFormed);
        if (strict) {
            EXPECT_EQ(Hex(*strict), Hex(c.Replacing));
            EXPECT_EQ(Hex(Utf16ToUtf8(*strict)), Hex(c.Bytes)) << "round trip";
        }
    }
}

TEST(Unicode, NextUtf8CodePointStepsOverOnePiece) {
    const struct {
        std::string Bytes;
        std::optional<char32_t> CodePoint;
        std::size_t Length;
    } cases[] = {
        {"a", U'a', 1},
        {"\xC3\xA9", 0xE9, 2},
        {"\xF0\x9F\x98\x80!", 0x1F600, 4},
        {"\x80", std::nullopt, 1},
        {"\xC3", std::nullopt, 1},
        {"\xF0\x9F\x98", std::nullopt, 3},
        {"\xF0\x9F\x98!", std::nullopt, 3},
        {"\xE0\x80\x80", std::nullopt, 1}, // E0 80 starts nothing well-formed
        {"\xED\xA0\x80", std::nullopt, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Hex(c.Bytes));
        std::size_t i = 0;
        EXPECT_EQ(NextUtf8CodePoint(c.Bytes, i), c.CodePoint);
        EXPECT_EQ(i, c.Length);
    }
}

/// Byte strings of up to four bytes over the values where UTF-8's rules change.
std::vector<std::string> Utf8Probes() {
    static constexpr std::array<unsigned char, 25> CBytes = {
        0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF,
        0xE0, 0xE1, 0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xFF};
    std::vector<std::string> probes = {""};
    for (std::size_t length = 1, from = 0; length <= 4; ++length) {
        const std::size_t to = probes.size();
        for (std::size_t k = from; k < to; ++k) {
            for (unsigned char b : CBytes) {
                probes.push_back(probes[k] + static_cast<char>(b));
            }
        }
        from = to;
    }
    return probes;
}

TEST(Unicode, Utf8AsIcuReadsIt) {
    for (const std::string& bytes : Utf8Probes()) {
        std::u16string icu(bytes.size() + 1, u'\0');
        int32_t length = 0;
        UErrorCode status = U_ZERO_ERROR;
        u_strFromUTF8(icu.data(), static_cast<int32_t>(icu.size()), &length, bytes.data(),
                      static_cast<int32_t>(bytes.size()), &status);
        const auto strict = Utf8ToUtf16(bytes);
        ASSERT_EQ(strict.has_value(), U_SUCCESS(status)) << Hex(bytes);
        if (strict) {
            icu.resize(static_cast<std::size_t>(length));
            ASSERT_EQ(*strict, icu) << Hex(bytes);
        }
        icu.assign(bytes.size() + 1, u'\0');
        status = U_ZERO_ERROR;
        u_strFromUTF8WithSub(icu.data(), static_cast<int32_t>(icu.size()), &length, bytes.data(),
                             static_cast<int32_t>(bytes.size()), 0xFFFD, nullptr, &status);
        ASSERT_TRUE(U_SUCCESS(status));
        icu.resize(static_cast<std::size_t>(length));
        ASSERT_EQ(Hex(Utf8ToUtf16Replacing(bytes)), Hex(icu)) << Hex(bytes);
    }
}

TEST(Unicode, Utf16AsIcuWritesIt) {
    static constexpr std::array<char16_t, 14> CUnits = {0x0000, 0x0041, 0x007F, 0x0080, 0x07FF,
                                                        0x0800, 0xD7FF, 0xD800, 0xDBFF, 0xDC00,
                                                        0xDFFF, 0xE000, 0xFFFD, 0xFFFF};
    std::vector<std::u16string> probes = {u""};
    for (std::size_t length = 1, from = 0; length <= 3; ++length) {
        const std::size_t to = probes.size();
        for (std::size_t k = from; k < to; ++k) {
            for (char16_t u : CUnits) {
                probes.push_back(probes[k] + u);
            }
        }
        from = to;
    }
    for (const std::u16string& text : probes) {
        std::string icu(text.size() * 3 + 1, '\0');
        int32_t length = 0;
        UErrorCode status = U_ZERO_ERROR;
        u_strToUTF8WithSub(icu.data(), static_cast<int32_t>(icu.size()), &length, text.data(),
                           static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
        ASSERT_TRUE(U_SUCCESS(status));
        icu.resize(static_cast<std::size_t>(length));
        ASSERT_EQ(Hex(Utf16ToUtf8(text)), Hex(icu)) << Hex(text);
    }
}

} // namespace
} // namespace pressglint

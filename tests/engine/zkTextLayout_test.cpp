// The layout kernels with a measure of known widths (wrapping, justification), the text
// helpers of zkDocUtils, TWideStrings and the paragraph settings.
#include "engine/zkClasses3.h"
#include "engine/zkDocUtils.h"
#include "engine/zkTextSettings.h"
#include "platform/text/Unicode.h"

#include <gtest/gtest.h>

#include <limits>

#include <string>
#include <vector>

namespace pressglint::test {
namespace {

/// Every character 10 pixels wide, a space `space` pixels.
TzkTextMeasure Fixed(int space = 10) {
    return [space](std::u16string_view s) {
        int w = 0;
        for (const char16_t c : s) {
            w += c == u' ' ? space : 10;
        }
        return w;
    };
}

std::vector<std::u16string> Wrap(std::u16string_view text, double width, double first,
                                 std::vector<std::u16string> start = {}) {
    TWideStrings lines;
    for (const auto& s : start) {
        lines.Add(s);
    }
    WrapText(text, width, first, lines, Fixed());
    return {lines.begin(), lines.end()};
}

struct WrapCase {
    const char* Name;
    std::u16string Text;
    double Width, First;
    std::vector<std::u16string> Start, Expected;
};

TEST(WrapText, TableOfCases) {
    const std::vector<WrapCase> cases = {
        {"words fill lines, a space stays with its word",
         u"aa bb cc",
         60,
         60,
         {},
         {u"aa bb ", u"cc"}},
        {"first line narrower", u"aa bb cc", 60, 30, {}, {u"aa ", u"bb cc"}},
        {"a second space starts the next word", u"aa  bb", 30, 30, {}, {u"aa ", u" bb"}},
        {"CR LF CR LF gives an empty line", u"a\r\n\r\nb", 100, 100, {}, {u"a\r\n", u"\r\n", u"b"}},
        {"CR CR is one break", u"a\r\rb", 100, 100, {}, {u"a\r\n", u"b"}},
        {"LF CR is one break", u"a\n\rb", 100, 100, {}, {u"a\r\n", u"b"}},
        {"LF LF is one break", u"a\n\nb", 100, 100, {}, {u"a\r\n", u"b"}},
        {"a terminal break leaves no empty line", u"ab\r\n", 100, 100, {}, {u"ab\r\n"}},
        {"a long word is split by characters", u"abcdefg", 30, 30, {}, {u"abc", u"def", u"g"}},
        {"split, then the rest of the text goes on",
         u"abcdefg hi",
         30,
         30,
         {},
         {u"abc", u"def", u"g ", u"hi"}},
        {"the last line is continued", u"cc dd", 60, 60, {u"aa "}, {u"aa cc ", u"dd"}},
        {"continuing after two lines uses the full width",
         u"x",
         30,
         10,
         {u"a", u"b"},
         {u"a", u"bx"}},
        {"a line ended by a break is not continued",
         u"cc",
         100,
         100,
         {u"aa\r\n"},
         {u"aa\r\n", u"cc"}},
        {"a character wider than the line stops wrapping", u"ab cd", 5, 5, {}, {}},
        {"the rest of the text is dropped after a too wide character",
         u"ab cd",
         5,
         5,
         {u"x"},
         {u"x"}},
        {"a surrogate pair is never split",
         u"a\U0001F600\U0001F600",
         25,
         25,
         {},
         {u"a", u"\U0001F600", u"\U0001F600"}},
    };
    for (const WrapCase& c : cases) {
        EXPECT_EQ(Wrap(c.Text, c.Width, c.First, c.Start), c.Expected) << c.Name;
    }
}

TEST(WrapText, BreaksWhereTheScriptAllows) {
    // Every character (UTF-16 unit) is 10 pixels wide. Where the spaces alone would cut a
    // word, or put closing punctuation at the start of a line, these lines show the breaks
    // of the Unicode line-breaking rules; Latin words keep the spaces' breaks alone.
    struct Case {
        const char* Name;
        std::u16string Text;
        double Width;
        std::vector<std::u16string> Expected;
    };
    const std::vector<Case> cases = {
        {"Thai without spaces breaks between the words of the dictionary",
         u"ภาษาไทยเป็นภาษาที่ไม่มีช่องว่างระหว่างคำ",
         100,
         {u"ภาษาไทย", u"เป็นภาษา", u"ที่ไม่มี", u"ช่องว่าง", u"ระหว่างคำ"}},
        {"Khmer likewise", u"ខ្ញុំស្រឡាញ់ភាសាខ្មែរ", 100, {u"ខ្ញុំ", u"ស្រឡាញ់", u"ភាសាខ្មែរ"}},
        {"Lao likewise", u"ສະບາຍດີປະເທດລາວ", 70, {u"ສະບາຍດີ", u"ປະເທດ", u"ລາວ"}},
        {"a Thai word wider than a line is still split", u"ระหว่างคำ", 50, {u"ระหว่", u"างคำ"}},
        {"Chinese breaks between ideographs, never before the full stop",
         u"我们的文档引擎。能否正确地显示",
         70,
         {u"我们的文档引", u"擎。能否正确地", u"显示"}},
        {"Japanese keeps brackets and the full stop with their neighbours",
         u"「日本語」です。",
         40,
         {u"「日本", u"語」で", u"す。"}},
        {"spaces still end words in text with ideographs", u"中文 文本", 30, {u"中文 ", u"文本"}},
        {"a Latin hyphen is no break: the word is split where the line ends",
         u"well-known words",
         50,
         {u"well-", u"known", u" ", u"words"}},
        {"a Latin word in Chinese text keeps the spaces' breaks",
         u"中文 well-known",
         50,
         {u"中文 ", u"well-", u"known"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto lines = Wrap(c.Text, c.Width, c.Width);
        EXPECT_EQ(lines, c.Expected);
        std::u16string joined;
        for (const auto& line : lines) {
            joined += line;
        }
        EXPECT_EQ(joined, c.Text) << "no character is lost";
    }
}

TEST(WrapText, ALineWhoseWidthsDoNotAddUpIsMeasuredWhole) {
    // A space between two words is shown 5 wider than alone (in the face of the text around
    // it); texts with an "x" say that their widths do not add up.
    const TzkTextMeasure measure = [](std::u16string_view s) {
        int w = 10 * static_cast<int>(s.size());
        for (std::size_t i = 1; i + 1 < s.size(); ++i) {
            w += s[i] == u' ' && s[i - 1] != u' ' && s[i + 1] != u' ' ? 5 : 0;
        }
        return w;
    };
    const TzkTextAdds adds = [](std::u16string_view s) {
        return s.find(u'x') == std::u16string_view::npos;
    };
    struct Case {
        const char* Name;
        std::u16string Text;
        bool Told;
        std::vector<std::u16string> Expected;
    };
    const std::vector<Case> cases = {
        // By the words' widths 80 of 85; measured whole 90.
        {"measured whole", u"ab xy cd", true, {u"ab xy ", u"cd"}},
        {"by the words alone", u"ab xy cd", false, {u"ab xy cd"}},
        {"words that add up stay word by word", u"ab cd ef", true, {u"ab cd ef"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TWideStrings lines;
        WrapText(c.Text, 85, 85, lines, measure, c.Told ? adds : TzkTextAdds{});
        EXPECT_EQ(lines.Strings(), c.Expected);
    }
}

TEST(WrapText, WidthBelowOnePixelEnds) {
    // Not even one character fits: the split ends at once instead of adding empty lines.
    for (const double width : {0.5, 1e-9}) {
        TWideStrings lines;
        WrapText(u"abc def ghi", width, width, lines,
                 [](std::u16string_view s) { return s.empty() ? 1 : static_cast<int>(s.size()); });
        EXPECT_EQ(lines.Count(), 0) << width;
    }
}

struct JustifyCase {
    const char* Name;
    std::u16string Text;
    double Width;
    int Space;
    std::u16string Expected;
};

TEST(GetJustifiedText, TableOfCases) {
    const std::vector<JustifyCase> cases = {
        {"empty", u"", 100, 10, u""},
        // 50 wide, 5 spaces to add over two gaps: 5 div 2 = 2 after "a ", the other 3 after "b "
        {"spaces spread over the gaps, remainders to the later ones", u"a b c", 100, 10,
         u"a   b    c"},
        {"leading spaces belong to the first word", u"  a b", 80, 10, u"  a    b"},
        {"one word gets spaces between its characters", u"abc", 50, 10, u"a b c"},
        {"one word, remainder to the later gaps", u"abcd", 80, 10, u"a b c  d"},
        {"too wide: unchanged", u"abc def", 20, 10, u"abc def"},
        {"as wide: unchanged", u"ab", 20, 10, u"ab"},
        {"a space of width 0: unchanged", u"a b", 100, 0, u"a b"},
        {"a width that is not a number: unchanged", u"a b",
         std::numeric_limits<double>::quiet_NaN(), 10, u"a b"},
        {"an infinite width: unchanged", u"a b", std::numeric_limits<double>::infinity(), 10,
         u"a b"},
        // Nothing to stretch: a space would split a word or a cluster.
        {"Thai without spaces: unchanged", u"ภาษาไทยเป็นภาษา", 300, 10, u"ภาษาไทยเป็นภาษา"},
        {"ideographs without spaces: unchanged", u"汉字显示", 100, 10, u"汉字显示"},
        {"kana without spaces: unchanged", u"ひらがな", 100, 10, u"ひらがな"},
        {"one Devanagari word: unchanged", u"किताब", 100, 10, u"किताब"},
        {"Thai phrases stretch at their space", u"ภาษา ไทย", 100, 10, u"ภาษา   ไทย"},
        {"Latin among Thai: still a word of its own", u"abc ไทย", 90, 10, u"abc   ไทย"},
    };
    for (const JustifyCase& c : cases) {
        EXPECT_EQ(GetJustifiedText(c.Text, c.Width, Fixed(c.Space)), c.Expected) << c.Name;
    }
}

TEST(GetJustifiedText, SpacesShownWiderThanAloneAreFewerUntilTheLineFits) {
    // A space measures 10 alone and 15 within text (in the face of the text around it).
    const TzkTextMeasure measure = [](std::u16string_view s) {
        int w = 0;
        for (const char16_t c : s) {
            w += c == u' ' ? (s == u" " ? 10 : 15) : 10;
        }
        return w;
    };
    // 35 wide: 6 spaces by the lone measure would make it 125; 5 spaces in all make it 95.
    const std::u16string r = GetJustifiedText(u"a b", 100, measure);
    EXPECT_EQ(r, u"a     b");
    EXPECT_LE(measure(r), 100);
}

TEST(GetJustifiedText, InsertsAtMostTheBound) {
    const std::u16string r = GetJustifiedText(u"a b", 1e15, Fixed());
    EXPECT_EQ(r.size(), 3u + static_cast<std::size_t>(CMaxJustifySpaces));
}

TEST(DocUtils, ReverseAndTerminalBreak) {
    EXPECT_EQ(ReverseString(u"abc"), u"cba");
    EXPECT_EQ(ReverseString(u"a\U0001F600b"), u"b\U0001F600a");
    EXPECT_EQ(RemoveTerminalCRLF(std::string("ab\r\n")), "ab");
    EXPECT_EQ(RemoveTerminalCRLF(std::string("ab\n")), "ab\n");
    EXPECT_EQ(RemoveTerminalCRLF(std::u16string(u"\r\n\r\n")), u"\r\n");
}

TEST(DocUtils, GetFilePathFromTextEndsAtThePathsOwnName) {
    struct Case {
        const char16_t* Text;
        int Pos;
        int End;
    };
    const Case cases[] = {
        {u"see c:\\dir\\a b.txt now", 4, 18}, // the space after ".txt"
        {u"c:\\dir\\file.txt", 0, 15},
        {u"c:\\dir\\file.t|x", 0, 13},
        {u"c:\\dir\\file", 0, 0},
        {u"no path.txt", 0, 0},
        {u"c:\\my.dir\\a b.txt now", 0, 17}, // a dot of a folder does not end the name
        {u"c:\\my.dir\\file", 0, 0},
        // Two paths on a line: each ends at its own name, not at the last one's.
        {u"open c:\\a\\b.txt or d:\\c\\d.doc today", 5, 15},
        {u"open c:\\a\\b.txt or d:\\c\\d.doc today", 19, 29},
        {u"c:\\a.txt,d:\\b.txt", 0, 9},
        {u"c:\\dir\\file and d:\\x\\y.txt", 0, 0}, // the first has no name with a dot
        {u"c:\\dir\\fi\"le.txt", 0, 0},
        {u"", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.Text) + " from " + std::to_string(c.Pos));
        EXPECT_EQ(GetFilePathFromText(c.Text, c.Pos), c.End);
    }
    const std::u16string s = u"see c:\\dir\\a b.txt now";
    for (const int pos : {-1000, -1, 22, 23, 1 << 30}) {
        EXPECT_EQ(GetFilePathFromText(s, pos), 0) << pos;
    }
}

TEST(TWideStrings, ReadingAndWritingOutsideTheList) {
    TWideStrings l;
    EXPECT_EQ(l.Get(0), u"");
    l.Put(1, u"x"); // beyond Count: ignored
    EXPECT_EQ(l.Count(), 0);
    l.Put(0, u"a"); // at Count: appends
    l.Put(1, u"b");
    l.Put(0, u"A"); // inside: replaces
    l.Put(-1, u"z");
    EXPECT_EQ(l.Count(), 2);
    EXPECT_EQ(l.Get(0), u"A");
    EXPECT_EQ(l.Get(-1), u"");
    EXPECT_EQ(l.Get(2), u"");
    l.Insert(5, u"q");
    l.Insert(0, u"first");
    l.Delete(7);
    l.Delete(1);
    EXPECT_EQ(std::vector<std::u16string>(l.begin(), l.end()),
              (std::vector<std::u16string>{u"first", u"b"}));
    EXPECT_EQ(l.IndexOf(u"b"), 1);
    EXPECT_EQ(l.IndexOf(u"B"), -1);
    EXPECT_EQ(l.IndexOfIgnoreCase(u"FIRST"), 0);
    EXPECT_EQ(l.IndexOfIgnoreCase(u"\u00C4"), -1);
    l.Add(u"\u00E4x");
    EXPECT_EQ(l.IndexOfIgnoreCase(u"\u00C4X"), 2);
}

TEST(TWideStrings, TextAndStreams) {
    TWideStrings l;
    l.SetTextStr(u"a\r\nb\nc\rd\r\n");
    EXPECT_EQ(l.Count(), 4);
    EXPECT_EQ(l.Text(), u"a\r\nb\r\nc\r\nd\r\n");

    struct Case {
        std::vector<std::uint8_t> Bytes;
        std::vector<std::u16string> Lines;
    };
    const std::vector<Case> cases = {
        {{'a', '\r', '\n', 'b'}, {u"a", u"b"}},
        {{0xEF, 0xBB, 0xBF, 0xC3, 0xA4, '\n'}, {u"\u00E4"}}, // UTF-8 with its mark
        {{0xC3, 0xA4}, {u"\u00E4"}},                         // UTF-8
        {{0xE4, 0x80}, {u"\u00E4\u20AC"}},                   // not UTF-8: 1252
        {{0xFF, 0xFE, 'h', 0, 'i', 0, '\n', 0, 0x3B, 0x04}, {u"hi", u"\u043B"}}, // UTF-16 LE
        {{0xFE, 0xFF, 0, 'h', 0x04, 0x3B}, {u"h\u043B"}},                        // UTF-16 BE
    };
    for (const Case& c : cases) {
        TMemoryStream stream(c.Bytes);
        TWideStrings read;
        read.Add(u"old");
        read.LoadFromStream(stream);
        EXPECT_EQ(std::vector<std::u16string>(read.begin(), read.end()), c.Lines);
    }
    TWideStrings missing;
    EXPECT_THROW(missing.LoadFromFile("/nonexistent/dir/file.txt"), EFOpenError);
}

TEST(TzkTextFormatting, UnitsAndCopies) {
    TzkTextFormatting f;
    f.SetNativeFactor(96);
    f.SetLeftIndent(1);
    f.SetBeforeSpace(0.5);
    EXPECT_DOUBLE_EQ(f.NativeLeftIndent(), 96);
    EXPECT_DOUBLE_EQ(f.LeftIndent(), 1);
    f.SetLineSpacing(1.5);
    f.SetAlignment(TzkHAlignment::haJustify);
    f.Border().SpaceFromText = 3;
    f.Border().DrawTop = true;
    TzkTextFormatting copy;
    copy.Assign(f);
    EXPECT_DOUBLE_EQ(copy.NativeFactor(), 1); // not copied: the copy reports native units
    EXPECT_DOUBLE_EQ(copy.LeftIndent(), 96);
    EXPECT_DOUBLE_EQ(copy.BeforeSpace(), 48);
    EXPECT_DOUBLE_EQ(copy.LineSpacing(), 1.5);
    EXPECT_EQ(copy.Alignment(), TzkHAlignment::haJustify);
    EXPECT_EQ(copy.Border(), f.Border());
    for (const double bad : {0.0, -2.0, std::numeric_limits<double>::quiet_NaN()}) {
        copy.SetLineSpacing(bad);
        EXPECT_DOUBLE_EQ(copy.EffectiveLineSpacing(), 1.0) << bad;
    }
}

} // namespace
} // namespace pressglint::test

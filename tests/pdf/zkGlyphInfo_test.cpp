// The font mapper and the script analyser on the fixed font set.

#include "pdf/zkGlyphInfo.h"

#include "pdf/zkMLang.h"

#include <gtest/gtest.h>

#include <cmath>

namespace pressglint {
namespace {

TFont Font(std::u16string name, int size = 12) {
    TFont f;
    f.Name = std::move(name);
    f.Size = size;
    return f;
}

struct TRun {
    std::u16string Text;
    int Index = 0;
    int Count = 0;
    std::vector<std::uint16_t> LogClust;
    TzkRunInfo Info;
    TzkGlyphInfoList Glyphs;
};

std::vector<TRun> Analyze(const std::u16string& text, TBiDiMode mode, const TFont& font,
                          TzkMapFont& map, bool typographic = false) {
    std::vector<TRun> runs;
    TzkStringAnalyzer analyzer;
    analyzer.SetTypographicShaping(typographic);
    analyzer.StringAnalyze(
        text, mode, font,
        [&](const std::u16string& t, int index, int count, const std::vector<std::uint16_t>& lc,
            const TzkRunInfo& info, TzkGlyphInfoList& glyphs) {
            runs.push_back(TRun{t, index, count, lc, info, std::move(glyphs)});
        },
        map);
    return runs;
}

bool FaceShows(const std::u16string& family, std::u16string_view text) {
    const HFONT f = GetFontHandle(Font(family));
    for (char16_t c : text) {
        if (c > u' ' && f->Face().GlyphIndex(c) == 0) {
            return false;
        }
    }
    return true;
}

TEST(MapFont, NamesThatAreNotInstalledOrNotTrueTypeGetATrueTypeFace) {
    TzkMapFont map;
    struct Case {
        std::u16string Name;
        std::u16string Text;
    };
    const std::vector<Case> cases{
        {u"No Such Font 123", u"Hello"},
        {u"Fixedsys", u"Hello"}, // installed, bitmap strikes only
        {u"No Such Font 456", u"\u05E9\u05DC\u05D5\u05DD"},
        {u"No Such Font 789", u"\u4E2D\u6587"},
    };
    for (const auto& c : cases) {
        TFont f = Font(c.Name);
        map.GetTrueTypeFont(c.Text, f);
        EXPECT_NE(f.Name, c.Name);
        EXPECT_TRUE(map.IsTrueType(f)) << std::string(f.Name.begin(), f.Name.end());
        EXPECT_TRUE(FaceShows(f.Name, c.Text)) << std::string(f.Name.begin(), f.Name.end());
    }
    EXPECT_FALSE(map.IsTrueType(Font(u"Fixedsys")));
    EXPECT_TRUE(map.IsTrueType(Font(u"Arial")));
    EXPECT_TRUE(map.IsTrueType(Font(u"Symbol")));
}

TEST(MapFont, ChoicesAreKeptPerNameAndPresetForCourierAndMsSansSerif) {
    TzkMapFont map;
    TFont first = Font(u"Missing Face");
    map.GetTrueTypeFont(u"\u05E9\u05DC\u05D5\u05DD", first);
    const auto codePages = map.PrevCodePages;
    EXPECT_NE(codePages, 0u);
    // Same name, other text: the kept choice, no new question to the linking service.
    TFont again = Font(u"missing face");
    map.GetTrueTypeFont(u"Plain Latin", again);
    EXPECT_EQ(again.Name, first.Name);
    EXPECT_EQ(map.PrevCodePages, codePages);

    TFont courier = Font(u"Courier");
    map.GetTrueTypeFont(u"x", courier);
    EXPECT_EQ(courier.Name, u"Courier New");
    TFont sans = Font(u"MS Sans Serif");
    map.GetTrueTypeFont(u"x", sans);
    EXPECT_EQ(sans.Name, u"Arial");
    TFont arial = Font(u"Arial");
    map.GetTrueTypeFont(u"x", arial);
    EXPECT_EQ(arial.Name, u"Arial");
}

TEST(MapFont, SizeOfACellHeight) {
    TzkMapFont map;
    TFont f = Font(u"Arial");
    f.SetHeight(16); // a cell height: Size becomes negative
    ASSERT_LT(f.Size, 0);
    const auto metrics = GetTextMetricsW(GetFontHandle(f));
    const int expected =
        static_cast<int>(std::nearbyint((16 - metrics.tmInternalLeading) * 72.0 / 96));
    EXPECT_EQ(map.GetFontSize(f), expected);
    EXPECT_EQ(map.GetFontSize(f), expected) << "cached";
}

TEST(MapFont, UsedAndInstalledFontLists) {
    TzkMapFont map;
    const TFont base = Font(u"Arial");
    int index = 0;
    EXPECT_EQ(map.GetNextFontFromUsedList(base, index).Name, map.GetDefaultFont().Name);
    map.AllUsedFonts = {u"DejaVu Sans", u"Arial", u"Noto Sans Arabic"};
    index = 0;
    EXPECT_EQ(map.GetNextFontFromUsedList(base, index).Name, u"Noto Sans Arabic");
    EXPECT_EQ(map.GetNextFontFromUsedList(base, index).Name, u"DejaVu Sans") << "Arial skipped";

    map.AllUsedFonts.clear();
    int installed = -1;
    EXPECT_EQ(map.GetNextInstalledFont(base, installed)->Name, u"Arial");
    installed = 0;
    const auto next = map.GetNextInstalledFont(base, installed);
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(next->Name, map.SysFontList().front());
    EXPECT_EQ(installed, 1);
    installed = static_cast<int>(map.SysFontList().size()) - 1;
    map.AllUsedFonts.push_back(map.SysFontList().back());
    EXPECT_FALSE(map.GetNextInstalledFont(base, installed).has_value());
}

TEST(StringAnalyzer, LatinIsOneSimpleRunWithoutGlyphs) {
    TzkMapFont map;
    const auto runs = Analyze(u"Caf\u00E9 au lait, 12 \u00BD", TBiDiMode::bdLeftToRight,
                              Font(u"Arial", 1000), map);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_FALSE(runs[0].Info.ScriptProcessingRequired);
    EXPECT_TRUE(runs[0].Glyphs.empty());
    EXPECT_TRUE(runs[0].Info.GlyphType.Empty());
    EXPECT_EQ(runs[0].Info.MappedFontName, u"Arial");
    EXPECT_EQ(runs[0].Info.EndPos, 18);
}

TEST(StringAnalyzer, TypographicShapingShapesLatinWithLigaturesAndKerning) {
    TzkMapFont map;
    struct Case {
        std::u16string Font;
        std::u16string Text;
        std::size_t Glyphs;
        bool Ligature;
    };
    const std::vector<Case> cases{
        {u"DejaVu Sans", u"office", 4, true},
        {u"Liberation Sans", u"AVATAR", 6, false},
        {u"Arial", u"Caf\u00E9 au lait, 12 \u00BD", 18, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Text.begin(), c.Text.end()));
        const auto runs = Analyze(c.Text, TBiDiMode::bdLeftToRight, Font(c.Font, 1000), map, true);
        ASSERT_EQ(runs.size(), 1u);
        const TRun& run = runs[0];
        EXPECT_TRUE(run.Info.ScriptProcessingRequired);
        EXPECT_FALSE(run.Info.IsFontMapped);
        EXPECT_EQ(run.Info.MappedFontName, c.Font);
        EXPECT_EQ(run.Glyphs.size(), c.Glyphs);
        EXPECT_EQ(run.Info.GlyphType.Contains(TzkGlyphType::gdLigature), c.Ligature);
        EXPECT_FALSE(run.Info.GlyphType.Contains(TzkGlyphType::gdComplex));
        EXPECT_EQ(run.LogClust.size(), c.Text.size());
    }
    // The ligature stands for "ffi"; the A before V is kerned, the A before R is not.
    const auto office =
        Analyze(u"office", TBiDiMode::bdLeftToRight, Font(u"DejaVu Sans", 1000), map, true);
    EXPECT_EQ(office[0].LogClust, (std::vector<std::uint16_t>{0, 1, 1, 1, 2, 3}));
    const auto avatar =
        Analyze(u"AVATAR", TBiDiMode::bdLeftToRight, Font(u"Liberation Sans", 1000), map, true);
    ASSERT_EQ(avatar[0].Glyphs.size(), 6u);
    EXPECT_EQ(avatar[0].Glyphs[0].ID, avatar[0].Glyphs[4].ID);
    EXPECT_LT(avatar[0].Glyphs[0].AdvWidth, avatar[0].Glyphs[4].AdvWidth - 50);
    // Off, the same text is one simple run.
    EXPECT_TRUE(Analyze(u"AVATAR", TBiDiMode::bdLeftToRight, Font(u"Liberation Sans", 1000), map)
                    .front()
                    .Glyphs.empty());
}

TEST(StringAnalyzer, RightToLeftRunsInVisualOrderWithFallbackFonts) {
    TzkMapFont map;
    const TFont arial = Font(u"Arial", 1000);
    const std::u16string text = u"abc \u0645\u0631\u062D\u0628\u0627 def";
    const auto runs = Analyze(text, TBiDiMode::bdLeftToRight, arial, map);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].Text, u"abc ");
    EXPECT_EQ(runs[2].Text, u" def");
    const TRun& arabic = runs[1];
    EXPECT_EQ(arabic.Index, 1);
    EXPECT_EQ(arabic.Count, 3);
    EXPECT_TRUE(arabic.Info.ScriptProcessingRequired);
    EXPECT_TRUE(arabic.Info.GlyphType.Contains(TzkGlyphType::gdRTL));
    EXPECT_TRUE(arabic.Info.GlyphType.Contains(TzkGlyphType::gdComplex));
    EXPECT_TRUE(arabic.Info.IsFontMapped) << "Liberation Sans has no Arabic";
    EXPECT_NE(arabic.Info.MappedFontName, u"Arial");
    EXPECT_TRUE(FaceShows(arabic.Info.MappedFontName, arabic.Text));
    EXPECT_EQ(arabic.LogClust.size(), arabic.Text.size());
    EXPECT_EQ(arabic.Info.VisAttr.size(), arabic.Glyphs.size());
    for (std::size_t i = 1; i < arabic.Glyphs.size(); ++i) {
        EXPECT_EQ(arabic.Glyphs[i].Position, arabic.Glyphs[i - 1].Position + 1);
        EXPECT_GT(arabic.Glyphs[i].AdvWidth + 1, 0);
    }
    ASSERT_FALSE(map.AllUsedFonts.empty());
    EXPECT_EQ(map.AllUsedFonts.back(), arabic.Info.MappedFontName);

    // The fallback is preferred for later text: found first in the used fonts.
    const auto used = map.AllUsedFonts.size();
    const auto later = Analyze(u"\u0634\u0643\u0631\u0627", TBiDiMode::bdRightToLeft, arial, map);
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(later[0].Info.MappedFontName, arabic.Info.MappedFontName);
    EXPECT_EQ(map.AllUsedFonts.size(), used);

    // A right-to-left base direction: the Latin part is shown left of the Hebrew.
    const auto rtl = Analyze(u"\u05E9\u05DC\u05D5\u05DD abc", TBiDiMode::bdRightToLeft, arial, map);
    ASSERT_EQ(rtl.size(), 2u);
    EXPECT_EQ(rtl[0].Text, u"abc");
    EXPECT_TRUE(rtl[0].Info.ScriptProcessingRequired) << "no simple runs right to left";
    EXPECT_TRUE(rtl[1].Info.GlyphType.Contains(TzkGlyphType::gdRTL));
}

TEST(StringAnalyzer, ScriptsWithoutACodePageAndChineseFindTheirFaces) {
    TzkMapFont map;
    const TFont arial = Font(u"Arial", 1000);
    for (const std::u16string& text : {std::u16string(u"\u0928\u092E\u0938\u094D\u0924\u0947"),
                                       std::u16string(u"\u4E2D\u6587\u6587\u672C")}) {
        const auto runs = Analyze(text, TBiDiMode::bdLeftToRight, arial, map);
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_TRUE(runs[0].Info.IsFontMapped);
        EXPECT_TRUE(FaceShows(runs[0].Info.MappedFontName, text));
        for (const auto& g : runs[0].Glyphs) {
            EXPECT_NE(g.ID, 0);
        }
    }
}

TEST(StringAnalyzer, ACharacterNoFaceHasIsTheNotdefGlyphOfTheFontAroundIt) {
    TzkMapFont map;
    // U+0378 is unassigned and Hangul is in no face of the set; the thumb is only in Noto
    // Sans Symbols2, which has no Latin; Droid Sans Fallback has Han but no brackets.
    const struct {
        const char* Name;
        std::u16string Text;
        std::vector<std::u16string> Runs;
        std::vector<std::u16string> Fonts; // "" for the item font
        std::vector<char32_t> Missing;
    } cases[] = {
        {"unassigned at the end", u"ab\u0378", {u"ab\u0378"}, {u""}, {0x378}},
        {"unassigned inside Han",
         u"\u4E2D\u0378\u6587",
         {u"\u4E2D\u0378\u6587"},
         {u"Droid Sans Fallback"},
         {0x378}},
        {"emoji after Latin",
         u"x\U0001F44D y",
         {u"x", u"\U0001F44D", u" y"},
         {u"", u"Noto Sans Symbols2", u""},
         {}},
        {"a space and a bracket after Han",
         u"\u4E2D \u6587 (",
         {u"\u4E2D \u6587", u" ("},
         {u"Droid Sans Fallback", u""},
         {}},
        {"Hangul", u"\uD55C\uAD6D\uC5B4", {u"\uD55C\uAD6D\uC5B4"}, {u""}, {0xD55C, 0xAD6D, 0xC5B4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto runs = Analyze(c.Text, TBiDiMode::bdLeftToRight, Font(u"Arial", 1000), map);
        std::vector<std::u16string> texts, fonts;
        std::vector<char32_t> missing;
        for (const auto& r : runs) {
            texts.push_back(r.Text);
            fonts.push_back(r.Info.MappedFontName == u"Arial" ? u"" : r.Info.MappedFontName);
            missing.insert(missing.end(), r.Info.MissingCharacters.begin(),
                           r.Info.MissingCharacters.end());
            EXPECT_EQ(r.Count, static_cast<int>(runs.size()));
            const auto notdefs = std::count_if(r.Glyphs.begin(), r.Glyphs.end(),
                                               [](const TzkGlyphInfo& g) { return g.ID == 0; });
            EXPECT_EQ(static_cast<std::size_t>(notdefs), r.Info.MissingCharacters.size());
        }
        EXPECT_EQ(texts, c.Runs);
        EXPECT_EQ(fonts, c.Fonts);
        EXPECT_EQ(missing, c.Missing);
    }
    EXPECT_TRUE(Analyze(u"", TBiDiMode::bdLeftToRight, Font(u"Arial", 1000), map).empty());
}

TEST(StringAnalyzer, ALoneSurrogateIsAReplacementCharacterToTheFallbackFonts) {
    // Liberation Sans has neither U+2603 nor U+FFFD; DejaVu Sans has both. The shaper reads a
    // lone surrogate as U+FFFD, so the fallback face must have that glyph, and the character
    // after a high surrogate that is not a low one is looked up on its own.
    const struct {
        const char* Name;
        std::u16string Text;
    } cases[] = {
        {"high + symbol", {0xD800, 0x2603}},
        {"lone low", {0x2603, 0xDC00}},
        {"high at end", {0x2603, 0xDBFF}},
        {"lone low, then high + symbol", {0xDFFF, 0xDBFF, 0x2603}},
    };
    const HFONT arial = GetFontHandle(Font(u"Arial"));
    ASSERT_EQ(arial->Face().GlyphIndex(0x2603), 0u);
    ASSERT_EQ(arial->Face().GlyphIndex(0xFFFD), 0u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TzkMapFont map;
        const auto runs = Analyze(c.Text, TBiDiMode::bdLeftToRight, Font(u"Arial", 1000), map);
        EXPECT_EQ(runs.size(), 1u) << "no font shows the text, or it was cut";
        if (runs.size() != 1) {
            continue;
        }
        EXPECT_EQ(runs[0].Text, c.Text);
        EXPECT_TRUE(runs[0].Info.IsFontMapped);
        const HFONT mapped = GetFontHandle(Font(runs[0].Info.MappedFontName));
        EXPECT_NE(mapped->Face().GlyphIndex(0xFFFD), 0u);
        EXPECT_NE(mapped->Face().GlyphIndex(0x2603), 0u);
        for (const auto& g : runs[0].Glyphs) {
            EXPECT_NE(g.ID, 0);
        }
    }
}

TEST(MLang, CodePagesAndMapping) {
    const auto& link = MLangFontLink();
    std::uint32_t pages = 0;
    EXPECT_EQ(link.GetFontCodePages(GetFontHandle(Font(u"Arial")), pages), CMLangOK);
    EXPECT_NE(pages & 1u, 0u);
    std::size_t count = 0;
    EXPECT_EQ(link.GetStrCodePages(u"", 0, pages, count), CMLangInvalidArg);
    std::u16string face;
    EXPECT_EQ(link.MapFont(0, u"\u0378", Font(u"Arial"), face), CMLangFail);
    EXPECT_TRUE(face.empty());
}

} // namespace
} // namespace pressglint

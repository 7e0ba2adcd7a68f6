#include "platform/text/FontLinking.h"
#include "platform/text/FontService.h"
#include "platform/text/Shaping.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

namespace pressglint {
namespace {

std::shared_ptr<TShapingFace> LoadFace(std::u16string_view family, bool bold = false) {
    auto located = LocateInstalledFace(family, bold, false);
    if (!located) {
        return nullptr;
    }
    std::ifstream in(located->File, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return TShapingFace::FromData(bytes.str(), located->Index);
}

constexpr double CThousandPointPixels = 1000.0 * 96 / 72;

TEST(Itemize, LevelsScriptsAndVisualOrder) {
    struct Case {
        std::u16string Text;
        bool RightToLeft;
        std::vector<std::pair<int, int>> Ranges;
        std::vector<int> Levels;
        std::vector<std::string> Scripts;
        std::vector<int> Visual;
    };
    const std::vector<Case> cases{
        {u"abc \u05E9\u05DC\u05D5\u05DD def",
         false,
         {{0, 4}, {4, 8}, {8, 12}},
         {0, 1, 0},
         {"Latn", "Hebr", "Latn"},
         {0, 1, 2}},
        {u"\u05E9\u05DC\u05D5\u05DD abc", true, {{0, 5}, {5, 8}}, {1, 2}, {"Hebr", "Latn"}, {1, 0}},
        {u"\u0645\u0631\u062D\u0628\u0627 123",
         true,
         {{0, 6}, {6, 9}},
         {1, 2},
         {"Arab", "Arab"},
         {1, 0}},
        {u"Hello \u03B1\u03B2\u03B3 \u043C\u0438\u0440",
         false,
         {{0, 6}, {6, 10}, {10, 13}},
         {0, 0, 0},
         {"Latn", "Grek", "Cyrl"},
         {0, 1, 2}},
        {u"\u4E2D\u6587 ok", false, {{0, 3}, {3, 5}}, {0, 0}, {"Hani", "Latn"}, {0, 1}},
        // An unassigned code point joins the item around it, as punctuation does.
        {u"\u4E2D\u0378\u6587", false, {{0, 3}}, {0}, {"Hani"}, {0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Text.begin(), c.Text.end()));
        const auto result = ItemizeText(c.Text, c.RightToLeft);
        ASSERT_EQ(result.Items.size(), c.Ranges.size());
        for (std::size_t k = 0; k < c.Ranges.size(); ++k) {
            EXPECT_EQ(result.Items[k].Start, c.Ranges[k].first) << k;
            EXPECT_EQ(result.Items[k].End, c.Ranges[k].second) << k;
            EXPECT_EQ(result.Items[k].Level, c.Levels[k]) << k;
            EXPECT_EQ(result.Items[k].Script, c.Scripts[k]) << k;
        }
        EXPECT_EQ(result.VisualOrder, c.Visual);
    }
    EXPECT_TRUE(ItemizeText(u"", false).Items.empty());
}

TEST(TextClusters, MarksSelectorsModifiersAndJoinedCharactersStayWithTheirBase) {
    struct Case {
        const char* Name;
        std::u16string Text;
        std::vector<std::pair<std::size_t, std::size_t>> Clusters;
        std::vector<bool> Neutral;
    };
    const std::vector<Case> cases{
        {"letters and a space", u"ab c", {{0, 1}, {1, 2}, {2, 3}, {3, 4}}, {0, 0, 1, 0}},
        {"combining marks", u"e\u0301\u0323x", {{0, 3}, {3, 4}}, {0, 0}},
        {"a surrogate pair", u"x\U0001F44D", {{0, 1}, {1, 3}}, {0, 1}},
        {"emoji with a modifier and a selector",
         u"\U0001F44D\U0001F3FD\u2764\uFE0F",
         {{0, 4}, {4, 6}},
         {1, 1}},
        {"a joined emoji sequence", u"\U0001F468\u200D\U0001F469 ", {{0, 5}, {5, 6}}, {1, 1}},
        {"brackets after Han", u"\u4E2D (", {{0, 1}, {1, 2}, {2, 3}}, {0, 1, 1}},
        {"an unassigned code point", u"a\u0378", {{0, 1}, {1, 2}}, {0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<std::pair<std::size_t, std::size_t>> ranges;
        std::vector<bool> neutral;
        for (const auto& cluster : TextClusters(c.Text, 0, c.Text.size())) {
            ranges.emplace_back(cluster.Start, cluster.End);
            neutral.push_back(cluster.Neutral);
        }
        EXPECT_EQ(ranges, c.Clusters);
        EXPECT_EQ(neutral, c.Neutral);
    }
    // Part of a text: the clusters of [start, end) only.
    const auto part = TextClusters(u"abcd", 1, 3);
    ASSERT_EQ(part.size(), 2u);
    EXPECT_EQ(part.front().Start, 1u);
    EXPECT_EQ(part.back().End, 3u);
}

TEST(Itemize, SurrogatePairsStayInOneItem) {
    const std::u16string text = u"a\U0001D400b"; // mathematical bold A between Latin letters
    const auto result = ItemizeText(text, false);
    ASSERT_FALSE(result.Items.empty());
    EXPECT_EQ(result.Items.back().End, 4);
    for (const auto& item : result.Items) {
        EXPECT_NE(item.Start, 2) << "an item began inside a surrogate pair";
    }
}

TEST(ComplexProcessing, ByScriptAndCharacter) {
    const std::vector<std::pair<std::u16string, bool>> cases{
        {u"Hello, world", false},
        {u"\u00C0 la fa\u00E7on", false},
        {u"\u0395\u03BB\u03BB\u03AC\u03B4\u03B1", false},
        {u"\u041F\u0440\u0438\u0432\u0435\u0442", false},
        {u"\u4E2D\u6587", false},
        {u"\u05E9\u05DC\u05D5\u05DD", true},
        {u"\u0645\u0631\u062D\u0628\u0627", true},
        {u"\u0928\u092E\u0938\u094D\u0924\u0947", true},
        {u"e\u0301", true},
        {u"a\u200Db", true},
        {u"", false},
    };
    for (const auto& [text, complex] : cases) {
        EXPECT_EQ(NeedsComplexProcessing(text), complex) << std::string(text.begin(), text.end());
    }
}

TEST(Shaping, ArabicIsJoinedAndInVisualOrder) {
    auto face = LoadFace(u"Noto Sans Arabic");
    ASSERT_TRUE(face);
    const std::u16string text = u"\u0633\u0644\u0627\u0645"; // salaam: seen, lam-alef, meem
    const auto items = ItemizeText(text, true);
    ASSERT_EQ(items.Items.size(), 1u);
    const auto run = ShapeRun(*face, text, 0, text.size(), items.Items[0], CThousandPointPixels);
    EXPECT_FALSE(run.HasMissingGlyph);
    ASSERT_EQ(run.LogClust.size(), 4u);
    // Lam and alef form one glyph: fewer glyphs than characters.
    EXPECT_LT(run.Glyphs.size(), 4u);
    // Visual order: the first character's glyph is the rightmost one.
    EXPECT_EQ(run.LogClust[0], run.Glyphs.size() - 1);
    EXPECT_EQ(run.LogClust[3], 0);
    EXPECT_EQ(run.LogClust[1], run.LogClust[2]) << "lam and alef share their ligature";
    // The initial seen is a contextual form, not the nominal glyph.
    EXPECT_NE(run.Glyphs.back().Id, face->GlyphOf(0x0633));
    for (const auto& g : run.Glyphs) {
        EXPECT_TRUE(g.ClusterStart);
        EXPECT_EQ(g.A + static_cast<std::int32_t>(g.B) + g.C, g.Advance);
        EXPECT_GT(g.Advance, 0);
    }
}

TEST(Shaping, DevanagariClusterAndMarks) {
    auto face = LoadFace(u"Noto Sans Devanagari");
    ASSERT_TRUE(face);
    // ki: the vowel sign i is shown before the consonant; both are one cluster.
    const std::u16string text = u"\u0915\u093F";
    const auto items = ItemizeText(text, false);
    const auto run = ShapeRun(*face, text, 0, text.size(), items.Items[0], CThousandPointPixels);
    ASSERT_EQ(run.Glyphs.size(), 2u);
    EXPECT_EQ(run.LogClust, (std::vector<std::uint16_t>{0, 0}));
    EXPECT_TRUE(run.Glyphs[0].ClusterStart);
    EXPECT_FALSE(run.Glyphs[1].ClusterStart);
    EXPECT_EQ(run.Glyphs[1].Id, face->GlyphOf(0x0915)) << "the consonant follows its sign";

    // A virama with a zero-width mark: the mark is flagged.
    const std::u16string marked = u"\u0915\u0902"; // ka + anusvara
    const auto markRun = ShapeRun(*face, marked, 0, marked.size(),
                                  ItemizeText(marked, false).Items[0], CThousandPointPixels);
    ASSERT_EQ(markRun.Glyphs.size(), 2u);
    EXPECT_TRUE(markRun.Glyphs[1].Diacritic);
    EXPECT_TRUE(markRun.Glyphs[1].ZeroWidth);
}

TEST(Shaping, AdvancesScaleAndMissingGlyphs) {
    auto face = LoadFace(u"Liberation Sans");
    ASSERT_TRUE(face);
    const std::u16string text = u"AV\u4E2D";
    TScriptItem latin{0, 2, 0, "Latn"};
    const auto run = ShapeRun(*face, text, 0, 2, latin, face->UnitsPerEm());
    ASSERT_EQ(run.Glyphs.size(), 2u);
    // Liberation Sans: A and V are 1366 units of 2048 wide; no kerning is applied.
    EXPECT_EQ(run.Glyphs[0].Advance, 1366);
    EXPECT_EQ(run.Glyphs[1].Advance, 1366);
    const auto big = ShapeRun(*face, text, 0, 2, latin, CThousandPointPixels);
    EXPECT_EQ(big.Glyphs[0].Advance, std::lround(1366 * CThousandPointPixels / 2048));
    const auto han = ShapeRun(*face, text, 2, 1, TScriptItem{2, 3, 0, "Hani"}, 1000);
    EXPECT_TRUE(han.HasMissingGlyph);
    EXPECT_TRUE(ShapeRun(*face, text, 5, 4, latin, 1000).Glyphs.empty());
}

TEST(ShapingFace, RejectsDataThatIsNoFont) {
    EXPECT_EQ(TShapingFace::FromData(""), nullptr);
    EXPECT_EQ(TShapingFace::FromData(std::string(100, 'x')), nullptr);
    auto face = LoadFace(u"DejaVu Sans");
    ASSERT_TRUE(face);
    EXPECT_TRUE(face->HasTrueTypeOutlines());
    EXPECT_FALSE(face->Table("head").empty());
    EXPECT_TRUE(face->Table("zzzz").empty());
}

TEST(FontLinking, CodePagesOfCharacters) {
    struct Case {
        char32_t C;
        std::uint32_t MustHave;
        std::uint32_t MustLack;
    };
    const std::vector<Case> cases{
        {U'A', CAllCodePages, 0},
        {U'\u00E9', cpb1252 | cpb1250, cpb1251},
        {U'\u20AC', cpb1252 | cpb1251, 0},
        {U'\u03B1', cpb1253, cpb1252 | cpb1251},
        {U'\u0436', cpb1251, cpb1252 | cpb1253},
        {U'\u05D0', cpb1255, cpb1252 | cpb1256},
        {U'\u0639', cpb1256, cpb1252 | cpb1255},
        {U'\u4E2D', cpb936 | cpb950 | cpb932, cpb1252},
        {U'\uAC00', cpb949 | cpb1361, cpb936},
        {U'\u0E01', cpb874, cpb1252},
    };
    for (const auto& c : cases) {
        const auto pages = CharCodePages(c.C);
        EXPECT_EQ(pages & c.MustHave, c.MustHave) << std::hex << static_cast<unsigned>(c.C);
        EXPECT_EQ(pages & c.MustLack, 0u) << std::hex << static_cast<unsigned>(c.C);
    }
    EXPECT_EQ(CharCodePages(U'\u0915'), 0u) << "Devanagari is in no Windows code page";
    EXPECT_EQ(CharCodePages(U'\U0001F600'), 0u);
}

TEST(FontLinking, CodePagesOfText) {
    auto r = StrCodePages(u"Caf\u00E9", cpb1252);
    EXPECT_EQ(r.CodePages, cpb1252);
    EXPECT_EQ(r.Count, 4u);
    r = StrCodePages(u"abc \u05E9\u05DC\u05D5\u05DD", cpb1252);
    EXPECT_EQ(r.CodePages, cpb1255);
    EXPECT_EQ(r.Count, 8u);
    // Hebrew and Arabic share no code page: the prefix ends before the Arabic letter.
    r = StrCodePages(u"\u05E9\u0639", 0);
    EXPECT_EQ(r.CodePages, cpb1255);
    EXPECT_EQ(r.Count, 1u);
    r = StrCodePages(u"\u0915\u093F", cpb1252);
    EXPECT_EQ(r.CodePages, 0u);
    EXPECT_EQ(r.Count, 1u);
    EXPECT_EQ(StrCodePages(u"", cpb1252).CodePages, 0u);
}

TEST(FontLinking, CodePagesAndLatinOfFaces) {
    auto liberation = LoadFace(u"Liberation Sans");
    auto droid = LoadFace(u"Droid Sans Fallback");
    auto arabic = LoadFace(u"Noto Sans Arabic");
    ASSERT_TRUE(liberation && droid && arabic);
    const auto latinPages = FaceCodePages(*liberation);
    EXPECT_EQ(latinPages & (cpb1252 | cpb1251 | cpb1253), cpb1252 | cpb1251 | cpb1253);
    EXPECT_EQ(latinPages & cpb936, 0u);
    EXPECT_NE(FaceCodePages(*droid) & cpb936, 0u);
    EXPECT_TRUE(FaceCoversBasicLatin(*liberation));
    EXPECT_NE(FaceCodePages(*arabic) & cpb1256, 0u);
}

TEST(FontLinking, MapFontFindsAFaceThatShowsTheText) {
    struct Case {
        std::uint32_t CodePages;
        std::u16string Text;
    };
    const std::vector<Case> cases{
        {cpb1256, u"\u0645\u0631\u062D\u0628\u0627"},
        {cpb1255, u"\u05E9\u05DC\u05D5\u05DD"},
        {cpb936, u"\u4E2D\u6587\u6587\u672C"},
        {0, u"\u0928\u092E\u0938\u094D\u0924\u0947"},
        {cpb1253, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.CodePages);
        const auto family = MapFont(c.CodePages, c.Text, u"Liberation Sans", false, false);
        ASSERT_TRUE(family.has_value());
        const auto located = LocateInstalledFace(*family, false, false);
        ASSERT_TRUE(located.has_value());
        EXPECT_TRUE(located->IsTrueType);
        auto face = LoadFace(*family);
        ASSERT_TRUE(face);
        for (char16_t ch : c.Text) {
            EXPECT_NE(face->GlyphOf(ch), 0u) << static_cast<unsigned>(ch);
        }
    }
    EXPECT_FALSE(MapFont(0, u"", u"Liberation Sans", false, false).has_value());
}

TEST(FontLinking, LocateInstalledFaceByFamilyAndStyle) {
    const auto bold = LocateInstalledFace(u"liberation sans", true, false);
    ASSERT_TRUE(bold.has_value());
    EXPECT_NE(bold->File.find("LiberationSans-Bold."), std::string::npos) << bold->File;
    const auto italic = LocateInstalledFace(u"Liberation Serif", false, true);
    ASSERT_TRUE(italic.has_value());
    EXPECT_NE(italic->File.find("LiberationSerif-Italic."), std::string::npos) << italic->File;
    EXPECT_FALSE(LocateInstalledFace(u"No Such Family 123", false, false).has_value());
    EXPECT_FALSE(LocateInstalledFace(u"", false, false).has_value());
}

// Linking chooses among the faces the font service serves, fonts-wine's folder among them
// (the system's font configuration does not list it): for a family it locates the face the
// service serves, and a character only wine's Symbol has links to that face.
TEST(FontLinking, ChoosesAmongTheFacesTheFontServiceServes) {
    struct Case {
        std::u16string Family;
        bool Bold;
        std::string File; ///< where the face lives, when it is one of fonts-wine's
    };
    const std::vector<Case> cases{
        {u"Tahoma", false, "/usr/share/wine/fonts/tahoma.ttf"},
        {u"Tahoma", true, "/usr/share/wine/fonts/tahomabd.ttf"},
        {u"Liberation Serif", true, ""},
        {u"DejaVu Sans", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Family.begin(), c.Family.end()) + (c.Bold ? " bold" : ""));
        const auto located = LocateInstalledFace(c.Family, c.Bold, false);
        ASSERT_TRUE(located.has_value());
        const HFONT served = CreatePointFont(c.Family, 12, c.Bold ? FW_BOLD : FW_NORMAL);
        EXPECT_EQ(located->File, served->Face().FilePath());
        if (!c.File.empty()) {
            EXPECT_EQ(located->File, c.File);
        }
    }
    // U+E01E: in the fixed font set only wine's Symbol has it (Carlito has U+F8FF too).
    const auto linked = MapFont(0, u"\uE01E", u"Liberation Sans", false, false);
    ASSERT_TRUE(linked.has_value());
    const auto symbol = LocateInstalledFace(*linked, false, false);
    ASSERT_TRUE(symbol.has_value());
    EXPECT_EQ(symbol->File, "/usr/share/wine/fonts/symbol.ttf");
}

// Whether any installed face shows a text, from fontconfig's character sets, agrees with
// opening every installed face and looking its characters up.
TEST(FontLinking, InstalledFaceHasCharactersAsTheFacesThemselvesSay) {
    struct Case {
        const char* Name;
        std::u16string Text;
        bool Has;
    };
    const std::vector<Case> cases{
        {"Latin", u"abc", true},
        {"nothing to show", u" \u200D\t", true},
        {"empty", u"", true},
        {"unassigned", u"\u0378", false},
        {"Latin with an unassigned character", u"ab\u0378", false},
        {"Hangul, which no face has", u"\uD55C", false},
        {"Han", u"\u4E2D\u6587", true},
        {"an emoji, beyond U+FFFF", u"\U0001F44D", true},
        {"private use in wine's Symbol", u"\uF8FF", true},
        {"a lone surrogate, U+FFFD to the shaper", std::u16string(1, char16_t(0xD800)), true},
    };
    const std::vector<std::u16string> names = InstalledFontNames();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(InstalledFaceHasCharacters(c.Text), c.Has);
        const bool any = std::any_of(names.begin(), names.end(), [&](const std::u16string& name) {
            const HFONT font = CreatePointFont(name, 12, FW_NORMAL);
            for (const char16_t u : c.Text) {
                if (u > 0x20 && u != 0x200D && (u < 0xD800 || u > 0xDFFF) &&
                    font->Face().GlyphIndex(u) == 0) {
                    return false;
                }
            }
            return c.Text.find(u'\xD83D') == std::u16string::npos ||
                   font->Face().GlyphIndex(U'\U0001F44D') != 0;
        });
        EXPECT_EQ(any, c.Has);
    }
}

} // namespace
} // namespace pressglint

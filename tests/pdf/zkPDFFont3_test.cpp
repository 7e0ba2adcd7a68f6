// Font objects in written PDF files, read back by pdffonts, pdftotext, qpdf, FreeType,
// fontTools and the OpenType sanitizer; the bytes the writer fixes; widths, ToUnicode maps,
// names and subset tags.

#include "pdf/zkPDFFont3.h"

#include "FontChecks.h"
#include "FontPdf.h"
#include "pdf/zkPDFUtils.h"
#include "support/PdfProbe.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>

namespace pressglint {
namespace {

using test::FontPdf;

TFont MakeFont(const std::u16string& name, TFontStyles style = 0, int size = 12) {
    TFont f;
    f.Name = name;
    f.Size = size;
    f.Style = style;
    return f;
}

std::string Uncompressed(const std::string& pdf, const std::string& password = {}) {
    test::TempDir dir;
    const std::string out = dir.File("qdf.pdf");
    std::vector<std::string> argv = {"qpdf"};
    if (!password.empty()) {
        argv.insert(argv.end(), {"--password=" + password, "--decrypt"});
    }
    argv.insert(argv.end(), {"--qdf", "--object-streams=disable", pdf, out});
    const test::CommandResult r = test::Run(argv);
    EXPECT_EQ(r.ExitCode, 0) << r.Errors;
    return test::ReadFileText(out);
}

std::string PdfText(const std::string& pdf, const std::string& password = {}) {
    std::vector<std::string> argv = {"pdftotext"};
    if (!password.empty()) {
        argv.insert(argv.end(), {"-upw", password});
    }
    argv.insert(argv.end(), {pdf, "-"});
    const test::CommandResult r = test::Run(argv);
    EXPECT_EQ(r.ExitCode, 0) << r.Errors;
    EXPECT_EQ(r.Errors, "");
    return r.Output;
}

const char* ModeName(TzkTTFontEmbedding mode) {
    return mode == TzkTTFontEmbedding::etfFull ? "full" : "sub";
}

std::string FacePath(const TFont& font) {
    return GetFontHandle(font)->Face().FilePath();
}

::testing::AssertionResult ValidProgram(const std::vector<std::uint8_t>& data,
                                        const std::string& source, bool whole) {
    test::TempDir dir;
    const std::string path = dir.File("embedded.ttf");
    test::WriteFileBytes(path, data);
    if (auto r = test::FreeTypeCheck(data); !r) {
        return r;
    }
    if (auto r = test::FontToolsCheck(path, nullptr, source); !r) {
        return r;
    }
    if (whole) {
        return test::OtsCheck(path);
    }
    return ::testing::AssertionSuccess();
}

/// A page of `text` in simple font `font` (a subset or not), written with etfSubset.
std::string SimpleSubsetPdf(const test::TempDir& dir, const TFont& font, bool subset,
                            const std::u16string& text) {
    const std::string pdf = dir.File("simple.pdf");
    FontPdf doc(pdf);
    doc.AddFont(font, false, subset);
    doc.ShowSimple(0, 72, 700, 30, text);
    doc.Finish(TzkTTFontEmbedding::etfSubset);
    return pdf;
}

// --- what pdffonts lists, and the programs embedded ---------------------------------------------

TEST(PDFFontTest, EmbeddingAndExclusionAsConfigured) {
    // The simple font follows the setting and the exclusion; the CID font is always embedded,
    // a subset unless the whole font is asked for.
    struct Case {
        TzkTTFontEmbedding embedding;
        bool excluded;
        bool emb, sub, cidSub;
    } cases[] = {
        {TzkTTFontEmbedding::etfNone, false, false, false, true},
        {TzkTTFontEmbedding::etfFull, false, true, false, false},
        {TzkTTFontEmbedding::etfSubset, false, true, true, true},
        {TzkTTFontEmbedding::etfFull, true, false, false, true},
        {TzkTTFontEmbedding::etfSubset, true, false, false, true},
    };
    const TFont arial = MakeFont(u"Arial");
    const std::string source = FacePath(arial);
    const std::vector<std::uint8_t> sourceBytes = test::ReadFileBytes(source);
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.embedding) * 10 + c.excluded);
        test::TempDir dir;
        const std::string pdf = dir.File("fonts.pdf");
        {
            const bool subset = c.embedding == TzkTTFontEmbedding::etfSubset && !c.excluded;
            FontPdf doc(pdf);
            doc.AddFont(arial, false, subset);
            doc.AddFont(arial, true, subset);
            doc.ShowSimple(0, 72, 700, 24, u"Hello, Caf\u00e9!");
            doc.ShowGlyphs(1, 72, 650, 24,
                           u"\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac "
                           u"\u0420\u0443\u0441\u0441\u043a\u0438\u0439");
            doc.Finish(c.embedding,
                       [&](const std::u16string& n) { return c.excluded && n == u"Arial"; });
        }
        ASSERT_TRUE(test::QpdfCheck(pdf));
        const auto fonts = test::ListFonts(pdf);
        ASSERT_EQ(fonts.size(), 2u);
        EXPECT_EQ(fonts[0].Type, "TrueType");
        EXPECT_EQ(fonts[1].Type, "CID TrueType");
        EXPECT_EQ(fonts[0].Emb, c.emb);
        EXPECT_EQ(fonts[0].Sub, c.sub);
        EXPECT_TRUE(fonts[1].Emb);
        EXPECT_EQ(fonts[1].Sub, c.cidSub);
        EXPECT_FALSE(fonts[0].Uni);
        EXPECT_TRUE(fonts[1].Uni);
        const std::regex tagged("[A-Z]{6}\\+Arial");
        EXPECT_EQ(std::regex_match(fonts[0].Name, tagged), c.sub) << fonts[0].Name;
        EXPECT_EQ(std::regex_match(fonts[1].Name, tagged), c.cidSub) << fonts[1].Name;
        if (c.sub) {
            EXPECT_NE(fonts[0].Name, fonts[1].Name); // two subsets, two tags
        }
        const std::string text = PdfText(pdf);
        EXPECT_NE(text.find("Hello, Caf\u00e9!"), std::string::npos) << text;
        EXPECT_NE(text.find("\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac \u0420\u0443\u0441"
                            "\u0441\u043a\u0438\u0439"),
                  std::string::npos)
            << text;

        const auto programs = test::ExtractFontFiles(pdf);
        ASSERT_EQ(programs.size(), c.emb ? 2u : 1u);
        for (std::size_t k = 0; k < programs.size(); ++k) {
            const auto& p = programs[k];
            const bool sub = k + 1 == programs.size() ? c.cidSub : c.sub;
            EXPECT_TRUE(ValidProgram(p, source, !sub));
            if (sub) {
                EXPECT_LT(p.size(), sourceBytes.size() / 4);
            } else {
                EXPECT_EQ(p, sourceBytes);
            }
        }
    }
}

TEST(PDFFontTest, FontThatIsNoSubsetIsEmbeddedWholeUnderSubsetEmbedding) {
    // A form field's font: never a subset, whatever the document's fonts are.
    test::TempDir dir;
    const TFont arial = MakeFont(u"Arial");
    const std::string pdf = SimpleSubsetPdf(dir, arial, false, u"Field");
    ASSERT_TRUE(test::QpdfCheck(pdf));
    const auto fonts = test::ListFonts(pdf);
    ASSERT_EQ(fonts.size(), 1u);
    EXPECT_TRUE(fonts[0].Emb);
    EXPECT_FALSE(fonts[0].Sub);
    const auto programs = test::ExtractFontFiles(pdf);
    ASSERT_EQ(programs.size(), 1u);
    EXPECT_EQ(programs[0], test::ReadFileBytes(FacePath(arial)));
}

TEST(PDFFontTest, ChinesePageAsASubsetOfTheCJKFont) {
    test::TempDir dir;
    const std::string pdf = dir.File("cjk.pdf");
    const std::u16string text = u"\u4e2d\u6587\u6587\u672c\u6d4b\u8bd5\u3002\u6c49\u5b57";
    const TFont droid = MakeFont(u"Droid Sans Fallback");
    {
        FontPdf doc(pdf);
        doc.AddFont(droid, true, true);
        doc.ShowGlyphs(0, 72, 700, 20, text, "Hani");
        doc.Finish(TzkTTFontEmbedding::etfSubset);
    }
    ASSERT_TRUE(test::QpdfCheck(pdf));
    EXPECT_NE(PdfText(pdf).find("\u4e2d\u6587\u6587\u672c\u6d4b\u8bd5\u3002\u6c49\u5b57"),
              std::string::npos);
    const auto programs = test::ExtractFontFiles(pdf);
    ASSERT_EQ(programs.size(), 1u);
    EXPECT_LT(programs[0].size(), 400000u); // the font file has 4 MB
    EXPECT_TRUE(ValidProgram(programs[0], FacePath(droid), false));
}

TEST(PDFFontTest, EncryptedFontsDecryptToTheSameObjects) {
    test::TempDir dir;
    const std::string plain = dir.File("plain.pdf"), locked = dir.File("locked.pdf");
    for (const auto& [path, password] :
         {std::pair{plain, std::string()}, std::pair{locked, std::string("pw")}}) {
        FontPdf doc(path, true, password);
        doc.AddFont(MakeFont(u"Arial"), false, true);
        doc.AddFont(MakeFont(u"Arial"), true, true);
        doc.ShowSimple(0, 72, 700, 24, u"Secret text");
        doc.ShowGlyphs(1, 72, 650, 24, u"\u0391\u0392\u0393");
        doc.Finish(TzkTTFontEmbedding::etfSubset);
    }
    ASSERT_TRUE(test::QpdfCheck(locked, "pw"));
    EXPECT_EQ(PdfText(locked, "pw"), PdfText(plain));
    EXPECT_EQ(test::ExtractFontFiles(locked, "pw"), test::ExtractFontFiles(plain));
    // The registry and ordering strings are encrypted like every string.
    EXPECT_EQ(Uncompressed(locked, "pw").find("/Registry <41646f6265>") != std::string::npos ||
                  Uncompressed(locked, "pw").find("/Registry (Adobe)") != std::string::npos,
              true);
}

TEST(PDFFontTest, SubsetsRenderLikeTheWholeFonts) {
    test::TempDir dir;
    std::vector<test::RgbImage> mupdf, poppler;
    for (auto mode : {TzkTTFontEmbedding::etfFull, TzkTTFontEmbedding::etfSubset}) {
        const std::string pdf =
            dir.File(mode == TzkTTFontEmbedding::etfFull ? "full.pdf" : "sub.pdf");
        {
            const bool subset = mode == TzkTTFontEmbedding::etfSubset;
            FontPdf doc(pdf);
            doc.AddFont(MakeFont(u"Times New Roman"), false, subset);
            doc.AddFont(MakeFont(u"DejaVu Sans"), true, subset);
            doc.AddFont(MakeFont(u"Droid Sans Fallback"), true, subset);
            doc.ShowSimple(0, 40, 700, 30, u"\u00c5ngstr\u00f6m & \u00e6sop");
            doc.ShowGlyphs(1, 40, 640, 30, u"\u01C4 \u01C6 \u00c9t\u00e9 \u0416");
            doc.ShowGlyphs(2, 40, 580, 30, u"\u6c49\u5b57\u6d4b\u8bd5", "Hani");
            doc.Finish(mode);
        }
        ASSERT_TRUE(test::QpdfCheck(pdf));
        mupdf.push_back(test::RenderPage(pdf, 1, 306, 396, dir.Path().string()));
        const std::string base = dir.File(ModeName(mode));
        const test::CommandResult r = test::Run({"pdftoppm", "-r", "36", "-singlefile", pdf, base});
        ASSERT_EQ(r.ExitCode, 0) << r.Errors;
        EXPECT_EQ(r.Errors, "");
        poppler.push_back(test::ReadPnm(base + ".ppm"));
    }
    EXPECT_EQ(mupdf[0].Pixels, mupdf[1].Pixels);
    EXPECT_EQ(poppler[0].Pixels, poppler[1].Pixels);
    // Something was drawn.
    EXPECT_NE(std::count(mupdf[0].Pixels.begin(), mupdf[0].Pixels.end(), 255),
              static_cast<std::ptrdiff_t>(mupdf[0].Pixels.size()));
}

// --- names, tags, widths ---------------------------------------------------------------------

TEST(PDFFontTest, NamesEscapeEveryByteOutsideTheNameRangeInSimpleAndCIDFonts) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"Plain", "Plain"},
        {"A(B)/C#D", "A#28B#29#2FC#23D"},
        {"<>[]{}%", "#3C#3E#5B#5D#7B#7D#25"},
        {"Tab\tNul", "Tab#09Nul"},
        {"Caf\xC3\xA9", "Caf#C3#A9"},
        {"!~", "!~"},
        {"x\x7F", "x#7F"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PDFNameEscape(c.in), c.out);
    }

    test::TempDir dir;
    const std::string pdf = dir.File("names.pdf");
    const TFont odd = MakeFont(u"Odd (Name)/#1 \u00e9", TFontStyles(TFontStyle::fsBold));
    {
        FontPdf doc(pdf, false);
        doc.AddFont(odd, false, false);
        doc.AddFont(odd, true, false);
        doc.ShowSimple(0, 72, 700, 12, u"odd");
        doc.ShowGlyphs(1, 72, 680, 12, u"odd");
        doc.Finish(TzkTTFontEmbedding::etfNone);
    }
    ASSERT_TRUE(test::QpdfCheck(pdf));
    const std::string bytes = test::ReadFileText(pdf);
    const std::string name = "Odd#28Name#29#2F#231#C3#A9,Bold";
    EXPECT_NE(bytes.find("/BaseFont /" + name + " /Encoding /WinAnsiEncoding"), std::string::npos);
    EXPECT_NE(bytes.find("/FontName /" + name + " /Flags"), std::string::npos);
    // The CID font is embedded as a subset all the same: its names carry the tag.
    const std::string tagged = "[A-Z]{6}\\+" + name;
    EXPECT_TRUE(std::regex_search(
        bytes, std::regex("/Subtype/Type0/Name/F1/BaseFont/" + tagged + "/Encoding/Identity-H")));
    EXPECT_TRUE(std::regex_search(
        bytes, std::regex("/Subtype/CIDFontType2/BaseFont/" + tagged + "/FontDescriptor")));
    EXPECT_TRUE(
        std::regex_search(bytes, std::regex("/Type/FontDescriptor/FontName/" + tagged + "/Flags")));
}

TEST(PDFFontTest, SubsetTagsDifferForDifferentSubsets) {
    // So many subsets that six letters from the hash alone would repeat.
    TzkSubsetTags tags;
    std::set<std::string> seen;
    int rehashed = 0;
    const std::regex letters("[A-Z]{6}");
    for (std::uint16_t g = 0; g < 40000; ++g) {
        const std::uint16_t glyphs[] = {0, g};
        const std::string tag = tags.Assign("Font", glyphs);
        EXPECT_TRUE(std::regex_match(tag, letters));
        EXPECT_TRUE(seen.insert(tag).second) << "tag " << tag << " given twice";
        rehashed += tag != MakeSubsetTag("Font", glyphs);
        EXPECT_EQ(tags.Assign("Font", glyphs), tag); // the same subset, the same tag
    }
    EXPECT_GT(rehashed, 0);
    const std::uint16_t ab[] = {0, 36, 37};
    EXPECT_NE(MakeSubsetTag("FontA", ab), MakeSubsetTag("FontB", ab));
}

TEST(PDFFontTest, CodesWithoutAWidthEntryGetTheMissingWidth) {
    TzkPDFFont font(MakeFont(u"Arial"), 6, false, false, false);
    const std::int32_t missing = font.MissingWidth();
    EXPECT_GT(missing, 0);
    for (int code : {-1, 0, 31, 256, 0x20AC, 1 << 30}) {
        EXPECT_EQ(font.CodeWidth(code), missing) << code;
    }
    // Liberation Sans: space 278, "A" 667, euro (code 0x80) 556, "\xFF" 500 thousandths.
    EXPECT_NEAR(font.CodeWidth(32), 278, 1);
    EXPECT_NEAR(font.CodeWidth('A'), 667, 1);
    EXPECT_NEAR(font.CodeWidth(0x80), 556, 1);
    EXPECT_NEAR(font.CodeWidth(0xFF), 500, 1);
    EXPECT_TRUE(font.IsTrueType());
    const std::string d = font.GetFontDescriptor("");
    EXPECT_NE(d.find("/MissingWidth " + std::to_string(missing)), std::string::npos);
}

TEST(PDFFontTest, FixedPitchCIDFontHasNoWidthArray) {
    TzkPDFFont mono(MakeFont(u"Courier New"), 6, true, false, false);
    ASSERT_TRUE(mono.FontInfo().FfiIsFixedPitch);
    const TzkUsedGlyph glyphs[] = {{36, 800}, {37, 800}};
    const std::uint16_t clusters[] = {0, 1};
    mono.AddUsedGlyphs(u"AB", glyphs, clusters);
    const std::string d = mono.GetCIDFontDictionary("9 0 R", "<>", "<>");
    EXPECT_EQ(d.find("/W"), std::string::npos);
    EXPECT_NE(d.find("/DW 600/CIDToGIDMap/Identity"), std::string::npos);
    EXPECT_EQ(mono.GlyphWidth(36), 600);

    // The widths are the face's advances (Liberation Sans "A" and "B": 667), not those of a
    // use.
    TzkPDFFont sans(MakeFont(u"Arial"), 6, true, false, false);
    sans.AddUsedGlyphs(u"AB", glyphs, clusters);
    EXPECT_NE(sans.GetCIDFontDictionary("9 0 R", "<>", "<>").find("/W [36[667]37[667]]"),
              std::string::npos);
}

// --- ToUnicode ------------------------------------------------------------------------------

std::string CMapOf(const TzkPDFFont& font) {
    TMemoryStream s;
    font.GetCMap(s);
    return std::string(s.Data().begin(), s.Data().end());
}

TEST(PDFFontTest, ToUnicodeFromTheClusterMap) {
    TzkPDFFont font(MakeFont(u"Arial"), 6, true, false, false);
    // "ffi" as one glyph (a ligature), a smiley beyond U+FFFF, and a two-glyph cluster of
    // glyphs that are no character's own: they take its characters in order.
    const TzkUsedGlyph g1[] = {{500, 800}, {501, 400}};
    const std::uint16_t c1[] = {0, 0, 0, 1};
    font.AddUsedGlyphs(u"ffix", g1, c1);
    const TzkUsedGlyph g2[] = {{502, 900}};
    const std::uint16_t c2[] = {0, 0};
    font.AddUsedGlyphs(u"\U0001F600", g2, c2);
    const TzkUsedGlyph g3[] = {{503, 500}, {504, 500}};
    const std::uint16_t c3[] = {0, 0};
    font.AddUsedGlyphs(u"e\u0301", g3, c3);
    const std::string cmap = CMapOf(font);
    EXPECT_NE(cmap.find("<01F4><01F4><006600660069>"), std::string::npos) << cmap;
    EXPECT_NE(cmap.find("<01F5><01F5><0078>"), std::string::npos);
    EXPECT_NE(cmap.find("<01F6><01F6><D83DDE00>"), std::string::npos);
    EXPECT_NE(cmap.find("<01F7><01F7><0065>"), std::string::npos);
    EXPECT_NE(cmap.find("<01F8><01F8><0301>"), std::string::npos);
    EXPECT_NE(cmap.find("5 beginbfrange"), std::string::npos);
    EXPECT_NE(cmap.find("<0000><FFFF>\r\nendcodespacerange"), std::string::npos);
    // A later use of the glyph for the same text shows the same code.
    const TzkUsedGlyph g4[] = {{504, 500}};
    const std::uint16_t c4[] = {0};
    EXPECT_EQ(font.AddUsedGlyphs(u"\u0301", g4, c4), std::vector<std::uint16_t>{504});
    EXPECT_FALSE(font.HasOwnCodes());
}

TEST(PDFFontTest, ToUnicodeGivesEachGlyphOfAClusterItsOwnCharacter) {
    // A cluster of two glyphs that are the font's own glyphs of its two characters.
    TzkPDFFont font(MakeFont(u"Arial"), 6, true, false, false);
    const TFontFace& face = GetFontHandle(MakeFont(u"Arial"))->Face();
    const auto e = static_cast<std::uint16_t>(face.GlyphIndex(U'e'));
    const auto acute = static_cast<std::uint16_t>(face.GlyphIndex(U'\u0301'));
    ASSERT_NE(acute, 0);
    const TzkUsedGlyph glyphs[] = {{acute, 0}, {e, 700}}; // the mark drawn first
    const std::uint16_t clusters[] = {0, 0};
    font.AddUsedGlyphs(u"e\u0301", glyphs, clusters);
    const std::string cmap = CMapOf(font);
    auto hex = [](std::uint16_t v) { return GetHexOfStrw(std::u16string(1, char16_t(v))); };
    EXPECT_NE(cmap.find("<" + hex(e) + "><" + hex(e) + "><0065>"), std::string::npos) << cmap;
    EXPECT_NE(cmap.find("<" + hex(acute) + "><" + hex(acute) + "><0301>"), std::string::npos);

    // Devanagari through the readers: no character twice, none lost to U+FFFD.
    test::TempDir dir;
    const std::string pdf = dir.File("deva.pdf");
    {
        FontPdf doc(pdf);
        doc.AddFont(MakeFont(u"Noto Sans Devanagari"), true, true);
        doc.ShowGlyphs(0, 72, 700, 24,
                       u"\u0928\u092e\u0938\u094d\u0924\u0947 \u0926\u0941\u0928\u093f\u092f\u093e",
                       "Deva");
        doc.Finish(TzkTTFontEmbedding::etfSubset);
    }
    ASSERT_TRUE(test::QpdfCheck(pdf));
    const test::CommandResult r = test::Run({"mutool", "draw", "-F", "txt", pdf});
    ASSERT_EQ(r.ExitCode, 0) << r.Errors;
    EXPECT_NE(r.Output.find("\u0928\u092e\u0938\u094d\u0924\u0947 \u0926\u0941"), std::string::npos)
        << r.Output;
    EXPECT_EQ(r.Output.find("\uFFFD"), std::string::npos) << r.Output;
    EXPECT_EQ(r.Output.find("\u0928\u093f\u0928"), std::string::npos) << r.Output;
}

TEST(PDFFontTest, EachTextAGlyphStandsForHasACodeOfItsOwn) {
    const TFontFace& face = GetFontHandle(MakeFont(u"Arial"))->Face();
    const auto space = static_cast<std::uint16_t>(face.GlyphIndex(U' '));
    const auto e = static_cast<std::uint16_t>(face.GlyphIndex(U'e'));
    const auto glyphCount = static_cast<std::uint16_t>(face.NumGlyphs());
    auto hex = [](std::uint16_t v) { return GetHexOfStrw(std::u16string(1, char16_t(v))); };
    struct Use {
        std::u16string Text;
        std::vector<TzkUsedGlyph> Glyphs;
        std::vector<std::uint16_t> Clusters;
        std::vector<std::string> Mapped; // per glyph, what its code extracts as ("" none)
    };
    struct Case {
        const char* Name;
        std::vector<Use> Uses;
        std::size_t Codes; // codes made over all uses
        bool OwnCodes;     // some beyond the face's glyphs
    };
    const std::vector<Case> cases{
        {"ZWNJ as the space glyph, then a space",
         {{u"\u200C", {{space, 0}}, {0}, {"200C"}}, {u" ", {{space, 800}}, {0}, {"0020"}}},
         2,
         true},
        {"a space, then ZWNJ",
         {{u" ", {{space, 800}}, {0}, {"0020"}}, {u"\u200C", {{space, 0}}, {0}, {"200C"}}},
         2,
         true},
        {"a ligature always for the same letters",
         {{u"ffi", {{500, 800}}, {0, 0, 0}, {"006600660069"}},
          {u"ffi", {{500, 800}}, {0, 0, 0}, {"006600660069"}}},
         1,
         false},
        {"a glyph for different texts",
         {{u"ab", {{501, 800}}, {0, 0}, {"00610062"}}, {u"cd", {{501, 800}}, {0, 0}, {"00630064"}}},
         2,
         true},
        {"characters that no face has, all shown with glyph 0",
         {{u"\uD55C\uAD6D", {{0, 700}, {0, 700}}, {0, 1}, {"D55C", "AD6D"}},
          {u"\uC5B4\uD55C", {{0, 700}, {0, 700}}, {0, 1}, {"C5B4", "D55C"}}},
         3,
         true},
        {"the one glyph left of a cluster",
         {{u"e\u093F", {{502, 300}, {e, 700}}, {0, 0}, {"093F", "0065"}}},
         2,
         false},
        {"two glyphs left for more characters: in order, the last taking the rest",
         {{u"\u0924\u094D\u0930\u093F",
           {{502, 300}, {503, 700}},
           {0, 0, 0, 0},
           {"0924", "094D0930093F"}}},
         2,
         false},
        {"marks left, one for each character",
         {{u"e\u0301\u0308", {{e, 700}, {504, 0}, {505, 0}}, {0, 0, 0}, {"0065", "0301", "0308"}}},
         3,
         true}, // marks that Arial gives an advance, used without one
        {"a joiner with a letter stands for nothing of its own",
         {{u"e\u200D", {{e, 700}}, {0, 0}, {"0065"}}},
         1,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TzkPDFFont font(MakeFont(u"Arial"), 6, true, false, false);
        std::vector<std::vector<std::uint16_t>> codes;
        for (const auto& use : c.Uses) {
            codes.push_back(font.AddUsedGlyphs(use.Text, use.Glyphs, use.Clusters));
        }
        const std::string cmap = CMapOf(font);
        const std::vector<std::uint8_t> map = font.CIDToGIDMap();
        std::set<std::uint16_t> distinct;
        for (std::size_t u = 0; u < c.Uses.size(); ++u) {
            const Use& use = c.Uses[u];
            ASSERT_EQ(codes[u].size(), use.Glyphs.size());
            for (std::size_t k = 0; k < use.Glyphs.size(); ++k) {
                const std::uint16_t code = codes[u][k];
                distinct.insert(code);
                const std::string entry = "<" + hex(code) + "><" + hex(code) + "><";
                if (use.Mapped[k].empty()) {
                    EXPECT_EQ(cmap.find(entry), std::string::npos) << cmap;
                } else {
                    EXPECT_NE(cmap.find(entry + use.Mapped[k] + ">"), std::string::npos)
                        << hex(code) << "\n"
                        << cmap;
                }
                // A code of its own lies beyond the face's glyphs and is drawn with its glyph.
                const std::uint16_t glyph = use.Glyphs[k].ID;
                EXPECT_TRUE(code == glyph || code >= glyphCount) << code;
                ASSERT_LT(2u * code + 1, map.size());
                EXPECT_EQ(map[2u * code] << 8 | map[2u * code + 1], glyph) << code;
                // The width is the glyph's advance, none for a use without advance.
                EXPECT_EQ(font.CIDWidth(code),
                          use.Glyphs[k].AdvWidth == 0 ? 0 : font.GlyphWidth(glyph));
            }
        }
        EXPECT_EQ(distinct.size(), c.Codes);
        EXPECT_EQ(font.HasOwnCodes(), c.OwnCodes);
    }
}

TEST(PDFFontTest, ToUnicodeBlocksHoldAtMostAHundredEntries) {
    TzkPDFFont font(MakeFont(u"Arial"), 6, true, false, false);
    std::vector<TzkUsedGlyph> glyphs;
    std::vector<std::uint16_t> clusters;
    std::u16string text;
    for (std::uint16_t i = 0; i < 250; ++i) {
        glyphs.push_back({static_cast<std::uint16_t>(1000 + i), 600});
        clusters.push_back(i);
        text += static_cast<char16_t>(0x4E00 + i);
    }
    font.AddUsedGlyphs(text, glyphs, clusters);
    const std::string cmap = CMapOf(font);
    std::vector<int> blocks;
    const std::regex block("([0-9]+) beginbfrange");
    for (auto it = std::sregex_iterator(cmap.begin(), cmap.end(), block);
         it != std::sregex_iterator(); ++it) {
        blocks.push_back(std::stoi((*it)[1].str()));
    }
    EXPECT_EQ(blocks, (std::vector<int>{100, 100, 50}));

    // A cluster longer than a destination string holds (512 bytes) is cut, not a pair in two.
    const std::u16string marks = u"a" + std::u16string(254, u'\u0301') + u"\U0001F600";
    const TzkUsedGlyph one[] = {{7, 600}};
    const std::vector<std::uint16_t> all(marks.size(), 0);
    font.AddUsedGlyphs(marks, one, all);
    const std::string longest = CMapOf(font);
    const std::size_t at = longest.find("<0007><0007><");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(longest.find('>', at + 13) - (at + 13), 255u * 4); // a and 254 marks
}

// --- fonts that are not embedded as they are ---------------------------------------------------

/// A font whose file comes from the test.
class DataFont : public TzkPDFFont {
public:
    DataFont(const TFont& font, int objNo, bool cid, std::vector<std::uint8_t> data)
        : TzkPDFFont(font, objNo, cid, true, false), FData(std::move(data)) {}

protected:
    TFontFileView ReadFontFile() override { return OwnedFontFile(FData); }

private:
    std::vector<std::uint8_t> FData;
};

TEST(PDFFontTest, NoFontFileForEmptyOrUnusableData) {
    std::vector<std::uint8_t> cffData = test::ReadFileBytes(test::CLiberationSans);
    cffData[0] = 'O', cffData[1] = 'T', cffData[2] = 'T', cffData[3] = 'O';
    for (const auto& data :
         {std::vector<std::uint8_t>(), std::vector<std::uint8_t>(100, 7), cffData}) {
        test::TempDir dir;
        const std::string pdf = dir.File("nodata.pdf");
        {
            FontPdf doc(pdf, false);
            doc.AddFont(
                std::make_unique<DataFont>(MakeFont(u"Arial"), doc.NewObjNo(), false, data));
            doc.AddFont(std::make_unique<DataFont>(MakeFont(u"Arial"), doc.NewObjNo(), true, data));
            doc.ShowSimple(0, 72, 700, 12, u"Text");
            doc.ShowGlyphs(1, 72, 680, 12, u"Text");
            for (auto mode : {TzkTTFontEmbedding::etfSubset}) {
                doc.Finish(mode);
            }
        }
        ASSERT_TRUE(test::QpdfCheck(pdf));
        const std::string bytes = test::ReadFileText(pdf);
        EXPECT_EQ(bytes.find("/FontFile2"), std::string::npos);
        EXPECT_EQ(bytes.find("/Length1"), std::string::npos);
        const auto fonts = test::ListFonts(pdf);
        ASSERT_EQ(fonts.size(), 2u);
        EXPECT_FALSE(fonts[0].Emb);
        EXPECT_FALSE(fonts[1].Emb);
    }
}

TEST(PDFFontTest, CFFOutlineFontIsNotTrueTypeAndWritesNoObjects) {
    test::TempDir dir;
    const std::string otf = dir.File("cff.otf");
    ASSERT_EQ(test::Run({"/usr/bin/python3",
                         std::string(PRESSGLINT_SOURCE_DIR) + "/tests/pdf/make_font_fixtures.py",
                         "cff", otf})
                  .ExitCode,
              0);
    ASSERT_EQ(AddFontFile(otf), 1);
    TzkPDFFont font(MakeFont(u"Pressglint CFF"), 6, true, true, false);
    EXPECT_FALSE(font.IsTrueType());
    TMemoryStream file;
    font.GetFontFile2(file);
    EXPECT_EQ(file.Size(), 0);
}

TEST(PDFFontTest, FontOfACollectionIsEmbeddedAsAStandaloneFont) {
    test::TempDir dir;
    const std::string ttc = dir.File("pair.ttc");
    ASSERT_EQ(test::Run({"/usr/bin/python3",
                         std::string(PRESSGLINT_SOURCE_DIR) + "/tests/pdf/make_font_fixtures.py",
                         "collection", ttc})
                  .ExitCode,
              0);
    ASSERT_EQ(AddFontFile(ttc), 2);
    const TFont serif = MakeFont(u"Pressglint Pair Serif");
    ASSERT_TRUE(GetFontHandle(serif)->Face().IsCollection());
    for (auto mode : {TzkTTFontEmbedding::etfFull, TzkTTFontEmbedding::etfSubset}) {
        const std::string pdf = dir.File("member.pdf");
        {
            FontPdf doc(pdf);
            doc.AddFont(serif, false, mode == TzkTTFontEmbedding::etfSubset);
            doc.AddFont(serif, true, mode == TzkTTFontEmbedding::etfSubset);
            doc.ShowSimple(0, 72, 700, 24, u"Serif text");
            doc.ShowGlyphs(1, 72, 650, 24, u"More serif");
            doc.Finish(mode);
        }
        ASSERT_TRUE(test::QpdfCheck(pdf));
        EXPECT_NE(PdfText(pdf).find("Serif text"), std::string::npos);
        const auto programs = test::ExtractFontFiles(pdf);
        ASSERT_EQ(programs.size(), 2u);
        for (const auto& p : programs) {
            ASSERT_GE(p.size(), 4u);
            EXPECT_FALSE(IsFontCollection(p));
            EXPECT_EQ(SfntPostScriptName(TzkSfntFont(p)).empty(),
                      mode == TzkTTFontEmbedding::etfSubset); // a subset has no name table
            test::TempDir d2;
            const std::string path = d2.File("member.ttf");
            test::WriteFileBytes(path, p);
            EXPECT_TRUE(test::FreeTypeCheck(p));
            EXPECT_TRUE(test::FontToolsCheck(path, nullptr, ttc, 1));
            if (mode == TzkTTFontEmbedding::etfFull) {
                EXPECT_TRUE(test::OtsCheck(path));
            }
        }
    }
}

TEST(PDFFontTest, SymbolFontSubsetHoldsTheGlyphsOfItsCodes) {
    test::TempDir dir;
    const TFont wingdings = MakeFont(u"Wingdings");
    const std::string pdf = SimpleSubsetPdf(dir, wingdings, true, u"Gln"); // codes at 0xF0xx
    ASSERT_TRUE(test::QpdfCheck(pdf));
    const auto programs = test::ExtractFontFiles(pdf);
    ASSERT_EQ(programs.size(), 1u);
    test::TempDir d2;
    const std::string path = d2.File("wingdings.ttf");
    test::WriteFileBytes(path, programs[0]);
    std::vector<int> kept;
    ASSERT_TRUE(test::FontToolsCheck(path, &kept, FacePath(wingdings)));
    const auto source = test::ReadFileBytes(FacePath(wingdings));
    const TzkSfntFont font(source);
    for (std::uint32_t code : {0xF047u, 0xF06Cu, 0xF06Eu}) {
        const int g = SfntGlyphOfChar(font, code);
        ASSERT_NE(g, 0);
        EXPECT_NE(std::find(kept.begin(), kept.end(), g), kept.end()) << std::hex << code;
    }
    EXPECT_NE(test::ReadFileText(pdf).find("/Flags 4/"), std::string::npos);
}

} // namespace
} // namespace pressglint

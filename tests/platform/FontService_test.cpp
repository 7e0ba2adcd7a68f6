// The font service on the fixed font set: face resolution and the alias table, measuring,
// metrics against the fonts' own tables (read with fontTools), font data, a collection and a
// CFF face made by fontTools from fixed-set fonts, character sets, code page 1252.

#include "platform/text/FontService.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <sstream>

namespace pressglint {
namespace {

const std::string CLiberation = "/usr/share/fonts/truetype/liberation2/";
const std::string CDejaVu = "/usr/share/fonts/truetype/dejavu/";
const std::string CNoto = "/usr/share/fonts/truetype/noto/";
const std::string CDroid = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf";
const std::string CWine = "/usr/share/wine/fonts/";
// The Debian interpreter, which has python3-fonttools.
const std::string CPython = "/usr/bin/python3";

std::string Narrow(std::u16string_view s) {
    std::string out;
    for (char16_t c : s) {
        out.push_back(c < 128 ? static_cast<char>(c) : '?');
    }
    return out;
}

// Values of a font's own tables, read by fontTools: "key value" lines.
std::map<std::string, double> FontTables(const std::string& file, const std::string& text) {
    static const char* script = R"(
import sys
from fontTools.ttLib import TTFont
f = TTFont(sys.argv[1], fontNumber=0, lazy=True)
os2, hhea, head, post = f["OS/2"], f["hhea"], f["head"], f["post"]
v = dict(upm=head.unitsPerEm, winAscent=os2.usWinAscent, winDescent=os2.usWinDescent,
         hheaAscent=hhea.ascent, hheaDescent=hhea.descent, hheaGap=hhea.lineGap,
         avg=os2.xAvgCharWidth, maxAdvance=hhea.advanceWidthMax, typoAscent=os2.sTypoAscender,
         typoDescent=os2.sTypoDescender, typoGap=os2.sTypoLineGap, xMin=head.xMin,
         yMin=head.yMin, xMax=head.xMax, yMax=head.yMax, strikeSize=os2.yStrikeoutSize,
         strikePos=os2.yStrikeoutPosition, underSize=post.underlineThickness,
         underPos=post.underlinePosition, italic=post.italicAngle, weight=os2.usWeightClass,
         capHeight=getattr(os2, "sCapHeight", 0), glyf=int("glyf" in f),
         usb0=os2.ulUnicodeRange1, csb0=getattr(os2, "ulCodePageRange1", 0))
cmap, hmtx = f.getBestCmap(), f["hmtx"]
for i, ch in enumerate(sys.argv[2]):
    v["adv%d" % i] = hmtx[cmap.get(ord(ch), ".notdef")][0]
for k, x in v.items():
    print(k, x)
)";
    auto r = test::Run({CPython, "-c", script, file, text});
    EXPECT_EQ(r.ExitCode, 0) << r.Errors;
    std::map<std::string, double> values;
    std::istringstream in(r.Output);
    std::string key;
    double value = 0;
    while (in >> key >> value) {
        values[key] = value;
    }
    return values;
}

int Px(double units, double em, double upm) {
    return static_cast<int>(std::lround(units * em / upm));
}

TEST(FontServiceResolve, AliasesServeMetricCompatibleFacesAndKeepTheRequestedName) {
    struct Case {
        std::u16string Name;
        int Weight;
        bool Italic;
        std::string File;
        bool Fallback;
    } cases[] = {
        {u"Arial", FW_NORMAL, false, CLiberation + "LiberationSans-Regular.ttf", false},
        {u"arial", FW_BOLD, false, CLiberation + "LiberationSans-Bold.ttf", false},
        {u"Arial", FW_BOLD, true, CLiberation + "LiberationSans-BoldItalic.ttf", false},
        {u"Times New Roman", FW_NORMAL, true, CLiberation + "LiberationSerif-Italic.ttf", false},
        {u"Courier New", FW_NORMAL, false, CLiberation + "LiberationMono-Regular.ttf", false},
        {u"Tahoma", FW_NORMAL, false, CWine + "tahoma.ttf", false},
        {u"Tahoma", FW_BOLD, false, CWine + "tahomabd.ttf", false},
        {u"MS Sans Serif", FW_NORMAL, false, CWine + "ms_sans_serif.ttf", false},
        {u"Symbol", FW_NORMAL, false, CWine + "symbol.ttf", false},
        {u"Wingdings", FW_NORMAL, false, CWine + "wingding.ttf", false},
        {u"Webdings", FW_NORMAL, false, CWine + "webdings.ttf", false},
        {u"Marlett", FW_NORMAL, false, CWine + "marlett.ttf", false},
        // installed families by their own names, the real bold and italic faces
        {u"DejaVu Sans", FW_BOLD, true, CDejaVu + "DejaVuSans-BoldOblique.ttf", false},
        {u"DejaVu Sans", FW_NORMAL, false, CDejaVu + "DejaVuSans.ttf", false},
        {u"Noto Sans Hebrew", FW_BOLD, false, CNoto + "NotoSansHebrew-Bold.ttf", false},
        {u"Droid Sans Fallback", FW_NORMAL, false, CDroid, false},
        // a bold face asked for where the family has none: the regular face serves it
        {u"Marlett", FW_BOLD, false, CWine + "marlett.ttf", false},
        // not installed: the default face, in the style asked for
        {u"No Such Face 123", FW_NORMAL, false, CLiberation + "LiberationSans-Regular.ttf", true},
        {u"No Such Face 123", FW_BOLD, false, CLiberation + "LiberationSans-Bold.ttf", true},
        {u"Wingdings 2", FW_NORMAL, false, CLiberation + "LiberationSans-Regular.ttf", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.Name));
        HFONT f = CreatePointFont(c.Name, 12, c.Weight, c.Italic);
        EXPECT_EQ(f->Face().FilePath(), c.File);
        EXPECT_EQ(f->Name(), c.Name);
        EXPECT_EQ(f->IsFallback(), c.Fallback);
        EXPECT_EQ(IsFontInstalled(c.Name), !c.Fallback);
    }
    EXPECT_EQ(ResolveFamilyName(u"times new roman"), u"Liberation Serif");
    EXPECT_EQ(ResolveFamilyName(u"dejavu sans"), u"DejaVu Sans");
    EXPECT_EQ(ResolveFamilyName(u"No Such Face 123"), u"");
    EXPECT_TRUE(CreatePointFont(u"Marlett", 12, FW_BOLD)->IsSyntheticBold());
    EXPECT_FALSE(CreatePointFont(u"Tahoma", 12, FW_BOLD)->IsSyntheticBold());
    // one font object for equal requests
    EXPECT_EQ(CreatePointFont(u"Arial", 12).get(), CreatePointFont(u"Arial", 12).get());
}

TEST(FontServiceResolve, UnknownFaceWithACharsetTheDefaultLacksFindsAFaceThatHasIt) {
    HFONT f = CreatePointFont(u"No Such Face 123", 12, FW_NORMAL, false, SHIFTJIS_CHARSET);
    EXPECT_TRUE(f->IsFallback());
    const auto& sets = f->Face().CharSets();
    EXPECT_NE(std::find(sets.begin(), sets.end(), SHIFTJIS_CHARSET), sets.end());
    EXPECT_EQ(f->CharSet(), SHIFTJIS_CHARSET);
}

TEST(FontServiceNames, InstalledNamesAreSortedOnceEachWithTheAliases) {
    auto names = InstalledFontNames();
    ASSERT_FALSE(names.empty());
    auto fold = [](std::u16string s) {
        for (auto& c : s) {
            c = (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
        }
        return s;
    };
    for (std::size_t i = 1; i < names.size(); ++i) {
        EXPECT_LT(fold(names[i - 1]), fold(names[i])) << Narrow(names[i]);
    }
    for (auto n : {u"Arial", u"Times New Roman", u"Courier New", u"Tahoma", u"Symbol", u"Wingdings",
                   u"Liberation Sans", u"DejaVu Sans", u"Droid Sans Fallback"}) {
        EXPECT_NE(std::find(names.begin(), names.end(), n), names.end()) << Narrow(n);
    }
    EXPECT_EQ(DefaultFontName(), u"Arial");
    EXPECT_EQ(CreatePointFont(DefaultFontName(), 10)->Face().FamilyName(), FallbackFamilyName());
}

// Metrics and extents of a few faces and sizes against the values of their own tables.
TEST(FontServiceMetrics, TextMetricsOutlineMetricsAndExtentsFollowTheFontTables) {
    const std::u16string text = u"Hello, World";
    struct Case {
        std::u16string Name;
        int Height;
        std::string File;
        bool Fixed;
    } cases[] = {
        {u"Arial", -13, CLiberation + "LiberationSans-Regular.ttf", false},
        {u"Arial", -1333, CLiberation + "LiberationSans-Regular.ttf", false},
        {u"Times New Roman", -16, CLiberation + "LiberationSerif-Regular.ttf", false},
        {u"Courier New", -20, CLiberation + "LiberationMono-Regular.ttf", true},
        {u"DejaVu Sans", -11, CDejaVu + "DejaVuSans.ttf", false},
        {u"Tahoma", -27, CWine + "tahoma.ttf", false},
        {u"Noto Sans", -15, CNoto + "NotoSans-Regular.ttf", false},
        {u"Times New Roman", 0, CLiberation + "LiberationSerif-Regular.ttf", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.Name) + " " + std::to_string(c.Height));
        auto t = FontTables(c.File, Narrow(text));
        HFONT f = CreateFontW(c.Height, 0, 0, 0, FW_NORMAL, false, false, false, DEFAULT_CHARSET,
                              OUT_DEFAULT_PRECIS, 0, 0, DEFAULT_PITCH, c.Name);
        ASSERT_EQ(f->Face().FilePath(), c.File);
        double em = -c.Height;
        double upm = t["upm"];
        TEXTMETRICW tm = GetTextMetricsW(f);
        EXPECT_EQ(tm.tmAscent, Px(t["winAscent"], em, upm));
        EXPECT_EQ(tm.tmDescent, Px(t["winDescent"], em, upm));
        EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
        EXPECT_EQ(tm.tmInternalLeading, tm.tmHeight - static_cast<int>(em));
        double external = t["hheaGap"] -
                          (t["winAscent"] + t["winDescent"] - (t["hheaAscent"] - t["hheaDescent"]));
        EXPECT_EQ(tm.tmExternalLeading, std::max(0, Px(external, em, upm)));
        EXPECT_EQ(tm.tmAveCharWidth, Px(t["avg"], em, upm));
        EXPECT_EQ(tm.tmMaxCharWidth, Px(t["maxAdvance"], em, upm));
        EXPECT_EQ(tm.tmWeight, static_cast<int>(t["weight"]));
        EXPECT_EQ(tm.tmCharSet, ANSI_CHARSET);
        EXPECT_EQ(tm.tmPitchAndFamily & (TMPF_TRUETYPE | TMPF_VECTOR | TMPF_DEVICE),
                  TMPF_TRUETYPE | TMPF_VECTOR);
        EXPECT_EQ((tm.tmPitchAndFamily & TMPF_FIXED_PITCH) != 0, !c.Fixed);

        OUTLINETEXTMETRICW otm;
        ASSERT_TRUE(GetOutlineTextMetricsW(f, otm));
        EXPECT_EQ(otm.otmEMSquare, static_cast<unsigned>(upm));
        EXPECT_EQ(otm.otmItalicAngle, static_cast<int>(std::lround(t["italic"] * 10)));
        EXPECT_EQ(otm.otmAscent, Px(t["typoAscent"], em, upm));
        EXPECT_EQ(otm.otmDescent, Px(t["typoDescent"], em, upm));
        EXPECT_EQ(otm.otmLineGap, static_cast<unsigned>(Px(t["typoGap"], em, upm)));
        EXPECT_EQ(otm.otmrcFontBox.Left, Px(t["xMin"], em, upm));
        EXPECT_EQ(otm.otmrcFontBox.Top, Px(t["yMax"], em, upm));
        EXPECT_EQ(otm.otmrcFontBox.Right, Px(t["xMax"], em, upm));
        EXPECT_EQ(otm.otmrcFontBox.Bottom, Px(t["yMin"], em, upm));
        EXPECT_EQ(otm.otmsStrikeoutSize, static_cast<unsigned>(Px(t["strikeSize"], em, upm)));
        EXPECT_EQ(otm.otmsStrikeoutPosition, Px(t["strikePos"], em, upm));
        EXPECT_EQ(otm.otmsUnderscoreSize, Px(t["underSize"], em, upm));
        EXPECT_EQ(otm.otmsUnderscorePosition, Px(t["underPos"], em, upm));
        EXPECT_EQ(otm.otmsCapEmHeight, static_cast<unsigned>(Px(t["capHeight"], em, upm)));
        EXPECT_EQ(otm.otmpFamilyName, c.Name);

        int width = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            width += Px(t["adv" + std::to_string(i)], em, upm);
        }
        EXPECT_EQ(GetTextExtentPoint32W(f, text), (TSize{width, tm.tmHeight}));
        EXPECT_EQ(GetTextExtentPoint32A(f, Narrow(text)), (TSize{width, tm.tmHeight}));
        EXPECT_EQ(GetTextExtentPoint32W(f, u""), (TSize{0, tm.tmHeight}));
    }
}

TEST(FontServiceMetrics, SizesHeightsAndTheClassLibraryFont) {
    // 10 points at 96 dpi is a character height of 13 pixels
    EXPECT_EQ(PointsToFontHeight(10), -13);
    EXPECT_EQ(PointsToFontHeight(1000), -1333);
    TFont font;
    font.Name = u"Times New Roman";
    font.Size = 12;
    font.Style = static_cast<TFontStyles>(TFontStyle::fsBold) |
                 static_cast<TFontStyles>(TFontStyle::fsItalic);
    HFONT f = GetFontHandle(font);
    EXPECT_EQ(font.Handle().get(), f.get());
    EXPECT_EQ(f->LogFont().lfHeight, -16);
    EXPECT_EQ(f->LogFont().lfWeight, FW_BOLD);
    EXPECT_TRUE(f->LogFont().lfItalic);
    EXPECT_EQ(f->Face().FilePath(), CLiberation + "LiberationSerif-BoldItalic.ttf");
    EXPECT_EQ(f->Name(), u"Times New Roman");
    // a positive height is the cell height: the font's tmHeight comes back
    for (int cell : {12, 16, 23, 100}) {
        HFONT c = CreateFontW(cell, 0, 0, 0, FW_NORMAL, false, false, false, DEFAULT_CHARSET,
                              OUT_DEFAULT_PRECIS, 0, 0, DEFAULT_PITCH, u"Arial");
        EXPECT_NEAR(GetTextMetricsW(c).tmHeight, cell, 1) << cell;
    }
    // size 0 measures nothing and divides by nothing
    HFONT zero = CreatePointFont(u"Arial", 0);
    EXPECT_EQ(GetTextExtentPoint32W(zero, u"abc"), (TSize{0, 0}));
    EXPECT_EQ(GetTextMetricsW(zero).tmHeight, 0);
    // absurd heights are measured at an em of 100000 pixels, without overflow
    for (int height : {std::numeric_limits<int>::min(), std::numeric_limits<int>::max()}) {
        HFONT huge = CreateFontW(height, 0, 0, 0, FW_NORMAL, false, false, false, DEFAULT_CHARSET,
                                 OUT_DEFAULT_PRECIS, 0, 0, DEFAULT_PITCH, u"Arial");
        EXPECT_EQ(huge->Em(), 100000.0);
        EXPECT_GT(GetTextExtentPoint32W(huge, u"W").cx, 90000);
        EXPECT_EQ(GetTextExtentPoint32W(huge, std::u16string(40000, u'W')).cx,
                  std::numeric_limits<int>::max());
    }
}

TEST(FontServiceMeasure, ExtentsOfTextsAreRepeatableSumsOfGlyphAdvances) {
    HFONT f = CreatePointFont(u"Arial", 10);
    const TFontFace& face = f->Face();
    auto adv = [&](char32_t c) {
        return static_cast<int>(
            std::lround(face.GlyphAdvanceUnits(face.GlyphIndex(c)) * 13.0 / face.UnitsPerEm()));
    };
    struct Case {
        std::u16string Text;
        int Width;
    } cases[] = {
        {u"i", adv(U'i')},
        {u"iiii", 4 * adv(U'i')},
        {u"W W", 2 * adv(U'W') + adv(U' ')},
        {u"\u20AC5", adv(U'\u20AC') + adv(U'5')},
        // a character the face lacks measures as glyph 0; a lone surrogate too
        {u"\u4E2D", adv(0xFFFF0)},
        {u"a\xD800", adv(U'a') + adv(0xFFFF0)},
        // a pair is one character
        {u"\U0001F600", adv(0xFFFF0)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetTextExtentPoint32W(f, c.Text).cx, c.Width) << Narrow(c.Text);
        EXPECT_EQ(TextWidth(f, c.Text), c.Width);
    }
    // prefix widths and the count that fits, for wrapping
    {
        const std::u16string text = u"ab\U0001F600c";
        int a = adv(U'a'), b = adv(U'b'), e = adv(0xFFFF0), c = adv(U'c');
        std::vector<int> dx;
        int fit = -1;
        TSize size = GetTextExtentExPointW(f, text, a + b + e - 1, &fit, &dx);
        EXPECT_EQ(size, GetTextExtentPoint32W(f, text));
        EXPECT_EQ(dx, (std::vector<int>{a, a + b, a + b + e, a + b + e, a + b + e + c}));
        EXPECT_EQ(fit, 2); // the pair does not fit whole
        GetTextExtentExPointW(f, text, a + b + e, &fit, nullptr);
        EXPECT_EQ(fit, 4);
        GetTextExtentExPointW(f, text, 1 << 30, &fit, nullptr);
        EXPECT_EQ(fit, 5);
        GetTextExtentExPointW(f, text, -1, &fit, nullptr);
        EXPECT_EQ(fit, 0);
        GetTextExtentExPointW(f, u"", 10, &fit, &dx);
        EXPECT_EQ(fit, 0);
        EXPECT_TRUE(dx.empty());
    }
    // single-byte text goes through code page 1252: 0x80 is the euro sign
    EXPECT_EQ(GetTextExtentPoint32A(f, "\x80").cx, adv(U'\u20AC'));
    // a face with a symbol cmap measures codes 0x20-0xFF at 0xF020-0xF0FF
    HFONT dings = CreateFontW(-13, 0, 0, 0, FW_NORMAL, false, false, false, SYMBOL_CHARSET,
                              OUT_TT_ONLY_PRECIS, 0, 0, DEFAULT_PITCH, u"Wingdings");
    EXPECT_TRUE(dings->Face().IsSymbolEncoded());
    EXPECT_EQ(dings->CharSet(), SYMBOL_CHARSET);
    EXPECT_NE(dings->Face().GlyphIndex(U'G'), 0U);
    EXPECT_EQ(dings->Face().GlyphIndex(U'G'), dings->Face().GlyphIndex(0xF047));
    EXPECT_EQ(GetTextExtentPoint32A(dings, "G").cx,
              dings->GlyphAdvancePixels(dings->Face().GlyphIndex(0xF047)));
    // wine's Symbol maps Unicode, and is a symbol face by its code-page bits
    HFONT sym = CreatePointFont(u"Symbol", 10);
    EXPECT_FALSE(sym->Face().IsSymbolEncoded());
    EXPECT_EQ(sym->CharSet(), SYMBOL_CHARSET);
}

TEST(FontServiceData, WholeFileOneTableAndFaceWithoutOutlines) {
    HFONT f = CreatePointFont(u"Arial", 10);
    const std::string file = CLiberation + "LiberationSans-Regular.ttf";
    auto data = GetFontData(f, 0);
    ASSERT_TRUE(data.has_value());
    auto bytes = test::ReadFileBytes(file);
    EXPECT_EQ(*data, bytes);
    EXPECT_FALSE(GetFontData(f, CTagCollection).has_value());
    // a window of the file, and one past its end
    auto part = GetFontData(f, 0, 4, 8);
    ASSERT_TRUE(part.has_value());
    EXPECT_EQ(*part, std::vector<std::uint8_t>(bytes.begin() + 4, bytes.begin() + 12));
    EXPECT_FALSE(GetFontData(f, 0, bytes.size() + 1).has_value());
    // one table, as fontTools reads it from the file
    test::TempDir dir;
    auto r = test::Run({CPython, "-c",
                        "import sys\nfrom fontTools.ttLib import TTFont\n"
                        "open(sys.argv[2], 'wb').write(TTFont(sys.argv[1]).reader['OS/2'])",
                        file, dir.File("os2.bin")});
    ASSERT_EQ(r.ExitCode, 0) << r.Errors;
    auto os2 = GetFontData(f, FontTableTag("OS/2"));
    ASSERT_TRUE(os2.has_value());
    EXPECT_EQ(*os2, test::ReadFileBytes(dir.File("os2.bin")));
    EXPECT_FALSE(GetFontData(f, FontTableTag("CFF ")).has_value());
    // wine's MS Sans Serif carries bitmap strikes only: no TrueType outlines, no data
    HFONT bitmap = CreatePointFont(u"MS Sans Serif", 10);
    EXPECT_FALSE(GetFontData(bitmap, 0).has_value());
    EXPECT_EQ(GetTextMetricsW(bitmap).tmPitchAndFamily & (TMPF_TRUETYPE | TMPF_VECTOR), 0);
}

// Fonts made by fontTools from fixed-set fonts: a collection of two faces and a CFF face.
class FontServiceMadeFonts : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Dir = new test::TempDir();
        static const char* script = R"(
import sys
from fontTools.ttLib import TTFont
from fontTools.ttLib.ttCollection import TTCollection
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.t2CharStringPen import T2CharStringPen
out = sys.argv[1]
c = TTCollection()
for path, fam in ((sys.argv[2], "PG Member One"), (sys.argv[3], "PG Member Two")):
    f = TTFont(path)
    n = f["name"]
    n.names = [r for r in n.names if r.nameID not in (1, 2, 3, 4, 6, 16, 17)]
    for nid, s in ((1, fam), (2, "Regular"), (3, fam + " Regular"), (4, fam),
                   (6, fam.replace(" ", ""))):
        n.setName(s, nid, 3, 1, 0x409)
    c.fonts.append(f)
c.save(out + "/pair.ttc")
fb = FontBuilder(1000, isTTF=False)
fb.setupGlyphOrder([".notdef", "A", "space"])
fb.setupCharacterMap({0x41: "A", 0x20: "space"})
def glyph(width, points):
    pen = T2CharStringPen(width, None)
    if points:
        pen.moveTo(points[0])
        for p in points[1:]:
            pen.lineTo(p)
        pen.closePath()
    return pen.getCharString()
fb.setupCFF("PGCffFace-Regular", {"FullName": "PG Cff Face"},
            {".notdef": glyph(500, []), "A": glyph(600, [(50, 0), (550, 0), (300, 700)]),
             "space": glyph(250, [])}, {})
fb.setupHorizontalMetrics({".notdef": (500, 0), "A": (600, 50), "space": (250, 0)})
fb.setupHorizontalHeader(ascent=800, descent=-200)
fb.setupNameTable({"familyName": "PG Cff Face", "styleName": "Regular"})
fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200,
            xAvgCharWidth=450)
fb.setupPost()
fb.save(out + "/cff.otf")
)";
        auto r = test::Run({CPython, "-c", script, Dir->Path().string(),
                            CLiberation + "LiberationSans-Regular.ttf",
                            CLiberation + "LiberationMono-Regular.ttf"});
        ASSERT_EQ(r.ExitCode, 0) << r.Errors;
        EXPECT_EQ(AddFontFile(Dir->File("pair.ttc")), 2);
        EXPECT_EQ(AddFontFile(Dir->File("cff.otf")), 1);
    }
    static void TearDownTestSuite() {
        delete Dir;
        Dir = nullptr;
    }
    static test::TempDir* Dir;
};
test::TempDir* FontServiceMadeFonts::Dir = nullptr;

TEST_F(FontServiceMadeFonts, MemberOfACollectionGivesTheCollectionAndItsTables) {
    HFONT two = CreatePointFont(u"PG Member Two", 10);
    ASSERT_FALSE(two->IsFallback());
    const TFontFace& face = two->Face();
    EXPECT_TRUE(face.IsCollection());
    EXPECT_EQ(face.FaceIndex(), 1);
    EXPECT_EQ(face.PostScriptName(), "PGMemberTwo");
    auto file = test::ReadFileBytes(Dir->File("pair.ttc"));
    auto all = GetFontData(two, CTagCollection);
    ASSERT_TRUE(all.has_value());
    EXPECT_EQ(*all, file);
    // tag 0 starts at the member's table directory
    auto member = GetFontData(two, 0);
    ASSERT_TRUE(member.has_value());
    EXPECT_EQ(*member,
              std::vector<std::uint8_t>(file.begin() + face.DirectoryOffset(), file.end()));
    EXPECT_GT(face.DirectoryOffset(), 12U);
    // the member's own tables: Liberation Mono's metrics, fixed pitch
    auto hhea = GetFontData(two, FontTableTag("hhea"));
    auto monoHhea = GetFontData(CreatePointFont(u"Courier New", 10), FontTableTag("hhea"));
    ASSERT_TRUE(hhea && monoHhea);
    EXPECT_EQ(*hhea, *monoHhea);
    EXPECT_EQ(GetTextExtentPoint32W(two, u"abc"),
              GetTextExtentPoint32W(CreatePointFont(u"Courier New", 10), u"abc"));
    EXPECT_EQ(GetTextMetricsW(two).tmPitchAndFamily & TMPF_FIXED_PITCH, 0);
    HFONT one = CreatePointFont(u"PG Member One", 10);
    EXPECT_EQ(one->Face().FaceIndex(), 0);
    EXPECT_EQ(GetFontData(one, CTagCollection), all);
}

TEST_F(FontServiceMadeFonts, CffOutlinesAreNoTrueTypeAndHaveNoFontData) {
    HFONT f = CreateFontW(-100, 0, 0, 0, FW_NORMAL, false, false, false, DEFAULT_CHARSET,
                          OUT_DEFAULT_PRECIS, 0, 0, DEFAULT_PITCH, u"PG Cff Face");
    ASSERT_FALSE(f->IsFallback());
    EXPECT_FALSE(f->Face().HasTrueTypeOutlines());
    TEXTMETRICW tm = GetTextMetricsW(f);
    EXPECT_EQ(tm.tmPitchAndFamily & (TMPF_TRUETYPE | TMPF_VECTOR), TMPF_VECTOR);
    EXPECT_EQ(tm.tmAscent, 80);
    EXPECT_EQ(tm.tmDescent, 20);
    EXPECT_FALSE(GetFontData(f, 0).has_value());
    EXPECT_FALSE(GetFontData(f, FontTableTag("CFF ")).has_value());
    // measuring still works: A is 600 units, space 250, anything else .notdef's 500
    EXPECT_EQ(GetTextExtentPoint32W(f, u"A A?").cx, 60 + 25 + 60 + 50);
    // asked for TrueType only, the default face serves it
    HFONT tt = CreateFontW(-100, 0, 0, 0, FW_NORMAL, false, false, false, DEFAULT_CHARSET,
                           OUT_TT_ONLY_PRECIS, 0, 0, DEFAULT_PITCH, u"PG Cff Face");
    EXPECT_TRUE(tt->IsFallback());
    EXPECT_EQ(tt->Face().FamilyName(), FallbackFamilyName());
    EXPECT_EQ(tt->Name(), u"PG Cff Face");
}

TEST(FontServiceCharsets, FontSignaturesAndTheCharacterSetsOfFaces) {
    auto t = FontTables(CLiberation + "LiberationSans-Regular.ttf", "");
    FONTSIGNATURE sig;
    HFONT arial = CreatePointFont(u"Arial", 10);
    EXPECT_EQ(GetTextCharsetInfo(arial, &sig), ANSI_CHARSET);
    EXPECT_EQ(sig.fsUsb[0], static_cast<std::uint32_t>(t["usb0"]));
    EXPECT_EQ(sig.fsCsb[0], static_cast<std::uint32_t>(t["csb0"]));
    EXPECT_EQ(sig.fsUsb[0] & 1U, 1U); // Basic Latin
    EXPECT_EQ(GetTextCharsetInfo(CreatePointFont(u"Arial", 10, FW_NORMAL, false, RUSSIAN_CHARSET),
                                 nullptr),
              RUSSIAN_CHARSET);

    auto sets = [](std::u16string_view face) {
        std::vector<int> out;
        for (const auto& e : EnumFontFamiliesExW(face)) {
            EXPECT_EQ(e.FaceName, face);
            out.push_back(e.CharSet);
        }
        return out;
    };
    auto has = [](const std::vector<int>& v, int s) {
        return std::find(v.begin(), v.end(), s) != v.end();
    };
    auto arialSets = sets(u"Arial");
    EXPECT_TRUE(has(arialSets, ANSI_CHARSET));
    EXPECT_TRUE(has(arialSets, RUSSIAN_CHARSET));
    EXPECT_TRUE(has(arialSets, GREEK_CHARSET));
    EXPECT_FALSE(has(arialSets, SYMBOL_CHARSET));
    EXPECT_EQ(sets(u"Symbol"), std::vector<int>{SYMBOL_CHARSET});
    EXPECT_TRUE(has(sets(u"Droid Sans Fallback"), SHIFTJIS_CHARSET));
    EXPECT_TRUE(has(sets(u"Noto Sans Hebrew"), HEBREW_CHARSET));
    EXPECT_TRUE(sets(u"No Such Face 123").empty());
    auto one = EnumFontFamiliesExW(u"Arial", GREEK_CHARSET);
    ASSERT_EQ(one.size(), 1U);
    EXPECT_TRUE(one[0].TrueType);

    EXPECT_EQ(GetACP(), 1252U);
    EXPECT_EQ(CodePageToCharSet(GetACP()), ANSI_CHARSET);
    EXPECT_EQ(CodePageToCharSet(932), SHIFTJIS_CHARSET);
    for (int b = 0; b < 256; ++b) {
        EXPECT_FALSE(IsDBCSLeadByte(static_cast<std::uint8_t>(b)));
    }
}

TEST(CodePage1252, ConversionsByTable) {
    struct Case {
        std::string Ansi;
        std::u16string Wide;
    } cases[] = {
        {"abc", u"abc"},
        {"\x80\x8A\x99\x9F", u"\u20AC\u0160\u2122\u0178"},
        {"\xA0\xE9\xFF", u"\u00A0\u00E9\u00FF"},
        // the five bytes 1252 leaves open keep their C1 values
        {"\x81\x8D\x8F\x90\x9D", u"\u0081\u008D\u008F\u0090\u009D"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AnsiToWide(c.Ansi), c.Wide);
        bool lost = true;
        EXPECT_EQ(WideToAnsi(c.Wide, '?', &lost), c.Ansi);
        EXPECT_FALSE(lost);
        EXPECT_TRUE(IsAnsiText(c.Wide));
    }
    bool lost = false;
    EXPECT_EQ(WideToAnsi(u"a\u4E2Db\U0001F600c", '?', &lost), "a?b?c");
    EXPECT_TRUE(lost);
    EXPECT_FALSE(IsAnsiText(u"\u0100"));
    // every byte goes there and back
    for (int b = 0; b < 256; ++b) {
        EXPECT_EQ(WideCharToAnsi(AnsiCharToWide(static_cast<std::uint8_t>(b))), b);
    }
}

} // namespace
} // namespace pressglint

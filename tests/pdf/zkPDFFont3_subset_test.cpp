// The sfnt reader, collections and the subsetter, on the fixed-set fonts read from their
// files and on small fonts made here to show single faults.

#include "pdf/zkPDFFont3.h"

#include "FontChecks.h"
#include "platform/text/Shaping.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace pressglint {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Tables = std::vector<std::pair<std::uint32_t, Bytes>>;

std::uint16_t Get16(const Bytes& d, std::size_t at) {
    return static_cast<std::uint16_t>((d.at(at) << 8) | d.at(at + 1));
}
void Set16(Bytes& d, std::size_t at, std::uint16_t v) {
    d.at(at) = static_cast<std::uint8_t>(v >> 8);
    d.at(at + 1) = static_cast<std::uint8_t>(v);
}
void Set32(Bytes& d, std::size_t at, std::uint32_t v) {
    Set16(d, at, static_cast<std::uint16_t>(v >> 16));
    Set16(d, at + 2, static_cast<std::uint16_t>(v));
}

Bytes ReadFont(const char* path) {
    return test::ReadFileBytes(path);
}

/// Every table of a font, as BuildSfnt takes them.
Tables TablesOf(const Bytes& data, std::uint32_t offset = 0) {
    const TzkSfntFont font(data, offset);
    Tables tables;
    for (const TzkSfntTable& t : font.Tables()) {
        const auto b = font.Table(t.Tag);
        tables.emplace_back(t.Tag, Bytes(b.begin(), b.end()));
    }
    return tables;
}

Bytes& TableIn(Tables& tables, const char (&tag)[5]) {
    for (auto& t : tables) {
        if (t.first == FontTableTag(tag)) {
            return t.second;
        }
    }
    throw std::runtime_error("no table");
}

/// A collection of the given font files, each font's tables stored once.
Bytes MakeCollection(const std::vector<Bytes>& fonts) {
    Bytes out = {'t', 't', 'c', 'f', 0, 1, 0, 0};
    out.resize(12 + 4 * fonts.size());
    Set32(out, 8, static_cast<std::uint32_t>(fonts.size()));
    std::vector<std::size_t> dirs;
    for (std::size_t i = 0; i < fonts.size(); ++i) {
        const TzkSfntFont f(fonts[i]);
        Set32(out, 12 + 4 * i, static_cast<std::uint32_t>(out.size()));
        dirs.push_back(out.size());
        out.insert(out.end(), fonts[i].begin(), fonts[i].begin() + 12 + 16 * f.Tables().size());
        for (std::size_t t = 0; t < f.Tables().size(); ++t) {
            const auto bytes = f.Table(f.Tables()[t].Tag);
            Set32(out, dirs.back() + 12 + 16 * t + 8, static_cast<std::uint32_t>(out.size()));
            out.insert(out.end(), bytes.begin(), bytes.end());
            out.resize((out.size() + 3) / 4 * 4);
        }
    }
    return out;
}

std::uint16_t GlyphOf(const Bytes& font, char32_t c) {
    return SfntGlyphOfChar(TzkSfntFont(font), c);
}

/// Writes `data` as a file and checks it with fontTools (and the source's glyphs) and
/// FreeType.
::testing::AssertionResult ValidFont(const Bytes& data, std::vector<int>* kept = nullptr,
                                     const std::string& source = {}, int number = -1) {
    test::TempDir dir;
    const std::string path = dir.File("font.ttf");
    test::WriteFileBytes(path, data);
    if (auto r = test::FontToolsCheck(path, kept, source, number); !r) {
        return r;
    }
    if (test::WholeFileChecksum(data) != 0xB1B0AFBA) {
        return ::testing::AssertionFailure() << "checkSumAdjustment does not balance the file";
    }
    return test::FreeTypeCheck(data);
}

std::vector<int> Ints(std::initializer_list<int> v) {
    std::vector<int> r(v);
    std::sort(r.begin(), r.end());
    return r;
}

// --- subsets of the fixed-set fonts ------------------------------------------------------------

TEST(SubsetTest, TwoLettersKeepTheirIndicesGlyphZeroAndTheTenTables) {
    const Bytes source = ReadFont(test::CLiberationSans);
    const TzkSfntFont font(source);
    const std::uint16_t a = GlyphOf(source, U'A'), b = GlyphOf(source, U'B');
    ASSERT_NE(a, 0);
    ASSERT_NE(b, 0);
    const TzkSubsetResult subset = SubsetTrueTypeFont(font, {a, b});
    EXPECT_EQ(subset.Glyphs, (std::vector<std::uint16_t>{0, a, b}));
    EXPECT_LT(subset.Data.size(), source.size() / 4);

    std::vector<int> kept;
    ASSERT_TRUE(ValidFont(subset.Data, &kept, test::CLiberationSans));
    EXPECT_EQ(kept, Ints({0, a, b}));

    const TzkSfntFont out(subset.Data);
    std::vector<std::uint32_t> tags;
    for (const auto& t : out.Tables()) {
        tags.push_back(t.Tag);
        EXPECT_TRUE(std::find(CSubsetTables.begin(), CSubsetTables.end(), t.Tag) !=
                    CSubsetTables.end());
    }
    EXPECT_EQ(tags.size(), 10u);
    EXPECT_TRUE(std::is_sorted(tags.begin(), tags.end()));
    // searchRange, entrySelector, rangeShift of ten tables.
    EXPECT_EQ(Get16(subset.Data, 6), 128);
    EXPECT_EQ(Get16(subset.Data, 8), 3);
    EXPECT_EQ(Get16(subset.Data, 10), 32);

    // HarfBuzz shaping the subset gives the glyphs it gives with the whole font.
    auto whole = TShapingFace::FromData(std::string(source.begin(), source.end()));
    auto part = TShapingFace::FromData(std::string(subset.Data.begin(), subset.Data.end()));
    ASSERT_TRUE(whole && part);
    const std::u16string text = u"ABBA";
    const TScriptItem item{0, 4, 0, "Latn"};
    const TShapedRun r1 = ShapeRun(*whole, text, 0, 4, item, 1000);
    const TShapedRun r2 = ShapeRun(*part, text, 0, 4, item, 1000);
    ASSERT_EQ(r1.Glyphs.size(), r2.Glyphs.size());
    for (std::size_t i = 0; i < r1.Glyphs.size(); ++i) {
        EXPECT_EQ(r1.Glyphs[i].Id, r2.Glyphs[i].Id);
        EXPECT_EQ(r1.Glyphs[i].Advance, r2.Glyphs[i].Advance);
    }
}

TEST(SubsetTest, EveryChecksumOfTheNewFileIsRight) {
    const Bytes source = ReadFont(test::CDejaVuSans);
    const TzkSubsetResult subset = SubsetTrueTypeFont(TzkSfntFont(source), {GlyphOf(source, U'x')});
    const TzkSfntFont out(subset.Data);
    for (const TzkSfntTable& t : out.Tables()) {
        Bytes table(out.Table(t.Tag).begin(), out.Table(t.Tag).end());
        if (t.Tag == FontTableTag("head")) {
            Set32(table, 8, 0);
        }
        EXPECT_EQ(SfntChecksum(table), t.Checksum) << std::hex << t.Tag;
    }
    EXPECT_EQ(test::WholeFileChecksum(subset.Data), 0xB1B0AFBA);
}

TEST(SubsetTest, CompositeComponentsAreFollowedToAnyDepth) {
    // DejaVu Sans U+01C4 (DZ caron) is made of D and Zcaron, itself Z and a caron; Tahoma's
    // short-format location table has such nested composites too.
    for (const auto& [path, c] :
         {std::pair{test::CDejaVuSans, U'\u01C4'}, std::pair{test::CTahoma, U'\u0623'}}) {
        SCOPED_TRACE(path);
        const Bytes source = ReadFont(path);
        const std::uint16_t g = GlyphOf(source, c);
        ASSERT_NE(g, 0);
        const TzkSubsetResult subset = SubsetTrueTypeFont(TzkSfntFont(source), {g});
        EXPECT_GE(subset.Glyphs.size(), 5u); // glyph 0, the glyph, its parts and theirs
        std::vector<int> kept;
        ASSERT_TRUE(ValidFont(subset.Data, &kept, path));
        EXPECT_EQ(kept.size(), subset.Glyphs.size());
    }
}

TEST(SubsetTest, ShortLocationFormatStaysShortAndTheLastGlyphCanBeKept) {
    const Bytes source = ReadFont(test::CTahoma);
    const TzkSfntFont font(source);
    const std::uint16_t numGlyphs = Get16(
        Bytes(font.Table(FontTableTag("maxp")).begin(), font.Table(FontTableTag("maxp")).end()), 4);
    const std::uint16_t last = static_cast<std::uint16_t>(numGlyphs - 1);
    const TzkSubsetResult subset = SubsetTrueTypeFont(font, {GlyphOf(source, U'e'), last});
    const TzkSfntFont out(subset.Data);
    const Bytes head(out.Table(FontTableTag("head")).begin(),
                     out.Table(FontTableTag("head")).end());
    EXPECT_EQ(Get16(head, 50), 0);
    EXPECT_EQ(out.Table(FontTableTag("loca")).size(), (numGlyphs + 1) * 2u);
    std::vector<int> kept;
    ASSERT_TRUE(ValidFont(subset.Data, &kept, test::CTahoma));
    EXPECT_EQ(kept.back(), last);
}

TEST(SubsetTest, LocationFormatIsReadAtItsOffsetInHead) {
    // A head table four bytes longer: the word four bytes before its end is 1, the location
    // format at offset 50 is 0 (short), and the subset must read and keep the short format.
    Tables tables = TablesOf(ReadFont(test::CTahoma));
    Bytes& head = TableIn(tables, "head");
    head.insert(head.end(), {0, 1, 0, 1});
    const Bytes font = BuildSfnt(0x00010000, tables);
    test::TempDir dir;
    const std::string path = dir.File("longhead.ttf");
    test::WriteFileBytes(path, font);
    const std::uint16_t k = GlyphOf(font, U'k');
    const TzkSubsetResult subset = SubsetTrueTypeFont(TzkSfntFont(font), {k});
    const TzkSfntFont out(subset.Data);
    const auto h = out.Table(FontTableTag("head"));
    EXPECT_EQ(Get16(Bytes(h.begin(), h.end()), 50), 0);
    // fontTools refuses a head table of 58 bytes; FreeType reads the glyphs.
    std::vector<int> outlines;
    ASSERT_TRUE(test::FreeTypeCheck(subset.Data, &outlines));
    EXPECT_EQ(outlines, Ints({0, k}));
}

TEST(SubsetTest, CJKPageOfGlyphsIsSmallerAndValid) {
    const Bytes source = ReadFont(test::CDroidFallback);
    std::set<std::uint16_t> glyphs;
    for (char32_t c = 0x4E00; c < 0x4E00 + 3000; c += 3) {
        glyphs.insert(GlyphOf(source, c));
    }
    const TzkSubsetResult subset = SubsetTrueTypeFont(TzkSfntFont(source), glyphs);
    EXPECT_LT(subset.Data.size(), source.size() / 2);
    std::vector<int> kept;
    ASSERT_TRUE(ValidFont(subset.Data, &kept, test::CDroidFallback));
    EXPECT_EQ(kept.size(), subset.Glyphs.size());
}

// --- damaged and unusual data ------------------------------------------------------------------

TEST(SubsetTest, ReadsOutsideTheDataAreRefusedOrLeftEmpty) {
    const Bytes good = ReadFont(test::CLiberationSans);
    const std::uint16_t a = GlyphOf(good, U'A');

    // A location beyond the glyph table: that glyph is kept empty, the rest stays good.
    {
        Tables tables = TablesOf(good);
        Bytes& loca = TableIn(tables, "loca");
        Set32(loca, 4 * (a + 1), 0x7FFFFFF0);
        const Bytes font = BuildSfnt(0x00010000, tables);
        const std::uint16_t b = GlyphOf(font, U'x'); // not next to A
        const TzkSubsetResult subset = SubsetTrueTypeFont(TzkSfntFont(font), {a, b});
        std::vector<int> kept;
        ASSERT_TRUE(ValidFont(subset.Data, &kept));
        EXPECT_EQ(kept, Ints({0, b}));
    }
    // A table beyond the end of the data is not there.
    {
        Bytes font = good;
        const TzkSfntFont f(font);
        std::size_t glyfEntry = 0;
        for (std::size_t i = 0; i < f.Tables().size(); ++i) {
            if (f.Tables()[i].Tag == FontTableTag("glyf")) {
                glyfEntry = 12 + 16 * i;
            }
        }
        Set32(font, glyfEntry + 12, static_cast<std::uint32_t>(font.size()));
        const TzkSfntFont broken(font);
        EXPECT_EQ(broken.Find(FontTableTag("glyf")), nullptr);
        EXPECT_FALSE(broken.HasTrueTypeOutlines());
        EXPECT_THROW(SubsetTrueTypeFont(broken, {a}), EFontDataError);
    }
    // A directory that does not fit, data too short for one.
    {
        Bytes font(good.begin(), good.begin() + 40);
        EXPECT_THROW(TzkSfntFont{font}, EFontDataError);
        EXPECT_THROW(TzkSfntFont(Bytes(8, 0)), EFontDataError);
        EXPECT_THROW(TzkSfntFont(good, static_cast<std::uint32_t>(good.size() - 4)),
                     EFontDataError);
    }
}

TEST(SubsetTest, CFFOutlinesAreNotTrueType) {
    const Tables tables = {{FontTableTag("CFF "), Bytes(64, 1)},
                           {FontTableTag("head"), Bytes(54, 0)},
                           {FontTableTag("maxp"), Bytes(6, 0)},
                           {FontTableTag("cmap"), Bytes(4, 0)}};
    const Bytes otf = BuildSfnt(FontTableTag("OTTO"), tables);
    const TzkSfntFont font(otf);
    EXPECT_FALSE(font.HasTrueTypeOutlines());
    EXPECT_THROW(SubsetTrueTypeFont(font, {1}), EFontDataError);
}

// --- character maps -------------------------------------------------------------------------

/// A font of one table: a cmap with a (3, encoding) format 4 subtable of the given segments
/// (end, start, delta, rangeOffset) and glyph ids.
Bytes CmapFont(std::uint16_t encoding, std::vector<std::array<std::uint16_t, 4>> segments,
               std::vector<std::uint16_t> glyphIds) {
    Bytes sub;
    auto put = [&](std::uint16_t v) {
        sub.push_back(static_cast<std::uint8_t>(v >> 8));
        sub.push_back(static_cast<std::uint8_t>(v));
    };
    const auto n = static_cast<std::uint16_t>(segments.size());
    put(4);
    put(0); // length, set below
    put(0);
    put(static_cast<std::uint16_t>(2 * n));
    put(0);
    put(0);
    put(0);
    for (auto& s : segments)
        put(s[0]);
    put(0);
    for (auto& s : segments)
        put(s[1]);
    for (auto& s : segments)
        put(s[2]);
    for (auto& s : segments)
        put(s[3]);
    for (auto g : glyphIds)
        put(g);
    Set16(sub, 2, static_cast<std::uint16_t>(sub.size()));
    Bytes cmap = {0, 0, 0, 1, 0, 3, 0, static_cast<std::uint8_t>(encoding), 0, 0, 0, 12};
    cmap.insert(cmap.end(), sub.begin(), sub.end());
    return BuildSfnt(0x00010000, Tables{{FontTableTag("cmap"), cmap}});
}

TEST(CmapTest, GlyphsOfCharacters) {
    // Segment 0x41-0x43 through glyphIdArray = {5, 0, 7} (rangeOffset 6: the array begins
    // three words past the segment's own entry) with delta 10; 0x61-0x62 by delta alone.
    const Bytes font = CmapFont(
        1, {{0x43, 0x41, 10, 6}, {0x62, 0x61, 0xFFFF - 0x60 + 5, 0}, {0xFFFF, 0xFFFF, 1, 0}},
        {5, 0, 7});
    struct Case {
        char32_t c;
        std::uint16_t glyph;
    } cases[] = {
        {U'A', 15}, {U'B', 0}, {U'C', 17}, // a glyphIdArray entry of 0 stays 0 (no delta)
        {U'a', 5},  {U'b', 6}, {U'@', 0},  {U'z', 0}, {0x1F600, 0},
    };
    const TzkSfntFont f(font);
    for (const Case& k : cases) {
        EXPECT_EQ(SfntGlyphOfChar(f, k.c), k.glyph) << std::hex << std::uint32_t(k.c);
    }
}

TEST(CmapTest, SymbolFontsMapCodesThroughF000) {
    const Bytes wingdings = ReadFont(test::CWingdings);
    const TzkSfntFont font(wingdings);
    EXPECT_TRUE(SfntIsSymbolEncoded(font));
    const std::uint16_t g = SfntGlyphOfChar(font, 0x47); // the pointing hand at 0xF047
    EXPECT_NE(g, 0);
    EXPECT_EQ(g, SfntGlyphOfChar(font, 0xF047));
    EXPECT_FALSE(SfntIsSymbolEncoded(TzkSfntFont(ReadFont(test::CLiberationSans))));
}

// --- collections ------------------------------------------------------------------------------

TEST(CollectionTest, AMemberIsTakenOutAsAStandaloneFontWholeOrSubset) {
    const Bytes sans = ReadFont(test::CLiberationSans), serif = ReadFont(test::CLiberationSerif);
    const Bytes ttc = MakeCollection({sans, serif});
    ASSERT_TRUE(IsFontCollection(ttc));
    const std::vector<std::uint32_t> offsets = CollectionFontOffsets(ttc);
    ASSERT_EQ(offsets.size(), 2u);
    test::TempDir dir;
    const std::string ttcPath = dir.File("pair.ttc");
    test::WriteFileBytes(ttcPath, ttc);

    const Bytes whole = ExtractCollectionFont(ttc, offsets[1]);
    EXPECT_FALSE(IsFontCollection(whole));
    EXPECT_EQ(SfntPostScriptName(TzkSfntFont(whole)), u"LiberationSerif");
    ASSERT_TRUE(ValidFont(whole, nullptr, ttcPath, 1));
    // The same tables as the font file the member came from.
    const TzkSfntFont a(whole), b(serif);
    ASSERT_EQ(a.Tables().size(), b.Tables().size());
    for (const TzkSfntTable& t : b.Tables()) {
        const auto x = a.Table(t.Tag), y = b.Table(t.Tag);
        if (t.Tag != FontTableTag("head")) {
            EXPECT_TRUE(std::equal(x.begin(), x.end(), y.begin(), y.end())) << std::hex << t.Tag;
        }
    }

    const TzkSfntFont member(ttc, offsets[1]);
    const std::uint16_t g = SfntGlyphOfChar(member, U'Q');
    const TzkSubsetResult subset = SubsetTrueTypeFont(member, {g});
    EXPECT_FALSE(IsFontCollection(subset.Data));
    std::vector<int> kept;
    ASSERT_TRUE(ValidFont(subset.Data, &kept, ttcPath, 1));
    EXPECT_EQ(kept.back(), g); // and glyph 0 where the source has an outline for it
    EXPECT_LE(kept.size(), 2u);
}

TEST(CollectionTest, DamagedCollectionHeaders) {
    Bytes ttc = {'t', 't', 'c', 'f', 0, 1, 0, 0, 0x40, 0, 0, 0};
    EXPECT_THROW(CollectionFontOffsets(ttc), EFontDataError);
    ttc = MakeCollection({ReadFont(test::CLiberationSans)});
    Set32(ttc, 12, static_cast<std::uint32_t>(ttc.size() - 8));
    EXPECT_THROW(ExtractCollectionFont(ttc, CollectionFontOffsets(ttc)[0]), EFontDataError);
}

// --- big-endian stream ------------------------------------------------------------------------

TEST(ExtMemStreamTest, BigEndianReadsWritesAndPadding) {
    TzkExtMemStream s;
    s.WriteByte(0x01);
    s.WriteShort(-2);
    s.WriteUShort(0xABCD);
    s.WriteLong(-3);
    s.WriteULong(0x01020304);
    s.WriteString("ttcf");
    const std::uint16_t shorts[] = {1, 2};
    s.WriteUShortArray(shorts);
    EXPECT_EQ(s.Size(), 21);
    s.PadTo4Bytes();
    EXPECT_EQ(s.Size(), 24);
    EXPECT_EQ(s.PadSize(), 3);
    s.PadTo4Bytes();
    EXPECT_EQ(s.PadSize(), 0);
    s.SetPosition(0);
    EXPECT_EQ(s.ReadByte(), 0x01);
    EXPECT_EQ(s.ReadShort(), -2);
    EXPECT_EQ(s.ReadUShort(), 0xABCD);
    EXPECT_EQ(s.ReadLong(), -3);
    EXPECT_EQ(s.ReadULong(), 0x01020304u);
    EXPECT_EQ(s.ReadString(4), "ttcf");
    s.SkipBytes(-100);
    EXPECT_EQ(s.Position(), 0);
    s.SkipBytes(1000);
    EXPECT_EQ(s.Position(), 24);
    EXPECT_THROW(s.ReadByte(), EStreamError);
    s.SetPosition(22);
    EXPECT_THROW(s.ReadULong(), EStreamError);
    EXPECT_THROW(s.ReadByteArray(3), EStreamError);
}

} // namespace
} // namespace pressglint

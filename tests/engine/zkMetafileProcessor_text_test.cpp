// The text records of the metafile translation: characters, spacing, fonts and the reference
// point turned into the text's top-left corner.
#include "engine/EmfFixture.h"

#include "engine/zkMetafileProcessor.h"
#include "engine/zkTextItems.h"

#include <gtest/gtest.h>

#include <cmath>

namespace pressglint::test {
namespace {

/// EMR_EXTCREATEFONTINDIRECTW of `face` with `height`, `weight`, escapement and charset.
char* Font(std::uint32_t index, const char16_t* face, int height, int weight, bool italic = false,
           int escapement = 0, std::uint8_t charset = U_DEFAULT_CHARSET) {
    std::vector<std::uint16_t> name(U_LF_FACESIZE, 0);
    for (std::size_t i = 0; face[i] && i + 1 < name.size(); ++i) {
        name[i] = static_cast<std::uint16_t>(face[i]);
    }
    const U_LOGFONT lf = logfont_set(height, 0, escapement, escapement, weight, italic, 0, 0,
                                     charset, 0, 0, 0, 0, name.data());
    return U_EMREXTCREATEFONTINDIRECTW_set(index, reinterpret_cast<const char*>(&lf), nullptr);
}

/// EMR_EXTTEXTOUTW of `text` at (x, y) with the advances `dx` (as many as characters).
char* Text(int x, int y, std::u16string text, std::vector<std::uint32_t> dx,
           std::uint32_t options = 0, U_RECTL rect = U_RECTL{0, 0, -1, -1}) {
    std::vector<std::uint16_t> units(text.begin(), text.end());
    dx.resize(units.size(), 0);
    char* t = emrtext_set(U_POINTL{x, y}, static_cast<std::uint32_t>(units.size()), 2, units.data(),
                          options, rect, dx.data());
    char* rec = U_EMREXTTEXTOUTW_set(U_RECTL{0, 0, -1, -1}, U_GM_COMPATIBLE, 1, 1,
                                     reinterpret_cast<PU_EMRTEXT>(t));
    std::free(t);
    return rec;
}

class MetafileText : public TranslationTest {
protected:
    std::vector<TzkTextItem*> Texts() { return Engine.ItemsOf<TzkTextItem>(); }
};

TEST_F(MetafileText, ATextRecordBecomesATextItemWithItsFontSpacingAndColours) {
    TEmf emf;
    emf.Add(Font(1, u"Times New Roman", -16, 700, true))
        .Add(U_EMRSELECTOBJECT_set(1))
        .Add(U_EMRSETTEXTCOLOR_set(U_COLORREF{0, 0, 255, 0}))
        .Add(U_EMRSETBKMODE_set(U_TRANSPARENT))
        .Add(Text(10, 20, u"Hi\u2019s", {5, 6, 7, 8}));
    Engine.Translate(emf.Meta(), 100, 0);
    const auto texts = Texts();
    ASSERT_EQ(texts.size(), 1u);
    const TzkTextItem& t = *texts[0];
    EXPECT_TRUE(t.IsFromMetafile());
    EXPECT_TRUE(t.IsWideString()); // the right single quotation mark stays itself
    EXPECT_EQ(t.Lines().Get(0), u"Hi\u2019s");
    EXPECT_EQ(t.CharSpaceArray(), (std::vector<double>{5, 6, 7, 8}));
    EXPECT_DOUBLE_EQ(t.X(), 110);
    EXPECT_DOUBLE_EQ(t.Y(), 20);
    EXPECT_EQ(t.Font().Name, u"Times New Roman");
    EXPECT_EQ(t.Font().Size, 12);
    EXPECT_EQ(t.Font().Color, clBlue);
    EXPECT_TRUE(t.Font().Style & static_cast<TFontStyles>(TFontStyle::fsBold));
    EXPECT_TRUE(t.Font().Style & static_cast<TFontStyles>(TFontStyle::fsItalic));
    EXPECT_EQ(t.Brush().Style, TBrushStyle::bsClear);
}

TEST_F(MetafileText, OnlyWeight700IsBoldAndSymbolFontsKeepTheLowByte) {
    struct Case {
        int weight;
        std::uint8_t charset;
        std::u16string text, expect;
        bool bold, wide;
    };
    for (const Case& c :
         {Case{600, U_DEFAULT_CHARSET, u"a\u0416", u"a\u0416", false, true},
          Case{700, U_DEFAULT_CHARSET, u"ab", u"ab", true, false},
          Case{400, U_SYMBOL_CHARSET, u"\uF041\uF062", u"Ab", false, false},
          Case{400, U_DEFAULT_CHARSET, std::u16string(u"a\0b", 3), u"ab", false, false}}) {
        TEmf emf;
        emf.Add(Font(1, u"Arial", -12, c.weight, false, 0, c.charset))
            .Add(U_EMRSELECTOBJECT_set(1))
            .Add(Text(0, 0, c.text, {}));
        Engine.Translate(emf.Meta());
        ASSERT_EQ(Texts().size(), 1u) << c.weight;
        const TzkTextItem& t = *Texts()[0];
        EXPECT_EQ(t.Lines().Get(0), c.expect) << c.weight;
        EXPECT_EQ((t.Font().Style & static_cast<TFontStyles>(TFontStyle::fsBold)) != 0, c.bold);
        EXPECT_EQ(t.IsWideString(), c.wide);
    }
}

TEST_F(MetafileText, TheReferencePointBecomesTheTopLeftCorner) {
    // A 12-point font: one em is 16 pixels, the baseline lies the face's ascent (Liberation
    // Sans serves Arial: 0.905 em) below the top. The advances add up to 40.
    struct Case {
        std::uint32_t align;
        int escapement;
        double x, y;
    };
    const double a = 16 * 0.905;
    const double s = std::sqrt(a * a + 20 * 20), t = std::atan2(a, 20);
    for (const Case& c :
         {Case{U_TA_TOP | U_TA_LEFT, 0, 100, 100}, Case{U_TA_BASELINE, 0, 100, 100 - a},
          Case{U_TA_CENTER, 0, 80, 100}, Case{U_TA_RIGHT, 0, 60, 100},
          Case{U_TA_BASELINE | U_TA_RIGHT, 0, 60, 100 - a},
          Case{U_TA_BASELINE | U_TA_CENTER, 0, 100 - s * std::cos(-t), 100 + s * std::sin(-t)},
          // Turned by 90 degrees: the ascent lies to the left of the baseline.
          Case{U_TA_BASELINE, 900, 100 - a, 100}}) {
        TEmf emf;
        emf.Add(Font(1, u"Arial", -16, 400, false, c.escapement))
            .Add(U_EMRSELECTOBJECT_set(1))
            .Add(U_EMRSETTEXTALIGN_set(c.align))
            .Add(Text(100, 100, u"abcd", {10, 10, 10, 10}));
        Engine.Translate(emf.Meta());
        ASSERT_EQ(Texts().size(), 1u);
        EXPECT_NEAR(Texts()[0]->X(), c.x, 1e-9) << c.align << " " << c.escapement;
        EXPECT_NEAR(Texts()[0]->Y(), c.y, 1e-9) << c.align << " " << c.escapement;
        EXPECT_EQ(Texts()[0]->RotationAngle(), c.escapement / 10);
    }
}

TEST_F(MetafileText, DeviceUnitsOfOtherReferenceDevicesAndPlayedMetafilesScaleTextWhole) {
    // One picture three ways: a baseline text and a square below it. Device units are the
    // reference device's pixels (a 2400 px/inch device is 0.04 of a 96 px/inch pixel), and
    // a metafile played at half its size halves its text; the font, its ascent above the
    // baseline and the advances scale alike.
    auto picture = [](TEmf& emf, int unit) {
        emf.Add(Font(1, u"Arial", -16 * unit, 400))
            .Add(U_EMRSELECTOBJECT_set(1))
            .Add(U_EMRSETTEXTALIGN_set(U_TA_BASELINE))
            .Add(Text(10 * unit, 40 * unit, u"ab", {8u * unit, 8u * unit}))
            .Add(U_EMRRECTANGLE_set(RectL(10 * unit, 50 * unit, 30 * unit, 70 * unit)));
    };
    TEmf plain, fine;
    picture(plain, 1);
    picture(fine, 25);
    TMetafile fineFile, screen, played;
    // 25 device pixels a 96 px/inch pixel: 20410 px over 216 mm, 26362 over 279.
    LoadWithDevice(fine.Meta(), fineFile, 20410, 26362, 216, 279);
    // A screen of 373 x 273 px said to be 98 x 72 mm (whole millimetres cut, as LibreOffice
    // writes them): the frame maps as the platform maps it, 98 mm over 373 px.
    LoadWithDevice(plain.Meta(), screen, 373, 273, 98, 72);
    played.SetWidth(600);
    played.SetHeight(400);
    {
        TMetafileCanvas canvas(played);
        canvas.StretchDraw(Rect(0, 0, 100, 100), plain.Meta()); // its 200 x 200 frame
    }
    struct Case {
        const char* name;
        const TMetafile* meta;
        double scale; // of the 96 px/inch picture on the page (the frame's whole 0.01 mm round)
    };
    for (const Case& c : {Case{"96 px/inch", &plain.Meta(), 1}, Case{"2400 px/inch", &fineFile, 1},
                          Case{"played", &played, 0.5}}) {
        Engine.Translate(*c.meta);
        ASSERT_EQ(Texts().size(), 1u) << c.name;
        const TzkTextItem& t = *Texts()[0];
        const double k = c.scale;
        EXPECT_EQ(t.Font().Size, std::lround(12 * k)) << c.name;
        EXPECT_NEAR(t.X(), 10 * k, 0.25) << c.name;
        EXPECT_NEAR(t.Y(), (40 - 16 * 0.905) * k, 0.25) << c.name; // the ascent above it
        ASSERT_EQ(t.CharSpaceArray().size(), 2u);
        EXPECT_NEAR(t.CharSpaceArray()[0], 8 * k, 0.05) << c.name;
        const auto shapes = Engine.ItemsOf<TzkShapeItem>();
        ASSERT_EQ(shapes.size(), 1u) << c.name;
        EXPECT_NEAR(shapes[0]->Points[0].X, 10 * k, 0.25) << c.name;
        EXPECT_NEAR(shapes[0]->Points[1].Y, 70 * k, 0.25) << c.name;
    }
}

TEST_F(MetafileText, PiecesAtTheCurrentPositionFollowEachOther) {
    TEmf emf;
    emf.Add(U_EMRSETTEXTALIGN_set(U_TA_UPDATECP))
        .Add(U_EMRMOVETOEX_set(U_POINTL{50, 10}))
        .Add(Text(0, 0, u"ab", {7, 8}))
        .Add(Text(0, 0, u"cd", {5, 5}));
    Engine.Translate(emf.Meta());
    const auto texts = Texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_DOUBLE_EQ(texts[0]->X(), 50);
    EXPECT_DOUBLE_EQ(texts[1]->X(), 65);
    EXPECT_DOUBLE_EQ(texts[1]->Y(), 10);
}

TEST_F(MetafileText, OpaqueAndClippedTextAndRecordsThatDoNotHoldTheirText) {
    TEmf emf;
    emf.Add(U_EMRSETBKCOLOR_set(U_COLORREF{255, 255, 0, 0}))
        .Add(Text(5, 5, u"x", {9}, U_ETO_OPAQUE | U_ETO_CLIPPED, U_RECTL{0, 0, 30, 20}))
        .Add(Text(5, 5, u"g", {9}, U_ETO_GLYPH_INDEX));
    char* bad = Text(5, 5, u"long", {1, 2, 3, 4});
    std::uint32_t offDx = 0; // after the reference, count, string offset, options, rectangle
    std::memcpy(&offDx, bad + 72, 4);
    offDx += 64; // beyond the record
    std::memcpy(bad + 72, &offDx, 4);
    emf.Add(bad);
    Engine.Translate(emf.Meta());
    const auto shapes = Engine.ItemsOf<TzkShapeItem>();
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_EQ(shapes[0]->Brush->Color, RGB(255, 255, 0));
    EXPECT_EQ(shapes[0]->Pen.Style, TPenStyle::psClear);
    const auto texts = Texts();
    ASSERT_EQ(texts.size(), 1u); // glyph indices name no text; a spacing array must fit
    EXPECT_TRUE(texts[0]->IsClipRect());
    EXPECT_DOUBLE_EQ(texts[0]->ClipRect().Right, 30);
    EXPECT_EQ(texts[0]->Brush().Color, RGB(255, 255, 0));
    EXPECT_EQ(texts[0]->Brush().Style, TBrushStyle::bsSolid);
}

} // namespace
} // namespace pressglint::test

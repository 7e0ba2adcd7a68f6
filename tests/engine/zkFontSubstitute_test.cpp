// Faces that other programs' files name and that are not installed: what draws them.
#include "engine/EmfFixture.h"

#include "engine/zkFontSubstitute.h"
#include "engine/zkRichText.h"
#include "engine/zkTextItems.h"
#include "platform/text/FontService.h"

#include <gtest/gtest.h>

namespace pressglint::test {
namespace {

constexpr TFontStyles CBold = static_cast<TFontStyles>(TFontStyle::fsBold);
constexpr TFontStyles CItalic = static_cast<TFontStyles>(TFontStyle::fsItalic);

TEST(FontSubstitute, FacesThatAreNotInstalledAreDrawnInOneOfTheirKind) {
    struct Case {
        std::u16string_view name;
        int family, pitch;
        std::u16string_view expect;
        TFontStyles style = 0;
    };
    const Case cases[] = {
        {u"Times New Roman", FF_ROMAN, 1, u"Times New Roman"}, // installed (an alias)
        {u"liberation serif", FF_DONTCARE, 0, u"liberation serif"},
        {u"LiberationSerif", FF_DONTCARE, 0, u"Liberation Serif"}, // as LibreOffice writes it
        {u"DejaVuSans-Bold", FF_DONTCARE, 0, u"DejaVu Sans", CBold},
        {u"Times-Roman", FF_DONTCARE, 0, u"Times"},
        {u"Helvetica-Bold", FF_DONTCARE, 0, u"Helvetica", CBold},
        {u"Helvetica-BoldOblique", FF_DONTCARE, 0, u"Helvetica", CBold | CItalic},
        {u"Calibri", FF_SWISS, 1, u"Carlito"}, // metric-compatible
        {u"Cambria", FF_DONTCARE, 0, u"Caladea"},
        {u"Georgia", FF_DONTCARE, 0, u"Liberation Serif"}, // well-known kinds
        {u"Verdana", FF_DONTCARE, 0, u"Liberation Sans"},
        {u"Segoe UI", FF_DONTCARE, 0, u"Liberation Sans"},
        {u"Consolas", FF_DONTCARE, 0, u"Liberation Mono"},
        {u"No Such Face", FF_ROMAN, 0, u"Liberation Serif"}, // by the family bits
        {u"No Such Face", FF_SWISS, 0, u"Liberation Sans"},
        {u"No Such Face", FF_MODERN, 0, u"Liberation Mono"},
        {u"No Such Face", FF_DONTCARE, 2, u"Liberation Mono"}, // by the pitch
        {u"No Such Face", FF_DECORATIVE, 0, u"Liberation Sans"},
        {u"No-Such", FF_DONTCARE, 0, u"Liberation Sans"}, // a dash that is no style
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
        const TzkFontSubstitute s = SubstituteFont(TzkFontRequest{c.name, c.family, c.pitch});
        EXPECT_EQ(s.Name, c.expect);
        EXPECT_EQ(s.AddedStyle, c.style);
        EXPECT_TRUE(IsFontInstalled(s.Name));
    }
}

TEST(FontSubstitute, MetafileFontsAndRichTextFontTablesTakeTheSubstitute) {
    // A metafile's logical font: Calibri (Carlito) and an unknown fixed-pitch modern face.
    std::vector<std::uint16_t> calibri(U_LF_FACESIZE, 0), unknown(U_LF_FACESIZE, 0);
    const std::u16string_view a = u"Calibri", b = u"Unknown Typewriter";
    std::copy(a.begin(), a.end(), calibri.begin());
    std::copy(b.begin(), b.end(), unknown.begin());
    const U_LOGFONT lf1 = logfont_set(-16, 0, 0, 0, 400, 0, 0, 0, U_ANSI_CHARSET, 0, 0, 0,
                                      U_FF_SWISS | U_VARIABLE_PITCH, calibri.data());
    const U_LOGFONT lf2 = logfont_set(-16, 0, 0, 0, 400, 0, 0, 0, U_ANSI_CHARSET, 0, 0, 0,
                                      U_FF_MODERN | U_FIXED_PITCH, unknown.data());
    TTranslateEngine engine;
    engine.BeginDoc();
    for (const auto& [lf, expect] :
         {std::pair{lf1, u"Carlito"}, std::pair{lf2, u"Liberation Mono"}}) {
        TEmf emf;
        std::uint16_t text[] = {u'a', u'b'};
        std::uint32_t dx[] = {8, 8};
        char* t = emrtext_set(U_POINTL{0, 0}, 2, 2, text, 0, U_RECTL{0, 0, -1, -1}, dx);
        emf.Add(U_EMREXTCREATEFONTINDIRECTW_set(1, reinterpret_cast<const char*>(&lf), nullptr))
            .Add(U_EMRSELECTOBJECT_set(1))
            .Add(U_EMREXTTEXTOUTW_set(U_RECTL{0, 0, -1, -1}, U_GM_COMPATIBLE, 1, 1,
                                      reinterpret_cast<PU_EMRTEXT>(t)));
        std::free(t);
        engine.Translate(emf.Meta());
        const auto texts = engine.ItemsOf<TzkTextItem>();
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0]->Font().Name, expect);
    }
    engine.Items().clear();
    engine.EndDoc();

    const TzkRichText doc = TzkRichText::FromRtf(
        R"({\rtf1\ansi\deff0{\fonttbl{\f0\froman\fprq2 Book Face;}{\f1\fmodern Typewriter;})"
        R"({\f2\fswiss Helvetica-Bold;}{\f3\fnil\fprq1 Cambria;}})"
        R"(\f0 a\f1 b\f2 c\f3 d\par})");
    ASSERT_EQ(doc.Paragraphs().size(), 1u);
    const auto& runs = doc.Paragraphs()[0].Runs;
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[0].Font.Name, u"Liberation Serif");
    EXPECT_EQ(runs[1].Font.Name, u"Liberation Mono");
    EXPECT_EQ(runs[2].Font.Name, u"Helvetica");
    EXPECT_EQ(runs[2].Font.Style, CBold);
    EXPECT_EQ(runs[3].Font.Name, u"Caladea");
}

} // namespace
} // namespace pressglint::test

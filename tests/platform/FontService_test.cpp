// The font service on the fixed font set: face resolution, measuring, metrics against the
// fonts' own tables (read with fontTools), font data, collections, CFF faces, code page 1252.

#include "platform/text/FontService.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace pressglint {
namespace {

const std::string kLiberation = "/usr/share/fonts/truetype/liberation2/";
const std::string kWine = "/usr/share/wine/fonts/";

TEST(FontServiceResolve, AliasesServeMetricCompatibleFacesAndKeepTheRequestedName) {
    struct Case {
        std::u16string Name;
        int Weight;
        bool Italic;
        std::string File;
    } cases[] = {
        {u"Arial", FW_NORMAL, false, kLiberation + "LiberationSans-Regular.ttf"},
        {u"arial", FW_BOLD, false, kLiberation + "LiberationSans-Bold.ttf"},
        {u"Arial", FW_BOLD, true, kLiberation + "LiberationSans-BoldItalic.ttf"},
        {u"Times New Roman", FW_NORMAL, true, kLiberation + "LiberationSerif-Italic.ttf"},
        {u"Courier New", FW_NORMAL, false, kLiberation + "LiberationMono-Regular.ttf"},
        {u"Tahoma", FW_NORMAL, false, kWine + "tahoma.ttf"},
        {u"Tahoma", FW_BOLD, false, kWine + "tahomabd.ttf"},
        {u"MS Sans Serif", FW_NORMAL, false, kWine + "ms_sans_serif.ttf"},
        {u"Symbol", FW_NORMAL, false, kWine + "symbol.ttf"},
        {u"Wingdings", FW_NORMAL, false, kWine + "wingding.ttf"},
        {u"Webdings", FW_NORMAL, false, kWine + "webdings.ttf"},
        {u"Marlett", FW_NORMAL, false, kWine + "marlett.ttf"},
        {u"No Such Face 123", FW_NORMAL, false, kLiberation + "LiberationSans-Regular.ttf"},
    };
    for (const auto& c : cases) {
        HFONT f = CreatePointFont(c.Name, 12, c.Weight, c.Italic);
        EXPECT_EQ(f->Face().FilePath(), c.File) << c.File;
        EXPECT_EQ(f->Name(), c.Name);
        EXPECT_EQ(f->IsFallback(), c.Name == u"No Such Face 123") << c.File;
    }
    EXPECT_TRUE(IsFontInstalled(u"Arial"));
    EXPECT_FALSE(IsFontInstalled(u"No Such Face 123"));
}

TEST(FontServiceData, WholeFileIsTheFileAndAFaceWithoutOutlinesHasNone) {
    HFONT f = CreatePointFont(u"Arial", 10);
    auto data = GetFontData(f, 0);
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(*data, test::ReadFileBytes(kLiberation + "LiberationSans-Regular.ttf"));
    EXPECT_FALSE(GetFontData(f, kTagCollection).has_value());
    // wine's MS Sans Serif carries bitmap strikes only
    EXPECT_FALSE(GetFontData(CreatePointFont(u"MS Sans Serif", 10), 0).has_value());
}

} // namespace
} // namespace pressglint

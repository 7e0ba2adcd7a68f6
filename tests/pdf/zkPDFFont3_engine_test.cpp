// The TrueType fonts of text written through the PDF engine: what pdffonts lists for each
// embedding setting and the exclusion list, the programs embedded, and the same fonts and text
// out of an RC4-encrypted document.

#include "pdf/zkPDFFont3.h"

#include "FontChecks.h"
#include "FontPdf.h"
#include "PdfEngineFixture.h"

#include <gtest/gtest.h>

namespace pressglint {
namespace {

class PDFFontEngineTest : public test::PdfEngineTest {
protected:
    /// A page of Latin (simple runs), Greek and Chinese (glyph runs) in Arial and Droid Sans
    /// Fallback.
    void WritePage(TzkTTFontEmbedding embedding, const std::vector<std::u16string>& exclude,
                   const std::string& password = {}) {
        TzkPDFEngine e;
        Configure(e, Dir.File("doc"));
        e.PDFPreferences().SetEmbedTrueTypeFonts(embedding);
        e.SetFontEmbedExcludeList(exclude);
        if (!password.empty()) {
            auto crypt = std::make_unique<TzkPDFEncryptionSettings>();
            crypt->SetEnabled(true);
            crypt->SetOwnerPassword(password);
            crypt->SetUserPassword(password);
            e.SetEncryption(std::move(crypt));
        }
        e.BeginDoc();
        e.Brush().Style = TBrushStyle::bsClear;
        e.Font().Name = u"Arial";
        e.Font().Size = 20;
        e.TextOut(40, 40, u"Plain Latin text");
        e.TextOut(40, 90, u"\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac");
        e.Font().Name = u"Droid Sans Fallback";
        e.TextOut(40, 140, u"\u4e2d\u6587\u6587\u672c");
        e.EndDoc();
    }
};

TEST_F(PDFFontEngineTest, PdffontsShowsEmbeddingAsConfigured) {
    struct Case {
        TzkTTFontEmbedding embedding;
        std::vector<std::u16string> exclude;
        bool arialEmb, arialSub, droidEmb, droidSub;
    } cases[] = {
        {TzkTTFontEmbedding::etfNone, {}, false, false, false, false},
        {TzkTTFontEmbedding::etfFull, {}, true, false, true, false},
        {TzkTTFontEmbedding::etfSubset, {}, true, true, true, true},
        {TzkTTFontEmbedding::etfSubset, {u"arial"}, false, false, true, true},
        {TzkTTFontEmbedding::etfFull, {u"DROID SANS FALLBACK"}, true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.embedding) * 10 + static_cast<int>(c.exclude.size()));
        WritePage(c.embedding, c.exclude);
        const std::string pdf = Dir.File("doc.pdf");
        ASSERT_TRUE(test::QpdfCheck(pdf));
        const auto fonts = test::ListFonts(pdf);
        ASSERT_GE(fonts.size(), 2u);
        int droid = 0;
        for (const auto& f : fonts) {
            const bool isDroid = f.Name.find("DroidSansFallback") != std::string::npos;
            droid += isDroid;
            EXPECT_EQ(f.Emb, isDroid ? c.droidEmb : c.arialEmb) << f.Name;
            EXPECT_EQ(f.Sub, isDroid ? c.droidSub : c.arialSub) << f.Name;
            EXPECT_EQ(f.Uni, f.Type == "CID TrueType") << f.Name;
            EXPECT_TRUE(f.Type == "TrueType" || f.Type == "CID TrueType") << f.Type;
        }
        EXPECT_EQ(droid, 1);
        for (const auto& program : test::ExtractFontFiles(pdf)) {
            EXPECT_FALSE(IsFontCollection(program));
            if (program.size() < 1000000) { // every glyph of the whole CJK font takes long
                EXPECT_TRUE(test::FreeTypeCheck(program));
            }
        }
    }
}

TEST_F(PDFFontEngineTest, EncryptedDocumentHasTheSameFontsAndText) {
    WritePage(TzkTTFontEmbedding::etfSubset, {});
    const std::string plain = Dir.File("plain.pdf");
    std::filesystem::rename(Dir.File("doc.pdf"), plain);
    WritePage(TzkTTFontEmbedding::etfSubset, {}, "secret");
    const std::string locked = Dir.File("doc.pdf");
    ASSERT_TRUE(test::QpdfCheck(locked, "secret"));
    EXPECT_EQ(test::ExtractFontFiles(locked, "secret"), test::ExtractFontFiles(plain));
    const auto text = [](const std::vector<std::string>& argv) {
        const test::CommandResult r = test::Run(argv);
        EXPECT_EQ(r.ExitCode, 0) << r.Errors;
        return r.Output;
    };
    const std::string expected = text({"pdftotext", plain, "-"});
    EXPECT_NE(expected.find("\u4e2d\u6587\u6587\u672c"), std::string::npos) << expected;
    EXPECT_EQ(text({"pdftotext", "-upw", "secret", locked, "-"}), expected);
}

} // namespace
} // namespace pressglint

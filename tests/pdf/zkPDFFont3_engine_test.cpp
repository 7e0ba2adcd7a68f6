// The TrueType fonts of text written through the PDF engine: what pdffonts lists for each
// embedding setting and the exclusion list, the programs embedded, and the same fonts and text
// out of an RC4-encrypted document.

#include "pdf/zkPDFFont3.h"
#include "platform/text/Unicode.h"

#include "FontChecks.h"
#include "FontPdf.h"
#include "PdfEngineFixture.h"
#include "support/PdfProbe.h"

#include <gtest/gtest.h>

#include <regex>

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
    // The simple font (Arial's Latin) follows the setting and the exclusion list; the CID
    // fonts (Arial's Greek, the Chinese) are always embedded, as subsets unless etfFull asks
    // for whole fonts for a font that is not excluded.
    struct Case {
        TzkTTFontEmbedding embedding;
        std::vector<std::u16string> exclude;
        bool arialEmb, arialSub, greekSub, droidSub;
    } cases[] = {
        {TzkTTFontEmbedding::etfNone, {}, false, false, true, true},
        {TzkTTFontEmbedding::etfFull, {}, true, false, false, false},
        {TzkTTFontEmbedding::etfSubset, {}, true, true, true, true},
        {TzkTTFontEmbedding::etfSubset, {u"arial"}, false, false, true, true},
        {TzkTTFontEmbedding::etfFull, {u"DROID SANS FALLBACK"}, true, false, false, true},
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
            const bool cid = f.Type == "CID TrueType";
            EXPECT_EQ(f.Emb, cid || c.arialEmb) << f.Name;
            EXPECT_EQ(f.Sub, isDroid ? c.droidSub : (cid ? c.greekSub : c.arialSub)) << f.Name;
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

TEST_F(PDFFontEngineTest, ShapedTextIsEmbeddedAsSubsetsUnderNoEmbedding) {
    // Without its program a reader cannot show a CID font's glyph indices: the scripts that
    // are shaped are embedded whatever the setting, the Latin line stays unembedded.
    struct Line {
        const char* Script;
        std::u16string Text;
    } lines[] = {
        {"Latin", u"Plain Latin text"},
        {"Hebrew", u"\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd"},
        {"Arabic", u"\u0645\u0631\u062d\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645"},
        {"Devanagari",
         u"\u0928\u092e\u0938\u094d\u0924\u0947 \u0926\u0941\u0928\u093f\u092f\u093e"},
    };
    TzkPDFEngine e;
    Configure(e, Dir.File("doc"));
    ASSERT_EQ(e.PDFPreferences().EmbedTrueTypeFonts(), TzkTTFontEmbedding::etfNone);
    e.BeginDoc();
    e.Brush().Style = TBrushStyle::bsClear;
    e.Font().Name = u"Arial";
    e.Font().Size = 20;
    double y = 40;
    for (const Line& line : lines) {
        e.TextOut(40, y, line.Text);
        y += 50;
    }
    e.EndDoc();
    const std::string pdf = Dir.File("doc.pdf");
    ASSERT_TRUE(test::QpdfCheck(pdf));

    int simple = 0, cid = 0;
    for (const auto& f : test::ListFonts(pdf)) {
        SCOPED_TRACE(f.Name);
        const bool isCID = f.Type == "CID TrueType";
        (isCID ? cid : simple) += 1;
        EXPECT_EQ(f.Emb, isCID);
        EXPECT_EQ(f.Sub, isCID);
    }
    EXPECT_EQ(simple, 1);
    EXPECT_GE(cid, 3); // the faces of Hebrew, Arabic and Devanagari
    const auto programs = test::ExtractFontFiles(pdf);
    EXPECT_EQ(programs.size(), static_cast<std::size_t>(cid));
    for (std::size_t k = 0; k < programs.size(); ++k) {
        const std::string file = Dir.File("program" + std::to_string(k) + ".ttf");
        test::WriteFileBytes(file, programs[k]);
        // A subset keeps only the tables a PDF reader needs (no OS/2, name or post, which
        // ots-sanitize requires): fontTools and FreeType read every table and glyph.
        EXPECT_TRUE(test::FontToolsCheck(file)) << k;
        EXPECT_TRUE(test::FreeTypeCheck(programs[k])) << k;
    }
    const test::CommandResult text = test::Run({"pdftotext", pdf, "-"});
    EXPECT_EQ(text.ExitCode, 0) << text.Errors;
    for (const Line& line : lines) {
        SCOPED_TRACE(line.Script);
        EXPECT_NE(text.Output.find(Utf16ToUtf8(line.Text)), std::string::npos) << text.Output;
    }
}

TEST_F(PDFFontEngineTest, CIDFontEmbeddingFollowsTheFaceLicence) {
    // Liberation Sans under other names and OS/2 embedding bits. Restricted-licence and
    // bitmap-only faces are not embedded, and say so once; a face that forbids subsets is
    // embedded whole; editable and print-and-preview faces are subset like installable ones.
    struct Case {
        const char* FsType;
        std::u16string Family;
        bool Emb, Sub, Reported;
    } cases[] = {
        {"0x0000", u"Pressglint Installable", true, true, false},
        {"0x0002", u"Pressglint Restricted", false, false, true},
        {"0x0004", u"Pressglint Preview", true, true, false},
        {"0x0006", u"Pressglint Restricted Preview", true, true, false},
        {"0x0008", u"Pressglint Editable", true, true, false},
        {"0x0100", u"Pressglint No Subset", true, false, false},
        {"0x0200", u"Pressglint Bitmap Only", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.FsType);
        const std::string ttf = Dir.File("licence" + std::string(c.FsType) + ".ttf");
        ASSERT_EQ(
            test::Run({"/usr/bin/python3",
                       std::string(PRESSGLINT_SOURCE_DIR) + "/tests/pdf/make_font_fixtures.py",
                       "licence", ttf, c.FsType, Utf16ToUtf8(c.Family)})
                .ExitCode,
            0);
        ASSERT_EQ(AddFontFile(ttf), 1);
        for (const bool handler : {true, false}) {
            SCOPED_TRACE(handler ? "reported" : "no handler");
            std::vector<std::string> reports;
            TzkPDFEngine e;
            Configure(e, Dir.File("doc"));
            if (handler) {
                e.OnErrorMessage = [&](TzkCustomDocumentEngine&, const Exception& error) {
                    reports.push_back(error.ClassName());
                };
            }
            e.BeginDoc();
            e.Font().Name = c.Family;
            e.Font().Size = 20;
            e.TextOut(40, 40, u"Latin line");
            e.TextOut(40, 90, u"\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac");
            e.TextOut(40, 140, u"\u03ba\u03b5\u03af\u03bc\u03b5\u03bd\u03bf");
            e.EndDoc();
            const std::string pdf = Dir.File("doc.pdf");
            ASSERT_TRUE(test::QpdfCheck(pdf));
            EXPECT_EQ(reports, handler && c.Reported ? std::vector<std::string>{"EFontNotEmbedded"}
                                                     : std::vector<std::string>{});
            const auto fonts = test::ListFonts(pdf);
            ASSERT_EQ(fonts.size(), 2u);
            EXPECT_EQ(fonts[0].Type, "TrueType");
            EXPECT_FALSE(fonts[0].Emb);
            EXPECT_EQ(fonts[1].Type, "CID TrueType");
            EXPECT_EQ(fonts[1].Emb, c.Emb);
            EXPECT_EQ(fonts[1].Sub, c.Sub);
            const auto programs = test::ExtractFontFiles(pdf);
            ASSERT_EQ(programs.size(), c.Emb ? 1u : 0u);
            if (c.Emb && !c.Sub) {
                EXPECT_EQ(programs[0], test::ReadFileBytes(ttf));
                EXPECT_TRUE(test::OtsCheck(ttf));
            }
        }
    }
}

TEST_F(PDFFontEngineTest, BoldWithoutABoldFaceIsEmboldened) {
    // Droid Sans Fallback has no bold face: its bold line embeds the regular program under the
    // regular name and is filled and stroked; Arial's bold (Liberation Sans Bold) is a face of
    // its own and is drawn as any other.
    const std::u16string chinese = u"\u7c97\u4f53\u6807\u9898\u6587\u5b57";
    TzkPDFEngine e;
    Configure(e, Dir.File("doc"));
    e.Compression().SetEnabled(false);
    e.PDFPreferences().SetEmbedTrueTypeFonts(TzkTTFontEmbedding::etfSubset);
    e.BeginDoc();
    e.Brush().Style = TBrushStyle::bsClear;
    e.Font().Size = 30;
    e.Font().Name = u"Droid Sans Fallback";
    e.Font().Style = TFontStyles(TFontStyle::fsBold);
    e.TextOut(40, 40, chinese);
    e.Font().Style = 0;
    e.TextOut(40, 120, chinese);
    e.Font().Name = u"Arial";
    e.Font().Style = TFontStyles(TFontStyle::fsBold);
    e.TextOut(40, 200, u"Bold heading");
    e.TextOut(40, 280, u"\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac");
    e.EndDoc();
    const std::string pdf = Dir.File("doc.pdf");
    ASSERT_TRUE(test::QpdfCheck(pdf));
    const std::string bytes = test::ReadFileText(pdf);

    // Resource name -> base font of every font dictionary.
    std::map<std::string, std::string> baseFont;
    const std::regex dict(R"(/Name ?/(F\d+) ?/BaseFont ?/([^/ ]+))");
    for (std::sregex_iterator it(bytes.begin(), bytes.end(), dict), end; it != end; ++it) {
        baseFont[(*it)[1]] = (*it)[2];
    }
    EXPECT_EQ(bytes.find("DroidSansFallback,Bold"), std::string::npos);
    // Every text object: its font, and whether it is filled and stroked at 1/30 em.
    const std::regex object(R"(BT\r\n(\d) Tr[^]*?/(F\d+) (\d+) Tf[^]*?ET)");
    int emboldened = 0, plain = 0;
    for (std::sregex_iterator it(bytes.begin(), bytes.end(), object), end; it != end; ++it) {
        const std::string text = (*it)[0];
        const std::string& name = baseFont[(*it)[2]];
        SCOPED_TRACE(name);
        const bool bold = (*it)[1] == "2";
        (bold ? emboldened : plain) += 1;
        if (bold) {
            EXPECT_TRUE(std::regex_search(name, std::regex(R"(^[A-Z]{6}\+DroidSansFallback$)")));
            EXPECT_NE(text.find("0.0000 0.0000 0.0000 RG 1.0000 w\r\n"), std::string::npos) << text;
            EXPECT_NE(text.find(" 0 Tr\r\nET"), std::string::npos) << text; // mode restored
        } else {
            EXPECT_EQ(text.find(" w\r\n"), std::string::npos) << text;
            EXPECT_EQ(text.find(" RG"), std::string::npos) << text;
        }
    }
    EXPECT_EQ(emboldened, 1);
    EXPECT_EQ(plain, 3);
    int arialBold = 0;
    for (const auto& [resource, name] : baseFont) {
        arialBold += std::regex_search(name, std::regex(R"(^[A-Z]{6}\+Arial,Bold$)"));
    }
    EXPECT_EQ(arialBold, 2); // the simple and the CID font of the bold face

    // Both Droid subsets (the programs of its glyph count) are of the regular program.
    const auto glyphCount = [](const std::vector<std::uint8_t>& program) {
        const auto maxp = TzkSfntFont(program).Table(FontTableTag("maxp"));
        return maxp.size() < 6 ? 0 : maxp[4] << 8 | maxp[5];
    };
    const int droidGlyphs = glyphCount(test::ReadFileBytes(test::CDroidFallback));
    int droid = 0;
    for (const auto& program : test::ExtractFontFiles(pdf)) {
        if (glyphCount(program) == droidGlyphs) {
            const std::string file = Dir.File("droid" + std::to_string(droid++) + ".ttf");
            test::WriteFileBytes(file, program);
            EXPECT_TRUE(test::FontToolsCheck(file, nullptr, test::CDroidFallback));
        }
    }
    EXPECT_EQ(droid, 2);

    // In mupdf's rendering the bold line is visibly heavier than the regular one.
    const test::RgbImage page = test::RenderPage(pdf, 1, 1000, 800, Dir.File(""));
    const auto dark = [&](int top) {
        int n = 0;
        for (int y = top; y < top + 60; ++y) {
            for (int x = 0; x < page.Width; ++x) {
                const std::uint32_t c = page.At(x, y);
                n += ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF) < 384 ? 1 : 0;
            }
        }
        return n;
    };
    const int bold = dark(40), regular = dark(120);
    EXPECT_GT(regular, 500);
    EXPECT_GT(bold, regular * 6 / 5) << bold << " " << regular;
}

} // namespace
} // namespace pressglint

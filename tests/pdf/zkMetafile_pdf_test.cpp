// Metafiles of other programs as the PDF readers see them: pens as precise as their records,
// dash patterns of their own, text on its baseline with its characters.
#include "pdf/PdfEngineFixture.h"

#include "engine/EmfFixture.h"
#include "pdf/zkPDFEng.h"

#include <gtest/gtest.h>

#include <regex>

namespace pressglint::test {
namespace {

class MetafilePdf : public PdfEngineTest {
protected:
    /// The page's content, uncompressed.
    std::string Content() {
        const std::string qdf = Dir.File("qdf.pdf");
        EXPECT_EQ(test::Run({"qpdf", "--qdf", "--object-streams=disable", Path(), qdf}).ExitCode,
                  0);
        return ReadFileText(qdf);
    }
};

TEST_F(MetafilePdf, AFineFileKeepsItsPenWidthsDashesAndTextAtItsFrame) {
    if (!HaveProgram("pdftotext")) {
        GTEST_SKIP() << "poppler-utils are not installed";
    }
    // At 1200 px/inch (20410 px over 216 mm): a 0.36 pt line (12 device pixels) dashed 9 pt
    // on, 4.5 pt off, and baseline text, in a frame that begins 10 mm from the device's corner.
    const std::uint32_t entries[] = {300, 150};
    PU_EXTLOGPEN elp =
        extlogpen_set(U_PS_GEOMETRIC | U_PS_USERSTYLE | U_PS_ENDCAP_FLAT, 12, U_BS_SOLID,
                      U_COLORREF{0, 0, 0, 0}, 0, 2, const_cast<std::uint32_t*>(entries));
    std::vector<std::uint16_t> face(U_LF_FACESIZE, 0);
    const std::u16string_view arial = u"Arial";
    std::copy(arial.begin(), arial.end(), face.begin());
    const U_LOGFONT lf =
        logfont_set(-400, 0, 0, 0, 400, 0, 0, 0, U_ANSI_CHARSET, 0, 0, 0, 0, face.data());
    std::vector<std::uint16_t> text = {u'I', u't', 0x2019, u's'};
    std::vector<std::uint32_t> dx = {111, 111, 89, 200}; // the face's advances
    char* t = emrtext_set(U_POINTL{1000, 2000}, static_cast<std::uint32_t>(text.size()), 2,
                          text.data(), 0, U_RECTL{0, 0, -1, -1}, dx.data());
    TEmf emf;
    emf.Add(U_EMREXTCREATEPEN_set(1, nullptr, 0, nullptr, elp))
        .Add(U_EMRSELECTOBJECT_set(1))
        .Add(U_EMRMOVETOEX_set(P(945, 2000)))
        .LineTo(5945, 2000)
        .Add(U_EMREXTCREATEFONTINDIRECTW_set(2, reinterpret_cast<const char*>(&lf), nullptr))
        .Add(U_EMRSELECTOBJECT_set(2))
        .Add(U_EMRSETBKMODE_set(U_TRANSPARENT))
        .Add(U_EMRSETTEXTALIGN_set(U_TA_BASELINE))
        .Add(U_EMREXTTEXTOUTW_set(U_RECTL{0, 0, -1, -1}, U_GM_COMPATIBLE, 1, 1,
                                  reinterpret_cast<PU_EMRTEXT>(t)));
    std::free(elp);
    std::free(t);
    TMetafile file;
    const U_RECTL frame = RectL(1000, 1000, 21000, 11000); // 0.01 mm
    LoadWithDevice(emf.Meta(), file, 20410, 26362, 216, 279, &frame);

    TzkPDFEngine engine;
    Configure(engine, Path(), 400, 300);
    engine.Page().SetLeftMargin(0);
    engine.Page().SetTopMargin(0);
    engine.BeginDoc();
    engine.PlayMetafile(0, 0, file);
    engine.EndDoc();
    ASSERT_TRUE(QpdfCheck(Path()));
    const std::string content = Content();
    // The line: 0.36 pt wide, dashed as the record says, from the frame's left edge (x 0) at
    // 2000 device pixels down, 10 mm of them above the frame's top.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(
        content, m,
        std::regex(
            R"(\[([0-9.]+) ([0-9.]+)\]0 d [^\n]*?([0-9.]+) w [^\n]*? ([-0-9.]+) ([-0-9.]+) m)")))
        << content;
    EXPECT_NEAR(std::stod(m[1]), 9, 1e-3);
    EXPECT_NEAR(std::stod(m[2]), 4.5, 1e-3);
    EXPECT_NEAR(std::stod(m[3]), 0.36, 1e-3);
    EXPECT_NEAR(std::stod(m[4]), 0, 0.01);
    const double lineY = std::stod(m[5]);
    const double pixel = 279 * 96 / 25.4 / 26362; // a device pixel in 96 px/inch pixels
    EXPECT_NEAR(lineY, 225 - (2000 * pixel - 10 * 96 / 25.4) * 0.75, 0.05);
    // The text's baseline lies on the line, and its right single quotation mark comes back.
    ASSERT_TRUE(std::regex_search(content, m, std::regex(R"(([-0-9.]+) ([-0-9.]+) Td)")))
        << content;
    EXPECT_NEAR(std::stod(m[2]), lineY, 0.05);
    const std::string extracted = test::Run({"pdftotext", Path(), "-"}).Output;
    EXPECT_NE(extracted.find("It\xE2\x80\x99s"), std::string::npos) << extracted;
}

} // namespace
} // namespace pressglint::test

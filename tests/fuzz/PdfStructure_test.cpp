// The structural check the engine fuzz target applies to every finished file: it passes what
// the writer produces and catches each kind of damage it claims to see.
#include "fuzz/PdfStructure.h"
#include "pdf/zkPDFEng.h"
#include "platform/os/Shell.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace pressglint::fuzz {
namespace {

// A two-page PDF is written to memory and given to CheckPdfStructure, first unchanged and then
// with one spot damaged per case. The damage is made on the text of the file, mostly by swapping
// characters for others of the same number, so that the remaining offsets stay valid and the
// complaint comes from the intended spot. Content streams are tested separately through
// CheckContentTokens, which returns an empty string when it finds nothing to complain about.
std::string TwoPagePdf() {
    // The engine is given the address of this stream, so the stream is declared first and
    // destroyed after it.
    TMemoryStream out;
    TzkPDFEngine e;
    e.Preferences().SetShowSetupDialog(false);
    e.Preferences().SetOpenAfterCreate(false);
    e.Preferences().SetOutputToUserStream(true);
    e.SetUserStream(&out);
    e.BeginDoc();
    TBitmap image(4, 3);
    e.DrawImage(10, 10, image);
    e.NewPage();
    e.EndDoc();
    return std::string(reinterpret_cast<const char*>(out.Memory()),
                       static_cast<std::size_t>(out.Size()));
}

/// Replaces the first `from` after `after` with `to`.
std::string Replace(std::string pdf, const std::string& after, const std::string& from,
                    const std::string& to) {
    // If `after` is missing, the search starts at npos and finds nothing, so a wrong anchor is
    // reported just like a missing `from`.
    const std::size_t at = pdf.find(from, pdf.find(after));
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? pdf : pdf.replace(at, from.size(), to);
}

TEST(PdfStructure, PassesTheWritersOutput) {
    const std::string pdf = TwoPagePdf();
    test::TempDir dir;
    test::WriteFileText(dir.File("two.pdf"), pdf);
    // qpdf has to accept the file first, so a complaint further down points to the structural
    // check and not to the writer.
    ASSERT_TRUE(test::QpdfCheck(dir.File("two.pdf")));
    const TPdfStructure s = CheckPdfStructure(pdf);
    EXPECT_TRUE(s.Ok()) << s.Error;
    EXPECT_EQ(s.Pages, 2);
    EXPECT_GT(s.Objects, 6);
}

/// The digit at `at` changed to another digit (the file keeps its length and offsets).
std::string BumpDigit(std::string pdf, std::size_t at) {
    EXPECT_TRUE(at < pdf.size() && pdf[at] >= '0' && pdf[at] <= '9') << at;
    // 9 becomes 1 and other digits go up by one, so the result always differs and is never 0.
    pdf[at] = pdf[at] == '9' ? '1' : static_cast<char>(pdf[at] + 1);
    return pdf;
}

TEST(PdfStructure, ContentTokens) {
    // The string operand holds an escaped closing bracket and a nested pair; neither may end it
    // early. CR LF must count as white space.
    EXPECT_EQ(CheckContentTokens("q 1 0 0 1 -2.5 .75 cm /Img1 Do Q\r\n0 0 m 10 10 l S "
                                 "[3 2] 0 d (a\\) (b) c) Tj <4142> Tj BT /F1 12 Tf ET"),
              "");
    // What a token starts with decides the complaint: "nan" is taken for an operator, "1e+300" for
    // a number.
    const struct {
        const char* content;
        const char* complaint;
    } bad[] = {
        {"nan 0 m", "\"nan\" is not an operator"},
        {"1 inf m", "\"inf\" is not an operator"},
        {"1e+300 0 m", "\"1e+300\" is not a PDF number"},
        {"-0.-5 0 m", "\"-0.-5\" is not a PDF number"},
        {"0 0 mm", "\"mm\" is not an operator"},
        {"[1 2 0 d", "left open"},
        {"(abc Tj", "unterminated string"},
    };
    for (const auto& b : bad) {
        EXPECT_NE(CheckContentTokens(b.content).find(b.complaint), std::string::npos)
            << b.content << ": " << CheckContentTokens(b.content);
    }
}

TEST(PdfStructure, CatchesDamage) {
    const std::string good = TwoPagePdf();
    // The line break in front keeps the search from matching the end of "startxref"; adding 2
    // skips it.
    const std::size_t xref = good.find("\r\nxref\r\n") + 2;
    const std::size_t startxref = good.rfind("startxref\r\n") + 11;
    // "65535 f" has 7 characters and the line end 2. The next entry starts with a ten-digit
    // offset, so entry1 + 9 is its last digit.
    const std::size_t entry1 = good.find("65535 f", xref) + 9; // the next entry's offset
    const std::size_t size = good.find("/Size ", xref) + 6;
    // The value of the first stream's indirect length object.
    const std::size_t lengthRef = good.find("/Length ") + 8;
    // /Length refers to another object, and the digits up to the space are that object's number.
    const std::string lengthObj = good.substr(lengthRef, good.find(' ', lengthRef) - lengthRef);
    // The 10 covers the leading line break (2) and " 0 obj" with its line break (8). For object 5
    // the value starts 11 characters after the match.
    const std::size_t lengthValue =
        good.find("\r\n" + lengthObj + " 0 obj\r\n") + lengthObj.size() + 10;
    struct Case {
        const char* name;
        std::string pdf;
        const char* error; // a part of the expected complaint
    } cases[] = {
        {"no header", "%XDF" + good.substr(4), "header"},
        {"cut short", good.substr(0, good.size() - 10), "%%EOF"},
        {"startxref off", BumpDigit(good, startxref + 3), "startxref"},
        {"offset off by one", BumpDigit(good, entry1 + 9), "does not point"},
        {"size", BumpDigit(good, size), "/Size"},
        {"stream length", BumpDigit(good, lengthValue), "endstream"},
        {"dangling reference", Replace(good, "/Type/Catalog", "/Pages 2 0 R", "/Pages 0 0 R"),
         "not written"},
        {"count", Replace(good, "/Type/Pages", "/Count 2", "/Count 3"), "/Count"},
        {"not a page", Replace(good, "/Type/Page/", "/Type/Page/", "/Type/Paqe/"), "not a page"},
    };
    for (const Case& c : cases) {
        const TPdfStructure s = CheckPdfStructure(c.pdf);
        EXPECT_FALSE(s.Ok()) << c.name;
        // The text of the complaint is compared as well, so damage that is noticed for a different
        // reason does not pass.
        EXPECT_NE(s.Error.find(c.error), std::string::npos) << c.name << ": " << s.Error;
    }
}

} // namespace
} // namespace pressglint::fuzz

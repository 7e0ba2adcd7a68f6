// The text comparison, peer side: the pages of pressglint-text-engine through libharu, with
// Liberation Sans loaded from its file and embedded, WinAnsi encoding, streams compressed.
//
//   pressglint-text-hpdf PAGES OUTPUT.pdf
//
// Prints the seconds the document took, from HPDF_New to the saved file.
#include "bench/support/TextPages.h"

#include <hpdf.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace pressglint::bench;

namespace {

void OnError(HPDF_STATUS error, HPDF_STATUS detail, void*) {
    std::fprintf(stderr, "pressglint-text-hpdf: libharu error %04X, detail %u\n",
                 static_cast<unsigned>(error), static_cast<unsigned>(detail));
    std::exit(1);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: pressglint-text-hpdf PAGES OUTPUT.pdf\n");
        return 2;
    }
    const int pages = std::atoi(argv[1]);
    std::vector<std::vector<std::string>> text(static_cast<std::size_t>(pages));
    for (int p = 0; p < pages; ++p) {
        for (int l = 0; l < CTextLinesPerPage; ++l) {
            text[static_cast<std::size_t>(p)].push_back(TextLine(p, l));
        }
    }
    const auto start = std::chrono::steady_clock::now();
    HPDF_Doc pdf = HPDF_New(OnError, nullptr);
    HPDF_SetCompressionMode(pdf, HPDF_COMP_ALL);
    const char* name = HPDF_LoadTTFontFromFile(pdf, CTextFontFile, HPDF_TRUE);
    HPDF_Font font = HPDF_GetFont(pdf, name, "WinAnsiEncoding");
    for (int p = 0; p < pages; ++p) {
        HPDF_Page page = HPDF_AddPage(pdf);
        HPDF_Page_SetWidth(page, static_cast<HPDF_REAL>(CTextPageWidthPt));
        HPDF_Page_SetHeight(page, static_cast<HPDF_REAL>(CTextPageHeightPt));
        HPDF_Page_BeginText(page);
        HPDF_Page_SetFontAndSize(page, font, static_cast<HPDF_REAL>(CTextSizePt));
        for (int l = 0; l < CTextLinesPerPage; ++l) {
            // The top of the line, as the engine places it, less the font's ascent.
            const double baseline =
                CTextPageHeightPt - (CTextTopPt + l * CTextPitchPt) - 0.905 * CTextSizePt;
            HPDF_Page_TextOut(
                page, static_cast<HPDF_REAL>(CTextLeftPt), static_cast<HPDF_REAL>(baseline),
                text[static_cast<std::size_t>(p)][static_cast<std::size_t>(l)].c_str());
        }
        HPDF_Page_EndText(page);
    }
    HPDF_SaveToFile(pdf, argv[2]);
    HPDF_Free(pdf);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("%.4f\n", took.count());
    return 0;
}

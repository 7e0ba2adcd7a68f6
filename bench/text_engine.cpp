// The text comparison, engine side: PAGES A4 pages of dense Latin text (66 lines of about 95
// characters in Liberation Sans 10 pt, through TextOut) with the font embedded. With
// `paragraphs` each page's lines are one paragraph instead, which the engine wraps to the
// same width (no libharu counterpart: the cost of measuring and wrapping).
//
//   pressglint-text-engine PAGES OUTPUT.pdf [full|subset] [40|128|aes128|aes256] [paragraphs]
//                          [pdfa]
//
// A method encrypts the document with it (passwords "user" and "owner"); `pdfa` writes it
// as PDF/A-1b.
// Prints the seconds the document took, from the engine's creation to the closed file.
#include "bench/support/TextPages.h"
#include "pdf/zkPDFEng.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace pressglint;
using namespace pressglint::bench;

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: pressglint-text-engine PAGES OUTPUT.pdf [full|subset] "
                             "[40|128|aes128|aes256] [paragraphs] [pdfa]\n");
        return 2;
    }
    const int pages = std::atoi(argv[1]);
    std::string base = argv[2];
    if (base.size() > 4 && base.compare(base.size() - 4, 4, ".pdf") == 0) {
        base.resize(base.size() - 4);
    }
    const bool subset = argc > 3 && std::strcmp(argv[3], "subset") == 0;
    const TzkEncryptionMethodName* method = nullptr;
    bool paragraphs = false;
    bool archival = false;
    for (int i = 4; i < argc; ++i) {
        paragraphs = paragraphs || std::strcmp(argv[i], "paragraphs") == 0;
        archival = archival || std::strcmp(argv[i], "pdfa") == 0;
        for (const TzkEncryptionMethodName& m : EncryptionMethodNames) {
            if (m.Name == argv[i]) {
                method = &m;
            }
        }
    }
    // The lines as the caller has them, before the clock starts.
    std::vector<std::vector<std::u16string>> text(static_cast<std::size_t>(pages));
    for (int p = 0; p < pages; ++p) {
        for (int l = 0; l < CTextLinesPerPage; ++l) {
            // Latin-1 bytes are the characters of the same codes.
            std::u16string line;
            for (unsigned char c : TextLine(p, l)) {
                line += static_cast<char16_t>(c);
            }
            text[static_cast<std::size_t>(p)].push_back(std::move(line));
        }
    }
    const auto start = std::chrono::steady_clock::now();
    {
        TzkPDFEngine e;
        e.SetFileName(base);
        e.SetMeasurementUnit(TzkUnitType::muPoints);
        e.Preferences().SetShowSetupDialog(false);
        e.Preferences().SetOpenAfterCreate(false);
        e.Preferences().SetProcessAfterEachPage(true);
        e.Page().SetPaperSize(TzkPaperSize::A4);
        e.PDFPreferences().SetEmbedTrueTypeFonts(subset ? TzkTTFontEmbedding::etfSubset
                                                        : TzkTTFontEmbedding::etfFull);
        e.PDFPreferences().SetConformance(archival ? TzkPDFConformance::pcPDFA1b
                                                   : TzkPDFConformance::pcNone);
        e.Font().Name = u"Liberation Sans";
        e.Font().Size = static_cast<int>(CTextSizePt);
        e.Brush().Style = TBrushStyle::bsClear;
        if (method != nullptr) {
            e.Encryption().SetEnabled(true);
            e.Encryption().SetLevel(method->Level);
            e.Encryption().SetUserPassword("user");
            e.Encryption().SetOwnerPassword("owner");
        }
        e.BeginDoc();
        for (int p = 0; p < pages; ++p) {
            if (p > 0) {
                e.NewPage();
            }
            const auto& lines = text[static_cast<std::size_t>(p)];
            if (paragraphs) {
                std::u16string all;
                for (const auto& line : lines) {
                    all += line;
                    all += u' ';
                }
                e.BeginPara();
                e.TextOut(all);
                e.EndPara();
                continue;
            }
            for (int l = 0; l < CTextLinesPerPage; ++l) {
                e.TextOut(CTextLeftPt, CTextTopPt + l * CTextPitchPt,
                          lines[static_cast<std::size_t>(l)]);
            }
        }
        e.EndDoc();
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("%.4f\n", took.count());
    return 0;
}

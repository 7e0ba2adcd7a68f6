// Writes a multi-page PDF through the engine's public API: pages of different sizes and
// orientations, document information, viewer preferences and a page transition.
//
//   multipage <output.pdf> [--pdfa]

#include "ExampleMain.h"
#include "pdf/zkPDFEng.h"

#include <cstdio>

using namespace pressglint;

int main(int argc, char** argv) {
    const TzkPDFConformance conformance = examples::TakeConformanceOption(argc, argv);
    return examples::RunOutputExample(argc, argv, "multipage", [&](const std::string& output) {
        TzkPDFEngine engine;
        engine.SetFileName(output); // ".pdf" is added unless the name ends with it
        engine.PDFPreferences().SetConformance(conformance);
        engine.SetMeasurementUnit(TzkUnitType::muMM);
        engine.Preferences().SetShowSetupDialog(false);
        engine.Preferences().SetOpenAfterCreate(false);
        engine.Preferences().SetProcessAfterEachPage(true);
        engine.DocInfo().SetTitle(u"Multi-page example");
        engine.DocInfo().SetAuthor(u"Pressglint examples");
        engine.ViewerPreferences().SetPageLayout(TzkPageLayout::plTwoColumnLeft);
        engine.ViewerPreferences().PresentationMode().SetTransitionEffect(
            TzkTransitionEffect::teDissolve);
        engine.SetBackgroundColor(RGB(255, 250, 230));

        // Page 1: A4 portrait; page 2: A4 landscape; page 3: a 100 x 50 mm label.
        engine.Page().SetPaperSize(TzkPaperSize::A4);
        engine.BeginDoc();
        engine.Page().SetOrientation(TzkPageOrientation::poLandscape);
        engine.NewPage();
        engine.Page().SetPaperSize(TzkPaperSize::Custom);
        engine.Page().SetWidth(100);
        engine.Page().SetHeight(50);
        engine.NewPage();
        engine.EndDoc();
        std::printf("wrote %s\n", engine.EngineFileNames().empty()
                                      ? output.c_str()
                                      : engine.EngineFileNames().front().c_str());
        return 0;
    });
}

// The lifecycle of a document, as docs/library.md shows it: settings before BeginDoc, a
// header band on every page, text and a shape on page 1, a paragraph on page 2, EndDoc.
//
//   lifecycle <output.pdf> [--pdfa]

#include "ExampleMain.h"
#include "pdf/zkPDFEng.h"

using namespace pressglint;

int main(int argc, char** argv) {
    const TzkPDFConformance conformance = examples::TakeConformanceOption(argc, argv);
    return examples::RunOutputExample(argc, argv, "lifecycle", [&](const std::string& output) {
        TzkPDFEngine engine;                          // one document at a time
        engine.SetFileName(output);                   // ".pdf" added unless the name has it
        engine.SetMeasurementUnit(TzkUnitType::muMM); // coordinates in millimetres
        engine.Preferences().SetShowSetupDialog(false);
        engine.Preferences().SetOpenAfterCreate(false);
        engine.Preferences().SetProcessAfterEachPage(true); // write each page once it is left
        engine.DocInfo().SetTitle(u"Lifecycle");
        engine.PDFPreferences().SetConformance(conformance); // PDF/A-1b with --pdfa
        engine.Page().SetHeaderHeight(12);
        engine.BeginDoc(); // creates the document and begins page 1
        engine.BeginHeader();
        engine.TextOut(0, 4, u"Page <%Pg#%> of <%PgCnt%>"); // on every page
        engine.EndHeader();
        engine.Font().Size = 18;
        engine.TextOut(0, 10, u"Hello from page 1");
        engine.Brush().Color = clYellow;
        engine.Rectangle(0, 25, 60, 45, true);
        engine.NewPage(); // ends page 1 (written now) and begins page 2
        engine.Font().Size = 11;
        engine.BeginPara();
        engine.TextOut(u"A paragraph wraps to the page's width and goes on over pages.");
        engine.EndPara();
        engine.EndDoc(); // writes the rest and renames the finished file into place
        return 0;
    });
}

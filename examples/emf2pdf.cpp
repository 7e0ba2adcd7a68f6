// An EMF file translated into a one-page PDF of the drawing's size: the page is the
// metafile's frame at 96 pixels per inch and the drawing is played into it, so the PDF can be
// set beside another program's rendering of the same file.
//
//   emf2pdf <input.emf> <output.pdf> [--stretch]
//
// Without --stretch the records are translated at their own size (PlayMetafile at a point);
// with it the metafile is stretched into the page through the drawing surface. The fonts
// the text uses are embedded (as subsets).

#include "ExampleMain.h"
#include "pdf/zkPDFEng.h"
#include "platform/graphics/Metafile.h"

#include <cstdio>
#include <cstring>
#include <string>

using namespace pressglint;

int main(int argc, char** argv) {
    const bool stretch = argc == 4 && std::strcmp(argv[3], "--stretch") == 0;
    if (argc != 3 && !stretch) {
        std::fprintf(stderr, "usage: emf2pdf <input.emf> <output.pdf> [--stretch]\n");
        return 2;
    }
    return examples::RunExample("emf2pdf", [&] {
        TMetafile metafile;
        metafile.LoadFromFile(argv[1]);
        if (metafile.Width() <= 0 || metafile.Height() <= 0) {
            std::fprintf(stderr, "%s: the metafile has no size\n", argv[1]);
            return 1;
        }
        TzkPDFEngine engine;
        engine.SetFileName(argv[2]);
        engine.SetMeasurementUnit(TzkUnitType::muPixels);
        engine.Preferences().SetShowSetupDialog(false);
        engine.Preferences().SetOpenAfterCreate(false);
        // The fonts it uses travel with it: its text shows on any machine.
        engine.PDFPreferences().SetEmbedTrueTypeFonts(TzkTTFontEmbedding::etfSubset);
        engine.Page().SetPaperSize(TzkPaperSize::Custom);
        engine.Page().SetWidth(metafile.Width());
        engine.Page().SetHeight(metafile.Height());
        engine.Page().SetLeftMargin(0);
        engine.Page().SetTopMargin(0);
        engine.Page().SetRightMargin(0);
        engine.Page().SetBottomMargin(0);
        engine.BeginDoc();
        if (stretch) {
            engine.PlayMetafile(TzkRect{0, 0, static_cast<double>(metafile.Width()),
                                        static_cast<double>(metafile.Height())},
                                metafile);
        } else {
            engine.PlayMetafile(0, 0, metafile);
        }
        engine.EndDoc();
        return 0;
    });
}

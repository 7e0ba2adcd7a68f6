// The writer comparison, engine side: N A4 pages of M shapes each, a logo shared by every page
// and a JPEG photo of each page's own, through TzkPDFEngine's public API (streaming: each page
// is written when the next begins).
//
//   pressglint-writer-engine PAGES SHAPES OUTPUT.pdf
//
// Prints the seconds the document took (WriteDocument), from the engine's creation to the
// closed file.
#include "bench/support/BenchBitmaps.h"
#include "bench/support/EngineShapes.h"
#include "bench/support/ShapePages.h"
#include "pdf/zkPDFEng.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace pressglint;
using namespace pressglint::bench;

namespace {

/// The measured part: the whole document, from the engine's creation to the closed file.
[[gnu::noinline]] void WriteDocument(const char* fileName, const TWriterInputs& inputs) {
    TBitmap logo; // 240 x 120 pixels: a negligible part of the measured time
    ToBitmap24(inputs.Logo, logo);
    TzkPDFEngine e;
    e.SetFileName(fileName);
    e.SetMeasurementUnit(TzkUnitType::muPoints);
    e.Preferences().SetShowSetupDialog(false);
    e.Preferences().SetOpenAfterCreate(false);
    e.Preferences().SetProcessAfterEachPage(true);
    e.Page().SetPaperSize(TzkPaperSize::A4);
    // The logo as Flate-compressed samples, as the peer stores raw images.
    e.ImageSettings().SetOutputImageFormat(TzkOutputImageFormat::ifBMP);
    e.BeginDoc();
    const int logoIndex = e.AddImageAsResource(logo);
    for (std::size_t i = 0; i < inputs.Pages.size(); ++i) {
        if (i > 0) {
            e.NewPage();
        }
        const TShapePage& page = inputs.Pages[i];
        for (const TShape& s : page.Shapes) {
            DrawShape(e, s);
        }
        e.DrawImage(ToRect(page.Logo), logoIndex);
        TMemoryStream photo(inputs.Photos[i % inputs.Photos.size()]);
        e.DrawJPEGDirect(ToRect(page.Photo), 800, 600, photo);
    }
    e.EndDoc();
}

} // namespace

int main(int argc, char** argv) {
    return RunWriterComparison("pressglint-writer-engine", argc, argv, WriteDocument);
}

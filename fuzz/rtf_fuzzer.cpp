// Fuzz target: the rich-text reader and its layout on arbitrary bytes, through to a finished
// PDF. The input is read as RTF (TzkRichText::FromRtf); text that is not RTF is refused with
// ERichTextError. What was read is laid out into a rectangle of the page surface, continued
// over pages. Checks:
//  - nothing but Pressglint errors leaves the reader or the engine;
//  - the finished document passes the structural check (fuzz/PdfStructure.h), and qpdf in the
//    replay of the corpus.
#include "engine/zkCstDocEng.h"
#include "engine/zkRichText.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/PdfStructure.h"
#include "pdf/zkPDFEng.h"
#include "platform/graphics/Streams.h"

#include <cstdint>
#include <string>
#include <string_view>

using namespace pressglint;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TzkRichText text;
    try {
        text = TzkRichText::FromRtf(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const ERichTextError&) {
        return 0;
    }
    TMemoryStream out;
    TzkPDFEngine engine;
    engine.Preferences().SetShowSetupDialog(false);
    engine.Preferences().SetOpenAfterCreate(false);
    engine.Preferences().SetOutputToUserStream(true);
    engine.Preferences().SetProcessAfterEachPage(size % 2 == 0);
    engine.SetUserStream(&out);
    engine.SetMeasurementUnit(TzkUnitType::muPixels);
    bool finished = false;
    try {
        engine.BeginDoc();
        engine.DrawRichText(text, 20, 20, 400, 300, 0, -1, clWhite);
        engine.EndDoc();
        finished = engine.EngineStatus() == TzkEngineStatus::esFinished;
    } catch (const Exception&) {
        FUZZ_CHECK(!engine.IsDocumentStarted(), "a failed document is still started");
        return 0;
    }
    FUZZ_CHECK(finished, "the document did not finish");
    const std::string pdf(reinterpret_cast<const char*>(out.Memory()),
                          static_cast<std::size_t>(out.Size()));
    const fuzz::TPdfStructure s = fuzz::CheckPdfStructure(pdf);
    FUZZ_CHECK(s.Ok(), s.Error);
    const std::string complaint = fuzz::QpdfComplaintAbout(pdf);
    FUZZ_CHECK(complaint.empty(), complaint);
    return 0;
}

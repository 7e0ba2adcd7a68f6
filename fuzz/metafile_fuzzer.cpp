// Fuzz target: the metafile translation on arbitrary bytes, through to a finished PDF. The
// input is an enhanced metafile: read as it stands when it is one (TMetafile::LoadFromStream),
// otherwise taken as a list of records (a type, a length, the parameter bytes) so that every
// record kind is reached with arbitrary contents. It is played into a PDF document in one of
// the ways the engine offers (as it stands, at a point, into a rectangle of the page surface,
// at another input resolution, into a band). Checks:
//  - nothing but Pressglint errors leaves the engine, and no record stops the translation;
//  - the finished document passes the structural check (fuzz/PdfStructure.h) with one page a
//    page begun, and qpdf in the replay of the corpus.
#include "engine/zkCstDocEng.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/PdfStructure.h"
#include "pdf/zkPDFEng.h"
#include "platform/graphics/Metafile.h"
#include "platform/graphics/Streams.h"

#include <cstdint>
#include <string>
#include <vector>

using namespace pressglint;

namespace {

constexpr std::size_t CMaxRecords = 256;
constexpr std::size_t CMaxParams = 2048;

/// The input as an EMF when it is one, else as records built from it.
void MakeMetafile(TMetafile& meta, fuzz::TFuzzInput& in, const std::uint8_t* data,
                  std::size_t size) {
    try {
        TMemoryStream stream(std::vector<std::uint8_t>(data, data + size));
        meta.LoadFromStream(stream);
        return;
    } catch (const EInvalidGraphic&) {
    }
    meta.SetWidth(static_cast<int>(in.Word() % 2000));
    meta.SetHeight(static_cast<int>(in.Word() % 2000));
    for (std::size_t i = 0; i < CMaxRecords && !in.AtEnd(); ++i) {
        TMetafileRecord rec;
        rec.Type = in.Byte() % 123 + 1;
        if (rec.Type == 1 || rec.Type == 14) {
            continue; // header and end are written around the records
        }
        const std::string params = in.Bytes(in.Word() % CMaxParams);
        rec.Params.assign(params.begin(), params.end());
        meta.AddRecord(std::move(rec));
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::TFuzzInput in(data, size);
    const unsigned how = in.Pick(6);
    const int resolution = in.Bool() ? 96 : 48 + static_cast<int>(in.Pick(300));
    TMetafile meta;
    MakeMetafile(meta, in, data, size);

    TMemoryStream out;
    TzkPDFEngine engine;
    engine.Preferences().SetShowSetupDialog(false);
    engine.Preferences().SetOpenAfterCreate(false);
    engine.Preferences().SetOutputToUserStream(true);
    engine.Preferences().SetProcessAfterEachPage(how % 2 == 0);
    engine.SetUserStream(&out);
    engine.SetMeasurementUnit(TzkUnitType::muPixels);
    engine.SetInputXRes(resolution);
    engine.SetInputYRes(resolution);
    bool finished = false;
    try {
        engine.BeginDoc();
        switch (how) {
        case 0:
        case 1:
            engine.PlayMetafile(meta);
            break;
        case 2:
            engine.PlayMetafile(12.5, 30, meta);
            break;
        case 3:
            engine.PlayMetafile(TzkRect{10, 20, 300, 200}, meta);
            break;
        case 4:
            engine.BeginHeader();
            engine.PlayMetafile(meta);
            engine.EndHeader();
            break;
        default:
            engine.PlayMetafile(TzkRect{200, 100, -50, 0}, meta); // mirrored
            engine.PlayMetafile(meta);
            break;
        }
        engine.NewPage();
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
    FUZZ_CHECK(s.Pages == 2, std::to_string(s.Pages) + " pages in the file, 2 begun");
    const std::string complaint = fuzz::QpdfComplaintAbout(pdf);
    FUZZ_CHECK(complaint.empty(), complaint);
    return 0;
}

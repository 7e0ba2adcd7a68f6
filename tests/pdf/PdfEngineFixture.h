#pragma once
// Shared set-up of the PDF engine tests: a pinned clock, no viewer, a temporary directory,
// an engine that exposes its page buffers, and small helpers to look into written files.

#include "pdf/zkPDFEng.h"
#include "platform/os/LocalTime.h"
#include "platform/os/Shell.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <string>

namespace pressglint::test {

/// 2024-01-15 14:30:00 UTC.
inline constexpr std::time_t CPinnedTime = 1705329000;

/// The PDF engine with its page buffers opened up; OnPage runs at the end of BeginPage,
/// where an item encoder would start writing.
class TProbeEngine : public TzkPDFEngine {
public:
    using TzkCustomPDFEngine::BeginImageBufferObject;
    using TzkCustomPDFEngine::FBGImageObj;
    using TzkCustomPDFEngine::FContentStream;
    using TzkCustomPDFEngine::FImageSettings;
    using TzkCustomPDFEngine::FImageStream;
    using TzkCustomPDFEngine::FIsClipState;
    using TzkCustomPDFEngine::FPattern;
    using TzkCustomPDFEngine::WriteContent;

    std::function<void(TProbeEngine&)> OnPage;
    void BeginPage() override {
        TzkPDFEngine::BeginPage();
        if (OnPage) {
            OnPage(*this);
        }
    }
};

class PdfEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetClock([] { return CPinnedTime; });
        SetDocumentOpener([](const std::string&, const std::string&) {});
    }
    void TearDown() override { SetClock({}); }

    /// Pixels as the unit, no dialog, no viewer, a custom page of w x h pixels, output to
    /// `name`.pdf in the temporary directory.
    static void Configure(TzkCustomPDFEngine& e, const std::string& path, double w = 1000,
                          double h = 800) {
        e.SetMeasurementUnit(TzkUnitType::muPixels);
        e.Preferences().SetShowSetupDialog(false);
        e.Preferences().SetOpenAfterCreate(false);
        e.Page().SetPaperSize(TzkPaperSize::Custom);
        e.Page().SetWidth(w);
        e.Page().SetHeight(h);
        e.SetFileName(path);
    }

    /// Begins, adds `pages` - 1 further pages and ends a document; returns the file's bytes.
    std::string WriteDoc(TzkCustomPDFEngine& e, int pages = 1) {
        e.BeginDoc();
        for (int i = 1; i < pages; ++i) {
            e.NewPage();
        }
        e.EndDoc();
        return ReadFileText(Path());
    }

    std::string Path() const { return Dir.File("doc.pdf"); }

    TempDir Dir;
};

/// The zlib-inflated `data`; adds a test failure when it is not one complete zlib stream.
std::string Inflate(const std::string& data);

/// The body of stream object `objNo` of `pdf` (between "stream\r\n" and "\r\nendstream").
std::string StreamData(const std::string& pdf, int objNo);

/// The text of object `objNo` from "n 0 obj" up to and including "endobj\r\n".
std::string ObjectText(const std::string& pdf, int objNo);

/// The entries of dictionary object `objNo` (between "<<\r\n" and the last "\r\n>>"); the
/// whole object text when it is not a dictionary.
std::string DictionaryBody(const std::string& pdf, int objNo);

/// Bytes of a hex string ("FEFF0041" -> "\xFE\xFF\0A").
std::string FromHex(const std::string& hex);

} // namespace pressglint::test

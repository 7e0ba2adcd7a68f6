#pragma once
// An output engine for the tests: it records the hooks the document engine calls, writes a
// small text file through CreateFile, and can be told to fail in a chosen hook.

#include "engine/zkCstPlnEng.h"
#include "engine/zkTextItems.h"
#include "platform/os/Shell.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pressglint::test {

/// An item that replays to EncodeCustomItem and is recognised there by its tag.
class TagItem : public TzkDocumentItem {
public:
    explicit TagItem(std::string tag) : Tag(std::move(tag)) {}
    std::string Tag;
};

/// A text item as EncodeText received it (line 0, placeholders replaced).
struct TextCall {
    std::u16string Text;
    double X = 0, Y = 0;
    TzkHAlignment Alignment = TzkHAlignment::haLeft;
    TFont Font;
    TBrush Brush;
    std::int32_t RotationAngle = 0;
    bool IsClipRect = false;
    TzkRect ClipRect;
    TBiDiMode BiDiMode = TBiDiMode::bdLeftToRight;
    int Page = 0; ///< the page being output
};

/// A rectangle as EncodeRect received it.
struct RectCall {
    double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
    TPen Pen;
    std::optional<TBrush> Brush;
};

class RecordingEngine : public TzkCustomPlainSheetEngine {
public:
    RecordingEngine() {
        SetFileExtension("txt");
        Preferences().SetShowSetupDialog(false);
    }

    std::vector<std::string> Log;
    /// The hook (as logged, e.g. "EndPage" or "Item:B") that raises EStreamError.
    std::string FailIn;
    /// Set while Start's file is open.
    std::unique_ptr<TFileStream> Out;

    using TzkCustomDocumentEngine::FImageResourceList;
    using TzkCustomDocumentEngine::SetCapabilities;

    /// Adds a tagged item to the current page or open band.
    void Tag(const std::string& tag) { AddDocumentItem(std::make_unique<TagItem>(tag)); }

    void Start() override {
        Record("Start");
        if (!Preferences().OutputToUserStream()) {
            Out = CreateFile(FileName() + "." + FileExtension());
            Out->WriteString("start\n");
        }
    }
    void Finish() override {
        Record("Finish");
        if (Out) {
            Out->WriteString("finish\n");
            Out->Close();
            Out.reset();
        }
    }
    void CancelOutput() override {
        Log.push_back("CancelOutput");
        Out.reset();
        TzkCustomPlainSheetEngine::CancelOutput();
    }
    void BeginPage() override { Record("BeginPage:" + std::to_string(CurrentPage())); }
    void EndPage() override { Record("EndPage"); }
    void EncodePageBorder() override {
        Record("EncodePageBorder");
        TzkCustomPlainSheetEngine::EncodePageBorder();
    }
    void EncodeCustomItem(TzkDocumentItem& item) override {
        Record("Item:" + dynamic_cast<TagItem&>(item).Tag);
    }
    void EncodeText(TzkTextItem& item) override {
        TextCall call;
        call.Text = item.Lines().Get(0);
        call.X = item.X();
        call.Y = item.Y();
        call.Alignment = item.Alignment();
        call.Font = item.Font();
        call.Brush = item.Brush();
        call.RotationAngle = item.RotationAngle();
        call.IsClipRect = item.IsClipRect();
        call.ClipRect = item.ClipRect();
        call.BiDiMode = item.BiDiMode();
        call.Page = CurrentPage();
        Texts.push_back(call);
        std::string ascii; // the log shows ASCII; anything else as "?"
        for (const char16_t c : call.Text) {
            ascii += c < 0x80 ? static_cast<char>(c) : '?';
        }
        Record("Text:" + ascii);
    }
    void EncodeRect(double x1, double y1, double x2, double y2, const TPen& pen,
                    const TBrush* brush) override {
        RectCall call{x1, y1, x2, y2, pen, std::nullopt};
        if (brush != nullptr) {
            call.Brush = *brush;
        }
        Rects.push_back(call);
        TzkCustomPlainSheetEngine::EncodeRect(x1, y1, x2, y2, pen, brush);
    }
    /// Every text item EncodeText received, in order.
    std::vector<TextCall> Texts;
    std::vector<RectCall> Rects;

    void EncodeLine(double x1, double y1, double x2, double y2, const TPen& pen) override {
        Record("Line:" + Num(x1) + "," + Num(y1) + "-" + Num(x2) + "," + Num(y2) + " w" +
               std::to_string(pen.Width));
    }

private:
    static std::string Num(double v) { return std::to_string(static_cast<long long>(v)); }
    void Record(const std::string& entry) {
        Log.push_back(entry);
        if (Out) {
            Out->WriteString(entry + "\n");
        }
        if (!FailIn.empty() && entry == FailIn) {
            throw EStreamError("failure injected in " + entry);
        }
    }
};

/// Sets `e` up for layout tests: output to `fileName`, pixels as the unit, a custom page of
/// `width` x `height` without margins, nothing opened afterwards.
inline void UsePixelPage(RecordingEngine& e, const std::string& fileName, double width = 400,
                         double height = 300) {
    e.SetFileName(fileName);
    e.SetMeasurementUnit(TzkUnitType::muPixels);
    e.Page().SetPaperSize(TzkPaperSize::Custom);
    e.Page().SetWidth(width);
    e.Page().SetHeight(height);
    e.Preferences().SetOpenAfterCreate(false);
}

/// Installs a recording document opener for the test and restores the previous one.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        FSavedOpener = DocumentOpener();
        SetDocumentOpener([this](const std::string& path, const std::string& verb) {
            Opened.push_back(verb + " " + path);
        });
    }
    void TearDown() override { SetDocumentOpener(FSavedOpener); }

    /// Files left in the temporary directory (hidden ones included).
    std::vector<std::string> FilesIn(const TempDir& dir) const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir.Path())) {
            names.push_back(e.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    std::vector<std::string> Opened;
    TempDir Dir;

private:
    TDocumentOpener FSavedOpener;
};

} // namespace pressglint::test

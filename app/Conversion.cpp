#include "app/Conversion.h"

#include "app/FramePassthrough.h"
#include "engine/zkConsts3.h"
#include "engine/zkImageSettings.h"
#include "engine/zkUtils3.h"
#include "pdf/zkPDFEng.h"
#include "platform/graphics/Jpeg.h"
#include "platform/graphics/Streams.h"
#include "platform/imaging/GdiPlus.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <new>
#include <system_error>

namespace pressglint {

namespace {

/// A frame's page in native units and the input resolution its image is drawn with.
struct TFramePage {
    double Width = 0, Height = 0;
    int XRes = CPixelsPerInch, YRes = CPixelsPerInch;
};

bool Usable(double resolution) {
    return resolution >= MinUsableResolution && resolution <= MaxUsableResolution;
}

TFramePage FramePage(TGPBitmap& tiff, TPageSizeRule rule) {
    float w = 0, h = 0;
    tiff.GetDimension(w, h);
    TFramePage page;
    page.Width = static_cast<double>(w);
    page.Height = static_cast<double>(h);
    const TFrameInfo& info = tiff.FrameInfo();
    if (rule == TPageSizeRule::psResolution && Usable(info.XResolution) &&
        Usable(info.YResolution)) {
        // The engine's input resolution is a whole number; the page uses the same rounded
        // value so the image covers it exactly.
        page.XRes = static_cast<int>(std::lround(info.XResolution));
        page.YRes = static_cast<int>(std::lround(info.YResolution));
        page.Width = page.Width * CPixelsPerInch / page.XRes;
        page.Height = page.Height * CPixelsPerInch / page.YRes;
    }
    return page;
}

void SetPageSize(TzkPDFEngine& engine, const TFramePage& page) {
    engine.Page().SetWidth(page.Width);
    engine.Page().SetHeight(page.Height);
}

/// Loads the active frame, re-encoded as a baseline JPEG in memory, into `jpeg`.
void LoadFrameAsJPEG(TGPBitmap& tiff, TJPEGImage& jpeg) {
    TMemoryStream stream;
    tiff.SaveToJPEGStream(stream, FrameJPEGQuality);
    jpeg.LoadFromBytes(stream.TakeData());
}

/// Draws `graphic` at the page origin, stored in `format`.
void DrawAs(TzkPDFEngine& engine, TzkOutputImageFormat format, const TGraphic& graphic) {
    engine.ImageSettings().SetOutputImageFormat(format);
    engine.DrawImage(0, 0, graphic);
}

/// Draws the active frame at the page origin by the road of `mode`.
void DrawFrame(TzkPDFEngine& engine, TGPBitmap& tiff, TConversionMode mode) {
    if (mode == TConversionMode::cmJPEG) {
        TJPEGImage jpeg;
        LoadFrameAsJPEG(tiff, jpeg);
        DrawAs(engine, TzkOutputImageFormat::ifJPEG, jpeg);
        return;
    }
    const TFrameInfo& info = tiff.FrameInfo();
    float width = 0, height = 0;
    tiff.GetDimension(width, height);
    // Where DrawImage(0, 0, ...) puts a graphic of the frame's size.
    const TzkRect rect = zkRect(0, 0, width, height);
    TBitmap bitmap;
    if (info.Bilevel()) {
        tiff.DecodeBilevel(bitmap);
        if (IsGroup4Passthrough(info)) {
            TMemoryStream data(tiff.RawStrip(0));
            engine.DrawCCITTDirect(rect, static_cast<int>(info.Width),
                                   static_cast<int>(info.Height), data, Group4BlackIs1(info));
        } else {
            DrawAs(engine, TzkOutputImageFormat::ifCCITT4, bitmap);
        }
        return;
    }
    tiff.DecodeFrame(bitmap);
    if (mode == TConversionMode::cmAuto && IsStoredAsJPEG(info)) {
        std::vector<std::uint8_t> jpeg;
        if (info.StripCount == 1) {
            jpeg = StandaloneFrameJPEG(info, tiff.RawStrip(0), tiff.JPEGTables());
        }
        if (jpeg.empty()) {
            DrawAs(engine, TzkOutputImageFormat::ifJPEG, bitmap);
        } else {
            TMemoryStream data(std::move(jpeg));
            engine.DrawJPEGDirect(rect, bitmap.Width(), bitmap.Height(), data);
        }
        return;
    }
    DrawAs(engine, TzkOutputImageFormat::ifBMP, bitmap);
}

/// True when `a` and `b` name one existing file.
bool SameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    return std::filesystem::equivalent(a, b, ec) && !ec;
}

/// Abandons a started document through the engine's abort path: nothing is output, the
/// file it created is deleted, nothing is opened.
void AbortDocument(TzkPDFEngine& engine) noexcept {
    try {
        if (engine.IsDocumentStarted()) {
            engine.SetAbortCreation(true);
            engine.EndDoc();
        }
    } catch (...) {
        // The error that led here is the one the caller sees.
    }
}

} // namespace

std::string PdfFileNameFor(const std::string& target) {
    TzkPDFEngine engine;
    engine.SetFileName(target);
    return engine.FileName() + "." + engine.FileExtension();
}

TConversionResult ConvertTiffToPdf(const std::string& source, const std::string& target,
                                   const TConversionOptions& options,
                                   const TConversionProgress& progress) {
    TConversionResult result;
    // The imaging service's limit is process-wide: set for this conversion, then restored.
    struct TPixelLimit {
        std::uint64_t Previous = TGPBitmap::MaxPixels();
        explicit TPixelLimit(std::uint64_t n) { TGPBitmap::SetMaxPixels(n); }
        ~TPixelLimit() { TGPBitmap::SetMaxPixels(Previous); }
    } limit(std::clamp<std::uint64_t>(options.MaxPixels, 1, MaxMaxPixels));
    TGPBitmap tiff(source);
    const unsigned frames = tiff.GetFrameCount(FrameDimensionPage);
    if (frames == 0) {
        return result;
    }
    if (progress) {
        progress(0, frames);
    }

    TzkPDFEngine engine;
    engine.SetFileName(target);
    const std::string fileName = engine.FileName() + "." + engine.FileExtension();
    if (SameFile(fileName, source)) {
        throw ETargetIsSource("The target file is the source file: " + fileName);
    }
    engine.SetMeasurementUnit(TzkUnitType::muPixels);
    TzkPreferences& prefs = engine.Preferences();
    prefs.SetShowSetupDialog(false);
    engine.Page().SetPaperSize(TzkPaperSize::Custom);
    prefs.SetProcessAfterEachPage(true);
    // Each page's image is released after the page: memory stays at one frame.
    prefs.SetUseImagesAsResources(false);
    prefs.SetOpenAfterCreate(options.OpenAfterCreate);
    engine.ImageSettings().SetJPEGQuality(options.JPEGQuality);
    if (options.PageSize == TPageSizeRule::psResolution) {
        // The image keeps all its pixels and is scaled to its display rectangle, the frame's
        // physical size; at its natural size it would be cropped or fall short of the page
        // whenever the resolution is not 96.
        engine.ImageSettings().SetStretch(true);
    }
    TzkDocInfo& info = engine.DocInfo();
    info.SetTitle(options.Title);
    info.SetAuthor(options.Author);
    info.SetSubject(options.Subject);
    info.SetKeywords(options.Keywords);
    info.SetCreator(options.Creator);

    // BeginDoc begins page 1 with the size the page settings have at that moment.
    tiff.SelectActiveFrame(FrameDimensionPage, 0);
    SetPageSize(engine, FramePage(tiff, options.PageSize));
    if (options.ConfigureEngine) {
        options.ConfigureEngine(engine);
    }

    engine.BeginDoc();
    try {
        for (unsigned i = 0; i < frames; ++i) {
            tiff.SelectActiveFrame(FrameDimensionPage, i);
            const TFramePage page = FramePage(tiff, options.PageSize);
            SetPageSize(engine, page);
            if (i > 0) {
                engine.NewPage(); // outputs the previous page, with its own resolution
            }
            engine.SetInputXRes(page.XRes);
            engine.SetInputYRes(page.YRes);
            DrawFrame(engine, tiff, options.Mode);
            if (options.AfterFrame) {
                options.AfterFrame(engine, i);
            }
            if (progress) {
                progress(i + 1, frames);
            }
        }
        engine.EndDoc();
    } catch (...) {
        AbortDocument(engine);
        throw;
    }
    result.PageCount = frames;
    result.FileName = fileName;
    return result;
}

std::string ErrorText(const std::exception& error) {
    if (const auto* own = dynamic_cast<const Exception*>(&error)) {
        return own->ClassName() + ": " + own->Message();
    }
    if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) {
        return "EOutOfMemory: Out of memory";
    }
    return std::string("Exception: ") + error.what();
}

} // namespace pressglint

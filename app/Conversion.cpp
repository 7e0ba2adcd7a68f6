// The conversion of a list of inputs into one PDF (ConvertToPdf) and the document it writes
// (TConvertedDocument): the engine set up for the converter, one page per frame of every
// input, pages of damaged frames left out on request; the text shown for an error.
#include "app/Conversion.h"

#include "app/ConvertedDocument.h"
#include "app/Inputs.h"
#include "app/Navigation.h"
#include "app/OcrLayer.h"
#include "engine/zkConsts3.h"
#include "engine/zkUtils3.h"
#include "pdf/zkPDFEng.h"
#include "platform/graphics/Jpeg.h"
#include "platform/imaging/GdiPlus.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <new>
#include <system_error>
#include <thread>

namespace pressglint {

namespace {

bool Usable(double resolution) {
    return resolution >= MinUsableResolution && resolution <= MaxUsableResolution;
}

/// True when `a` and `b` name one existing file.
bool SameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    return std::filesystem::equivalent(a, b, ec) && !ec;
}

/// Whether `name` ends in ".pdf" in any letter case.
bool EndsInPdf(const std::string& name) {
    if (name.size() < 4) {
        return false;
    }
    std::string tail = name.substr(name.size() - 4);
    std::transform(tail.begin(), tail.end(), tail.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return tail == ".pdf";
}

/// Points for native units, and back.
double Points(double native) {
    return native * 72 / CPixelsPerInch;
}

std::string Trimmed(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    std::string s = text;
    while (s.back() == '0') {
        s.pop_back();
    }
    if (s.back() == '.') {
        s.pop_back();
    }
    return s;
}

/// Whether `error` is one of a frame's data that cannot be decoded (as opposed to the
/// output failing, or memory).
bool IsDecodingError(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const EGdipError&) {
        return true;
    } catch (const EJPEG&) {
        return true;
    } catch (const EInvalidGraphic&) {
        return true;
    } catch (const ExInvalidImageFormat&) {
        return true;
    } catch (...) {
        return false;
    }
}

std::string DescribeError(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const EGdipError& e) {
        // The detail on a line of its own: the command shows it as it shows an error's.
        return e.Detail().empty() ? ErrorText(e) : ErrorText(e) + "\n" + e.Detail();
    } catch (const std::exception& e) {
        return ErrorText(e);
    } catch (...) {
        return "unknown error";
    }
}

} // namespace

TPageBox PageBoxFor(double width, double height, double xres, double yres, TPageSizeRule rule) {
    TPageBox box{width, height};
    if (rule == TPageSizeRule::psResolution && Usable(xres) && Usable(yres)) {
        // An image item's size is a whole number of native units, so the page is too: a
        // fractional page (2480 pixels at 300 dpi are 793.6 units) would leave the image up
        // to half a unit over or short of the page, and every pixel resampled.
        box.Width = std::max(1.0, RoundHalfEven(width * CPixelsPerInch / xres));
        box.Height = std::max(1.0, RoundHalfEven(height * CPixelsPerInch / yres));
    }
    return box;
}

TPageBox PageBoxInRange(const TPageBox& box) {
    const double least = MinPageSidePoints * CPixelsPerInch / 72;
    const double most = MaxPageSidePoints * CPixelsPerInch / 72;
    const double shorter = std::min(box.Width, box.Height);
    const double longer = std::max(box.Width, box.Height);
    if (shorter >= least && longer <= most) {
        return box;
    }
    const double scale = longer > most ? most / longer : least / shorter;
    TPageBox out{box.Width * scale, box.Height * scale};
    // Whole native units, as every page is, within the range on both sides.
    out.Width = std::clamp(std::round(out.Width), least, most);
    out.Height = std::clamp(std::round(out.Height), least, most);
    return out;
}

TConvertedDocument::TConvertedDocument(const std::string& target, const TConversionOptions& options,
                                       const TConversionProgress& progress, unsigned totalPages)
    : FOptions(options), FProgress(progress), FTotalPages(totalPages),
      FEngine(std::make_unique<TzkPDFEngine>()) {
    TzkPDFEngine& engine = *FEngine;
    // A name that ends in .pdf in any case is kept: the engine drops its own extension and
    // appends it again, so it is given the target's.
    if (EndsInPdf(target)) {
        engine.SetFileExtension(target.substr(target.size() - 3));
    }
    engine.SetFileName(target);
    FFileName = engine.FileName() + "." + engine.FileExtension();
    if (options.Output != nullptr) {
        engine.SetUserStream(options.Output);
        engine.Preferences().SetOutputToUserStream(true);
        FFileName.clear();
    }
    engine.SetMeasurementUnit(TzkUnitType::muPixels);
    TzkPreferences& prefs = engine.Preferences();
    prefs.SetShowSetupDialog(false);
    engine.Page().SetPaperSize(TzkPaperSize::Custom);
    prefs.SetProcessAfterEachPage(true);
    // Each page's image is released after the page: memory stays at one frame.
    prefs.SetUseImagesAsResources(false);
    prefs.SetOpenAfterCreate(options.OpenAfterCreate && options.Output == nullptr);
    engine.ImageSettings().SetJPEGQuality(options.JPEGQuality);
    engine.SetBilevelCoding(options.Bilevel);
    // Scans are not slides: pages do not advance by themselves in full-screen mode.
    engine.ViewerPreferences().PresentationMode().SetPageDuration(false);
    TzkDocInfo& info = engine.DocInfo();
    info.SetTitle(options.Title);
    info.SetAuthor(options.Author);
    info.SetSubject(options.Subject);
    info.SetKeywords(options.Keywords);
    info.SetCreator(options.Creator);
    if (!options.OcrLanguages.empty()) {
        // A language that is not installed fails the conversion before anything is read.
        if (!TOcrEngine::MissingLanguages(options.OcrLanguages).empty()) {
            TOcrEngine check(options.OcrLanguages); // raises the error that lists them
        }
        FOcrPool = std::make_unique<TOcrEnginePool>(options.OcrLanguages);
        // Recognised words are text as the page shows it: no placeholder is replaced in
        // them and no address in them becomes a link.
        prefs.SetCalculateVariables(false);
        engine.PDFPreferences().SetActiveHyperLinks(false);
        // The layer's face goes into the PDF, so every reader measures the words alike.
        engine.PDFPreferences().SetEmbedTrueTypeFonts(TzkTTFontEmbedding::etfSubset);
        engine.PDFPreferences().SetTypographicShaping(true);
    }
}

unsigned TConvertedDocument::OcrJobs() const {
    if (FOptions.OcrJobs != 0) {
        return FOptions.OcrJobs;
    }
    return std::max(1U, std::thread::hardware_concurrency());
}

void TConvertedDocument::AddTextLayer(const TDrawnPage& page) {
    std::shared_ptr<const TRecognisedFrame> recognised = page.Recognised;
    if (recognised == nullptr) {
        auto frame = std::make_shared<TRecognisedFrame>();
        try {
            if (!page.Decode) {
                throw EOcrError("the frame cannot be decoded for recognition");
            }
            TBitmap decoded;
            page.Decode(decoded);
            // The pixels as the page shows them.
            std::unique_ptr<TBitmap> oriented;
            TBitmap* pixels = &decoded;
            if (page.Orientation >= 2 && page.Orientation <= 8) {
                oriented = OrientedCopy(decoded, page.Orientation);
                pixels = oriented.get();
            }
            if (page.Gray) {
                pixels->SetPixelFormat(TPixelFormat::pf8bit);
            }
            std::unique_ptr<TOcrEngine> engine = FOcrPool->Acquire();
            *frame = RecogniseBitmap(*engine, *pixels, 0, 0);
            FOcrPool->Release(std::move(engine));
        } catch (...) {
            *frame = {};
            frame->Error = std::current_exception();
        }
        recognised = std::move(frame);
    }
    if (recognised->Error) {
        if (FOptions.Warning) {
            FOptions.Warning("page " + std::to_string(page.Frame + 1) + " of " + page.Source +
                             " has no text layer: " + DescribeError(recognised->Error));
        }
    } else {
        DrawTextLayer(*FEngine, *recognised, FPageBox);
        if (FOptions.RotatePages) {
            // Text turned clockwise on the image is turned back for display.
            FEngine->SetPageRotation(FEngine->CurrentPage(), 360 - recognised->Page.Orientation);
        }
    }
    if (FOptions.PageText) {
        FOptions.PageText(page, recognised->Page.Text);
    }
}

TConvertedDocument::~TConvertedDocument() {
    if (!FFinished) {
        Abandon();
    }
}

void TConvertedDocument::Abandon() noexcept {
    try {
        if (FEngine->IsDocumentStarted()) {
            FEngine->SetAbortCreation(true);
            FEngine->EndDoc();
        }
    } catch (...) {
        // The error that led here is the one the caller sees.
    }
}

TPageBox TConvertedDocument::BeginPage(TPageBox box, const std::string& source, unsigned frame) {
    TzkPDFEngine& engine = *FEngine;
    const TPageBox fitted = PageBoxInRange(box);
    FScaled.clear();
    if (fitted.Width != box.Width || fitted.Height != box.Height) {
        if (FOptions.Warning) {
            FScaled = ("page " + std::to_string(frame + 1) + " of " + source + " (" +
                       Trimmed(Points(box.Width)) + " x " + Trimmed(Points(box.Height)) +
                       " pt) is scaled to " + Trimmed(Points(fitted.Width)) + " x " +
                       Trimmed(Points(fitted.Height)) +
                       " pt: readers draw pages of 3 to 14400 pt a side");
        }
    }
    engine.Page().SetWidth(fitted.Width);
    engine.Page().SetHeight(fitted.Height);
    // The image keeps all its pixels and is scaled to the page, which is the frame's
    // physical size or a scaled one.
    engine.ImageSettings().SetStretch(FOptions.PageSize == TPageSizeRule::psResolution ||
                                      fitted.Width != box.Width || fitted.Height != box.Height);
    if (!engine.IsDocumentStarted()) {
        // BeginDoc begins page 1 with the size the page settings have at that moment.
        engine.PDFPreferences().SetConformance(FOptions.Archival ? TzkPDFConformance::pcPDFA1b
                                                                 : TzkPDFConformance::pcNone);
        if (FOptions.ConfigureEngine) {
            FOptions.ConfigureEngine(engine);
        }
        engine.BeginDoc();
    } else {
        engine.NewPage(); // outputs the previous page
    }
    FOpenPage = engine.CurrentPage();
    FPageBox = fitted;
    return fitted;
}

void TConvertedDocument::PageDrawn(TDrawnPage page) {
    FOpenPage = 0;
    if (!FScaled.empty()) {
        // The first scaled page of an input is told in full, the others counted.
        if (!FMoreScaled.empty() && FMoreScaled.back().first == page.Source) {
            ++FMoreScaled.back().second;
        } else {
            FOptions.Warning(FScaled);
            FMoreScaled.emplace_back(page.Source, 0);
        }
        FScaled.clear();
    }
    page.PageNo = ++FPagesWritten;
    if (FOcrPool) {
        AddTextLayer(page);
    }
    if (FOptions.AfterFrame) {
        FOptions.AfterFrame(*FEngine, page);
    }
    ++FDone;
    if (FProgress) {
        FProgress(FDone, std::max(FDone, FTotalPages));
    }
}

void TConvertedDocument::PageFailed(const std::string& source, unsigned frame,
                                    std::exception_ptr error) {
    if (!FOptions.SkipDamaged || !IsDecodingError(error)) {
        std::rethrow_exception(error);
    }
    if (FOpenPage > 0) {
        // The page is begun and stays so until the next page begins; the page filter keeps
        // it from the output. Pages left out are listed as ranges of the pages kept.
        FLeftOut += (FLeftOut.empty() ? "" : ",") + std::to_string(FOpenPage);
        std::string kept;
        int from = 1;
        std::size_t start = 0;
        while (start < FLeftOut.size()) {
            std::size_t end = FLeftOut.find(',', start);
            end = end == std::string::npos ? FLeftOut.size() : end;
            const int skipped = std::stoi(FLeftOut.substr(start, end - start));
            if (skipped > from) {
                kept += std::to_string(from) + "-" + std::to_string(skipped - 1) + ",";
            }
            from = skipped + 1;
            start = end + 1;
        }
        kept += std::to_string(from) + "-2147483647";
        FEngine->SetPagesToRender(kept);
        FOpenPage = 0;
    }
    ++FSkipped;
    ++FDone;
    if (FOptions.Warning) {
        FOptions.Warning("page " + std::to_string(frame + 1) + " of " + source +
                         " is left out: " + DescribeError(error));
    }
    if (FProgress) {
        FProgress(FDone, std::max(FDone, FTotalPages));
    }
}

TConversionResult TConvertedDocument::Finish() {
    for (const auto& [source, more] : FMoreScaled) {
        if (more > 0) {
            FOptions.Warning(std::to_string(more) +
                             (more == 1 ? " more page of " : " more pages of ") + source +
                             (more == 1 ? " is" : " are") + " scaled likewise");
        }
    }
    TConversionResult result;
    result.SkippedPages = FSkipped;
    if (FPagesWritten == 0) {
        Abandon();
        FFinished = true;
        return result;
    }
    FEngine->EndDoc();
    FFinished = true;
    result.PageCount = static_cast<unsigned>(FPagesWritten);
    result.FileName = FFileName;
    return result;
}

std::string PdfFileNameFor(const std::string& target) {
    TzkPDFEngine engine;
    if (EndsInPdf(target)) {
        return target;
    }
    engine.SetFileName(target);
    return engine.FileName() + "." + engine.FileExtension();
}

TConversionResult ConvertToPdf(const std::vector<std::string>& sources, const std::string& target,
                               const TConversionOptions& options,
                               const TConversionProgress& progress) {
    // The imaging service's limit is process-wide: set for this conversion, then restored.
    // Conversions that run side by side set the same value (see TBatch).
    struct TPixelLimit {
        std::uint64_t Previous = TGPBitmap::MaxPixels();
        explicit TPixelLimit(std::uint64_t n) { TGPBitmap::SetMaxPixels(n); }
        ~TPixelLimit() { TGPBitmap::SetMaxPixels(Previous); }
    } limit(std::clamp<std::uint64_t>(options.MaxPixels, 1, MaxMaxPixels));

    // Every input is opened and its pages counted before anything is written: an input that
    // cannot be read fails the conversion at once, and progress knows the total.
    std::vector<TInputPages> pages;
    unsigned total = 0;
    for (const std::string& source : sources) {
        pages.push_back(InputPagesOf(source));
        total += pages.back().Count;
    }
    if (total == 0) {
        return {};
    }
    if (progress) {
        progress(0, total);
    }
    TConvertedDocument document(target, options, progress, total);
    if (options.Output == nullptr) {
        const std::string fileName = PdfFileNameFor(target);
        for (const std::string& source : sources) {
            if (SameFile(fileName, source)) {
                throw ETargetIsSource("The target file is the source file: " + fileName);
            }
        }
    }
    for (std::size_t i = 0; i < sources.size(); ++i) {
        if (pages[i].Count > 0) {
            AddInputPages(document, sources[i], pages[i]);
        }
    }
    return document.Finish();
}

TConversionResult ConvertTiffToPdf(const std::string& source, const std::string& target,
                                   const TConversionOptions& options,
                                   const TConversionProgress& progress) {
    return ConvertToPdf({source}, target, options, progress);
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

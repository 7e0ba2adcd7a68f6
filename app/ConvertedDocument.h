#pragma once
/// \file
/// The document that ConvertToPdf writes, as the readers of each kind of input see it: they
/// begin a page for each frame, draw the frame on it and report it drawn (or failed). One
/// engine, one thread. Defined in Conversion.cpp, beside ConvertToPdf.

#include "app/Conversion.h"

#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace pressglint {

class TOcrEnginePool;

/// The smallest and largest page side readers draw, in points, and the same in native units
/// (1/96 inch).
inline constexpr double MinPageSidePoints = 3;
inline constexpr double MaxPageSidePoints = 14400;

/// The page of a frame of `width` x `height` pixels, in native units, by `rule` (resolutions
/// in pixels per inch, 0 when unknown): see TPageSizeRule.
struct TPageBox {
    double Width = 0, Height = 0;
};
TPageBox PageBoxFor(double width, double height, double xres, double yres, TPageSizeRule rule);

/// `box` scaled, keeping its proportions, so that no side is below MinPageSidePoints or above
/// MaxPageSidePoints (where both cannot hold, the long side is fitted and the short one
/// raised); unchanged when it fits.
TPageBox PageBoxInRange(const TPageBox& box);

class TConvertedDocument {
public:
    /// Sets up the engine for `target` (or options.Output); nothing is created yet.
    /// `totalPages` is what progress counts to.
    TConvertedDocument(const std::string& target, const TConversionOptions& options,
                       const TConversionProgress& progress, unsigned totalPages);
    /// Abandons the document unless Finish() ran: nothing is left behind.
    ~TConvertedDocument();
    TConvertedDocument(const TConvertedDocument&) = delete;
    TConvertedDocument& operator=(const TConvertedDocument&) = delete;

    const TConversionOptions& Options() const { return FOptions; }
    /// The recognisers of the conversion when it recognises text (OcrLanguages), else null.
    TOcrEnginePool* OcrPool() { return FOcrPool.get(); }
    /// Pages recognised at once.
    unsigned OcrJobs() const;
    TzkPDFEngine& Engine() { return *FEngine; }

    /// Begins the page of frame `frame` of `source` with the size `box` (native units), which
    /// is brought into the range readers draw (with a warning) and returned: the frame is to
    /// cover it. The first page begins the document.
    TPageBox BeginPage(TPageBox box, const std::string& source, unsigned frame);
    /// The frame begun last is on its page: AfterFrame and progress. PageNo is filled in.
    void PageDrawn(TDrawnPage page);
    /// Frame `frame` of `source` failed with `error` (a page may have been begun for it).
    /// With SkipDamaged and a decoding error the page is left out and reported; any other
    /// error is raised again.
    void PageFailed(const std::string& source, unsigned frame, std::exception_ptr error);
    /// Ends the document; the result has the pages written. With no page written the
    /// document is abandoned and nothing is written.
    TConversionResult Finish();

private:
    void Abandon() noexcept;
    /// The text layer of the page drawn last, and its text for PageText.
    void AddTextLayer(const TDrawnPage& page);
    std::unique_ptr<TOcrEnginePool> FOcrPool;
    TPageBox FPageBox; ///< the page begun last
    TConversionOptions FOptions;
    TConversionProgress FProgress;
    unsigned FTotalPages;
    std::unique_ptr<TzkPDFEngine> FEngine;
    std::string FFileName;
    unsigned FDone = 0;    ///< frames finished (drawn or left out)
    int FPagesWritten = 0; ///< pages drawn
    int FOpenPage = 0;     ///< the engine's page begun and not yet drawn, 0 when none
    std::string FLeftOut;  ///< the engine's pages left out, as PagesToRender excludes them
    unsigned FSkipped = 0;
    bool FFinished = false;
    std::string FScaled; ///< the warning of the page begun last, given when it is drawn
    /// Pages scaled into range after the first, by input, told once at the end.
    std::vector<std::pair<std::string, unsigned>> FMoreScaled;
};

} // namespace pressglint

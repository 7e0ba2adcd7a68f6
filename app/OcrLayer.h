#pragma once
/// \file
/// The searchable text of scanned pages: frames recognised ahead of the writer on worker
/// threads (TRecognitionAhead), and the words drawn over a page's image as invisible text
/// (DrawTextLayer).

#include "app/ConvertedDocument.h"
#include "platform/ocr/Recognition.h"

#include <cstdint>
#include <exception>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace pressglint {

class TBitmap;
class TGPBitmap;

/// A frame's recognised text, or why it has none.
struct TRecognisedFrame {
    TOcrPage Page;
    /// The frame's pixels as recognised (the page's image as decoded, orientation applied).
    int Width = 0, Height = 0;
    std::exception_ptr Error; ///< recognition failed; Page is empty
};

/// Recognises `bitmap` (pf1bit, gray pf8bit or pf24bit; other formats are copied to pf24bit)
/// with `engine`; resolutions in pixels per inch, 0 when unknown.
TRecognisedFrame RecogniseBitmap(TOcrEngine& engine, const TBitmap& bitmap, double xres,
                                 double yres);

/// Recognisers for the pages of one conversion, made when first needed and kept for the
/// next page: loading the models takes longer than a small page. Any thread.
class TOcrEnginePool {
public:
    explicit TOcrEnginePool(std::string languages) : FLanguages(std::move(languages)) {}
    /// An engine for the caller's page; given back by Release.
    std::unique_ptr<TOcrEngine> Acquire();
    void Release(std::unique_ptr<TOcrEngine> engine);

private:
    std::string FLanguages;
    std::mutex FMutex;
    std::vector<std::unique_ptr<TOcrEngine>> FIdle;
};

/// Recognises the frames `frames` of the TIFF file `source` on up to `depth` threads, at
/// most `depth` frames ahead of the one taken last (so memory holds at most `depth` decoded
/// frames). Each thread reads the file through a handle of its own. A frame that cannot be
/// read or recognised ahead comes back with its error; the conversion meets a damaged frame
/// in its own order anyway.
class TRecognitionAhead {
public:
    TRecognitionAhead(TOcrEnginePool& pool, const std::string& source, std::vector<unsigned> frames,
                      unsigned depth);
    ~TRecognitionAhead();
    TRecognitionAhead(const TRecognitionAhead&) = delete;
    TRecognitionAhead& operator=(const TRecognitionAhead&) = delete;

    /// The recognised frame frames[index]; indices are taken in increasing order.
    TRecognisedFrame Take(std::size_t index);

private:
    void Schedule();
    TRecognisedFrame Recognise(unsigned frame);

    TOcrEnginePool& FPool;
    std::string FSource;
    std::vector<unsigned> FFrames;
    unsigned FDepth;
    std::size_t FNext = 0; ///< the next index to schedule
    std::vector<std::pair<std::size_t, std::future<TRecognisedFrame>>> FPending;
};

/// Draws the words of `frame` as invisible text over the current page, whose image covers
/// `box` (native units): words in reading order, each stretched to its width on the image,
/// a space after every word but a line's last, sized from its line's height and set on the
/// line's baseline, turned as the page's text is turned.
void DrawTextLayer(TzkPDFEngine& engine, const TRecognisedFrame& frame, const TPageBox& box);

} // namespace pressglint

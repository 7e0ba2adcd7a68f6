// Recognition of the frames ahead of the writer, and the invisible text layer drawn over a
// page's image.
#include "app/OcrLayer.h"

#include "app/Navigation.h"
#include "engine/zkTextSettings.h"
#include "pdf/zkPDFEng.h"
#include "platform/graphics/Graphics.h"
#include "platform/imaging/GdiPlus.h"
#include "platform/text/FontService.h"
#include "platform/text/Unicode.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace pressglint {

namespace {

/// The face of the text layer: its glyphs are never shown, only their widths matter (each
/// word is stretched to its image), and it holds every character of the Latin scripts.
constexpr const char16_t* CLayerFace = u"Arial";
/// The size the face is measured at: large, so that whole-pixel measuring costs nothing.
constexpr int CMeasureSize = 400;
/// The height of a line's tall letters (capitals, ascenders) in em: the line's height above
/// its baseline gives its em.
constexpr double CAscenderEm = 0.7;
/// A line of a paragraph whose height above its baseline is within these factors of the
/// paragraph's typical line takes the typical height (type of one size).
constexpr double CSameSizeBelow = 0.75, CSameSizeAbove = 1.3;

bool IsGrayFrame(const TFrameInfo& info) {
    return (info.Photometric == 0 || info.Photometric == 1) && info.SamplesPerPixel <= 2;
}

/// The layer face's ascent (the text's top above its baseline, as the writer places it) and
/// the natural widths of words, per em.
class TLayerMetrics {
public:
    explicit TLayerMetrics(const TzkPDFEngine& engine) : FEngine(engine) {
        FFont.Name = CLayerFace;
        FFont.Size = CMeasureSize;
        FEm = CMeasureSize * 96.0 / 72;
        FAscent = GetTextMetricsW(GetFontHandle(FFont)).tmAscent / FEm;
    }
    double Ascent() const { return FAscent; }
    double Width(std::u16string_view text) const { return FEngine.TextSizeW(text, FFont).cx / FEm; }

private:
    const TzkPDFEngine& FEngine;
    TFont FFont;
    double FEm = 1;
    double FAscent = 0.9;
};

} // namespace

TRecognisedFrame RecogniseBitmap(TOcrEngine& engine, const TBitmap& bitmap, double xres,
                                 double yres) {
    TRecognisedFrame frame;
    frame.Width = bitmap.Width();
    frame.Height = bitmap.Height();
    TOcrImage image;
    image.Width = bitmap.Width();
    image.Height = bitmap.Height();
    image.XResolution = xres;
    image.YResolution = yres;
    const TBitmap* source = &bitmap;
    TBitmap copy;
    const std::vector<TColor>& palette = bitmap.Palette();
    if (bitmap.PixelFormat() == TPixelFormat::pf1bit && palette.size() == 2 &&
        (palette[0] & 0xFFFFFF) == 0 && (palette[1] & 0xFFFFFF) == 0xFFFFFF) {
        image.Format = TOcrImage::TFormat::ofBilevel;
    } else if (bitmap.PixelFormat() == TPixelFormat::pf8bit && bitmap.IsGrayscale()) {
        image.Format = TOcrImage::TFormat::ofGray;
    } else if (bitmap.PixelFormat() == TPixelFormat::pf24bit) {
        image.Format = TOcrImage::TFormat::ofBGR;
    } else {
        copy.Assign(bitmap);
        copy.SetPixelFormat(TPixelFormat::pf24bit);
        source = &copy;
        image.Format = TOcrImage::TFormat::ofBGR;
    }
    image.Pixels = source->ScanLine(0);
    image.Stride = source->Stride();
    frame.Page = engine.Recognise(image);
    return frame;
}

std::unique_ptr<TOcrEngine> TOcrEnginePool::Acquire() {
    {
        const std::lock_guard lock(FMutex);
        if (!FIdle.empty()) {
            std::unique_ptr<TOcrEngine> engine = std::move(FIdle.back());
            FIdle.pop_back();
            return engine;
        }
    }
    return std::make_unique<TOcrEngine>(FLanguages);
}

void TOcrEnginePool::Release(std::unique_ptr<TOcrEngine> engine) {
    const std::lock_guard lock(FMutex);
    FIdle.push_back(std::move(engine));
}

TRecognitionAhead::TRecognitionAhead(TOcrEnginePool& pool, const std::string& source,
                                     std::vector<unsigned> frames, unsigned depth)
    : FPool(pool), FSource(source), FFrames(std::move(frames)), FDepth(std::max(1U, depth)) {
    Schedule();
}

TRecognitionAhead::~TRecognitionAhead() {
    for (auto& [index, result] : FPending) {
        if (result.valid()) {
            result.wait();
        }
    }
}

void TRecognitionAhead::Schedule() {
    while (FNext < FFrames.size() && FPending.size() < FDepth) {
        const unsigned frame = FFrames[FNext];
        FPending.emplace_back(
            FNext, std::async(std::launch::async, [this, frame] { return Recognise(frame); }));
        ++FNext;
    }
}

TRecognisedFrame TRecognitionAhead::Recognise(unsigned frame) {
    TRecognisedFrame result;
    try {
        TGPBitmap tiff(FSource);
        tiff.SelectActiveFrame(FrameDimensionPage, frame);
        const TFrameInfo& info = tiff.FrameInfo();
        TBitmap bitmap;
        if (info.Bilevel()) {
            tiff.DecodeBilevel(bitmap);
        } else {
            tiff.DecodeFrame(bitmap);
            if (IsGrayFrame(info)) {
                bitmap.SetPixelFormat(TPixelFormat::pf8bit);
            }
        }
        const bool turned = info.Orientation >= 5;
        const double xres = turned ? info.YResolution : info.XResolution;
        const double yres = turned ? info.XResolution : info.YResolution;
        std::unique_ptr<TOcrEngine> engine = FPool.Acquire();
        result = RecogniseBitmap(*engine, bitmap, xres, yres);
        FPool.Release(std::move(engine));
    } catch (...) {
        result = {};
        result.Error = std::current_exception();
    }
    return result;
}

TRecognisedFrame TRecognitionAhead::Take(std::size_t index) {
    while (FPending.empty() || FPending.front().first < index) {
        if (!FPending.empty()) {
            FPending.erase(FPending.begin()); // a frame passed over (failed in the writer)
        } else if (FNext <= index) {
            FNext = index;
        }
        Schedule();
        if (FPending.empty()) {
            return {};
        }
    }
    TRecognisedFrame result = FPending.front().second.get();
    FPending.erase(FPending.begin());
    Schedule();
    return result;
}

void DrawTextLayer(TzkPDFEngine& engine, const TRecognisedFrame& frame, const TPageBox& box) {
    const TOcrPage& page = frame.Page;
    if (page.Paragraphs.empty() || frame.Width <= 0 || frame.Height <= 0) {
        return;
    }
    const TLayerMetrics metrics(engine);
    // Native units a frame pixel, across and down.
    const double sx = box.Width / frame.Width, sy = box.Height / frame.Height;
    const int o = page.Orientation;
    // Along a line (the direction of reading) and across it, in native units a pixel.
    const double along = o % 180 == 0 ? sx : sy, across = o % 180 == 0 ? sy : sx;

    const TFont savedFont = engine.Font();
    const TBrush savedBrush = engine.Brush();
    const TzkTextEffects savedEffects = engine.TextEffects();
    const std::int32_t savedRotation = engine.TextRotation();
    engine.Font().Name = CLayerFace;
    engine.Font().Style = 0;
    engine.Brush().Style = TBrushStyle::bsClear;
    engine.TextEffects().SetTextRenderMode(TzkTextRenderMode::trmInvisible);
    engine.TextEffects().SetTextRise(TzkTextRise::trNormal);
    engine.SetTextRotation((360 - o) % 360);
    // The baseline at a line's middle, across the line (pixels), and the height of the line
    // above it.
    const auto geometry = [o](const TOcrLine& line) {
        const TOcrBox& lb = line.Box;
        const double baseY = (line.BaselineY1 + line.BaselineY2) / 2.0;
        const double baseX = (line.BaselineX1 + line.BaselineX2) / 2.0;
        switch (o) {
        case 90:
            return std::pair{baseX, lb.Right - baseX};
        case 180:
            return std::pair{baseY, lb.Bottom - baseY};
        case 270:
            return std::pair{baseX, baseX - lb.Left};
        default:
            return std::pair{baseY, baseY - lb.Top};
        }
    };
    for (const TOcrParagraph& paragraph : page.Paragraphs) {
        // The lines of a paragraph share their type size unless one is clearly taller or
        // shorter: accents above capitals raise a line's box, a line without tall letters
        // lowers it, and readers join lines of one size more surely.
        std::vector<double> heights;
        for (const TOcrLine& line : paragraph.Lines) {
            heights.push_back(geometry(line).second);
        }
        std::nth_element(heights.begin(), heights.begin() + heights.size() / 2, heights.end());
        const double typical = heights[heights.size() / 2];
        for (const TOcrLine& line : paragraph.Lines) {
            const TOcrBox& lb = line.Box;
            auto [base, above] = geometry(line);
            if (above > typical * CSameSizeBelow && above < typical * CSameSizeAbove) {
                above = typical;
            }
            if (above <= 0) {
                above = (o % 180 == 0 ? lb.Height() : lb.Width()) * 0.75;
            }
            const double em = above * across / CAscenderEm; // native units
            const int points = std::max(1, static_cast<int>(std::lround(em * 72 / 96)));
            engine.Font().Size = points;
            const double size = points * 96.0 / 72; // the em as written, native units
            const double ascent = metrics.Ascent() * size;
            for (std::size_t w = 0; w < line.Words.size(); ++w) {
                const TOcrWord& word = line.Words[w];
                const std::u16string text = Utf8ToUtf16Replacing(word.Text);
                const double natural = metrics.Width(text) * size;
                const TOcrBox& b = word.Box;
                const double length = (o % 180 == 0 ? b.Width() : b.Height()) * along;
                if (natural <= 0 || length <= 0) {
                    continue;
                }
                engine.TextEffects().SetHorizontalScaling(100 * length / natural);
                // The text's top-left corner: its start on the line, lifted from the
                // baseline by the face's ascent.
                double x = 0, y = 0;
                switch (o) {
                case 90:
                    x = base * sx + ascent, y = b.Top * sy;
                    break;
                case 180:
                    x = b.Right * sx, y = base * sy + ascent;
                    break;
                case 270:
                    x = base * sx - ascent, y = b.Bottom * sy;
                    break;
                default:
                    x = b.Left * sx, y = base * sy - ascent;
                    break;
                }
                engine.TextOut(x, y, w + 1 < line.Words.size() ? text + u" " : text);
            }
        }
    }
    engine.Font() = savedFont;
    engine.Brush() = savedBrush;
    engine.SetTextEffects(savedEffects);
    engine.SetTextRotation(savedRotation);
}

} // namespace pressglint

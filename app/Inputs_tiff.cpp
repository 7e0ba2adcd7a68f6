// TIFF files through the imaging service: the frames that are pages (reduced-resolution ones
// left out), each drawn by the way of storing that the conversion mode and the frame's data
// call for, with the Group 4 data of the frames ahead checked (or, with --bilevel jbig2, the
// two-colour frames ahead coded) on other threads.
#include "app/Inputs.h"

#include "app/FramePassthrough.h"
#include "app/Group4Lookahead.h"
#include "app/JBIG2Lookahead.h"
#include "app/OcrLayer.h"
#include "engine/zkConsts3.h"
#include "engine/zkImageSettings.h"
#include "engine/zkImageSizing.h"
#include "engine/zkUtils3.h"
#include "pdf/zkCCITT.h"
#include "pdf/zkPDFEng.h"
#include "platform/graphics/Jpeg.h"
#include "platform/graphics/Streams.h"
#include "platform/imaging/GdiPlus.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace pressglint {

namespace {

/// A frame's page in native units (1/96 inch). The frame is drawn over the whole page at
/// the input resolution CPixelsPerInch: the measurement unit is then the native unit, and
/// the writer's page scale is 1, exact for every resolution.
using TFramePage = TPageBox;

TFramePage FramePage(TGPBitmap& tiff, TPageSizeRule rule) {
    float w = 0, h = 0;
    tiff.GetDimension(w, h);
    const TFrameInfo& info = tiff.FrameInfo();
    // The resolutions are stored for the frame's rows and columns as stored; a frame turned
    // by a quarter (orientation 5 to 8) has them the other way round, like its size.
    const bool turned = info.Orientation >= 5;
    const double xres = turned ? info.YResolution : info.XResolution;
    const double yres = turned ? info.XResolution : info.YResolution;
    return PageBoxFor(static_cast<double>(w), static_cast<double>(h), xres, yres, rule);
}

/// Loads the active frame, re-encoded as a baseline JPEG in memory, into `jpeg`.
void LoadFrameAsJPEG(TGPBitmap& tiff, TJPEGImage& jpeg) {
    TMemoryStream stream;
    tiff.SaveToJPEGStream(stream, FrameJPEGQuality);
    jpeg.LoadFromBytes(stream.TakeData());
}

/// Draws `graphic` into `rect`, stored in `format`; with `gray` (a gray bitmap) one sample a
/// pixel is stored.
void DrawAs(TzkPDFEngine& engine, const TzkRect& rect, TzkOutputImageFormat format,
            const TGraphic& graphic, bool gray = false) {
    engine.ImageSettings().SetOutputImageFormat(format);
    engine.ImageSettings().SetImagePixelFormat(gray ? TPixelFormat::pf8bit : TPixelFormat::pf24bit);
    engine.DrawImage(rect, graphic);
}

/// Whether the frame holds gray levels only: one gray sample a pixel, and perhaps alpha (which
/// the decoder composites onto white) or extra samples of other data (left out).
bool IsGrayFrame(const TFrameInfo& info) {
    return info.Photometric == 0 || info.Photometric == 1;
}

/// The frame's ICC profile where its decoded rows keep the frame's own colour values (gray
/// min-is-black, RGB, YCbCr turned into RGB), as the ways that store its own data keep it;
/// empty for any other frame.
std::vector<std::uint8_t> DecodedFrameProfile(TGPBitmap& tiff) {
    const TFrameInfo& info = tiff.FrameInfo();
    const bool own = !info.Bilevel() &&
                     (info.Photometric == 1 || info.Photometric == 2 || info.Photometric == 6);
    return own ? tiff.IccProfile() : std::vector<std::uint8_t>{};
}

/// Decoded rows of a gray frame are stored as gray: a third of the samples, or a gray JPEG.
void KeepGray(TBitmap& bitmap, bool gray) {
    if (gray) {
        bitmap.SetPixelFormat(TPixelFormat::pf8bit);
    }
}

// One function for each way of storing a frame (the README's --mode table); DrawFrame picks
// one for the mode and the frame's data. Each draws the active frame over `rect`, the whole
// page.

/// cmJPEG, the window's way: the frame saved as a JPEG at FrameJPEGQuality, which the writer
/// encodes again as JPEG.
void DrawWindowJPEG(TzkPDFEngine& engine, TGPBitmap& tiff, const TzkRect& rect) {
    TJPEGImage jpeg;
    LoadFrameAsJPEG(tiff, jpeg);
    DrawAs(engine, rect, TzkOutputImageFormat::ifJPEG, jpeg, jpeg.Grayscale());
}

/// Whether the frame is black and white: a bilevel frame of gray, not of a palette (whose two
/// colours are its own).
bool IsBlackAndWhiteFrame(const TFrameInfo& info) {
    return info.Bilevel() && !IsPaletteFrame(info);
}

/// A CMYK frame's inks encoded once as a CMYK JPEG: stored inverted under an Adobe marker, as
/// such JPEGs hold them, and drawn through /Decode.
void DrawCmykJPEG(TzkPDFEngine& engine, TGPBitmap& tiff, const TzkRect& rect) {
    TFrameSamples samples;
    tiff.DecodeSamples(samples);
    if (samples.Bits < 8) {
        // Inks kept at 1, 2 or 4 bits: 8 bits for the encoder.
        const unsigned bits = samples.Bits, max = (1u << bits) - 1;
        const std::size_t count = std::size_t{samples.Width} * 4;
        std::vector<std::uint8_t> eight(count * samples.Height);
        for (std::uint32_t y = 0; y < samples.Height; ++y) {
            const std::uint8_t* row = samples.Data.data() + y * samples.RowBytes;
            for (std::size_t i = 0; i < count; ++i) {
                const std::size_t bit = i * bits;
                const unsigned v = (row[bit >> 3] >> (8 - bits - (bit & 7))) & max;
                eight[y * count + i] = static_cast<std::uint8_t>(v * 255 / max);
            }
        }
        samples.Data = std::move(eight);
        samples.RowBytes = count;
    }
    for (std::uint8_t& v : samples.Data) {
        v = static_cast<std::uint8_t>(255 - v);
    }
    std::vector<std::uint8_t> jpeg = EncodeJpegRows(
        samples.Data.data(), samples.RowBytes, static_cast<int>(samples.Width),
        static_cast<int>(samples.Height), TJpegRows::jrCMYK, engine.ImageSettings().JPEGQuality());
    samples.Data = {};
    engine.DrawImageDirect(rect, JpegImage(std::move(jpeg), std::move(samples.IccProfile)));
}

/// cmJPEGOnce: the decoded frame encoded once as JPEG; gray and black-and-white frames as gray
/// JPEGs, CMYK frames as CMYK JPEGs (under PDF/A only with a profile of their own: device CMYK
/// has no place under the sRGB output intent, so such a frame is encoded as RGB).
void DrawEncodedFrameJPEG(TzkPDFEngine& engine, TGPBitmap& tiff, const TzkRect& rect) {
    const TFrameInfo& info = tiff.FrameInfo();
    const bool deviceCmykRefused = engine.IsArchival() && tiff.IccProfile().empty();
    if (IsCmykFrame(info) && tiff.SamplesReadable() && !deviceCmykRefused) {
        DrawCmykJPEG(engine, tiff, rect);
        return;
    }
    const bool gray = IsBlackAndWhiteFrame(info) || IsGrayFrame(info);
    TBitmap bitmap;
    if (IsBlackAndWhiteFrame(info)) {
        tiff.DecodeBilevel(bitmap);
    } else {
        tiff.DecodeFrame(bitmap);
    }
    KeepGray(bitmap, gray);
    DrawEncodedJPEG(engine, rect, bitmap, gray, DecodedFrameProfile(tiff));
}

/// A two-colour frame as Group 4 fax data. Its own Group 4 data (`ahead`, when
/// TGroup4Lookahead read and checked it) goes into the PDF as it is when every reader will
/// decode it alike; any other data (damaged, or only what a lenient decoder tolerates) is
/// decoded, so that damage ends the conversion with an error, and coded again. False, with
/// nothing drawn, for a palette frame whose data does not pass through: it is stored as any
/// other palette frame is.
bool DrawGroup4(TzkPDFEngine& engine, TGPBitmap& tiff, const TzkRect& rect,
                std::optional<TCheckedGroup4> ahead) {
    const TFrameInfo& info = tiff.FrameInfo();
    if (IsGroup4Passthrough(info)) {
        tiff.CheckPixelLimit();
        TCheckedGroup4 frame;
        if (ahead && ahead->Width == info.Width && ahead->Height == info.Height) {
            frame = std::move(*ahead);
        } else {
            frame.Data = tiff.RawStrip(0);
            frame.WellFormed =
                IsWellFormedGroup4(frame.Data.data(), frame.Data.size(),
                                   static_cast<int>(info.Width), static_cast<int>(info.Height));
        }
        if (frame.WellFormed && IsPaletteFrame(info)) {
            engine.DrawImageDirect(rect, PaletteGroup4Image(tiff, std::move(frame.Data)));
            return true;
        }
        if (frame.WellFormed) {
            TMemoryStream data(std::move(frame.Data));
            engine.DrawCCITTDirect(rect, static_cast<int>(info.Width),
                                   static_cast<int>(info.Height), data, Group4BlackIs1(info));
            return true;
        }
    }
    if (IsPaletteFrame(info)) {
        return false;
    }
    TBitmap bitmap;
    tiff.DecodeBilevel(bitmap);
    DrawAs(engine, rect, TzkOutputImageFormat::ifCCITT4, bitmap);
    return true;
}

/// A two-colour frame coded as JBIG2 (--bilevel jbig2): `ahead`, when TJBIG2Lookahead coded the
/// frame, else decoded and coded now.
void DrawJBIG2(TzkPDFEngine& engine, TGPBitmap& tiff, const TzkRect& rect,
               std::optional<TzkDirectImage> ahead) {
    float w = 0, h = 0;
    tiff.GetDimension(w, h);
    if (ahead && ahead->Width == static_cast<std::int32_t>(w) &&
        ahead->Height == static_cast<std::int32_t>(h)) {
        engine.DrawImageDirect(rect, std::move(*ahead));
    } else {
        engine.DrawImageDirect(rect, JBIG2FrameImage(tiff));
    }
}

/// The frame's own samples and colour model, Flate-compressed (IsSampleFrame frames).
void DrawSamples(TzkPDFEngine& engine, TGPBitmap& tiff, const TzkRect& rect) {
    engine.DrawImageDirect(rect, FrameSamplesImage(tiff));
}

/// cmAuto, a frame stored as JPEG: decoded once (so that damage fails as on the other ways),
/// then stored with its own JPEG data, as it is or merged from its pieces; where that data
/// cannot stand alone, the decoded frame is encoded once as JPEG.
void DrawStoredJPEG(TzkPDFEngine& engine, TGPBitmap& tiff, const TzkRect& rect) {
    const TFrameInfo& info = tiff.FrameInfo();
    TBitmap bitmap;
    tiff.DecodeFrame(bitmap);
    std::vector<std::uint8_t> jpeg;
    // Only new-style JPEG data can stand alone; libtiff gives no raw strip of the old style,
    // whose frames get one JPEG encoding.
    if (IsNewStyleJPEG(info) && info.StripCount == 1) {
        jpeg = StandaloneFrameJPEG(info, tiff.RawStrip(0), tiff.JPEGTables());
    }
    std::string reason; // why the data could not be merged (the frame is encoded once)
    if (jpeg.empty() && IsNewStyleJPEG(info)) {
        jpeg = MergedFrameJPEG(tiff, reason);
    }
    if (jpeg.empty()) {
        const bool gray = IsGrayFrame(info);
        KeepGray(bitmap, gray);
        DrawEncodedJPEG(engine, rect, bitmap, gray, DecodedFrameProfile(tiff));
    } else if (std::vector<std::uint8_t> profile = tiff.IccProfile();
               !profile.empty() || IsCmykFrame(info)) {
        // CMYK inks as the frame stores them: /DeviceCMYK, no /Decode.
        engine.DrawImageDirect(rect, JpegImage(std::move(jpeg), std::move(profile)));
    } else {
        TMemoryStream data(std::move(jpeg));
        engine.DrawJPEGDirect(rect, bitmap.Width(), bitmap.Height(), data);
    }
}

/// Any other frame: its decoded rows, Flate-compressed (gray ones as gray).
void DrawDecoded(TzkPDFEngine& engine, TGPBitmap& tiff, const TzkRect& rect) {
    TBitmap bitmap;
    tiff.DecodeFrame(bitmap);
    const bool gray = IsGrayFrame(tiff.FrameInfo());
    KeepGray(bitmap, gray);
    DrawAs(engine, rect, TzkOutputImageFormat::ifBMP, bitmap, gray);
}

/// What the threads ahead made of a frame: its Group 4 data as TGroup4Lookahead read and
/// checked it, or its JBIG2 image as TJBIG2Lookahead coded it, when they did.
struct TFrameAhead {
    std::optional<TCheckedGroup4> Group4;
    std::optional<TzkDirectImage> JBIG2;
};

/// Draws the active frame over `page` in the way of storing that the options' mode and
/// bilevel coding and the frame's data call for.
void DrawFrame(TzkPDFEngine& engine, TGPBitmap& tiff, const TFramePage& page,
               const TConversionOptions& options, TFrameAhead ahead) {
    const TConversionMode mode = options.Mode;
    // The whole page. In the window's rule it is the frame's size: where DrawImage(0, 0, ...)
    // puts the frame, at its own size.
    const TzkRect rect = zkRect(0, 0, page.Width, page.Height);
    if (mode == TConversionMode::cmJPEG) {
        DrawWindowJPEG(engine, tiff, rect);
        return;
    }
    if (mode == TConversionMode::cmJPEGOnce) {
        DrawEncodedFrameJPEG(engine, tiff, rect);
        return;
    }
    // cmLossless and cmAuto: nothing lost that the file holds.
    const TFrameInfo& info = tiff.FrameInfo();
    if (engine.IsArchival() && info.Photometric == 5 /* separated */ && tiff.IccProfile().empty()) {
        // PDF/A under the sRGB output intent holds no device CMYK: the frame is decoded to RGB
        // (as the JPEG ways store it too), exactly as the decoder turns it.
        DrawDecoded(engine, tiff, rect);
        return;
    }
    if (info.Bilevel() && options.Bilevel == TzkBilevelCoding::bcJBIG2) {
        DrawJBIG2(engine, tiff, rect, std::move(ahead.JBIG2));
        return;
    }
    if (info.Bilevel() && DrawGroup4(engine, tiff, rect, std::move(ahead.Group4))) {
        return;
    }
    // In auto mode a frame stored as JPEG keeps its JPEG data rather than its samples.
    if (mode == TConversionMode::cmAuto && IsStoredAsJPEG(info)) {
        DrawStoredJPEG(engine, tiff, rect);
    } else if (IsSampleFrame(tiff)) {
        DrawSamples(engine, tiff, rect);
    } else {
        DrawDecoded(engine, tiff, rect);
    }
}

/// The frames that are pages: the full-resolution ones, when there are any (thumbnails,
/// pyramid levels and transparency masks in the chain are not pages of their own); else every
/// frame.
std::vector<unsigned> PageFrames(TGPBitmap& tiff, unsigned count) {
    std::vector<unsigned> pages;
    for (unsigned i = 0; i < count; ++i) {
        bool reduced = false;
        try {
            tiff.SelectActiveFrame(FrameDimensionPage, i);
            const TFrameInfo& info = tiff.FrameInfo();
            reduced = info.ReducedResolution() || info.TransparencyMask();
        } catch (const EGdipError&) {
            // A frame that cannot be read counts as a page: its own turn reports it (or
            // leaves it out with SkipDamaged).
        }
        if (!reduced) {
            pages.push_back(i);
        }
    }
    if (pages.empty()) {
        for (unsigned i = 0; i < count; ++i) {
            pages.push_back(i);
        }
    }
    return pages;
}

} // namespace

void DrawEncodedJPEG(TzkPDFEngine& engine, const TzkRect& rect, TBitmap& bitmap, bool gray,
                     std::vector<std::uint8_t> profile) {
    if (profile.empty()) {
        DrawAs(engine, rect, TzkOutputImageFormat::ifJPEG, bitmap, gray);
        return;
    }
    TzkImageSettings& settings = engine.ImageSettings();
    settings.SetOutputImageFormat(TzkOutputImageFormat::ifJPEG);
    settings.SetImagePixelFormat(gray ? TPixelFormat::pf8bit : TPixelFormat::pf24bit);
    const std::unique_ptr<TMemoryStream> data =
        engine.GetBitmapAsJPGGIFStream(bitmap, true, settings.JPEGQuality());
    engine.DrawImageDirect(rect, JpegImage(data->TakeData(), std::move(profile)));
}

std::vector<unsigned> TiffPageFrames(const std::string& source) {
    TGPBitmap tiff(source, TGPBitmap::TReadBy::rbDescriptor);
    return PageFrames(tiff, tiff.GetFrameCount(FrameDimensionPage));
}

void AddTiffPages(TConvertedDocument& document, const std::string& source,
                  const std::vector<unsigned>& pageFrames) {
    const TConversionOptions& options = document.Options();
    TGPBitmap tiff(source);
    const unsigned frameCount = tiff.GetFrameCount(FrameDimensionPage);
    if (tiff.DirectoriesLoop() && options.Warning) {
        options.Warning(source + ": the file's directories form a loop after page " +
                        std::to_string(frameCount) + "; the pages before it are converted");
    }
    const auto frames = static_cast<unsigned>(pageFrames.size());
    // Group 4 frames are checked ahead only where they may be passed through, and where there
    // is a frame ahead; with --bilevel jbig2 the two-colour frames are coded ahead instead.
    const bool passthrough =
        options.Mode == TConversionMode::cmAuto || options.Mode == TConversionMode::cmLossless;
    const unsigned checkThreads =
        !passthrough || frames < 2
            ? 1
            : std::min(frames, options.CheckThreads != 0 ? options.CheckThreads
                                                         : TGroup4Lookahead::DefaultDepth());
    const bool jbig2 = options.Bilevel == TzkBilevelCoding::bcJBIG2;
    TGroup4Lookahead ahead(source, frameCount, jbig2 ? 1 : checkThreads);
    TJBIG2Lookahead coded(source, frameCount, jbig2 ? checkThreads : 1);
    // Text recognition runs ahead of the writer, on frames read through handles of its own.
    std::unique_ptr<TRecognitionAhead> recognition;
    if (document.OcrPool() != nullptr) {
        recognition = std::make_unique<TRecognitionAhead>(*document.OcrPool(), source, pageFrames,
                                                          document.OcrJobs());
    }
    for (unsigned i = 0; i < frames; ++i) {
        try {
            tiff.SelectActiveFrame(FrameDimensionPage, pageFrames[i]);
            const TFramePage page =
                document.BeginPage(FramePage(tiff, options.PageSize), source, i);
            DrawFrame(document.Engine(), tiff, page, options,
                      {ahead.Take(pageFrames[i]), coded.Take(pageFrames[i])});
            const TFrameInfo& info = tiff.FrameInfo();
            std::shared_ptr<const TRecognisedFrame> recognised;
            if (recognition) {
                recognised = std::make_shared<TRecognisedFrame>(recognition->Take(i));
            }
            document.PageDrawn({.Source = source,
                                .Frame = i,
                                .Gray = IsBlackAndWhiteFrame(info) || IsGrayFrame(info),
                                .Decode = [&tiff](TBitmap& target) { tiff.DecodeFrame(target); },
                                .Recognised = std::move(recognised)});
        } catch (...) {
            document.PageFailed(source, i, std::current_exception());
        }
    }
}

} // namespace pressglint

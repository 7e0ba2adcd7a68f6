// Frames that go into the PDF as their own samples, in their own colour model: gray, RGB,
// CMYK and palettes, with the frame's ICC profile; and two-colour palette frames
// whose Group 4 data passes through.

#include "app/FramePassthrough.h"

#include "pdf/zkPDFSamples.h"
#include "platform/graphics/Graphics.h"

#include <algorithm>

namespace pressglint {

namespace {

TzkDirectColorSpace SpaceOf(TSampleModel model) {
    switch (model) {
    case TSampleModel::smGray:
        return TzkDirectColorSpace::dcGray;
    case TSampleModel::smCMYK:
        return TzkDirectColorSpace::dcCMYK;
    default:
        return TzkDirectColorSpace::dcRGB; // RGB, and the palette's entries
    }
}

} // namespace

bool IsSampleFrame(TGPBitmap& tiff) {
    const TFrameInfo& info = tiff.FrameInfo();
    if (info.Bilevel() && !IsPaletteFrame(info)) {
        return false;
    }
    return tiff.SamplesReadable();
}

TzkDirectImage FrameSamplesImage(TGPBitmap& tiff) {
    TFrameSamples samples;
    samples.RowLead = 1; // the PNG predictor's tag byte
    tiff.DecodeSamples(samples);
    TzkDirectImage image;
    image.Width = static_cast<std::int32_t>(samples.Width);
    image.Height = static_cast<std::int32_t>(samples.Height);
    image.BitsPerComponent = static_cast<int>(samples.Bits);
    image.ColorSpace = SpaceOf(samples.Model);
    image.Palette = std::move(samples.Palette);
    image.IccProfile = std::move(samples.IccProfile);
    TzkSampleRows rows;
    rows.Data = std::move(samples.Data);
    rows.RowBytes = samples.RowBytes;
    rows.Height = samples.Height;
    rows.PixelBytes = std::max(1u, samples.Components() * samples.Bits / 8);
    // Palette indexes and packed bits do not predict.
    const bool predict = samples.Model != TSampleModel::smIndexed && samples.Bits == 8;
    image.Filter = TzkDirectFilter::dfFlate;
    image.Data = DeflateSampleRows(rows, predict, predict ? SampleDeflateLevel : IndexDeflateLevel,
                                   image.Predictor);
    return image;
}

TzkDirectImage BitmapSamplesImage(const TBitmap& bitmap, std::vector<std::uint8_t> profile) {
    const bool gray = bitmap.PixelFormat() == TPixelFormat::pf8bit;
    const auto width = static_cast<std::size_t>(bitmap.Width());
    TzkSampleRows rows;
    rows.PixelBytes = gray ? 1 : 3;
    rows.RowBytes = width * rows.PixelBytes;
    rows.Height = static_cast<std::uint32_t>(bitmap.Height());
    rows.Data.resize((1 + rows.RowBytes) * rows.Height);
    for (int y = 0; y < bitmap.Height(); ++y) {
        const std::uint8_t* in = bitmap.ScanLine(y);
        std::uint8_t* out =
            rows.Data.data() + (1 + rows.RowBytes) * static_cast<std::size_t>(y) + 1;
        if (gray) {
            std::copy(in, in + width, out);
            continue;
        }
        for (std::size_t x = 0; x < width; ++x) { // blue, green, red to red, green, blue
            out[3 * x] = in[3 * x + 2];
            out[3 * x + 1] = in[3 * x + 1];
            out[3 * x + 2] = in[3 * x];
        }
    }
    TzkDirectImage image;
    image.Width = bitmap.Width();
    image.Height = bitmap.Height();
    image.ColorSpace = gray ? TzkDirectColorSpace::dcGray : TzkDirectColorSpace::dcRGB;
    image.IccProfile = std::move(profile);
    image.Filter = TzkDirectFilter::dfFlate;
    image.Data = DeflateSampleRows(rows, true, SampleDeflateLevel, image.Predictor);
    return image;
}

TzkDirectImage PaletteGroup4Image(TGPBitmap& tiff, std::vector<std::uint8_t> data) {
    const TFrameInfo& info = tiff.FrameInfo();
    TzkDirectImage image;
    image.Width = static_cast<std::int32_t>(info.Width);
    image.Height = static_cast<std::int32_t>(info.Height);
    image.BitsPerComponent = 1;
    image.ColorSpace = TzkDirectColorSpace::dcRGB;
    image.Palette = tiff.Palette();
    image.IccProfile = tiff.IccProfile();
    image.Filter = TzkDirectFilter::dfCCITT4;
    image.BlackIs1 = true; // the decoded bits are the stored indexes
    image.Data = std::move(data);
    return image;
}

} // namespace pressglint

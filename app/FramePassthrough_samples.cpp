// Frames that go into the PDF as their own samples, in their own colour model: gray, RGB,
// CMYK and palettes, with the frame's ICC profile; and two-colour palette frames
// whose Group 4 data passes through.

#include "app/FramePassthrough.h"

#include "pdf/zkPDFSamples.h"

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

#include "app/JBIG2Lookahead.h"

#include "app/FramePassthrough.h"
#include "pdf/zkJBIG2.h"
#include "platform/graphics/Graphics.h"
#include "platform/imaging/GdiPlus.h"

#include <future>

namespace pressglint {

TzkDirectImage JBIG2FrameImage(TGPBitmap& tiff) {
    TzkDirectImage image;
    image.BitsPerComponent = 1;
    image.Filter = TzkDirectFilter::dfJBIG2;
    if (IsPaletteFrame(tiff.FrameInfo()) && tiff.SamplesReadable()) {
        TFrameSamples samples;
        tiff.DecodeSamples(samples);
        if (samples.Model == TSampleModel::smIndexed && samples.Bits == 1 &&
            samples.Palette.size() == 6) {
            image.Width = static_cast<std::int32_t>(samples.Width);
            image.Height = static_cast<std::int32_t>(samples.Height);
            image.ColorSpace = TzkDirectColorSpace::dcRGB;
            image.Palette = std::move(samples.Palette);
            image.IccProfile = std::move(samples.IccProfile);
            // The indexes as they are: the decoded bits are the indexes.
            image.Data = EncodeJBIG2(BilevelRowsFromMemory(
                samples.Data.data() + samples.RowLead, samples.RowLead + samples.RowBytes,
                image.Width, image.Height, TzkBilevelRowFormat::brPacked1Bit));
            return image;
        }
    }
    TBitmap bitmap;
    tiff.DecodeBilevel(bitmap); // 0 black, 1 white
    image.Width = bitmap.Width();
    image.Height = bitmap.Height();
    image.ColorSpace = TzkDirectColorSpace::dcGray;
    image.Data = EncodeBitmapAsJBIG2(bitmap);
    return image;
}

TJBIG2Lookahead::TJBIG2Lookahead(const std::string& source, unsigned frames, unsigned depth) {
    if (depth < 2) {
        return;
    }
    FAhead.emplace(frames, depth, [source](unsigned index) {
        return std::async(std::launch::async, [source, index] {
            TGPBitmap tiff(source);
            tiff.SelectActiveFrame(FrameDimensionPage, index);
            if (!tiff.FrameInfo().Bilevel()) {
                throw EGdipError(GpStatus::InvalidParameter, "not a two-colour frame");
            }
            return JBIG2FrameImage(tiff);
        });
    });
}

std::optional<TzkDirectImage> TJBIG2Lookahead::Take(unsigned index) {
    return FAhead ? FAhead->Take(index) : std::nullopt;
}

} // namespace pressglint

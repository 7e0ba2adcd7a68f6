#include "app/JBIG2Lookahead.h"

#include "app/FramePassthrough.h"
#include "pdf/zkCCITT.h"
#include "pdf/zkJBIG2.h"
#include "platform/graphics/Graphics.h"
#include "platform/imaging/GdiPlus.h"

#include <cstring>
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

namespace {

/// Sets pixels [from, to) of a packed row to 1 (`one`) or 0.
void FillSpan(std::uint8_t* row, int from, int to, bool one) {
    for (int x = from; x < to;) {
        if ((x & 7) == 0 && to - x >= 8) {
            const int bytes = (to - x) / 8;
            std::memset(row + x / 8, one ? 0xFF : 0, static_cast<std::size_t>(bytes));
            x += bytes * 8;
            continue;
        }
        const auto bit = static_cast<std::uint8_t>(0x80u >> (x & 7));
        row[x >> 3] = static_cast<std::uint8_t>(one ? row[x >> 3] | bit : row[x >> 3] & ~bit);
        ++x;
    }
}

/// Group 4 data of a frame as packed rows, `stride` bytes apart: the code's black runs 1 and
/// its white ones 0 (the sample values as TIFF stores them) with `blackIsOne`, else the other
/// way round. Throws when the data is not well formed.
std::vector<std::uint8_t> Group4Rows(const std::vector<std::uint8_t>& data, int width, int height,
                                     bool blackIsOne, std::size_t stride) {
    std::vector<std::uint8_t> rows(stride * static_cast<std::size_t>(height),
                                   blackIsOne ? 0 : 0xFF);
    int y = 0;
    const bool ok =
        IsWellFormedGroup4(data.data(), data.size(), width, height, [&](const TzkRowChanges& c) {
            std::uint8_t* row = rows.data() + stride * static_cast<std::size_t>(y++);
            // The changes come in pairs: from white to black, and back (or the right edge).
            for (std::size_t i = 0; i < c.size(); i += 2) {
                FillSpan(row, c[i], i + 1 < c.size() ? c[i + 1] : width, blackIsOne);
            }
        });
    if (!ok) {
        throw EGdipError(GpStatus::InvalidParameter, "Group 4 data that is not well formed");
    }
    return rows;
}

} // namespace

TJBIG2Lookahead::TJBIG2Lookahead(const std::string& source, unsigned frames, unsigned depth) {
    if (depth < 2) {
        return;
    }
    try {
        FReader = std::make_unique<TGPBitmap>(source, TGPBitmap::TReadBy::rbDescriptor);
    } catch (const std::exception&) {
        return; // the conversion codes every frame itself
    }
    FAhead.emplace(frames, depth, [this](unsigned index) { return Schedule(index); });
}

TJBIG2Lookahead::~TJBIG2Lookahead() = default;

std::future<TzkDirectImage> TJBIG2Lookahead::Schedule(unsigned index) {
    // The stored data is read here, in frame order through the one handle; the rows are
    // followed and coded on a thread of their own.
    FReader->SelectActiveFrame(FrameDimensionPage, index);
    const TFrameInfo& info = FReader->FrameInfo();
    if (!IsGroup4Passthrough(info)) {
        return {};
    }
    FReader->CheckPixelLimit();
    TzkDirectImage image;
    image.Width = static_cast<std::int32_t>(info.Width);
    image.Height = static_cast<std::int32_t>(info.Height);
    image.BitsPerComponent = 1;
    image.Filter = TzkDirectFilter::dfJBIG2;
    image.ColorSpace = TzkDirectColorSpace::dcGray;
    // The decoded bits: the sample values (palette indexes, or min-is-black gray) as they are;
    // min-is-white samples inverted, so that 0 is black.
    const bool values = Group4BlackIs1(info) || IsPaletteFrame(info);
    if (IsPaletteFrame(info)) {
        image.Palette = FReader->Palette();
        image.IccProfile = FReader->IccProfile();
        image.ColorSpace = TzkDirectColorSpace::dcRGB;
        if (image.Palette.size() != 6) {
            return {};
        }
    }
    std::vector<std::uint8_t> data = FReader->RawStrip(0);
    return std::async(
        std::launch::async, [image = std::move(image), data = std::move(data), values]() mutable {
            const std::size_t stride = (static_cast<std::size_t>(image.Width) + 7) / 8;
            const std::vector<std::uint8_t> rows =
                Group4Rows(data, image.Width, image.Height, values, stride);
            image.Data = EncodeJBIG2(BilevelRowsFromMemory(
                rows.data(), stride, image.Width, image.Height, TzkBilevelRowFormat::brPacked1Bit));
            return std::move(image);
        });
}

std::optional<TzkDirectImage> TJBIG2Lookahead::Take(unsigned index) {
    return FAhead ? FAhead->Take(index) : std::nullopt;
}

} // namespace pressglint

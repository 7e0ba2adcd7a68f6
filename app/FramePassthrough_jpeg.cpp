// JPEG-in-TIFF frames of several strips or tiles, or turned, merged into one JPEG from their
// DCT coefficients.

#include "app/FramePassthrough.h"

#include "engine/zkJPEGInfo.h"
#include "platform/imaging/JpegMerge.h"

namespace pressglint {

TzkDirectImage JpegImage(std::vector<std::uint8_t> jpeg, std::vector<std::uint8_t> profile) {
    const TzkJPEGInfo info = ReadJPEGInfo(jpeg.data(), jpeg.size());
    TzkDirectImage image;
    image.Width = info.Width;
    image.Height = info.Height;
    image.ColorSpace = info.Components == 1   ? TzkDirectColorSpace::dcGray
                       : info.Components == 4 ? TzkDirectColorSpace::dcCMYK
                                              : TzkDirectColorSpace::dcRGB;
    image.InvertedComponents = info.InvertedCMYK();
    image.IccProfile = std::move(profile);
    image.Filter = TzkDirectFilter::dfDCT;
    image.Data = std::move(jpeg);
    return image;
}

std::vector<std::uint8_t> MergedFrameJPEG(TGPBitmap& tiff, std::string& reason) {
    const TFrameInfo& info = tiff.FrameInfo();
    const bool gray = info.SamplesPerPixel == 1 && info.Photometric == 1;
    const bool rgb = info.SamplesPerPixel == 3 && info.Photometric == 2;
    const bool ycbcr = info.SamplesPerPixel == 3 && info.Photometric == 6;
    const bool cmyk = IsCmykFrame(info) && info.SamplesPerPixel == 4;
    if (!IsNewStyleJPEG(info) || info.BitsPerSample != 8 || !(gray || rgb || ycbcr || cmyk) ||
        info.StripCount == 0) {
        reason = "not JPEG data of 8-bit gray, RGB, YCbCr or CMYK samples";
        return {};
    }
    const TFramePieces layout = tiff.PieceLayout();
    if (layout.Planes != 1) {
        reason = "samples in separate planes";
        return {};
    }
    tiff.CheckPixelLimit();
    TJpegMergeFrame frame;
    frame.Width = info.Width;
    frame.Height = info.Height;
    frame.Orientation = info.Orientation;
    frame.Tables = tiff.JPEGTables();
    frame.Rgb = rgb;
    frame.Cmyk = cmyk;
    frame.PieceWidth = layout.PieceWidth;
    frame.PieceHeight = layout.PieceHeight;
    std::vector<TJpegPiece> pieces(info.StripCount);
    for (std::uint32_t i = 0; i < info.StripCount; ++i) {
        pieces[i].Data = tiff.RawStrip(i);
        if (layout.PieceWidth == 0 || layout.PieceHeight == 0) {
            reason = "no piece size";
            return {};
        }
        const std::uint32_t across = (info.Width + layout.PieceWidth - 1) / layout.PieceWidth;
        pieces[i].X = i % across * layout.PieceWidth;
        pieces[i].Y = i / across * layout.PieceHeight;
    }
    std::vector<std::uint8_t> jpeg = MergeJpegPieces(frame, pieces, reason);
    if (jpeg.empty()) {
        return {};
    }
    // What a reader gets must show the frame, upright.
    float w = 0, h = 0;
    tiff.GetDimension(w, h);
    try {
        const TzkJPEGInfo merged = ReadJPEGInfo(jpeg.data(), jpeg.size());
        if (merged.Width != static_cast<int>(w) || merged.Height != static_cast<int>(h) ||
            merged.Components != info.SamplesPerPixel) {
            reason = "the merged JPEG does not show the frame";
            return {};
        }
    } catch (const ExInvalidImageFormat&) {
        reason = "the merged JPEG cannot be read";
        return {};
    }
    return jpeg;
}

} // namespace pressglint

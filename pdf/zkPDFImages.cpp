#include "pdf/zkPDFImages.h"

namespace pressglint {

void TzkPDFImageSettings::AssignFromItem(const TzkImageItem& item) {
    Assign(item.Settings());
    FBrush = item.Brush();
    FImageWidth = item.Width();
    FImageHeight = item.Height();
    FDisplayWidth = item.DisplayRect().Right - item.DisplayRect().Left;
    FDisplayHeight = item.DisplayRect().Bottom - item.DisplayRect().Top;
}

bool TzkPDFImageSettings::IsEqual(const TzkImageItem& item, int w0, int h0) const {
    const TzkImageSettings& os = item.Settings();
    if (os.OutputImageFormat() != OutputImageFormat()) {
        return false;
    }
    if (OutputImageFormat() == TzkOutputImageFormat::ifJPEG && os.JPEGQuality() != JPEGQuality()) {
        return false;
    }
    if (os.ImagePixelFormat() != ImagePixelFormat() || os.SourceDPI() != SourceDPI() ||
        os.AutoSize() != AutoSize() || os.Transparent() != Transparent()) {
        return false;
    }
    const double gw = w0;
    const double gh = h0;
    const bool mine = IsScaledImage(Fit(), gw, gh, FDisplayWidth, FDisplayHeight);
    const bool theirs =
        IsScaledImage(os.Fit(), gw, gh, item.DisplayRect().Width(), item.DisplayRect().Height());
    // The bitmap starts as a fill with the brush (GetImageAsBitmap): it shows where the image
    // is ANDed onto it or does not cover an unscaled item.
    const bool minePadded = !mine && !AutoSize() && (FImageWidth > gw || FImageHeight > gh);
    const bool theirsPadded =
        !theirs && !os.AutoSize() && (item.Width() > gw || item.Height() > gh);
    if ((Transparent() || minePadded || theirsPadded) && !(item.Brush() == FBrush)) {
        return false;
    }
    if (mine && theirs) {
        return true;
    }
    if (mine) {
        return gw == item.Width() && gh == item.Height();
    }
    if (theirs) {
        return gw == FImageWidth && gh == FImageHeight;
    }
    if (FImageWidth != item.Width() || FImageHeight != item.Height()) {
        return false;
    }
    if (Center() != os.Center()) {
        return gw == FImageWidth && gh == FImageHeight;
    }
    return true;
}

std::string ImageXObjectName(int resource, int variant) {
    if (variant >= 0 && variant <= 9) {
        return std::to_string(resource) + std::to_string(variant);
    }
    return std::to_string(resource) + "_" + std::to_string(variant);
}

} // namespace pressglint

/*
 * Copies a page thumbnail's encoding settings and resource index to another item, and tells
 * whether two items encode alike.
 */
#include "pdf/zkPDFThumbnails.h"

namespace pressglint {

void TzkPDFThumbnailItem::Assign(const TzkPDFThumbnailItem& source) {
    FOutputImageFormat = source.FOutputImageFormat;
    FImagePixelFormat = source.FImagePixelFormat;
    FJPEGQuality = source.FJPEGQuality;
    FIndexNo = source.FIndexNo;
}

bool TzkPDFThumbnailItem::IsEqual(const TzkPDFThumbnailItem& other) const {
    if (FImagePixelFormat != other.FImagePixelFormat ||
        FOutputImageFormat != other.FOutputImageFormat) {
        return false;
    }
    // Quality counts only for ifJPEG: two ifBMP items with qualities 80 and 100 are equal.
    return FOutputImageFormat != TzkOutputImageFormat::ifJPEG || FJPEGQuality == other.FJPEGQuality;
}

} // namespace pressglint

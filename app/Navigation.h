#pragma once
/// \file
/// Navigation aids of a converted PDF: an outline entry for every page and a thumbnail of
/// every page, both added while the pages are drawn (through TConversionOptions's
/// AfterFrame hook, so they work whatever way a frame reaches its page).

#include "app/Conversion.h"
#include "platform/graphics/Graphics.h"

#include <memory>
#include <string>

namespace pressglint {

/// The size of a page thumbnail: 1/ThumbnailDivisor of the frame's width and height,
/// rounded, at least one pixel.
inline constexpr int ThumbnailDivisor = 8;

/// "Page N".
std::u16string PageBookmarkTitle(int pageNo);

/// A copy of `source` reduced to `width` x `height` (each at least 1 and at most the
/// source's size): every pixel is the mean of the source pixels it covers. 24 bits a pixel.
std::unique_ptr<TBitmap> ReducedCopy(const TBitmap& source, int width, int height);

/// The JPEG quality of the thumbnails of gray pages.
inline constexpr int ThumbnailJPEGQuality = 75;

/// A copy of the 24-bit `source` as orientation `orientation` (EXIF/TIFF values) shows it:
/// mirrored or turned, as high as `source` is wide for 5 to 8.
std::unique_ptr<TBitmap> OrientedCopy(const TBitmap& source, std::uint16_t orientation);

/// Makes `options` add, after each frame is on its page, the outline entry "Page N" (when
/// `bookmarks`; N counts the pages of the PDF) and a thumbnail of the frame at
/// 1/ThumbnailDivisor of its size, stored as its page is (gray and two-colour frames: a gray
/// JPEG at ThumbnailJPEGQuality) (when `thumbnails`; the frame is decoded again for it). A
/// hook already set runs first.
void AddNavigation(TConversionOptions& options, bool bookmarks, bool thumbnails);

} // namespace pressglint

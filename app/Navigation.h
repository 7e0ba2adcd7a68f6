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

/// Makes `options` add, after each frame is on its page, the outline entry "Page N" (when
/// `bookmarks`) and a thumbnail of the frame at 1/ThumbnailDivisor of its size, added as an
/// image resource of its own (when `thumbnails`; the frames are read again from `source`).
/// A hook already set runs first.
void AddNavigation(TConversionOptions& options, const std::string& source, bool bookmarks,
                   bool thumbnails);

} // namespace pressglint

#pragma once
/// \file
/// Synthetic pages as the platform's bitmaps, for benchmarks that feed the engine.

#include "bench/support/BenchImages.h"
#include "platform/graphics/Graphics.h"

namespace pressglint::bench {

/// Makes `bitmap` pf24bit (BGR rows) with the pixels of `image` (gray or RGB).
void ToBitmap24(const TImage8& image, TBitmap& bitmap);

/// Makes `bitmap` pf1bit (0 black, 1 white) with the pixels of `page`.
void ToBitmap1(const TBilevel& page, TBitmap& bitmap);

} // namespace pressglint::bench

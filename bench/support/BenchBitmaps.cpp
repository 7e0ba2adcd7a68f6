#include "bench/support/BenchBitmaps.h"

namespace pressglint::bench {

void ToBitmap24(const TImage8& image, TBitmap& bitmap) {
    bitmap.SetSize(0, 0);
    bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    bitmap.SetSize(image.Width, image.Height);
    for (int y = 0; y < image.Height; ++y) {
        const std::uint8_t* src = image.Row(y);
        std::uint8_t* dst = bitmap.ScanLine(y);
        for (int x = 0; x < image.Width; ++x, dst += 3) {
            if (image.Samples == 3) {
                dst[0] = src[x * 3 + 2];
                dst[1] = src[x * 3 + 1];
                dst[2] = src[x * 3];
            } else {
                dst[0] = dst[1] = dst[2] = src[x];
            }
        }
    }
}

void ToBitmap1(const TBilevel& page, TBitmap& bitmap) {
    bitmap.SetSize(0, 0);
    bitmap.SetPixelFormat(TPixelFormat::pf1bit);
    bitmap.SetSize(page.Width, page.Height);
    bitmap.Palette() = {clBlack, clWhite};
    for (int y = 0; y < page.Height; ++y) {
        const std::uint8_t* src = page.Row(y);
        std::uint8_t* dst = bitmap.ScanLine(y);
        for (std::size_t i = 0; i < page.Stride(); ++i) {
            dst[i] = page.InkIsOne ? static_cast<std::uint8_t>(~src[i]) : src[i];
        }
    }
}

} // namespace pressglint::bench

/*
 * Computes where an image lands in its rectangle and what bitmap is rendered for it. FitImageItem
 * settles the item's box, and LayoutImageBitmap takes the size of such a box and decides between a
 * bitmap of the image's own size and one of the item's. Both ask IsScaledImage, so they agree on
 * whether the image is scaled or cropped. Nothing is kept between calls.
 */
#include "engine/zkImageSizing.h"

#include "platform/Exception.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <limits>

namespace pressglint {

double RoundHalfEven(double v) {
    // std::nearbyint follows the rounding mode; pin it to nearest-even for this call.
    const int mode = std::fegetround();
    if (mode == FE_TONEAREST) {
        return std::nearbyint(v);
    }
    std::fesetround(FE_TONEAREST);
    const double r = std::nearbyint(v);
    std::fesetround(mode);
    return r;
}

bool IsScaledImage(const TzkImageFit& fit, double gw, double gh, double displayWidth,
                   double displayHeight) {
    return fit.Stretch || (fit.KeepAspectRatio && (gw > displayWidth || gh > displayHeight));
}

TzkImageBox FitImageItem(double left, double top, double right, double bottom, int gw, int gh,
                         const TzkImageFit& fit, int pixelsPerInch) {
    TzkImageBox box;
    box.X = std::min(left, right);
    box.Y = std::min(top, bottom);
    box.Width = std::abs(right - left);
    box.Height = std::abs(bottom - top);
    box.DisplayLeft = box.X;
    box.DisplayTop = box.Y;
    box.DisplayRight = box.X + box.Width;
    box.DisplayBottom = box.Y + box.Height;
    const double dw = box.Width;
    const double dh = box.Height;
    const double gwd = gw;
    const double ghd = gh;

    // AutoSize wins over the other settings: the rectangle gives only the top-left corner, and the
    // size is neither rounded nor centred. At 96 native pixels per inch, 300 pixels with a
    // SourceDPI of 300 give a scale of 3.125 and a width of 96.
    if (fit.AutoSize) {
        if (fit.SourceDPI == -1) {
            box.Width = gwd;
            box.Height = ghd;
        } else {
            const double scale = static_cast<double>(fit.SourceDPI) / pixelsPerInch;
            box.Width = gwd / scale;
            box.Height = ghd / scale;
        }
        box.DisplayRight = box.X + box.Width;
        box.DisplayBottom = box.Y + box.Height;
        return box;
    }

    double w = 0, h = 0;
    if (IsScaledImage(fit, gwd, ghd, dw, dh)) {
        if (fit.KeepAspectRatio && gw > 0 && gh > 0) {
            const double q = gwd / ghd;
            // The longer side is fitted first, and the other side takes over if it then sticks
            // out. For 400 x 200 in 100 x 40, q is 2, the first try is 100 x 50, and the height
            // limit turns it into 80 x 40.
            if (gw > gh) {
                w = dw;
                h = dw / q;
                if (h > dh) {
                    h = dh;
                    w = dh * q;
                }
            } else {
                h = dh;
                w = dh * q;
                if (w > dw) {
                    w = dw;
                    h = dw / q;
                }
            }
        } else {
            w = dw;
            h = dh;
        }
    } else if (gwd <= dw && ghd <= dh) {
        w = gwd;
        h = ghd;
    } else {
        // One side too large is enough to take the whole rectangle: 50 x 300 in 100 x 100 gives
        // 100 x 100, which is then cropped rather than scaled.
        w = dw;
        h = dh;
    }
    box.Width = RoundHalfEven(w);
    box.Height = RoundHalfEven(h);
    if (fit.Center) {
        box.X += (dw - w) / 2;
        box.Y += (dh - h) / 2;
    }
    return box;
}

namespace {

std::int64_t Extent(double v) {
    const double r = RoundHalfEven(v);
    // Tested after rounding and before the cast, because converting NaN or an out-of-range double
    // to an integer is undefined.
    if (!std::isfinite(r) || r < 0 || r > std::numeric_limits<std::int32_t>::max()) {
        throw EOutOfResources("Image too large");
    }
    return static_cast<std::int64_t>(r);
}

} // namespace

TzkBitmapLayout LayoutImageBitmap(int gw, int gh, double w, double h, double dw, double dh,
                                  const TzkImageFit& fit, bool canStretch, bool canFrame) {
    TzkBitmapLayout layout;
    layout.Width = gw;
    layout.Height = gh;
    const bool scaled = IsScaledImage(fit, gw, gh, dw, dh);
    if (fit.AutoSize || (scaled && !canStretch)) {
        layout.Width = Extent(w);
        layout.Height = Extent(h);
        layout.StretchOver = true;
        return layout;
    }
    if (scaled) {
        return layout; // natural size; the output scales it
    }
    // Shown at its own size: an engine that frames keeps the bitmap at the image's size while
    // the image fits its rectangle; otherwise the bitmap has the item's size and shows the
    // image cropped (or padded with the brush) at one pixel per pixel.
    if (canFrame && !(dw < gw || dh < gh)) {
        return layout;
    }
    layout.Width = Extent(w);
    layout.Height = Extent(h);
    layout.Refill = true;
    if (fit.Center) {
        // Negative when the image is larger than the item, which crops both sides evenly: an item
        // 100 wide showing 300 pixels draws from -100.
        layout.DrawX = static_cast<std::int64_t>(RoundHalfEven((w - gw) / 2));
        layout.DrawY = static_cast<std::int64_t>(RoundHalfEven((h - gh) / 2));
    }
    return layout;
}

} // namespace pressglint

#pragma once
/// \file
/// The sizing rules of image items as pure functions: how an item's size follows from its
/// display rectangle, the image's pixel size and the image settings (FitImageItem), and how
/// the item is rendered into a bitmap (LayoutImageBitmap).

#include <cstdint>

namespace pressglint {

/// The image settings that take part in sizing.
struct TzkImageFit {
    bool AutoSize = false;
    bool Stretch = false;
    bool KeepAspectRatio = false;
    bool Center = false;
    int SourceDPI = 96; ///< -1: one source pixel is one native unit
};

/// Position and size of an image item, native units.
struct TzkImageBox {
    double X = 0, Y = 0, Width = 0, Height = 0;
    double DisplayLeft = 0, DisplayTop = 0, DisplayRight = 0, DisplayBottom = 0;
    double DisplayWidth() const { return DisplayRight - DisplayLeft; }
    double DisplayHeight() const { return DisplayBottom - DisplayTop; }
};

/// Rounds to the nearest integer, halves to even (the rounding of every sizing rule).
double RoundHalfEven(double v);

/// True when the image is scaled into its rectangle rather than shown at its own size:
/// Stretch, or KeepAspectRatio with an image that does not fit.
bool IsScaledImage(const TzkImageFit& fit, double gw, double gh, double displayWidth,
                   double displayHeight);

/// The item for an image of gw x gh pixels asked into the rectangle (left, top, right,
/// bottom), corners in any order. `pixelsPerInch` is the native resolution.
TzkImageBox FitImageItem(double left, double top, double right, double bottom, int gw, int gh,
                         const TzkImageFit& fit, int pixelsPerInch);

/// How an item is rendered into a bitmap for the output engine.
struct TzkBitmapLayout {
    std::int64_t Width = 0, Height = 0; ///< size of the bitmap
    bool StretchOver = false;           ///< the image is stretched over the whole bitmap
    std::int64_t DrawX = 0, DrawY = 0;  ///< else it is drawn at its own size here
    bool Refill = false;                ///< the bitmap is filled with the brush first
};

/// The bitmap of an item of size w x h (display rectangle dw x dh) showing an image of
/// gw x gh pixels. `canStretch` and `canFrame` are the engine's ckImageStretch and
/// ckImageFrame. An engine that stretches gets the image at its own size and scales it on
/// output; an engine that frames gets it at its own size while it fits and a crop of the
/// item's size when it does not. Sizes that are not finite or beyond 2^31 - 1 raise
/// EOutOfResources.
TzkBitmapLayout LayoutImageBitmap(int gw, int gh, double w, double h, double dw, double dh,
                                  const TzkImageFit& fit, bool canStretch, bool canFrame);

} // namespace pressglint

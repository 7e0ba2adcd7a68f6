/*
 * Copies image settings and frames, checks the two settings that can be refused, and converts
 * frame margins between the engine's unit and native units. A settings object with a parent engine
 * asks it before taking an output format; one without a parent takes whatever it is given. Margins
 * stay in native units in the frame, and the engine's factor is applied at its accessors.
 */
#include "engine/zkImageSettings.h"

#include "engine/zkCstDocEng.h"

#include <string>

namespace pressglint {

void TzkImageSettings::Assign(const TzkImageSettings& source) {
    if (&source == this) {
        return;
    }
    // A refusal throws before any field is written, so the target keeps its old settings whole.
    SetOutputImageFormat(source.FOutputImageFormat); // first: it may refuse
    FCenter = source.FCenter;
    FAutoSize = source.FAutoSize;
    FStretch = source.FStretch;
    FTransparent = source.FTransparent;
    FKeepAspectRatio = source.FKeepAspectRatio;
    FInclination = source.FInclination;
    FOrientation = source.FOrientation;
    FIsFrame = source.FIsFrame;
    FImagePixelFormat = source.FImagePixelFormat;
    FJPEGQuality = source.FJPEGQuality;
    FSourceDPI = source.FSourceDPI;
}

void TzkImageSettings::SetOutputImageFormat(TzkOutputImageFormat v) {
    if (FEngine != nullptr) {
        std::string message;
        if (!FEngine->CheckOutputImageFormat(v, message)) {
            throw ExInvalidImageFormat();
        }
    }
    FOutputImageFormat = v;
}

void TzkImageSettings::SetJPEGQuality(int v) {
    if (v < 1 || v > 100) {
        throw ERangeError("JPEG quality " + std::to_string(v) + " is outside 1..100");
    }
    FJPEGQuality = v;
}

TzkImageFit TzkImageSettings::Fit() const {
    TzkImageFit fit;
    fit.AutoSize = FAutoSize;
    fit.Stretch = FStretch;
    fit.KeepAspectRatio = FKeepAspectRatio;
    fit.Center = FCenter;
    fit.SourceDPI = FSourceDPI;
    return fit;
}

void TzkFrame::Assign(const TzkFrame& source) {
    FIsLeft = source.FIsLeft;
    FIsRight = source.FIsRight;
    FIsTop = source.FIsTop;
    FIsBottom = source.FIsBottom;
    // Copied as stored, with no conversion: a stored 10 reads as 5 under an engine whose factor is
    // 2, and as 10 in a copy without parent.
    FInternalMargin = source.FInternalMargin;
}

double TzkFrame::Factor() const {
    return FEngine != nullptr ? FEngine->NativeConversionFactor() : 1.0;
}

TzkRect TzkFrame::InternalMargin() const {
    const double f = Factor();
    return zkRect(FInternalMargin.Left / f, FInternalMargin.Top / f, FInternalMargin.Right / f,
                  FInternalMargin.Bottom / f);
}

void TzkFrame::SetInternalMargin(const TzkRect& v) {
    FInternalMargin = zkRect(v, Factor());
}

} // namespace pressglint

// TzkCustomDocumentEngine: playing metafiles and turning the page surface into items.
#include "engine/zkCstDocEng.h"

#include "engine/zkMetafileProcessor.h"

#include <cmath>

namespace pressglint {

// Plays a metafile into a started document; without one, each overload returns with no effect. The
// two position overloads share ProcessMetafile, which hands the drawing to a processor built on
// this engine. The rectangle overload skips that path and stretches the drawing straight onto the
// canvas.
void TzkCustomDocumentEngine::PlayMetafile(const TMetafile& metafile) {
    if (FIsDocumentStarted) {
        ProcessMetafile(metafile, 0, 0);
    }
}

void TzkCustomDocumentEngine::PlayMetafile(double x, double y, const TMetafile& metafile) {
    if (FIsDocumentStarted) {
        ProcessMetafile(metafile, NativeXPos(x), NativeYPos(y));
    }
}

void TzkCustomDocumentEngine::PlayMetafile(const TzkRect& destRect, const TMetafile& metafile) {
    if (!FIsDocumentStarted || !FCanvas) {
        return;
    }
    const double f = FNativeConversionFactor;
    auto side = [f](double v) {
        const double r = std::round(v * f);
        // Clamping comes before the cast because converting a double beyond int's range is
        // undefined. With a factor of 2, 10.3 becomes 20.6, then 21.
        return static_cast<int>(std::clamp(r, -1e9, 1e9));
    };
    FCanvas->StretchDraw(
        Rect(side(destRect.Left), side(destRect.Top), side(destRect.Right), side(destRect.Bottom)),
        metafile);
}

void TzkCustomDocumentEngine::ProcessMetafile(const TMetafile& metafile, double ax, double ay) {
    if (metafile.Empty() || !FIsDocumentStarted) {
        return; // nothing was drawn
    }
    const TMetafile* source = &metafile;
    // Declared outside the block below because source may point to it until Execute returns.
    TMetafile replayed;
    if (!FCapabilities.Contains(TzkCapabilityKind::ckInputRes) &&
        (FInputXRes != CPixelsPerInch || FInputYRes != CPixelsPerInch)) {
        // An output that cannot take another input resolution gets the drawing replayed at
        // the page's size.
        const int w = static_cast<int>(std::clamp(std::round(NativeXPos(FPage.Width())), 0.0, 1e9));
        const int h =
            static_cast<int>(std::clamp(std::round(NativeYPos(FPage.Height())), 0.0, 1e9));
        replayed.SetWidth(w);
        replayed.SetHeight(h);
        TMetafileCanvas canvas(replayed);
        canvas.StretchDraw(Rect(0, 0, w, h), metafile);
        source = &replayed;
    }
    TzkMetafileProcessor processor(*this);
    processor.SetCombineCharsToSentence(true);
    // ax and ay are native offsets from the band's corner, so 0, 0 lands at FBandRect's left and
    // top.
    processor.Execute(*source, ax + FBandRect.Left, ay + FBandRect.Top);
}

} // namespace pressglint

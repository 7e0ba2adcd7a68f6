#pragma once
/// \file
/// Image output formats and the settings objects of images: TzkImageSettings and TzkFrame.
/// The image errors (EImageExceptions, ExInvalidImageFormat) are in zkCstDocEng.h.

#include "engine/zkImageSizing.h"
#include "engine/zkUtils3.h"
#include "platform/graphics/Graphics.h"

#include <cstdint>

namespace pressglint {

/// How an output engine encodes an image (the PDF engine takes ifBMP, ifJPEG and the two
/// CCITT formats).
enum class TzkOutputImageFormat : std::uint8_t {
    ifBMP = 0,
    ifJPEG = 1,
    ifGIF = 2,
    ifPNG = 3,
    ifMetafile = 4,
    ifCCITT3 = 5,
    ifCCITT4 = 6
};

class TzkCustomDocumentEngine;

/// How images are sized, rendered and encoded. An engine's own settings have the engine as
/// parent: setting OutputImageFormat then asks the engine's CheckOutputImageFormat first.
/// Copies (items, saved states) have no parent.
class TzkImageSettings {
public:
    explicit TzkImageSettings(TzkCustomDocumentEngine* engine = nullptr) : FEngine(engine) {}
    virtual ~TzkImageSettings() = default;
    TzkImageSettings(const TzkImageSettings&) = delete;
    TzkImageSettings& operator=(const TzkImageSettings&) = delete;

    /// Copies every field; OutputImageFormat goes through its setter, so copying into an
    /// engine's settings is checked.
    void Assign(const TzkImageSettings& source);
    TzkCustomDocumentEngine* Engine() const { return FEngine; }

    bool Center() const { return FCenter; }
    void SetCenter(bool v) { FCenter = v; }
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool v) { FAutoSize = v; }
    bool Stretch() const { return FStretch; }
    void SetStretch(bool v) { FStretch = v; }
    /// The brush colour becomes the transparent colour of the rendered bitmap.
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool v) { FTransparent = v; }
    bool KeepAspectRatio() const { return FKeepAspectRatio; }
    void SetKeepAspectRatio(bool v) { FKeepAspectRatio = v; }
    /// Rotation in degrees, counter-clockwise, applied by the output.
    std::int32_t Inclination() const { return FInclination; }
    void SetInclination(std::int32_t v) { FInclination = v; }
    /// How the image's stored rows lie on its rectangle, by the values of the EXIF and TIFF
    /// orientation tag: 1 (default) as stored, 2 mirrored left to right, 3 turned by half a
    /// turn, 4 mirrored top to bottom, 5 transposed, 6 turned a quarter clockwise, 7
    /// transversed, 8 turned a quarter counter-clockwise. For 5 to 8 the rectangle is the
    /// turned image's: as high as the stored image is wide. Applied by the output where no
    /// Inclination is set; other values count as 1.
    std::uint16_t Orientation() const { return FOrientation; }
    void SetOrientation(std::uint16_t v) { FOrientation = v; }
    /// Draw the engine's Frame with its Pen around the image.
    bool IsFrame() const { return FIsFrame; }
    void SetIsFrame(bool v) { FIsFrame = v; }
    TzkOutputImageFormat OutputImageFormat() const { return FOutputImageFormat; }
    /// Raises ExInvalidImageFormat (keeping the old value) when the parent engine refuses.
    void SetOutputImageFormat(TzkOutputImageFormat v);
    TPixelFormat ImagePixelFormat() const { return FImagePixelFormat; }
    void SetImagePixelFormat(TPixelFormat v) { FImagePixelFormat = v; }
    int JPEGQuality() const { return FJPEGQuality; }
    /// 1 to 100; other values raise ERangeError and keep the old value.
    void SetJPEGQuality(int v);
    /// Resolution of the source pixels for AutoSize; -1: one pixel is one native unit.
    std::int32_t SourceDPI() const { return FSourceDPI; }
    void SetSourceDPI(std::int32_t v) { FSourceDPI = v; }

    /// The fields the sizing rules read.
    TzkImageFit Fit() const;

private:
    TzkCustomDocumentEngine* FEngine;
    bool FCenter = false;
    bool FAutoSize = false;
    bool FStretch = false;
    bool FTransparent = false;
    bool FKeepAspectRatio = false;
    std::int32_t FInclination = 0;
    std::uint16_t FOrientation = 1;
    bool FIsFrame = false;
    TzkOutputImageFormat FOutputImageFormat = TzkOutputImageFormat::ifJPEG;
    TPixelFormat FImagePixelFormat = TPixelFormat::pf24bit;
    int FJPEGQuality = 100;
    std::int32_t FSourceDPI = CPixelsPerInch;
};

/// The frame drawn around images and text boxes. With an engine as parent, InternalMargin
/// is kept in native units and read and written in the engine's measurement unit.
class TzkFrame {
public:
    explicit TzkFrame(TzkCustomDocumentEngine* engine = nullptr) : FEngine(engine) {}
    TzkFrame(const TzkFrame&) = delete;
    TzkFrame& operator=(const TzkFrame&) = delete;

    /// Copies every stored field: a copy without parent reports native units.
    void Assign(const TzkFrame& source);

    bool IsLeft() const { return FIsLeft; }
    void SetIsLeft(bool v) { FIsLeft = v; }
    bool IsRight() const { return FIsRight; }
    void SetIsRight(bool v) { FIsRight = v; }
    bool IsTop() const { return FIsTop; }
    void SetIsTop(bool v) { FIsTop = v; }
    bool IsBottom() const { return FIsBottom; }
    void SetIsBottom(bool v) { FIsBottom = v; }
    TzkRect InternalMargin() const;
    void SetInternalMargin(const TzkRect& v);
    /// The margin as stored (native units while the parent is an engine).
    const TzkRect& NativeInternalMargin() const { return FInternalMargin; }

private:
    double Factor() const;
    TzkCustomDocumentEngine* FEngine;
    bool FIsLeft = true;
    bool FIsRight = true;
    bool FIsTop = true;
    bool FIsBottom = true;
    TzkRect FInternalMargin;
};

} // namespace pressglint

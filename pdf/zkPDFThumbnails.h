#pragma once
/// \file
/// TzkPDFThumbnailItem: a page thumbnail registered with the PDF engine, the image resource
/// it is drawn from and how it is encoded.

#include "engine/zkCstDocEng.h"
#include "engine/zkImageSettings.h"

#include <cstdint>

namespace pressglint {

/// The thumbnail of one page: image resource IndexNo, encoded as OutputImageFormat (ifBMP:
/// Flate-compressed RGB samples when compression is on; ifJPEG) after conversion to
/// ImagePixelFormat. ObjNo is the image object's number, 0 until the page is written.
class TzkPDFThumbnailItem : public TzkDocumentItem {
public:
    TzkPDFThumbnailItem() = default;

    /// Default ifBMP.
    TzkOutputImageFormat OutputImageFormat() const { return FOutputImageFormat; }
    void SetOutputImageFormat(TzkOutputImageFormat v) { FOutputImageFormat = v; }
    /// Default pf24bit.
    TPixelFormat ImagePixelFormat() const { return FImagePixelFormat; }
    void SetImagePixelFormat(TPixelFormat v) { FImagePixelFormat = v; }
    /// Quality for ifJPEG (default 100).
    int JPEGQuality() const { return FJPEGQuality; }
    void SetJPEGQuality(int v) { FJPEGQuality = v; }
    /// Index in the engine's image resources (default -1).
    int IndexNo() const { return FIndexNo; }
    void SetIndexNo(int v) { FIndexNo = v; }
    /// Object number of the thumbnail image (0 until settled).
    std::int32_t ObjNo() const { return FObjNo; }
    void SetObjNo(std::int32_t v) { FObjNo = v; }

    /// Copies the format, pixel format, quality and resource index (not the number).
    void Assign(const TzkPDFThumbnailItem& source);
    /// Whether both encode an image alike: equal pixel and output formats and, for two
    /// ifJPEG items, equal qualities.
    bool IsEqual(const TzkPDFThumbnailItem& other) const;

private:
    TzkOutputImageFormat FOutputImageFormat = TzkOutputImageFormat::ifBMP;
    TPixelFormat FImagePixelFormat = TPixelFormat::pf24bit;
    int FJPEGQuality = 100;
    int FIndexNo = -1;
    std::int32_t FObjNo = 0;
};

} // namespace pressglint

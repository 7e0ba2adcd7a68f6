#pragma once
/// \file
/// The image items of a page: TzkImageItem (an image resource shown in a rectangle) and
/// TzkImageStream (caller JPEG bytes embedded unchanged).

#include "engine/zkCstDocEng.h"
#include "engine/zkImageSettings.h"
#include "engine/zkJPEGInfo.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace pressglint {

/// An image resource shown on a page. Positions and sizes are native units in page
/// coordinates; replayed to EncodeImage.
class TzkImageItem : public TzkDocumentItem {
public:
    TzkImageItem() = default;

    void Replay(TzkCustomDocumentEngine& engine) override;

    /// Top-left of the drawn image.
    double X() const { return FX; }
    double Y() const { return FY; }
    void SetX(double v) { FX = v; }
    void SetY(double v) { FY = v; }
    /// Drawn size.
    double Width() const { return FWidth; }
    double Height() const { return FHeight; }
    void SetWidth(double v) { FWidth = v; }
    void SetHeight(double v) { FHeight = v; }
    /// Index of the image in the engine's resource list.
    int IndexNo() const { return FIndexNo; }
    void SetIndexNo(int v) { FIndexNo = v; }
    /// The rectangle asked for.
    const TzkRect& DisplayRect() const { return FDisplayRect; }
    void SetDisplayRect(const TzkRect& r) { FDisplayRect = r; }

    /// Copy of the engine's frame and pen when IsFrame is on.
    TzkFrame& Frame() { return FFrame; }
    const TzkFrame& Frame() const { return FFrame; }
    TPen& Pen() { return FPen; }
    const TPen& Pen() const { return FPen; }
    /// Copy of the engine's brush: background fill and transparent colour.
    TBrush& Brush() { return FBrush; }
    const TBrush& Brush() const { return FBrush; }
    /// Copy of the engine's image settings when the item was made.
    TzkImageSettings& Settings() { return FSettings; }
    const TzkImageSettings& Settings() const { return FSettings; }

private:
    double FX = 0, FY = 0, FWidth = 0, FHeight = 0;
    int FIndexNo = -1;
    TzkRect FDisplayRect;
    TzkFrame FFrame;
    TPen FPen;
    TBrush FBrush;
    TzkImageSettings FSettings;
};

/// JPEG bytes embedded unchanged; replayed to EncodeImageStream. The item owns its stream;
/// the engine's resource list only lists it to give it an index.
class TzkImageStream : public TzkImageItem {
public:
    TzkImageStream() = default;

    void Replay(TzkCustomDocumentEngine& engine) override;

    /// The caller's JPEG bytes.
    TMemoryStream& Stream() { return FStream; }
    const TMemoryStream& Stream() const { return FStream; }
    /// Pixel size of the JPEG (from its frame header).
    std::int32_t ImageWidth() const { return FImageWidth; }
    std::int32_t ImageHeight() const { return FImageHeight; }
    void SetImageWidth(std::int32_t v) { FImageWidth = v; }
    void SetImageHeight(std::int32_t v) { FImageHeight = v; }

private:
    TMemoryStream FStream;
    std::int32_t FImageWidth = 0, FImageHeight = 0;
};

/// Group 4 fax data embedded unchanged; replayed to EncodeCCITTStream. ImageWidth and
/// ImageHeight are the pixel size the data codes.
class TzkCCITTStream : public TzkImageStream {
public:
    TzkCCITTStream() = default;

    void Replay(TzkCustomDocumentEngine& engine) override;

    /// The decoded 1 bits are black; otherwise the 0 bits are.
    bool BlackIs1() const { return FBlackIs1; }
    void SetBlackIs1(bool v) { FBlackIs1 = v; }

private:
    bool FBlackIs1 = false;
};

/// The colour space of a direct image's samples (or of its palette's entries).
enum class TzkDirectColorSpace {
    dcGray,
    dcRGB,
    dcCMYK,
};

/// How a direct image's data is encoded.
enum class TzkDirectFilter {
    dfNone,   ///< the samples as they are
    dfFlate,  ///< zlib data of the samples (with the PNG predictor in Predictor)
    dfDCT,    ///< baseline or progressive JPEG data
    dfCCITT4, ///< Group 4 fax data, no end-of-block pattern expected
    dfJBIG2,  ///< one JBIG2 page in the embedded organisation, no globals (1 bit a pixel)
};

/// The colour space of an ICC `profile` (bytes 16 to 19 of its header) as components: 1 for
/// 'GRAY', 3 for 'RGB ', 4 for 'CMYK'; 0 for any other or a profile too short to have a header.
int IccProfileComponents(const std::vector<std::uint8_t>& profile);

/// An image the caller has encoded for the output already, with all a reader needs to decode
/// it. Rows run from the top, each begun on a whole byte.
struct TzkDirectImage {
    std::int32_t Width = 0, Height = 0;
    /// 1, 2, 4 or 8 (of the palette index when there is a palette).
    int BitsPerComponent = 8;
    TzkDirectColorSpace ColorSpace = TzkDirectColorSpace::dcGray;
    /// Not empty: the samples are indexes into these entries (each the ColorSpace's
    /// components, one byte each; at most 2^BitsPerComponent entries).
    std::vector<std::uint8_t> Palette;
    /// Not empty: an ICC profile of the ColorSpace's components that the colours are given
    /// in (ColorSpace is the alternate for readers that do not use it).
    std::vector<std::uint8_t> IccProfile;
    TzkDirectFilter Filter = TzkDirectFilter::dfFlate;
    /// dfFlate: 1 (none), or 15 when every row begins with its PNG predictor's tag byte.
    int Predictor = 1;
    /// dfCCITT4: the decoded 1 bits are black (otherwise the 0 bits are). dfJBIG2 data decodes
    /// to 0 bits for its black pixels, which are black in /DeviceGray as they stand.
    bool BlackIs1 = false;
    /// Each colour component's range reversed (JPEG data of inverted CMYK).
    bool InvertedComponents = false;
    std::vector<std::uint8_t> Data;

    /// Colour components of a pixel of ColorSpace (1, 3 or 4).
    int Components() const;
};

/// A direct image (TzkDirectImage) placed on a page; its data is the item's Stream().
/// Replayed to EncodeDirectImage.
class TzkDirectImageItem : public TzkImageStream {
public:
    TzkDirectImageItem() = default;

    void Replay(TzkCustomDocumentEngine& engine) override;

    /// The description; its Data is empty (the bytes are in Stream()).
    TzkDirectImage& Image() { return FImage; }
    const TzkDirectImage& Image() const { return FImage; }

private:
    TzkDirectImage FImage;
};

} // namespace pressglint

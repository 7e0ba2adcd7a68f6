#pragma once
/// \file
/// TJPEGImage: a JPEG image that keeps its compressed bytes (never a decoded copy).
/// Assigning a bitmap encodes it at CompressionQuality; drawing decodes it.

#include "platform/graphics/Graphics.h"

#include <cstdint>
#include <vector>

namespace pressglint {

/// The JPEG codec refused data or an operation.
PRESSGLINT_DECLARE_ERROR(EJPEG, Exception);

class TJPEGImage : public TGraphic {
public:
    TJPEGImage() = default;

    int Width() const override { return FWidth; }
    int Height() const override { return FHeight; }
    bool Empty() const override { return FData.empty(); }

    /// Quality 1-100 used when a bitmap is assigned (default 75). From 90 up colour is
    /// encoded at full resolution (4:4:4), below with 4:2:0 chroma subsampling.
    int CompressionQuality() const { return FQuality; }
    void SetCompressionQuality(int q);
    /// True for single-component data; setting it before assigning a bitmap encodes gray.
    bool Grayscale() const { return FGrayscale; }
    void SetGrayscale(bool g) { FGrayscale = g; }

    /// Bitmap or JPEG source: a bitmap is encoded as baseline JFIF, a JPEG copies its bytes.
    void Assign(const TGraphic& source) override;
    void SaveToStream(TStream& stream) const override;
    /// Reads the rest of the stream as JPEG data; raises EJPEG when it is not a JPEG.
    void LoadFromStream(TStream& stream) override;
    /// Takes JPEG bytes directly (validated, raises EJPEG).
    void LoadFromBytes(std::vector<std::uint8_t> bytes);
    std::unique_ptr<TGraphic> NewInstance() const override;
    void Draw(TCanvas& canvas, const TRect& dest) const override;
    const char* ClassName() const override { return "TJPEGImage"; }

    /// The compressed bytes.
    const std::vector<std::uint8_t>& Data() const { return FData; }
    /// Hands the compressed bytes over without a copy; the image is empty (0 x 0) after.
    std::vector<std::uint8_t> TakeData();
    /// Decodes into `target` as pf24bit (pf8bit with a gray palette when `keepGray` and the
    /// data has one component), without intermediate copies. Four-component data (CMYK or
    /// YCCK) is turned into RGB as white paper under the inks, R = (1 - C)(1 - K); with an
    /// Adobe marker the inks are stored inverted, as such files write them.
    void DecodeTo(TBitmap& target, bool keepGray = false) const;
    /// Encodes `source` rows straight into this image at CompressionQuality.
    void EncodeFrom(const TBitmap& source);

private:
    /// Decodes into caller rows of `pitch` bytes (BGR, or gray when `gray`).
    void Decompress(std::uint8_t* rows, std::size_t pitch, bool gray) const;
    /// Decompress for four-component data: the inks decoded, then each row turned into BGR.
    void DecompressInks(std::uint8_t* rows, std::size_t pitch) const;
    std::vector<std::uint8_t> FData;
    int FWidth = 0, FHeight = 0;
    int FQuality = 75;
    bool FGrayscale = false;
    bool FInks = false;         ///< four components: CMYK or YCCK
    bool FInvertedInks = false; ///< ... stored inverted (an Adobe marker precedes the scan)
};

/// The rows EncodeJpegRows takes: 8-bit gray, BGR, BGR and a byte left out, or CMYK inks
/// stored inverted (255 is no ink, the Adobe convention).
enum class TJpegRows { jrGray, jrBGR, jrBGRX, jrCMYK };

/// Baseline JPEG data of `height` rows of `width` pixels, `stride` bytes apart, at `quality`
/// (1..100): colour at full resolution from quality 90, chroma halved both ways below; CMYK
/// with an Adobe marker; with `gray` colour rows give one component, their luminance. Huffman
/// tables are made for the image. EJPEG on failure.
std::vector<std::uint8_t> EncodeJpegRows(const std::uint8_t* rows, std::size_t stride, int width,
                                         int height, TJpegRows format, int quality,
                                         bool gray = false);

} // namespace pressglint

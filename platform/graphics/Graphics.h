#pragma once
/// \file
/// Raster graphics inside the engine: TGraphic and its kinds (TBitmap here, TJPEGImage in
/// Jpeg.h, TMetafile in Metafile.h), the drawing surface TCanvas, the holder TPicture and the
/// value objects TFont, TPen and TBrush.

#include "platform/graphics/Colors.h"
#include "platform/graphics/Streams.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pressglint {

class TCanvas;

/// An integer rectangle in pixels (right and bottom exclusive).
struct TRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
};
inline TRect Rect(int l, int t, int r, int b) {
    return TRect{l, t, r, b};
}

/// Any raster or vector image the engine carries.
class TGraphic {
public:
    virtual ~TGraphic() = default;
    TGraphic() = default;
    TGraphic(const TGraphic&) = delete;
    TGraphic& operator=(const TGraphic&) = delete;

    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual bool Empty() const { return Width() == 0 || Height() == 0; }
    /// Copies `source` into this graphic; raises EInvalidGraphicOperation when the kinds
    /// cannot be converted.
    virtual void Assign(const TGraphic& source) = 0;
    virtual void SaveToStream(TStream& stream) const = 0;
    virtual void LoadFromStream(TStream& stream) = 0;
    void LoadFromFile(const std::string& path);
    void SaveToFile(const std::string& path) const;
    /// A new, empty graphic of the same kind.
    virtual std::unique_ptr<TGraphic> NewInstance() const = 0;
    /// A copy of this graphic (NewInstance + Assign).
    std::unique_ptr<TGraphic> Clone() const;
    /// Draws the graphic scaled into `dest` on `canvas` (nearest neighbour).
    virtual void Draw(TCanvas& canvas, const TRect& dest) const = 0;
    /// Kind name for messages and dispatch ("TBitmap", "TJPEGImage", "TMetafile").
    virtual const char* ClassName() const = 0;
};

/// Raised for data that is not a valid graphic of the expected kind, and for an operation
/// a graphic kind cannot take part in.
PRESSGLINT_DECLARE_ERROR(EInvalidGraphic, Exception);
PRESSGLINT_DECLARE_ERROR(EInvalidGraphicOperation, Exception);

enum class TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit };
enum class TTransparentMode { tmAuto, tmFixed };

enum class TFontStyle : std::uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = std::uint8_t; ///< bit set of TFontStyle values

enum class TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
enum class TPenMode { pmBlack, pmWhite, pmNop, pmNot, pmCopy, pmNotCopy, pmMerge, pmMask, pmXor };
enum class TBrushStyle {
    bsSolid,
    bsClear,
    bsHorizontal,
    bsVertical,
    bsFDiagonal,
    bsBDiagonal,
    bsCross,
    bsDiagCross
};

/// Whether a brush of `style` paints pixel (x, y): bsSolid everywhere, bsClear nowhere, the
/// hatches on lines every 8 pixels.
bool HatchCovers(TBrushStyle style, int x, int y);

class TFontObject; // platform/text/FontService.h

/// A font description (value object).
class TFont {
public:
    std::u16string Name = u"Arial";
    int Size = 10; ///< points; Height = -Size * PixelsPerInch / 72
    TColor Color = clWindowText;
    TFontStyles Style = 0;
    int Charset = 1; ///< DEFAULT_CHARSET
    int Pitch = 0;   ///< 0 default, 1 variable, 2 fixed
    int Orientation = 0;
    int Height() const;
    void SetHeight(int h);
    void Assign(const TFont& o) { *this = o; }
    bool operator==(const TFont&) const = default;
    /// The font service's font object for this font (GetFontHandle in FontService.h).
    std::shared_ptr<const TFontObject> Handle() const;
};

/// A pen (value object).
class TPen {
public:
    TColor Color = clBlack;
    int Width = 1;
    TPenStyle Style = TPenStyle::psSolid;
    TPenMode Mode = TPenMode::pmCopy;
    /// The width in pixels as precise as it was given, for outputs that draw fractions of a
    /// pixel (0: Width).
    double FineWidth = 0;
    /// Dash and gap lengths in pixels of a pattern of its own, drawn instead of the style's
    /// (empty: the style's).
    std::vector<double> Dashes;
    void Assign(const TPen& o) { *this = o; }
    bool operator==(const TPen&) const = default;
};

class TBitmap;

/// A brush (value object). A brush with a Bitmap paints that bitmap tiled (a pattern brush);
/// the bitmap is shared by the copies of the brush and never changed.
class TBrush {
public:
    TColor Color = clWhite;
    TBrushStyle Style = TBrushStyle::bsSolid;
    std::shared_ptr<const TBitmap> Bitmap;
    void Assign(const TBrush& o) { *this = o; }
    bool operator==(const TBrush&) const = default;
};

/// Ternary raster operations: a DWORD whose bits 16-23 give the result bit for each
/// combination of pattern (brush), source and destination bit (index P * 4 + S * 2 + D).
namespace rop {
inline constexpr std::uint32_t SRCCOPY = 0x00CC0020;
inline constexpr std::uint32_t SRCPAINT = 0x00EE0086;
inline constexpr std::uint32_t SRCAND = 0x008800C6;
inline constexpr std::uint32_t SRCINVERT = 0x00660046;
inline constexpr std::uint32_t SRCERASE = 0x00440328;
inline constexpr std::uint32_t NOTSRCCOPY = 0x00330008;
inline constexpr std::uint32_t NOTSRCERASE = 0x001100A6;
inline constexpr std::uint32_t MERGECOPY = 0x00C000CA;
inline constexpr std::uint32_t MERGEPAINT = 0x00BB0226;
inline constexpr std::uint32_t PATCOPY = 0x00F00021;
inline constexpr std::uint32_t PATPAINT = 0x00FB0A09;
inline constexpr std::uint32_t PATINVERT = 0x005A0049;
inline constexpr std::uint32_t DSTINVERT = 0x00550009;
inline constexpr std::uint32_t BLACKNESS = 0x00000042;
inline constexpr std::uint32_t WHITENESS = 0x00FF0062;
/// The 24-bit result of operation `rop` on pattern, source and destination colours.
TColor Apply(std::uint32_t rop, TColor pattern, TColor source, TColor dest);
/// Whether the operation reads the source (otherwise a source may be absent).
bool UsesSource(std::uint32_t rop);
} // namespace rop

/// How Draw combines source and destination pixels.
enum class TCopyMode { cmSrcCopy, cmSrcAnd, cmSrcPaint, cmSrcInvert, cmBlackness, cmWhiteness };

/// A drawing surface on a bitmap.
class TCanvas {
public:
    explicit TCanvas(TBitmap& target) : FTarget(&target) {}

    TBrush& Brush() { return FBrush; }
    TPen& Pen() { return FPen; }
    TFont& Font() { return FFont; }
    TCopyMode CopyMode() const { return FCopyMode; }
    void SetCopyMode(TCopyMode m) { FCopyMode = m; }

    /// Fills `r` (clipped to the bitmap) with the brush colour.
    void FillRect(const TRect& r);
    /// Draws `g` at its natural size with its top-left corner at (x, y).
    void Draw(int x, int y, const TGraphic& g);
    /// Draws `g` scaled into `r`.
    void StretchDraw(const TRect& r, const TGraphic& g);
    /// Combines `source` (scaled into `dest`; a negative width or height mirrors it) with
    /// the brush as pattern and the pixels under `dest` by the raster operation `rop`
    /// (rop::SRCCOPY, ...). `source` may be nullptr for operations that do not read it.
    /// Only the part of `dest` inside the bitmap is touched.
    void BitBlt(const TRect& dest, const TGraphic* source, std::uint32_t rop);
    TBitmap& Target() { return *FTarget; }

private:
    TBitmap* FTarget;
    TBrush FBrush;
    TPen FPen;
    TFont FFont;
    TCopyMode FCopyMode = TCopyMode::cmSrcCopy;
};

/// A device-independent bitmap. Rows are top-down; ScanLine(y) gives the bytes of row y:
/// pf1bit 1 bit a pixel, most significant first (0 black, 1 white); pf8bit one palette index a
/// pixel (the palette is a gray ramp unless set); pf24bit blue, green, red; pf32bit blue,
/// green, red, alpha. Setting PixelFormat converts the pixels.
class TBitmap : public TGraphic {
public:
    TBitmap();
    TBitmap(int width, int height, TPixelFormat format = TPixelFormat::pf24bit);
    ~TBitmap() override;

    int Width() const override { return FWidth; }
    int Height() const override { return FHeight; }
    /// Resizes; the pixels are undefined except that new memory is white. Sizes are checked
    /// against MaxPixels() before anything is allocated (EOutOfResources beyond).
    void SetSize(int width, int height);
    void SetWidth(int w) { SetSize(w, FHeight); }
    void SetHeight(int h) { SetSize(FWidth, h); }

    TPixelFormat PixelFormat() const { return FFormat; }
    void SetPixelFormat(TPixelFormat f);
    std::uint8_t* ScanLine(int row);
    const std::uint8_t* ScanLine(int row) const;
    /// Bytes from one row to the next.
    std::size_t Stride() const { return FStride; }
    /// Palette for pf1bit/pf4bit/pf8bit (RGB colours).
    std::vector<TColor>& Palette() { return FPalette; }
    const std::vector<TColor>& Palette() const { return FPalette; }

    /// The colour of one pixel as RGB, whatever the format (clNone outside the bitmap).
    TColor Pixel(int x, int y) const;
    /// Sets one pixel (ignored outside the bitmap). Indexed formats take the nearest palette
    /// entry (the gray ramp takes the luminance).
    void SetPixel(int x, int y, TColor c);
    /// Row `y` as RGB colours (Width() entries).
    void GetRowColors(int y, TColor* out) const;
    /// Sets row `y` from RGB colours (Width() entries), quantised as SetPixel does.
    void SetRowColors(int y, const TColor* in);

    bool Monochrome() const { return FFormat == TPixelFormat::pf1bit; }
    /// pf8bit with the gray ramp as its palette: each byte is the pixel's gray level.
    bool IsGrayscale() const;
    void SetMonochrome(bool m);

    TColor TransparentColor() const;
    void SetTransparentColor(TColor c) {
        FTransparentColor = c;
        FTransparentMode = TTransparentMode::tmFixed;
    }
    TTransparentMode TransparentMode() const { return FTransparentMode; }
    /// tmAuto forgets a fixed colour: the transparent colour is then the bottom-left pixel
    /// (white for a monochrome bitmap).
    void SetTransparentMode(TTransparentMode m) {
        FTransparentMode = m;
        if (m == TTransparentMode::tmAuto) {
            FTransparentColor = clDefault;
        }
    }
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool t) { FTransparent = t; }

    TCanvas& Canvas();

    void Assign(const TGraphic& source) override;
    /// Saves as a Windows BMP file; loads BMP files.
    void SaveToStream(TStream& stream) const override;
    void LoadFromStream(TStream& stream) override;
    std::unique_ptr<TGraphic> NewInstance() const override;
    void Draw(TCanvas& canvas, const TRect& dest) const override;
    const char* ClassName() const override { return "TBitmap"; }

    /// Largest pixel count a bitmap may have (default 1 << 30); a larger size raises
    /// EOutOfResources before allocation.
    static std::uint64_t MaxPixels();
    static void SetMaxPixels(std::uint64_t n);
    /// Bits a pixel takes in `format` (pfDevice is stored as pf24bit).
    static int BitsPerPixel(TPixelFormat format);

private:
    void Reshape(int width, int height, TPixelFormat format);
    int FWidth = 0, FHeight = 0;
    TPixelFormat FFormat = TPixelFormat::pf24bit;
    std::size_t FStride = 0;
    std::vector<std::uint8_t> FPixels;
    std::vector<TColor> FPalette;
    TColor FTransparentColor = clDefault;
    TTransparentMode FTransparentMode = TTransparentMode::tmAuto;
    bool FTransparent = false;
    std::unique_ptr<TCanvas> FCanvas;
};

/// Holder of one graphic of any kind (the page background image).
class TPicture {
public:
    TPicture() = default;
    TGraphic* Graphic() const { return FGraphic.get(); }
    /// Stores a copy of `g` (nullptr empties the picture).
    void SetGraphic(const TGraphic* g);
    void Assign(const TPicture& o) { SetGraphic(o.Graphic()); }
    bool Empty() const { return !FGraphic || FGraphic->Empty(); }
    int Width() const { return FGraphic ? FGraphic->Width() : 0; }
    int Height() const { return FGraphic ? FGraphic->Height() : 0; }

private:
    std::unique_ptr<TGraphic> FGraphic;
};

} // namespace pressglint

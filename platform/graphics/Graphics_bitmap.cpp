// TBitmap: storage, pixel formats and their conversion, pixel access.
#include "platform/graphics/Graphics.h"

#include "platform/Narrow.h"
#include "platform/graphics/BitmapRows.h"
#include "platform/graphics/Jpeg.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

namespace pressglint {

namespace {

// Upper bound on width times height, checked in Reshape and shared by all bitmaps. It counts
// pixels, not bytes: 2^30 pixels in pf32bit would take 4 GiB.
std::atomic<std::uint64_t> gMaxBitmapPixels{std::uint64_t{1} << 30};

// Entry order matters, because stored pixels are indices into this list: in a fresh pf1bit bitmap
// a 0 bit is black and a 1 bit is white. Formats above 8 bits hold colours directly and get an
// empty palette.
std::vector<TColor> DefaultPalette(TPixelFormat format) {
    switch (format) {
    case TPixelFormat::pf1bit:
        return {clBlack, clWhite};
    case TPixelFormat::pf4bit:
        return {clBlack, clMaroon, clGreen, clOlive,  clNavy, clPurple,  clTeal, clSilver,
                clGray,  clRed,    clLime,  clYellow, clBlue, clFuchsia, clAqua, clWhite};
    case TPixelFormat::pf8bit:
        return bitmaprows::GrayRamp();
    default:
        return {};
    }
}

// Rounds a row up to whole 32-bit words, the row alignment BMP files use. A width of 5 at 24 bits
// is 120 bits, (120 + 31) / 32 = 4 words, so 16 bytes, one of them padding. A negative width would
// turn huge in the cast, so Reshape rejects it first.
std::size_t RowStride(int width, TPixelFormat format) {
    std::uint64_t bits = checkedMul(static_cast<std::uint64_t>(width),
                                    static_cast<std::uint64_t>(TBitmap::BitsPerPixel(format)));
    return narrow<std::size_t>((checkedAdd(bits, 31) / 32) * 4);
}

} // namespace

// ---- row codecs ------------------------------------------------------------------------------

namespace bitmaprows {

// The weights add up to 256 and 128 rounds to nearest, so a grey (v, v, v) gives exactly v, and
// pure red gives (255 * 77 + 128) >> 8 = 77.
int Luminance(TColor c) {
    return (GetRValue(c) * 77 + GetGValue(c) * 150 + GetBValue(c) * 29 + 128) >> 8;
}

std::vector<TColor> GrayRamp() {
    std::vector<TColor> ramp(256);
    for (int i = 0; i < 256; ++i) {
        auto v = static_cast<std::uint8_t>(i);
        ramp[static_cast<std::size_t>(i)] = RGB(v, v, v);
    }
    return ramp;
}

// The order must be exact, not just the set of colours, because TQuantizer::Index then uses the
// luminance itself as the index. The top byte of each entry is ignored.
bool IsGrayRamp(const std::vector<TColor>& palette) {
    if (palette.size() != 256) {
        return false;
    }
    for (std::size_t i = 0; i < 256; ++i) {
        auto v = static_cast<std::uint8_t>(i);
        if ((palette[i] & 0xFFFFFF) != RGB(v, v, v)) {
            return false;
        }
    }
    return true;
}

// Keeps a pointer to the palette and works out the shortcuts once, so the palette must outlive the
// quantizer and stay unchanged while it is in use.
TQuantizer::TQuantizer(const std::vector<TColor>& palette)
    : FPalette(&palette), FGrayRamp(IsGrayRamp(palette)) {
    if (palette.size() == 2) {
        TColor a = palette[0] & 0xFFFFFF;
        TColor b = palette[1] & 0xFFFFFF;
        if ((a == clBlack && b == clWhite) || (a == clWhite && b == clBlack)) {
            FBlackWhite = true;
            // Black and white may come in either order, so the position of white is remembered
            // instead of assuming index 1.
            FWhiteIndex = a == clWhite ? 0 : 1;
        }
    }
}

// Picks the cheapest route: a grey ramp is indexed by luminance, a black and white pair is split
// at luminance 128, and other palettes are searched for the nearest entry. An empty palette yields
// 0.
std::uint8_t TQuantizer::Index(TColor c) {
    c &= 0xFFFFFF;
    if (FGrayRamp) {
        return static_cast<std::uint8_t>(Luminance(c));
    }
    if (FBlackWhite) {
        bool white = Luminance(c) >= 128;
        return static_cast<std::uint8_t>(white ? FWhiteIndex : 1 - FWhiteIndex);
    }
    // Neighbouring pixels often share a colour, so remembering the last search result saves a
    // palette scan for each repeat. This makes Index change the object, which is why EncodeRow
    // takes a non-const quantizer.
    if (FHaveLast && c == FLastColor) {
        return FLastIndex;
    }
    const auto& pal = *FPalette;
    std::uint8_t best = 0;
    // -1 marks that no entry has been measured yet, since real squared distances start at 0.
    long bestDist = -1;
    for (std::size_t i = 0; i < pal.size() && i < 256; ++i) {
        long dr = static_cast<long>(GetRValue(pal[i])) - GetRValue(c);
        long dg = static_cast<long>(GetGValue(pal[i])) - GetGValue(c);
        long db = static_cast<long>(GetBValue(pal[i])) - GetBValue(c);
        long d = dr * dr + dg * dg + db * db;
        // The strict comparison lets the lowest index win a tie, so duplicate palette entries map
        // to the first of them.
        if (bestDist < 0 || d < bestDist) {
            bestDist = d;
            best = static_cast<std::uint8_t>(i);
            if (d == 0) {
                break;
            }
        }
    }
    FHaveLast = true;
    FLastColor = c;
    FLastIndex = best;
    return best;
}

// A palette may be shorter than the pixel depth allows, for example after loading a BMP that
// stores fewer colours. Indices past its end read as black instead of running off the vector.
static TColor PaletteColor(const std::vector<TColor>& palette, unsigned index) {
    return index < palette.size() ? (palette[index] & 0xFFFFFF) : clBlack;
}

// Unpacks `width` pixels starting at the first pixel of the byte `row` points to. `out` must have
// room for `width` colours; row padding is not looked at.
void DecodeRow(TPixelFormat format, const std::vector<TColor>& palette, int width,
               const std::uint8_t* row, TColor* out) {
    const auto w = static_cast<std::size_t>(width);
    switch (format) {
    case TPixelFormat::pf1bit:
        for (std::size_t x = 0; x < w; ++x) {
            // The leftmost pixel sits in the highest bit: x = 10 is in byte 1, shifted right by 7
            // - 2 = 5.
            out[x] = PaletteColor(palette, (row[x >> 3] >> (7 - (x & 7))) & 1);
        }
        break;
    case TPixelFormat::pf4bit:
        for (std::size_t x = 0; x < w; ++x) {
            unsigned b = row[x >> 1];
            // Even x is the high half of the byte, odd x the low half.
            out[x] = PaletteColor(palette, (x & 1) ? (b & 0x0F) : (b >> 4));
        }
        break;
    case TPixelFormat::pf8bit:
        for (std::size_t x = 0; x < w; ++x) {
            out[x] = PaletteColor(palette, row[x]);
        }
        break;
    case TPixelFormat::pf15bit:
        for (std::size_t x = 0; x < w; ++x) {
            unsigned v = row[2 * x] | (row[2 * x + 1] << 8);
            unsigned r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
            // Copying the top bits into the freed low bits stretches the range fully: 31 becomes
            // 248 | 7 = 255, where a plain shift would stop at 248. 16 becomes 128 | 4 = 132.
            out[x] = RGB(static_cast<std::uint8_t>((r << 3) | (r >> 2)),
                         static_cast<std::uint8_t>((g << 3) | (g >> 2)),
                         static_cast<std::uint8_t>((b << 3) | (b >> 2)));
        }
        break;
    case TPixelFormat::pf16bit:
        for (std::size_t x = 0; x < w; ++x) {
            unsigned v = row[2 * x] | (row[2 * x + 1] << 8);
            unsigned r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
            // Green has six bits here, so it shifts by 2 and refills from its top two bits: 63
            // becomes 252 | 3 = 255.
            out[x] = RGB(static_cast<std::uint8_t>((r << 3) | (r >> 2)),
                         static_cast<std::uint8_t>((g << 2) | (g >> 4)),
                         static_cast<std::uint8_t>((b << 3) | (b >> 2)));
        }
        break;
    case TPixelFormat::pf32bit:
        for (std::size_t x = 0; x < w; ++x) {
            // Bytes lie in memory as blue, green, red; the fourth byte is ignored.
            out[x] = RGB(row[4 * x + 2], row[4 * x + 1], row[4 * x]);
        }
        break;
    case TPixelFormat::pfDevice:
    case TPixelFormat::pf24bit:
        for (std::size_t x = 0; x < w; ++x) {
            out[x] = RGB(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
        }
        break;
    }
}

// Counterpart of DecodeRow. It writes only the bytes that hold pixels, so padding keeps its
// content. In the formats below 8 bits it clears whole bytes first, so it cannot be used to change
// a single pixel within a byte.
void EncodeRow(TPixelFormat format, TQuantizer& quantizer, int width, const TColor* in,
               std::uint8_t* row) {
    const auto w = static_cast<std::size_t>(width);
    switch (format) {
    case TPixelFormat::pf1bit:
        // The loop only sets bits with OR, so old content has to be cleared beforehand.
        std::memset(row, 0, (w + 7) / 8);
        for (std::size_t x = 0; x < w; ++x) {
            if (quantizer.Index(in[x]) & 1) {
                row[x >> 3] = static_cast<std::uint8_t>(row[x >> 3] | (0x80 >> (x & 7)));
            }
        }
        break;
    case TPixelFormat::pf4bit:
        std::memset(row, 0, (w + 1) / 2);
        for (std::size_t x = 0; x < w; ++x) {
            unsigned i = quantizer.Index(in[x]) & 0x0F;
            row[x >> 1] = static_cast<std::uint8_t>(row[x >> 1] | ((x & 1) ? i : (i << 4)));
        }
        break;
    case TPixelFormat::pf8bit:
        for (std::size_t x = 0; x < w; ++x) {
            row[x] = quantizer.Index(in[x]);
        }
        break;
    case TPixelFormat::pf15bit:
        for (std::size_t x = 0; x < w; ++x) {
            // The low three bits of each channel are dropped. 200 is stored as 25 and decodes to
            // 206, and encoding 206 gives 25 again, so repeated round trips do not drift further.
            unsigned v = ((GetRValue(in[x]) >> 3) << 10) | ((GetGValue(in[x]) >> 3) << 5) |
                         (GetBValue(in[x]) >> 3);
            row[2 * x] = static_cast<std::uint8_t>(v);
            row[2 * x + 1] = static_cast<std::uint8_t>(v >> 8);
        }
        break;
    case TPixelFormat::pf16bit:
        for (std::size_t x = 0; x < w; ++x) {
            unsigned v = ((GetRValue(in[x]) >> 3) << 11) | ((GetGValue(in[x]) >> 2) << 5) |
                         (GetBValue(in[x]) >> 3);
            row[2 * x] = static_cast<std::uint8_t>(v);
            row[2 * x + 1] = static_cast<std::uint8_t>(v >> 8);
        }
        break;
    case TPixelFormat::pf32bit:
        for (std::size_t x = 0; x < w; ++x) {
            row[4 * x] = GetBValue(in[x]);
            row[4 * x + 1] = GetGValue(in[x]);
            row[4 * x + 2] = GetRValue(in[x]);
            // DecodeRow does not read this byte; it is filled so that the row has a defined value
            // there.
            row[4 * x + 3] = 0xFF;
        }
        break;
    case TPixelFormat::pfDevice:
    case TPixelFormat::pf24bit:
        for (std::size_t x = 0; x < w; ++x) {
            row[3 * x] = GetBValue(in[x]);
            row[3 * x + 1] = GetGValue(in[x]);
            row[3 * x + 2] = GetRValue(in[x]);
        }
        break;
    }
}

} // namespace bitmaprows

// ---- TBitmap ---------------------------------------------------------------------------------

TBitmap::TBitmap() = default;

// Format and palette are set before SetSize because Reshape builds storage in FFormat and keeps a
// palette that is already there. For a 0 x 0 bitmap SetSize returns early, so the palette has to
// come from here.
TBitmap::TBitmap(int width, int height, TPixelFormat format) {
    FFormat = format;
    FPalette = DefaultPalette(format);
    SetSize(width, height);
}

TBitmap::~TBitmap() = default;

std::uint64_t TBitmap::MaxPixels() {
    return gMaxBitmapPixels.load();
}

// Applies to later Reshape calls; bitmaps that already exist keep their storage even if they are
// larger.
void TBitmap::SetMaxPixels(std::uint64_t n) {
    gMaxBitmapPixels.store(n);
}

int TBitmap::BitsPerPixel(TPixelFormat format) {
    switch (format) {
    case TPixelFormat::pf1bit:
        return 1;
    case TPixelFormat::pf4bit:
        return 4;
    case TPixelFormat::pf8bit:
        return 8;
    // pf15bit also occupies two bytes per pixel, with one bit unused.
    case TPixelFormat::pf15bit:
    case TPixelFormat::pf16bit:
        return 16;
    case TPixelFormat::pf32bit:
        return 32;
    case TPixelFormat::pfDevice:
    case TPixelFormat::pf24bit:
        return 24;
    }
    return 24;
}

// Builds storage of `width` x `height` in `format`; pixels that the old storage had at the
// same place keep their colour, the rest is white.
void TBitmap::Reshape(int width, int height, TPixelFormat format) {
    // All checks and allocations come before the members are changed at the end, so a throw leaves
    // the old bitmap intact. The sign check must come first because the sizes are cast to unsigned
    // below.
    if (width < 0 || height < 0) {
        throw EInvalidGraphicOperation("Invalid bitmap size " + std::to_string(width) + " x " +
                                       std::to_string(height));
    }
    const std::uint64_t pixels =
        checkedMul(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height));
    if (pixels > MaxPixels()) {
        throw EOutOfResources("Bitmap of " + std::to_string(width) + " x " +
                              std::to_string(height) + " pixels exceeds the limit of " +
                              std::to_string(MaxPixels()) + " pixels");
    }
    const std::size_t stride = RowStride(width, format);
    const std::size_t total =
        narrow<std::size_t>(checkedMul(stride, static_cast<std::uint64_t>(height)));
    // A resize in the same format keeps a custom palette; a change of format starts from the
    // default one, and old colours are matched to it by the quantizer.
    std::vector<TColor> palette =
        format == FFormat && !FPalette.empty() ? FPalette : DefaultPalette(format);
    if (BitsPerPixel(format) > 8) {
        palette.clear();
    }

    std::vector<std::uint8_t> pixelsOut;
    try {
        pixelsOut.resize(total);
    } catch (const std::bad_alloc&) {
        throw EOutOfResources("Out of memory for a bitmap of " + std::to_string(width) + " x " +
                              std::to_string(height) + " pixels");
    }

    const int keepW = std::min(width, FWidth);
    const int keepH = std::min(height, FHeight);
    // Row scratch only when there are rows: a bitmap 10^9 wide and 0 high has no pixels
    // (so it passes the limit) and must not allocate gigabytes for its row buffers.
    const bool hasRows = total != 0;
    const std::size_t rowPixels = hasRows ? static_cast<std::size_t>(width) : 0;
    std::vector<TColor> colors(rowPixels);
    std::vector<TColor> white(rowPixels, clWhite);
    // Refers to the local palette, which therefore must not be moved into FPalette until the last
    // row is encoded.
    bitmaprows::TQuantizer quantizer(palette);
    std::vector<std::uint8_t> whiteRow(hasRows ? stride : 0);
    // One white row is encoded up front and then copied wherever new area appears, which avoids
    // quantizing white again for each row.
    if (hasRows) {
        bitmaprows::EncodeRow(format, quantizer, width, white.data(), whiteRow.data());
    }
    // Raw bytes can be copied only if each pixel fills whole bytes. With 1 or 4 bits the kept part
    // may end inside a byte, so those rows are decoded and encoded again.
    const bool sameLayout = format == FFormat && BitsPerPixel(format) % 8 == 0;
    for (int y = 0; y < height && hasRows; ++y) {
        std::uint8_t* dst = pixelsOut.data() + static_cast<std::size_t>(y) * stride;
        if (y >= keepH || keepW == 0) {
            std::memcpy(dst, whiteRow.data(), stride);
            continue;
        }
        const std::uint8_t* src = FPixels.data() + static_cast<std::size_t>(y) * FStride;
        if (sameLayout) {
            std::size_t keepBytes = static_cast<std::size_t>(keepW) * BitsPerPixel(format) / 8;
            std::memcpy(dst, src, keepBytes);
            // Growing a 24-bit row from 3 to 5 pixels copies 9 bytes and takes the other 7 of the
            // 16 from the white row: two white pixels and one padding byte.
            std::memcpy(dst + keepBytes, whiteRow.data() + keepBytes, stride - keepBytes);
            continue;
        }
        // Reads with the old format and palette while encoding into the new ones, so the members
        // must not be updated before this loop ends.
        bitmaprows::DecodeRow(FFormat, FPalette, keepW, src, colors.data());
        // DecodeRow fills only the first keepW entries, and the buffer starts out zeroed, so the
        // added columns would not be white without this.
        std::fill(colors.begin() + keepW, colors.end(), clWhite);
        bitmaprows::EncodeRow(format, quantizer, width, colors.data(), dst);
    }

    FPixels = std::move(pixelsOut);
    FPalette = std::move(palette);
    FWidth = width;
    FHeight = height;
    FStride = stride;
    FFormat = format;
}

void TBitmap::SetSize(int width, int height) {
    // A repeated size costs nothing, except when a non-empty bitmap has no stride yet, which means
    // its rows still have to be built.
    if (width == FWidth && height == FHeight && (FStride != 0 || width == 0 || height == 0)) {
        return;
    }
    Reshape(width, height, FFormat);
}

// Goes through Reshape at the current size. Colours lost in a smaller format do not return when
// switching back.
void TBitmap::SetPixelFormat(TPixelFormat f) {
    if (f == FFormat) {
        return;
    }
    Reshape(FWidth, FHeight, f);
}

bool TBitmap::IsGrayscale() const {
    return FFormat == TPixelFormat::pf8bit && bitmaprows::IsGrayRamp(FPalette);
}

void TBitmap::SetMonochrome(bool m) {
    if (m == Monochrome()) {
        return;
    }
    // Switching off gives pf24bit whatever the format was before pf1bit.
    SetPixelFormat(m ? TPixelFormat::pf1bit : TPixelFormat::pf24bit);
}

// Row 0 is the top row. The pointer covers FStride bytes and goes stale once Reshape or Assign
// replaces the storage.
std::uint8_t* TBitmap::ScanLine(int row) {
    if (row < 0 || row >= FHeight) {
        throw ERangeError("Scan line index out of range");
    }
    return FPixels.data() + static_cast<std::size_t>(row) * FStride;
}

const std::uint8_t* TBitmap::ScanLine(int row) const {
    if (row < 0 || row >= FHeight) {
        throw ERangeError("Scan line index out of range");
    }
    return FPixels.data() + static_cast<std::size_t>(row) * FStride;
}

// `out` must hold FWidth colours; ScanLine checks the row index.
void TBitmap::GetRowColors(int y, TColor* out) const {
    bitmaprows::DecodeRow(FFormat, FPalette, FWidth, ScanLine(y), out);
}

void TBitmap::SetRowColors(int y, const TColor* in) {
    // Built anew for each call, because its shortcuts depend on the palette as it is now.
    bitmaprows::TQuantizer quantizer(FPalette);
    bitmaprows::EncodeRow(FFormat, quantizer, FWidth, in, ScanLine(y));
}

TColor TBitmap::Pixel(int x, int y) const {
    // Coordinates outside the bitmap give clNone instead of an exception, unlike ScanLine.
    if (x < 0 || y < 0 || x >= FWidth || y >= FHeight) {
        return clNone;
    }
    const int bpp = BitsPerPixel(FFormat);
    const std::uint8_t* row = ScanLine(y);
    TColor c = clBlack;
    if (bpp < 8) {
        // Decode just the byte that holds the pixel.
        const int perByte = 8 / bpp;
        TColor group[8];
        // DecodeRow can start only at a byte boundary. For x = 13 at 1 bit, first is 8, byte 1 is
        // decoded and the result is group[5].
        const int first = x - x % perByte;
        bitmaprows::DecodeRow(FFormat, FPalette, perByte,
                              row + static_cast<std::size_t>(first / perByte), group);
        c = group[x - first];
    } else {
        bitmaprows::DecodeRow(FFormat, FPalette, 1, row + static_cast<std::size_t>(x) * bpp / 8,
                              &c);
    }
    return c;
}

void TBitmap::SetPixel(int x, int y, TColor c) {
    if (x < 0 || y < 0 || x >= FWidth || y >= FHeight) {
        return;
    }
    // The quantizer and EncodeRow read plain red, green and blue channels, so the colour is
    // resolved to RGB first.
    c = ColorToRGB(c);
    const int bpp = BitsPerPixel(FFormat);
    std::uint8_t* row = ScanLine(y);
    bitmaprows::TQuantizer quantizer(FPalette);
    // EncodeRow would clear the neighbours that share this byte, so the bits are patched in place.
    // At 1 bit, x = 13 touches byte 1 with mask 0x80 >> 5 = 0x04.
    if (bpp < 8) {
        const auto index = static_cast<unsigned>(quantizer.Index(c));
        const auto ux = static_cast<unsigned>(x);
        std::uint8_t& b = row[ux * bpp / 8];
        if (bpp == 1) {
            const auto mask = static_cast<std::uint8_t>(0x80u >> (ux & 7));
            b = static_cast<std::uint8_t>((index & 1) ? (b | mask) : (b & ~mask));
        } else {
            b = (ux & 1) ? static_cast<std::uint8_t>((b & 0xF0) | (index & 0x0F))
                         : static_cast<std::uint8_t>((b & 0x0F) | ((index & 0x0F) << 4));
        }
        return;
    }
    bitmaprows::EncodeRow(FFormat, quantizer, 1, &c, row + static_cast<std::size_t>(x) * bpp / 8);
}

// A fixed colour wins, then white for monochrome bitmaps; otherwise the bottom left pixel decides.
// The size check must precede Pixel, which would return clNone for an empty bitmap.
TColor TBitmap::TransparentColor() const {
    if (FTransparentMode == TTransparentMode::tmFixed && FTransparentColor != clDefault) {
        return ColorToRGB(FTransparentColor);
    }
    if (Monochrome()) {
        return clWhite;
    }
    if (FWidth == 0 || FHeight == 0) {
        return clDefault;
    }
    return Pixel(0, FHeight - 1);
}

// Created on first use and then reused, so repeated calls return the same canvas.
TCanvas& TBitmap::Canvas() {
    if (!FCanvas) {
        FCanvas = std::make_unique<TCanvas>(*this);
    }
    return *FCanvas;
}

// Another bitmap is copied with its format, palette and transparency settings, and a JPEG decodes
// straight into this object. The canvas is not copied; an existing one stays with this bitmap.
void TBitmap::Assign(const TGraphic& source) {
    if (&source == this) {
        return;
    }
    if (const auto* bmp = dynamic_cast<const TBitmap*>(&source)) {
        std::vector<std::uint8_t> pixels = bmp->FPixels;
        FPixels = std::move(pixels);
        FPalette = bmp->FPalette;
        FWidth = bmp->FWidth;
        FHeight = bmp->FHeight;
        FStride = bmp->FStride;
        FFormat = bmp->FFormat;
        FTransparentColor = bmp->FTransparentColor;
        FTransparentMode = bmp->FTransparentMode;
        FTransparent = bmp->FTransparent;
        return;
    }
    if (const auto* jpeg = dynamic_cast<const TJPEGImage*>(&source)) {
        jpeg->DecodeTo(*this);
        return;
    }
    // Any other kind is rendered onto white at its natural size.
    TBitmap rendered(source.Width(), source.Height(), TPixelFormat::pf24bit);
    rendered.Canvas().Draw(0, 0, source);
    // The argument is now a TBitmap, so this call takes the first branch and the recursion ends
    // there. The result is pf24bit, whatever format this bitmap had.
    Assign(rendered);
}

// Gives an empty bitmap of the same kind, not a copy of this one.
std::unique_ptr<TGraphic> TBitmap::NewInstance() const {
    return std::make_unique<TBitmap>();
}

} // namespace pressglint

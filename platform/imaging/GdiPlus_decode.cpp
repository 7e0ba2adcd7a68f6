// The imaging service: decoding the active frame (24-bit BGR and bilevel), orientation, and
// saving it as a baseline JPEG.
#include "platform/imaging/GdiPlus.h"

#include "platform/Narrow.h"
#include "platform/graphics/BitmapRows.h"
#include "platform/graphics/Jpeg.h"
#include "platform/imaging/TiffHandle.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace pressglint {

namespace {

// Sizes the target for a decode, mapping the bitmap's own limit to OutOfMemory.
void PrepareTarget(TBitmap& target, TPixelFormat format, std::uint32_t w, std::uint32_t h,
                   const std::string& path) {
    try {
        target.SetSize(0, 0);
        target.SetPixelFormat(format);
        target.SetTransparent(false);
        target.SetSize(narrow<int>(w), narrow<int>(h));
    } catch (const EOutOfResources& e) {
        throw EGdipError(GpStatus::OutOfMemory, path + ": " + e.Message());
    } catch (const ERangeError& e) {
        throw EGdipError(GpStatus::OutOfMemory, path + ": " + e.Message());
    }
}

struct RGBAImage {
    TIFFRGBAImage Img{};
    bool Begun = false;
    ~RGBAImage() {
        if (Begun) {
            TIFFRGBAImageEnd(&Img);
        }
    }
};

// Premultiplied colour channel composited onto white.
inline std::uint8_t OnWhite(std::uint32_t c, std::uint32_t a) {
    return static_cast<std::uint8_t>(std::min<std::uint32_t>(255, c + (255 - a)));
}

/// Whether libtiff's RGBA reader hands the frame's colours out as stored with unassociated
/// alpha, not premultiplied: it premultiplies them for RGB and for gray in separate planes,
/// but its routine for 8-bit gray with alpha in one plane copies the gray value as it is.
bool UnpremultipliedGray(TIFF* tif, const TIFFRGBAImage& img) {
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    return img.alpha == EXTRASAMPLE_UNASSALPHA && img.bitspersample == 8 &&
           planar == PLANARCONFIG_CONTIG &&
           (img.photometric == PHOTOMETRIC_MINISBLACK || img.photometric == PHOTOMETRIC_MINISWHITE);
}

/// Whether the frame is 8-bit gray with alpha in one plane, stored in tiles. libtiff 4.5's
/// RGBA reader misplaces the rows of such tiles where they overhang the right edge (it skips
/// the overhang by pixels where it should skip by samples), so ReadGrayAlphaTiles reads them.
bool GrayAlphaTiles(TIFF* tif, const TIFFRGBAImage& img, const TFrameInfo& info) {
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    return info.Tiled && img.alpha != 0 && img.bitspersample == 8 && img.samplesperpixel == 2 &&
           planar == PLANARCONFIG_CONTIG &&
           (img.photometric == PHOTOMETRIC_MINISBLACK || img.photometric == PHOTOMETRIC_MINISWHITE);
}

/// Rows [row, row + rows) of such a frame into `raster` as TIFFRGBAImageGet gives them (gray
/// as stored, min-is-white turned over, alpha beside it), reading whole tiles. False when a
/// tile cannot be read.
bool ReadGrayAlphaTiles(TIFF* tif, const TFrameInfo& info, std::uint32_t row, std::uint32_t rows,
                        std::uint32_t* raster) {
    std::uint32_t tw = 0, th = 0;
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &th);
    const std::uint64_t tileBytes = TIFFTileSize64(tif);
    if (tw == 0 || th == 0 || tileBytes != std::uint64_t{tw} * th * 2 ||
        std::uint64_t{tw} * th > TGPBitmap::MaxPixels()) {
        return false;
    }
    const bool invert = info.Photometric == PHOTOMETRIC_MINISWHITE;
    std::vector<std::uint8_t> tile(narrow<std::size_t>(tileBytes));
    for (std::uint32_t ty = row - row % th; ty < row + rows; ty += th) {
        for (std::uint32_t tx = 0; tx < info.Width; tx += tw) {
            if (TIFFReadTile(tif, tile.data(), tx, ty, 0, 0) < 0) {
                return false;
            }
            const std::uint32_t w = std::min(tw, info.Width - tx);
            for (std::uint32_t r = 0; r < th; ++r) {
                const std::uint32_t y = ty + r;
                if (y < row || y >= row + rows || y >= info.Height) {
                    continue;
                }
                const std::uint8_t* src = tile.data() + std::size_t{r} * tw * 2;
                std::uint32_t* dst = raster + std::size_t{y - row} * info.Width + tx;
                for (std::uint32_t x = 0; x < w; ++x, src += 2) {
                    const std::uint32_t v = invert ? 255u - src[0] : src[0];
                    dst[x] = v | (v << 8) | (v << 16) | (std::uint32_t{src[1]} << 24);
                }
            }
        }
    }
    return true;
}

/// The pixel `p` of libtiff's RGBA raster composited onto white, colours premultiplied
/// first when `premultiply`.
inline void PutOnWhite(std::uint8_t* dst, std::uint32_t p, bool premultiply) {
    const std::uint32_t a = TIFFGetA(p);
    std::uint32_t b = TIFFGetB(p), g = TIFFGetG(p), r = TIFFGetR(p);
    if (premultiply) {
        b = (b * a + 127) / 255;
        g = (g * a + 127) / 255;
        r = (r * a + 127) / 255;
    }
    dst[0] = OnWhite(b, a);
    dst[1] = OnWhite(g, a);
    dst[2] = OnWhite(r, a);
}

/// `gray` as pf8bit rows with the gray ramp: black 0, white 255, from the pf1bit `bits`.
void BilevelToGray(const TBitmap& bits, TBitmap& gray, const std::string& path) {
    PrepareTarget(gray, TPixelFormat::pf8bit, static_cast<std::uint32_t>(bits.Width()),
                  static_cast<std::uint32_t>(bits.Height()), path);
    gray.Palette() = bitmaprows::GrayRamp();
    // Eight gray bytes for each byte of pixels (a set bit is white).
    static const auto table = [] {
        std::array<std::array<std::uint8_t, 8>, 256> t{};
        for (unsigned b = 0; b < 256; ++b) {
            for (unsigned i = 0; i < 8; ++i) {
                t[b][i] = (b & (0x80u >> i)) ? 255 : 0;
            }
        }
        return t;
    }();
    const auto width = static_cast<std::size_t>(bits.Width());
    for (int y = 0; y < bits.Height(); ++y) {
        const std::uint8_t* src = bits.ScanLine(y);
        std::uint8_t* dst = gray.ScanLine(y);
        for (std::size_t x = 0; x < width; x += 8) {
            std::memcpy(dst + x, table[src[x / 8]].data(), std::min<std::size_t>(8, width - x));
        }
    }
}

} // namespace

void TGPBitmap::DecodeFrame(TBitmap& target) {
    Impl& impl = *FImpl;
    TiffCallScope scope(&impl);
    impl.ResetMessages();
    impl.LoadForDecode();
    impl.CheckDecodable();
    TIFF* tif = impl.Tif;
    const TFrameInfo& info = impl.Info;
    const Orienter orient{info.Orientation, info.Width, info.Height};
    if (DecodesThroughSamples(tif, info)) {
        TFrameSamples samples;
        DecodeSamples(samples);
        PrepareTarget(target, TPixelFormat::pf24bit, samples.Width, samples.Height, impl.Path);
        SamplesToBGR(samples, target);
        return;
    }

    char message[1024] = {};
    if (!TIFFRGBAImageOK(tif, message)) {
        impl.Fail(GpStatus::UnknownImageFormat, message);
    }
    RGBAImage rgba;
    if (!TIFFRGBAImageBegin(&rgba.Img, tif, 1, message)) {
        impl.Fail(GpStatus::GenericError, message);
    }
    rgba.Begun = true;
    // Rows come in stored order; the orientation is applied below.
    rgba.Img.req_orientation = rgba.Img.orientation;

    PrepareTarget(target, TPixelFormat::pf24bit, orient.OutWidth(), orient.OutHeight(), impl.Path);

    // Decode a band of whole strips or tile rows at a time, so each is decoded once and no
    // more than about 8 MiB of RGBA is held besides the target.
    std::uint32_t unit = 0;
    if (info.Tiled) {
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &unit);
    } else {
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &unit);
    }
    unit = std::clamp<std::uint32_t>(unit, 1, info.Height);
    const std::uint64_t rowBytes = std::uint64_t{info.Width} * 4;
    const std::uint64_t wanted = std::max<std::uint64_t>(1, (std::uint64_t{8} << 20) / rowBytes);
    const std::uint32_t band = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(info.Height, std::max<std::uint64_t>(1, wanted / unit) * unit));
    std::vector<std::uint32_t> raster;
    try {
        raster.resize(narrow<std::size_t>(checkedMul(info.Width, band)));
    } catch (const std::bad_alloc&) {
        throw EGdipError(GpStatus::OutOfMemory, impl.Path + ": no memory for the decode");
    }

    // libtiff fills the alpha byte with 255 when the frame has no alpha samples.
    const bool opaque = rgba.Img.alpha == 0;
    const bool premultiply = UnpremultipliedGray(tif, rgba.Img);
    const bool ownTiles = GrayAlphaTiles(tif, rgba.Img, info);
    for (std::uint32_t row = 0; row < info.Height; row += band) {
        const std::uint32_t rows = std::min(band, info.Height - row);
        rgba.Img.row_offset = static_cast<int>(row);
        rgba.Img.col_offset = 0;
        if (ownTiles ? !ReadGrayAlphaTiles(tif, info, row, rows, raster.data())
                     : !TIFFRGBAImageGet(&rgba.Img, raster.data(), info.Width, rows)) {
            impl.Fail(GpStatus::GenericError,
                      "page " + std::to_string(impl.Active + 1) + " cannot be decoded");
        }
        for (std::uint32_t r = 0; r < rows; ++r) {
            const std::uint32_t* src = raster.data() + std::size_t{r} * info.Width;
            const std::uint32_t y = row + r;
            if (info.Orientation == ORIENTATION_TOPLEFT && opaque) {
                // Without alpha every pixel is opaque: a plain reorder of the bytes.
                std::uint8_t* dst = target.ScanLine(static_cast<int>(y));
                for (std::uint32_t x = 0; x < info.Width; ++x, dst += 3) {
                    const std::uint32_t p = src[x];
                    dst[0] = static_cast<std::uint8_t>(TIFFGetB(p));
                    dst[1] = static_cast<std::uint8_t>(TIFFGetG(p));
                    dst[2] = static_cast<std::uint8_t>(TIFFGetR(p));
                }
                continue;
            }
            if (info.Orientation == ORIENTATION_TOPLEFT) {
                std::uint8_t* dst = target.ScanLine(static_cast<int>(y));
                for (std::uint32_t x = 0; x < info.Width; ++x, dst += 3) {
                    PutOnWhite(dst, src[x], premultiply);
                }
                continue;
            }
            for (std::uint32_t x = 0; x < info.Width; ++x) {
                std::uint32_t dx = 0, dy = 0;
                orient.Map(x, y, dx, dy);
                PutOnWhite(target.ScanLine(static_cast<int>(dy)) + std::size_t{dx} * 3, src[x],
                           premultiply);
            }
        }
    }
    if (impl.HadError) {
        impl.Fail(GpStatus::GenericError,
                  "page " + std::to_string(impl.Active + 1) + " is damaged");
    }
}

void TGPBitmap::DecodeBilevel(TBitmap& target) {
    Impl& impl = *FImpl;
    TiffCallScope scope(&impl);
    impl.ResetMessages();
    impl.LoadForDecode();
    const TFrameInfo& info = impl.Info;
    if (!info.Bilevel()) {
        throw EGdipError(GpStatus::InvalidParameter, impl.Path + ": page " +
                                                         std::to_string(impl.Active + 1) +
                                                         " is not bilevel");
    }
    impl.CheckDecodable();
    TIFF* tif = impl.Tif;

    // Does a stored 0 bit mean black?
    bool zeroIsBlack = true;
    if (info.Photometric == PHOTOMETRIC_MINISWHITE) {
        zeroIsBlack = false;
    } else if (info.Photometric == PHOTOMETRIC_PALETTE) {
        std::uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
        if (TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b) && r && g && b) {
            const long l0 = long{r[0]} * 77 + long{g[0]} * 150 + long{b[0]} * 29;
            const long l1 = long{r[1]} * 77 + long{g[1]} * 150 + long{b[1]} * 29;
            zeroIsBlack = l0 <= l1;
        }
    } else if (info.Photometric != PHOTOMETRIC_MINISBLACK) {
        throw EGdipError(GpStatus::InvalidParameter,
                         impl.Path + ": page " + std::to_string(impl.Active + 1) +
                             " has photometric " + std::to_string(info.Photometric));
    }

    const Orienter orient{info.Orientation, info.Width, info.Height};
    TBitmap stored;
    TBitmap* rows = info.Orientation == ORIENTATION_TOPLEFT ? &target : &stored;
    PrepareTarget(*rows, TPixelFormat::pf1bit, info.Width, info.Height, impl.Path);
    rows->Palette() = {clBlack, clWhite};
    const std::size_t rowBytes = (std::size_t{info.Width} + 7) / 8;

    if (info.Tiled) {
        std::uint32_t tw = 0, th = 0;
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &th);
        if (tw == 0 || th == 0 || tw % 8 != 0) {
            impl.Fail(GpStatus::GenericError, "bad tile size");
        }
        std::vector<std::uint8_t> tile(narrow<std::size_t>(TIFFTileSize64(tif)));
        const std::size_t tileRow = tw / 8;
        for (std::uint32_t ty = 0; ty < info.Height; ty += th) {
            for (std::uint32_t tx = 0; tx < info.Width; tx += tw) {
                if (TIFFReadTile(tif, tile.data(), tx, ty, 0, 0) < 0) {
                    impl.Fail(GpStatus::GenericError, "tile cannot be decoded");
                }
                const std::size_t at = tx / 8;
                const std::size_t n = std::min(tileRow, rowBytes - at);
                for (std::uint32_t r = 0; r < th && ty + r < info.Height; ++r) {
                    std::memcpy(rows->ScanLine(static_cast<int>(ty + r)) + at,
                                tile.data() + std::size_t{r} * tileRow, n);
                }
            }
        }
    } else {
        std::uint32_t perStrip = 0;
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &perStrip);
        perStrip = std::clamp<std::uint32_t>(perStrip, 1, info.Height);
        std::vector<std::uint8_t> strip(narrow<std::size_t>(checkedMul(rowBytes, perStrip)));
        for (std::uint32_t row = 0; row < info.Height; row += perStrip) {
            const std::uint32_t n = std::min(perStrip, info.Height - row);
            const tmsize_t want = static_cast<tmsize_t>(rowBytes * n);
            if (TIFFReadEncodedStrip(tif, TIFFComputeStrip(tif, row, 0), strip.data(), want) <
                want) {
                impl.Fail(GpStatus::GenericError, "strip cannot be decoded");
            }
            for (std::uint32_t r = 0; r < n; ++r) {
                std::memcpy(rows->ScanLine(static_cast<int>(row + r)),
                            strip.data() + std::size_t{r} * rowBytes, rowBytes);
            }
        }
    }
    // Our rows: 0 black, 1 white; clear the padding bits to white too.
    const unsigned tailBits = info.Width % 8;
    const auto tailMask = static_cast<std::uint8_t>(tailBits ? (0xFFu >> tailBits) : 0);
    for (std::uint32_t y = 0; y < info.Height; ++y) {
        std::uint8_t* p = rows->ScanLine(static_cast<int>(y));
        if (!zeroIsBlack) {
            for (std::size_t i = 0; i < rowBytes; ++i) {
                p[i] = static_cast<std::uint8_t>(~p[i]);
            }
        }
        p[rowBytes - 1] |= tailMask;
    }
    if (impl.HadError) {
        impl.Fail(GpStatus::GenericError,
                  "page " + std::to_string(impl.Active + 1) + " is damaged");
    }
    if (rows == &target) {
        return;
    }
    PrepareTarget(target, TPixelFormat::pf1bit, orient.OutWidth(), orient.OutHeight(), impl.Path);
    target.Palette() = {clBlack, clWhite};
    for (std::uint32_t y = 0; y < info.Height; ++y) {
        const std::uint8_t* src = stored.ScanLine(static_cast<int>(y));
        for (std::uint32_t x = 0; x < info.Width; ++x) {
            std::uint32_t dx = 0, dy = 0;
            orient.Map(x, y, dx, dy);
            std::uint8_t& d = target.ScanLine(static_cast<int>(dy))[dx >> 3];
            const auto mask = static_cast<std::uint8_t>(0x80u >> (dx & 7));
            if (src[x >> 3] & (0x80u >> (x & 7))) {
                d = static_cast<std::uint8_t>(d | mask);
            } else {
                d = static_cast<std::uint8_t>(d & ~mask);
            }
        }
    }
}

void TGPBitmap::SaveToJPEGStream(TStream& stream, int quality) {
    if (quality < 1 || quality > 100) {
        throw EGdipError(GpStatus::InvalidParameter,
                         FImpl->Path + ": JPEG quality " + std::to_string(quality));
    }
    const TFrameInfo& info = FImpl->Info;
    // Gray frames, with alpha or extra samples or not, give gray JPEGs.
    const bool gray =
        info.Photometric == PHOTOMETRIC_MINISWHITE || info.Photometric == PHOTOMETRIC_MINISBLACK;
    TBitmap frame;
    if (gray && info.Bilevel()) {
        // A bilevel frame reaches the encoder as 8-bit gray rows: a third of the memory of
        // 24-bit rows and no colour conversion, the same JPEG.
        TBitmap bits;
        DecodeBilevel(bits);
        BilevelToGray(bits, frame, FImpl->Path);
    } else {
        DecodeFrame(frame);
    }
    TJPEGImage jpeg;
    jpeg.SetCompressionQuality(quality);
    jpeg.SetGrayscale(gray);
    try {
        jpeg.EncodeFrom(frame);
    } catch (const EJPEG& e) {
        throw EGdipError(GpStatus::GenericError, FImpl->Path + ": " + e.Message());
    }
    jpeg.SaveToStream(stream);
}

void TGPBitmap::SaveToJPEGFile(const std::string& path, int quality) {
    try {
        SaveToFileSafely(path, [&](TFileStream& file) { SaveToJPEGStream(file, quality); });
    } catch (const EStreamError& e) {
        // SaveToFileSafely keeps errno from the failing call.
        const int err = errno != 0 ? errno : EIO;
        throw EGdipError(GpStatus::Win32Error, e.Message(), err);
    }
}

} // namespace pressglint

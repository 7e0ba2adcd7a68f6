// PNG files through libpng: every bit depth and colour type, decoded to the samples the file
// holds (no gamma or colour correction), so that the page shows them exactly.
#include "app/Inputs.h"

#include "engine/zkImageItems.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Streams.h"
#include "platform/imaging/GdiPlus.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

namespace pressglint {

namespace {

/// What libpng said last; its error handler jumps back to the reader's setjmp.
struct TPngMessages {
    char Error[256] = {};
};

void OnPngError(png_structp png, png_const_charp message) {
    auto* messages = static_cast<TPngMessages*>(png_get_error_ptr(png));
    std::snprintf(messages->Error, sizeof messages->Error, "%s", message);
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {
    // Warnings (an unknown chunk, a bad checksum in an ancillary chunk) leave the pixels as
    // they are.
}

/// A sample composited onto white: c a + 255 (1 - a), rounded.
std::uint8_t OnWhite(unsigned c, unsigned a) {
    return static_cast<std::uint8_t>((c * a + 255 * (255 - a) + 127) / 255);
}

/// The reader's state that outlives a jump out of libpng: plain data only.
struct TPngRead {
    std::FILE* File = nullptr;
    png_structp Png = nullptr;
    png_infop Info = nullptr;
    TPngMessages Messages;
};

/// Reads the header and sets up the transforms; false when libpng failed (message in
/// read.Messages). The pixels go into rows of `rowBytes` each afterwards.
struct TPngLayout {
    png_uint_32 Width = 0, Height = 0;
    int Channels = 0;     ///< after the transforms: 1 gray, 2 gray + alpha, 3 RGB, 4 RGBA
    bool Bilevel = false; ///< one bit of gray a pixel, no transparency: rows as stored
    bool Interlaced = false;
    double XRes = 0, YRes = 0;
    std::size_t RowBytes = 0;
};

bool ReadLayout(TPngRead& read, TPngLayout& layout) {
    if (setjmp(png_jmpbuf(read.Png))) {
        return false;
    }
    png_init_io(read.Png, read.File);
    png_read_info(read.Png, read.Info);
    int depth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(read.Png, read.Info, &layout.Width, &layout.Height, &depth, &colorType, &interlace,
                 nullptr, nullptr);
    const bool transparency = png_get_valid(read.Png, read.Info, PNG_INFO_tRNS) != 0;
    layout.Bilevel = colorType == PNG_COLOR_TYPE_GRAY && depth == 1 && !transparency;
    if (!layout.Bilevel) {
        // Palettes looked up, gray below 8 bits widened, tRNS made an alpha channel, 16-bit
        // samples scaled to 8 bits with rounding.
        png_set_expand(read.Png);
        png_set_scale_16(read.Png);
        png_set_bgr(read.Png);
    }
    layout.Interlaced = interlace != PNG_INTERLACE_NONE;
    if (layout.Interlaced) {
        png_set_interlace_handling(read.Png);
    }
    png_read_update_info(read.Png, read.Info);
    layout.Channels = png_get_channels(read.Png, read.Info);
    layout.RowBytes = png_get_rowbytes(read.Png, read.Info);
    png_uint_32 xppm = 0, yppm = 0;
    int unit = 0;
    if (png_get_pHYs(read.Png, read.Info, &xppm, &yppm, &unit) && unit == PNG_RESOLUTION_METER) {
        layout.XRes = xppm * 0.0254;
        layout.YRes = yppm * 0.0254;
    }
    return true;
}

/// Reads all rows into `rows` (RowBytes apart; every row for interlaced files, where each
/// pass returns to all of them). False when libpng failed.
bool ReadRows(TPngRead& read, std::vector<png_bytep>& rows) {
    if (setjmp(png_jmpbuf(read.Png))) {
        return false;
    }
    png_read_image(read.Png, rows.data());
    png_read_end(read.Png, nullptr);
    return true;
}

/// Reads one row (non-interlaced files). False when libpng failed.
bool ReadRow(TPngRead& read, png_bytep row) {
    if (setjmp(png_jmpbuf(read.Png))) {
        return false;
    }
    png_read_row(read.Png, row, nullptr);
    return true;
}

/// Row `y` of the file's samples (after the transforms) into the bitmap's row.
void StoreRow(const std::uint8_t* in, TBitmap& target, int y, int channels) {
    std::uint8_t* out = target.ScanLine(y);
    const int width = target.Width();
    switch (channels) {
    case 1:
        std::memcpy(out, in, static_cast<std::size_t>(width));
        break;
    case 2:
        for (int x = 0; x < width; ++x) {
            out[x] = OnWhite(in[2 * x], in[2 * x + 1]);
        }
        break;
    case 3:
        std::memcpy(out, in, static_cast<std::size_t>(width) * 3);
        break;
    default:
        for (int x = 0; x < width; ++x) {
            const unsigned a = in[4 * x + 3];
            out[3 * x] = OnWhite(in[4 * x], a);
            out[3 * x + 1] = OnWhite(in[4 * x + 1], a);
            out[3 * x + 2] = OnWhite(in[4 * x + 2], a);
        }
        break;
    }
}

/// The iCCP chunk's profile as libpng read it, when it can describe the image's colours:
/// whole (the size in its header is the size libpng decompressed) and of `components`
/// colours; empty otherwise (the page's colours are then the device's).
std::vector<std::uint8_t> EmbeddedProfile(TPngRead& read, int components) {
    png_charp name = nullptr;
    int compression = 0;
    png_bytep data = nullptr;
    png_uint_32 size = 0;
    if (png_get_iCCP(read.Png, read.Info, &name, &compression, &data, &size) == 0 ||
        data == nullptr || size < 128) {
        return {};
    }
    std::vector<std::uint8_t> profile(data, data + size);
    if (png_get_uint_32(data) != size || IccProfileComponents(profile) != components) {
        return {};
    }
    return profile;
}

} // namespace

TDecodedImage DecodePNGFile(const std::string& path, TBitmap& target) {
    TPngRead read;
    read.File = std::fopen(path.c_str(), "rb");
    if (read.File == nullptr) {
        throw EGdipError(GpStatus::Win32Error, path + ": " + std::strerror(errno), errno);
    }
    read.Png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, &read.Messages, OnPngError, OnPngWarning);
    read.Info = read.Png != nullptr ? png_create_info_struct(read.Png) : nullptr;
    struct TCleanup {
        TPngRead& Read;
        ~TCleanup() {
            if (Read.Png != nullptr) {
                png_destroy_read_struct(&Read.Png, Read.Info != nullptr ? &Read.Info : nullptr,
                                        nullptr);
            }
            std::fclose(Read.File);
        }
    } cleanup{read};
    if (read.Info == nullptr) {
        throw EGdipError(GpStatus::OutOfMemory, path + ": no memory for the PNG decoder");
    }
    const auto fail = [&](const char* what) {
        throw EGdipError(GpStatus::GenericError,
                         path + ": " + what + " (" + read.Messages.Error + ")");
    };

    TPngLayout layout;
    if (!ReadLayout(read, layout)) {
        fail("the PNG file cannot be read");
    }
    CheckFramePixels(path, layout.Width, layout.Height);
    const int width = static_cast<int>(layout.Width), height = static_cast<int>(layout.Height);
    TDecodedImage image{layout.XRes, layout.YRes, layout.Channels <= 2,
                        EmbeddedProfile(read, layout.Channels <= 2 ? 1 : 3)};
    target.SetSize(0, 0);
    target.SetPixelFormat(layout.Bilevel ? TPixelFormat::pf1bit
                          : image.Gray   ? TPixelFormat::pf8bit
                                         : TPixelFormat::pf24bit);
    if (layout.Bilevel) {
        target.Palette() = {clBlack, clWhite};
    }
    target.SetSize(width, height);
    if (layout.Bilevel) {
        // One bit a pixel, 0 black, the most significant first: the bitmap's own rows.
        std::vector<png_bytep> rows(static_cast<std::size_t>(height));
        for (int y = 0; y < height; ++y) {
            rows[static_cast<std::size_t>(y)] = target.ScanLine(y);
        }
        if (!ReadRows(read, rows)) {
            fail("the PNG data is damaged");
        }
        return image;
    }
    if (layout.Interlaced) {
        std::vector<std::uint8_t> pixels(layout.RowBytes * layout.Height);
        std::vector<png_bytep> rows(static_cast<std::size_t>(height));
        for (int y = 0; y < height; ++y) {
            rows[static_cast<std::size_t>(y)] = pixels.data() + layout.RowBytes * y;
        }
        if (!ReadRows(read, rows)) {
            fail("the PNG data is damaged");
        }
        for (int y = 0; y < height; ++y) {
            StoreRow(rows[static_cast<std::size_t>(y)], target, y, layout.Channels);
        }
        return image;
    }
    std::vector<std::uint8_t> row(layout.RowBytes);
    for (int y = 0; y < height; ++y) {
        if (!ReadRow(read, row.data())) {
            fail("the PNG data is damaged");
        }
        StoreRow(row.data(), target, y, layout.Channels);
    }
    return image;
}

TzkDirectImage PNGDirectImage(const std::string& path) {
    TMemoryStream file;
    try {
        file.LoadFromFile(path);
    } catch (const EStreamError&) {
        return {};
    }
    const std::vector<std::uint8_t>& bytes = file.Data();
    const auto be32 = [&bytes](std::size_t at) { return png_get_uint_32(&bytes[at]); };
    TzkDirectImage image;
    int colorType = -1, depth = 0;
    bool transparency = false;
    for (std::size_t at = 8; at + 12 <= bytes.size();) {
        const std::uint32_t length = be32(at);
        if (length > bytes.size() - at - 12) {
            return {};
        }
        const std::uint8_t* type = &bytes[at + 4];
        const std::uint8_t* body = &bytes[at + 8];
        if (std::memcmp(type, "IHDR", 4) == 0 && length >= 13) {
            image.Width = static_cast<std::int32_t>(be32(at + 8));
            image.Height = static_cast<std::int32_t>(be32(at + 12));
            depth = body[8];
            colorType = body[9];
            if (body[12] != 0) {
                return {}; // interlaced: the rows are not in order
            }
        } else if (std::memcmp(type, "PLTE", 4) == 0) {
            image.Palette.assign(body, body + length);
        } else if (std::memcmp(type, "tRNS", 4) == 0) {
            transparency = true;
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            image.Data.insert(image.Data.end(), body, body + length);
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            break;
        }
        at += 12 + length;
    }
    // What a PDF 1.4 reader takes as it is: up to 8 bits, no alpha, no transparency; two-colour
    // gray is left to Group 4, which is smaller.
    const bool fits = !transparency && depth <= 8 &&
                      ((colorType == 0 && depth > 1) || (colorType == 2 && depth == 8) ||
                       (colorType == 3 && !image.Palette.empty() && image.Palette.size() % 3 == 0 &&
                        image.Palette.size() / 3 <= (std::size_t{1} << depth)));
    if (!fits || image.Data.empty()) {
        return {};
    }
    image.BitsPerComponent = depth;
    image.ColorSpace = colorType == 0 ? TzkDirectColorSpace::dcGray : TzkDirectColorSpace::dcRGB;
    if (colorType != 3) {
        image.Palette.clear();
    }
    image.Filter = TzkDirectFilter::dfFlate;
    image.Predictor = 15;
    return image;
}

} // namespace pressglint

// JPEG-in-TIFF frames of several strips or tiles, or turned, become one JPEG in auto mode:
// the same DCT coefficients, so libjpeg decodes it to the pixels it decodes from the frame's
// own strips, and about as many bytes. Frames encoded once instead (where the data cannot
// be merged, and in jpeg mode) keep their ICC profile all the same.
#include "app/Conversion.h"
#include "support/IccProfile.h"
#include "support/PdfProbe.h"
#include "support/TestSupport.h"

#include <cstdio>
#include <jpeglib.h>
#include <tiffio.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace pressglint::test {
namespace {

struct TJpegFrame {
    std::string Name;
    std::uint32_t Width = 96, Height = 80;
    int Samples = 3; ///< 3: YCbCr from RGB rows; 1: gray
    std::uint32_t RowsPerStrip = 16;
    std::uint32_t Tile = 0; ///< square tiles instead of strips
    std::uint16_t Orientation = ORIENTATION_TOPLEFT;
    bool Merged = true;   ///< the merge is possible
    bool Profile = false; ///< an ICC profile of the frame's colours (RGB or gray)
    TConversionMode Mode = TConversionMode::cmAuto;
};

std::uint8_t Sample(const TJpegFrame& f, std::uint32_t x, std::uint32_t y, int s) {
    // Shading with some detail, so the blocks differ.
    const std::uint32_t v =
        (x * 3 + y * 2 + static_cast<std::uint32_t>(s) * 60 + ((x / 5 + y / 7) % 3) * 25) % 256;
    return static_cast<std::uint8_t>(f.Samples == 1 ? (x * 2 + y * 3) % 256 : v);
}

void WriteJpegTiff(const std::string& path, const TJpegFrame& f) {
    TIFF* t = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(t, nullptr);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, f.Width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, f.Height);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, f.Samples);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
    TIFFSetField(t, TIFFTAG_ORIENTATION, f.Orientation);
    TIFFSetField(t, TIFFTAG_JPEGQUALITY, 80);
    if (f.Profile) {
        std::vector<std::uint8_t> icc = IccProfileOf(f.Samples == 1 ? "GRAY" : "RGB ");
        TIFFSetField(t, TIFFTAG_ICCPROFILE, static_cast<std::uint32_t>(icc.size()), icc.data());
    }
    if (f.Samples == 3) {
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
        TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    } else {
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    }
    const auto n = static_cast<std::size_t>(f.Samples);
    if (f.Tile != 0) {
        TIFFSetField(t, TIFFTAG_TILEWIDTH, f.Tile);
        TIFFSetField(t, TIFFTAG_TILELENGTH, f.Tile);
        std::vector<std::uint8_t> tile(std::size_t{f.Tile} * f.Tile * n);
        for (std::uint32_t ty = 0; ty < f.Height; ty += f.Tile) {
            for (std::uint32_t tx = 0; tx < f.Width; tx += f.Tile) {
                for (std::uint32_t y = 0; y < f.Tile; ++y) {
                    for (std::uint32_t x = 0; x < f.Tile; ++x) {
                        for (std::size_t s = 0; s < n; ++s) {
                            tile[(std::size_t{y} * f.Tile + x) * n + s] =
                                Sample(f, std::min(tx + x, f.Width - 1),
                                       std::min(ty + y, f.Height - 1), static_cast<int>(s));
                        }
                    }
                }
                ASSERT_GE(TIFFWriteTile(t, tile.data(), tx, ty, 0, 0), 0);
            }
        }
    } else {
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, f.RowsPerStrip);
        std::vector<std::uint8_t> row(f.Width * n);
        for (std::uint32_t y = 0; y < f.Height; ++y) {
            for (std::uint32_t x = 0; x < f.Width; ++x) {
                for (std::size_t s = 0; s < n; ++s) {
                    row[x * n + s] = Sample(f, x, y, static_cast<int>(s));
                }
            }
            ASSERT_GE(TIFFWriteScanline(t, row.data(), y, 0), 0);
        }
    }
    TIFFClose(t);
}

struct TDecoded {
    std::uint32_t Width = 0, Height = 0;
    int Components = 0;
    std::vector<std::uint8_t> Pixels;
};

/// The strips or tiles of the frame (libtiff counts a tiled frame's strips as one).
std::uint32_t Pieces(TIFF* t) {
    return TIFFIsTiled(t) ? TIFFNumberOfTiles(t) : TIFFNumberOfStrips(t);
}

/// libjpeg's decode of `data` (after the tables-only stream `tables`, if any), block by block:
/// no smoothing across blocks, the exact integer DCT.
TDecoded Decode(const std::vector<std::uint8_t>& tables, const std::vector<std::uint8_t>& data) {
    jpeg_decompress_struct d{};
    jpeg_error_mgr err{};
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    if (!tables.empty()) {
        jpeg_mem_src(&d, tables.data(), static_cast<unsigned long>(tables.size()));
        jpeg_read_header(&d, FALSE);
    }
    jpeg_mem_src(&d, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&d, TRUE);
    d.do_fancy_upsampling = FALSE;
    d.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&d);
    TDecoded out;
    out.Width = d.output_width;
    out.Height = d.output_height;
    out.Components = d.output_components;
    const std::size_t stride = std::size_t{out.Width} * static_cast<std::size_t>(out.Components);
    out.Pixels.resize(stride * out.Height);
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = out.Pixels.data() + stride * d.output_scanline;
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return out;
}

/// The frame decoded from its own strips or tiles, put together and turned upright.
TDecoded DecodeFrameItself(const std::string& path, const TJpegFrame& f) {
    TIFF* t = TIFFOpen(path.c_str(), "r");
    if (!t) {
        throw std::runtime_error("cannot open " + path);
    }
    std::uint32_t count = 0;
    void* tablesData = nullptr;
    std::vector<std::uint8_t> tables;
    if (TIFFGetField(t, TIFFTAG_JPEGTABLES, &count, &tablesData) && tablesData) {
        const auto* b = static_cast<const std::uint8_t*>(tablesData);
        tables.assign(b, b + count);
    }
    const auto n = static_cast<std::size_t>(f.Samples);
    std::vector<std::uint8_t> stored(std::size_t{f.Width} * f.Height * n);
    const std::uint32_t pw = f.Tile ? f.Tile : f.Width;
    const std::uint32_t ph = f.Tile ? f.Tile : f.RowsPerStrip;
    const std::uint32_t across = (f.Width + pw - 1) / pw;
    for (std::uint32_t i = 0; i < Pieces(t); ++i) {
        const auto size = static_cast<std::size_t>(TIFFGetStrileByteCount(t, i));
        std::vector<std::uint8_t> raw(size);
        if (f.Tile) {
            TIFFReadRawTile(t, i, raw.data(), static_cast<tmsize_t>(size));
        } else {
            TIFFReadRawStrip(t, i, raw.data(), static_cast<tmsize_t>(size));
        }
        const TDecoded piece = Decode(tables, raw);
        const std::uint32_t x0 = i % across * pw, y0 = i / across * ph;
        for (std::uint32_t y = 0; y < piece.Height && y0 + y < f.Height; ++y) {
            for (std::uint32_t x = 0; x < piece.Width && x0 + x < f.Width; ++x) {
                std::memcpy(&stored[((std::size_t{y0} + y) * f.Width + x0 + x) * n],
                            &piece.Pixels[(std::size_t{y} * piece.Width + x) * n], n);
            }
        }
    }
    TIFFClose(t);
    const bool turned = f.Orientation >= 5;
    TDecoded out;
    out.Width = turned ? f.Height : f.Width;
    out.Height = turned ? f.Width : f.Height;
    out.Components = f.Samples;
    out.Pixels.resize(stored.size());
    for (std::uint32_t y = 0; y < f.Height; ++y) {
        for (std::uint32_t x = 0; x < f.Width; ++x) {
            std::uint32_t dx = x, dy = y;
            if (f.Orientation == ORIENTATION_BOTRIGHT) {
                dx = f.Width - 1 - x, dy = f.Height - 1 - y;
            } else if (f.Orientation == ORIENTATION_RIGHTTOP) {
                dx = f.Height - 1 - y, dy = x;
            } else if (f.Orientation == ORIENTATION_LEFTBOT) {
                dx = y, dy = f.Width - 1 - x;
            }
            std::memcpy(&out.Pixels[(std::size_t{dy} * out.Width + dx) * n],
                        &stored[(std::size_t{y} * f.Width + x) * n], n);
        }
    }
    return out;
}

/// The bytes of the frame's JPEG data: its strips or tiles and its tables.
std::uintmax_t FrameJpegBytes(const std::string& path) {
    TIFF* t = TIFFOpen(path.c_str(), "r");
    std::uintmax_t total = 0;
    for (std::uint32_t i = 0; i < Pieces(t); ++i) {
        total += TIFFGetStrileByteCount(t, i);
    }
    std::uint32_t count = 0;
    void* tables = nullptr;
    if (TIFFGetField(t, TIFFTAG_JPEGTABLES, &count, &tables)) {
        total += count;
    }
    TIFFClose(t);
    return total;
}

TEST(JpegMerge, PiecesAndTurnsBecomeOneJpegOfTheSameCoefficients) {
    const std::vector<TJpegFrame> frames = {
        {"YCbCr in strips of 16 rows", 96, 80, 3, 16},
        {"YCbCr in tiles overhanging both edges", 100, 70, 3, 16, 32},
        {"YCbCr in strips, turned (orientation 6)", 96, 80, 3, 16, 0, ORIENTATION_RIGHTTOP},
        {"gray in strips of 8 rows, upside down (orientation 3)", 64, 40, 1, 8, 0,
         ORIENTATION_BOTRIGHT},
        {"gray, one strip, turned (orientation 8)", 48, 32, 1, 32, 0, ORIENTATION_LEFTBOT},
        {"YCbCr in strips with an RGB profile", 64, 48, 3, 16, 0, ORIENTATION_TOPLEFT, true, true},
        // Mirroring a width of 100 would move the partial blocks of the right edge: encoded
        // once instead.
        {"YCbCr of a width off the MCU grid, turned (orientation 3)", 100, 64, 3, 16, 0,
         ORIENTATION_BOTRIGHT, false},
        {"gray of a height off the MCU grid, turned (orientation 6): a gray JPEG", 64, 44, 1, 8, 0,
         ORIENTATION_RIGHTTOP, false},
        // Encoded once, a frame keeps its profile as the merged data does: where it cannot be
        // merged, and in jpeg mode.
        {"YCbCr off the MCU grid, turned (orientation 3), with an RGB profile", 100, 64, 3, 16, 0,
         ORIENTATION_BOTRIGHT, false, true},
        {"gray off the MCU grid, turned (orientation 6), with a gray profile", 64, 44, 1, 8, 0,
         ORIENTATION_RIGHTTOP, false, true},
        {"YCbCr in strips with an RGB profile, jpeg mode", 64, 48, 3, 16, 0, ORIENTATION_TOPLEFT,
         false, true, TConversionMode::cmJPEGOnce},
        {"gray in strips with a gray profile, jpeg mode", 64, 40, 1, 8, 0, ORIENTATION_TOPLEFT,
         false, true, TConversionMode::cmJPEGOnce},
    };
    TempDir dir;
    for (const TJpegFrame& f : frames) {
        SCOPED_TRACE(f.Name);
        const std::string tiff = dir.File("in.tiff");
        WriteJpegTiff(tiff, f);
        TConversionOptions options;
        options.Mode = f.Mode;
        options.OpenAfterCreate = false;
        const std::string pdf = dir.File("out.pdf");
        ConvertTiffToPdf(tiff, pdf, options);
        ASSERT_TRUE(QpdfCheck(pdf));
        const std::vector<ListedImage> images = ListImages(pdf);
        ASSERT_EQ(images.size(), 1u);
        EXPECT_EQ(images[0].Encoding, "jpeg");
        EXPECT_EQ(images[0].Color, f.Profile ? "icc" : f.Samples == 1 ? "gray" : "rgb");
        EXPECT_EQ(images[0].Components, f.Samples);
        const TDecoded itself = DecodeFrameItself(tiff, f);
        EXPECT_EQ(images[0].Width, static_cast<int>(itself.Width));
        EXPECT_EQ(images[0].Height, static_cast<int>(itself.Height));
        std::filesystem::remove_all(dir.File("img"));
        std::filesystem::create_directory(dir.File("img"));
        ASSERT_EQ(test::Run({"pdfimages", "-j", pdf, dir.File("img/x")}).ExitCode, 0);
        const std::vector<std::uint8_t> jpeg = ReadFileBytes(dir.File("img/x-000.jpg"));
        const TDecoded merged = Decode({}, jpeg);
        ASSERT_EQ(merged.Width, itself.Width);
        ASSERT_EQ(merged.Height, itself.Height);
        if (f.Merged) {
            int worst = 0;
            for (std::size_t i = 0; i < merged.Pixels.size(); ++i) {
                worst = std::max(worst, std::abs(merged.Pixels[i] - itself.Pixels[i]));
            }
            // Turned by a quarter, each block's coefficients are transposed, and libjpeg's
            // integer IDCT rounds its two passes apart: a step of gray, three of colour.
            const int allowed = f.Orientation >= 5 ? (f.Samples == 1 ? 1 : 3) : 0;
            EXPECT_LE(worst, allowed) << "the decoded pixels differ";
            EXPECT_LE(static_cast<double>(jpeg.size()),
                      1.02 * static_cast<double>(FrameJpegBytes(tiff)));
        } else {
            // One encoding at quality 100: near, not equal.
            EXPECT_FALSE(merged.Pixels == itself.Pixels);
            double sum = 0;
            for (std::size_t i = 0; i < merged.Pixels.size(); ++i) {
                sum += std::abs(merged.Pixels[i] - itself.Pixels[i]);
            }
            EXPECT_LT(sum / static_cast<double>(merged.Pixels.size()), 10.0);
        }
    }
}

} // namespace
} // namespace pressglint::test

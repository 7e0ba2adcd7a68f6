#include "TiffFixtures.h"

#include <tiffio.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace pressglint::test {

namespace {

struct TiffCloser {
    void operator()(TIFF* t) const { TIFFClose(t); }
};

std::size_t RowBytes(const TiffFrame& f) {
    return (std::size_t{f.Width} * f.BitsPerSample * f.SamplesPerPixel + 7) / 8;
}

} // namespace

void WriteTiff(const std::string& path, const std::vector<TiffFrame>& frames) {
    std::unique_ptr<TIFF, TiffCloser> tif(TIFFOpen(path.c_str(), "w"));
    if (!tif) {
        throw std::runtime_error("cannot create " + path);
    }
    TIFF* t = tif.get();
    for (const TiffFrame& f : frames) {
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, f.Width);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, f.Height);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, f.BitsPerSample);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, f.SamplesPerPixel);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(t, TIFFTAG_COMPRESSION, f.Compression);
        TIFFSetField(t, TIFFTAG_ORIENTATION, f.Orientation);
        TIFFSetField(t, TIFFTAG_FILLORDER, f.FillOrder);
        TIFFSetField(t, TIFFTAG_XRESOLUTION, 200.0);
        TIFFSetField(t, TIFFTAG_YRESOLUTION, 100.0);
        TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        if (frames.size() > 1) {
            TIFFSetField(t, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        }
        if (f.Compression == COMPRESSION_JPEG) {
            TIFFSetField(t, TIFFTAG_JPEGQUALITY, 90);
            if (f.Photometric == PHOTOMETRIC_RGB) {
                TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
                TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
            } else {
                TIFFSetField(t, TIFFTAG_PHOTOMETRIC, f.Photometric);
            }
        } else {
            TIFFSetField(t, TIFFTAG_PHOTOMETRIC, f.Photometric);
        }
        if (f.Compression == COMPRESSION_LZW || f.Compression == COMPRESSION_ADOBE_DEFLATE) {
            TIFFSetField(t, TIFFTAG_PREDICTOR,
                         f.BitsPerSample >= 8 ? PREDICTOR_HORIZONTAL : PREDICTOR_NONE);
        }
        if (f.Compression == COMPRESSION_CCITTFAX3) {
            TIFFSetField(t, TIFFTAG_GROUP3OPTIONS, GROUP3OPT_2DENCODING);
        }
        if (f.ExtraSample != 0) {
            std::uint16_t extra = f.ExtraSample;
            TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &extra);
        }
        if (f.InkSet != 0) {
            TIFFSetField(t, TIFFTAG_INKSET, f.InkSet);
        }
        if (!f.Colormap.empty()) {
            const std::size_t n = f.Colormap.size() / 3;
            std::vector<std::uint16_t> map = f.Colormap;
            TIFFSetField(t, TIFFTAG_COLORMAP, map.data(), map.data() + n, map.data() + 2 * n);
        }
        const std::size_t rowBytes = RowBytes(f);
        if (f.TileSize != 0) {
            TIFFSetField(t, TIFFTAG_TILEWIDTH, f.TileSize);
            TIFFSetField(t, TIFFTAG_TILELENGTH, f.TileSize);
            const std::size_t pixelBits = std::size_t{f.BitsPerSample} * f.SamplesPerPixel;
            std::vector<std::uint8_t> tile(static_cast<std::size_t>(TIFFTileSize(t)));
            const std::size_t tileRow = (f.TileSize * pixelBits + 7) / 8;
            for (std::uint32_t ty = 0; ty < f.Height; ty += f.TileSize) {
                for (std::uint32_t tx = 0; tx < f.Width; tx += f.TileSize) {
                    std::fill(tile.begin(), tile.end(), 0);
                    const std::size_t at = tx * pixelBits / 8;
                    const std::size_t n = std::min(tileRow, rowBytes - at);
                    for (std::uint32_t r = 0; r < f.TileSize && ty + r < f.Height; ++r) {
                        std::copy_n(f.Samples.data() + (ty + r) * rowBytes + at, n,
                                    tile.data() + r * tileRow);
                    }
                    if (TIFFWriteTile(t, tile.data(), tx, ty, 0, 0) < 0) {
                        throw std::runtime_error("cannot write a tile of " + path);
                    }
                }
            }
        } else {
            const std::uint32_t perStrip = f.RowsPerStrip ? f.RowsPerStrip : f.Height;
            TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, perStrip);
            for (std::uint32_t row = 0, strip = 0; row < f.Height; row += perStrip, ++strip) {
                const std::uint32_t n = std::min(perStrip, f.Height - row);
                std::vector<std::uint8_t> data(f.Samples.begin() + row * rowBytes,
                                               f.Samples.begin() + (row + n) * rowBytes);
                if (TIFFWriteEncodedStrip(t, strip, data.data(),
                                          static_cast<tmsize_t>(data.size())) < 0) {
                    throw std::runtime_error("cannot write a strip of " + path);
                }
            }
        }
        if (!TIFFWriteDirectory(t)) {
            throw std::runtime_error("cannot write a directory of " + path);
        }
    }
}

void RgbAt(std::uint32_t x, std::uint32_t y, std::uint8_t& r, std::uint8_t& g, std::uint8_t& b) {
    // Smooth enough for JPEG, distinct enough to catch swapped or mirrored pixels.
    r = static_cast<std::uint8_t>(x * 255 / 63 % 256);
    g = static_cast<std::uint8_t>(y * 255 / 47 % 256);
    b = static_cast<std::uint8_t>((x + 2 * y) * 2 % 256);
}

TiffFrame Frame(std::uint32_t w, std::uint32_t h, std::uint16_t bitsPerSample,
                std::uint16_t samplesPerPixel, std::uint16_t photometric) {
    TiffFrame f;
    f.Width = w;
    f.Height = h;
    f.BitsPerSample = bitsPerSample;
    f.SamplesPerPixel = samplesPerPixel;
    f.Photometric = photometric;
    return f;
}

TiffFrame RgbFrame(std::uint32_t w, std::uint32_t h) {
    TiffFrame f = Frame(w, h, 8, 3, PHOTOMETRIC_RGB);
    f.Samples.resize(std::size_t{w} * h * 3);
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint8_t* p = f.Samples.data() + (std::size_t{y} * w + x) * 3;
            RgbAt(x, y, p[0], p[1], p[2]);
        }
    }
    return f;
}

bool BilevelBit(std::uint32_t x, std::uint32_t y) {
    // Blocks, a diagonal and a border: runs of many lengths for the fax coders.
    return ((x / 5 + y / 3) % 2 == 0) || x == y || x == 0 || y + 1 == 0;
}

TiffFrame BilevelFrame(std::uint32_t w, std::uint32_t h, std::uint16_t photometric) {
    TiffFrame f = Frame(w, h, 1, 1, photometric);
    const std::size_t rowBytes = (w + 7) / 8;
    f.Samples.assign(rowBytes * h, 0);
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            if (BilevelBit(x, y)) {
                f.Samples[y * rowBytes + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            }
        }
    }
    return f;
}

} // namespace pressglint::test

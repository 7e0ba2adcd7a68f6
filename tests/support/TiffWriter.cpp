#include "support/TiffWriter.h"

#include "support/TestSupport.h"

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace pressglint::test {

namespace {

struct TiffCloser {
    void operator()(TIFF* t) const { TIFFClose(t); }
};

std::uint8_t Clamp(double v) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

void Tool(const std::vector<std::string>& argv) {
    const CommandResult r = Run(argv);
    if (r.ExitCode != 0) {
        throw std::runtime_error(argv[0] + " failed: " + r.Output + r.Errors);
    }
}

std::string Number(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6g", v);
    return text;
}

std::size_t RowBytes(const TiffFrame& f) {
    return (std::size_t{f.Width} * f.BitsPerSample * f.SamplesPerPixel + 7) / 8;
}

} // namespace

std::vector<std::uint8_t> TestFramePixels(const TTestFrame& frame, int index) {
    std::vector<std::uint8_t> rgb;
    rgb.reserve(static_cast<std::size_t>(frame.Width) * static_cast<std::size_t>(frame.Height) * 3);
    const double phase = index * 0.7;
    for (int y = 0; y < frame.Height; ++y) {
        for (int x = 0; x < frame.Width; ++x) {
            const double u = frame.Width > 1 ? double(x) / (frame.Width - 1) : 0;
            const double v = frame.Height > 1 ? double(y) / (frame.Height - 1) : 0;
            const double wave = std::sin((x + y) / 23.0 + phase);
            if (frame.Bilevel) {
                const bool black = ((x / 12) + (y / 10)) % 3 == 0;
                const std::uint8_t g = black ? 0 : 255;
                rgb.insert(rgb.end(), {g, g, g});
            } else if (frame.Gray) {
                const std::uint8_t g = Clamp(40 + 150 * u + 50 * wave);
                rgb.insert(rgb.end(), {g, g, g});
            } else {
                rgb.push_back(Clamp(30 + 200 * u));
                rgb.push_back(Clamp(220 - 190 * v));
                rgb.push_back(Clamp(128 + 90 * wave));
            }
        }
    }
    return rgb;
}

void MakeTiff(const std::string& path, const std::vector<TTestFrame>& frames,
              const std::vector<std::string>& fileOptions) {
    TempDir work;
    std::vector<std::string> combine = {"tiffcp"};
    combine.insert(combine.end(), fileOptions.begin(), fileOptions.end());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const TTestFrame& f = frames[i];
        const std::vector<std::uint8_t> rgb = TestFramePixels(f, static_cast<int>(i));
        const char* magic = f.Bilevel ? "P4" : f.Gray ? "P5" : "P6";
        std::string header = std::string(magic) + "\n" + std::to_string(f.Width) + " " +
                             std::to_string(f.Height) + (f.Bilevel ? "\n" : "\n255\n");
        std::vector<std::uint8_t> pnm(header.begin(), header.end());
        if (f.Bilevel) {
            // Rows of bits, 1 = black, each row padded to a whole byte.
            const auto width = static_cast<std::size_t>(f.Width);
            for (std::size_t y = 0; y < static_cast<std::size_t>(f.Height); ++y) {
                std::vector<std::uint8_t> row((width + 7) / 8, 0);
                for (std::size_t x = 0; x < width; ++x) {
                    if (rgb[(y * width + x) * 3] == 0) {
                        row[x / 8] = static_cast<std::uint8_t>(row[x / 8] | (0x80u >> (x % 8)));
                    }
                }
                pnm.insert(pnm.end(), row.begin(), row.end());
            }
        } else {
            for (std::size_t p = 0; p < rgb.size(); p += 3) {
                if (f.Gray) {
                    pnm.push_back(rgb[p]);
                } else {
                    pnm.insert(pnm.end(), rgb.begin() + static_cast<std::ptrdiff_t>(p),
                               rgb.begin() + static_cast<std::ptrdiff_t>(p + 3));
                }
            }
        }
        const std::string pnmPath = work.File("f" + std::to_string(i) + ".pnm");
        const std::string tifPath = work.File("f" + std::to_string(i) + ".tif");
        WriteFileBytes(pnmPath, pnm);
        Tool({"ppm2tiff", "-c", f.Compression, pnmPath, tifPath});
        if (f.XRes != 0 || f.YRes != 0) {
            Tool({"tiffset", "-s", "282", Number(f.XRes), tifPath});
            Tool({"tiffset", "-s", "283", Number(f.YRes), tifPath});
            Tool({"tiffset", "-s", "296", "2", tifPath});
        }
        if (!f.Rewrite.empty()) {
            const std::string rewritten = work.File("r" + std::to_string(i) + ".tif");
            std::vector<std::string> copy = {"tiffcp"};
            copy.insert(copy.end(), f.Rewrite.begin(), f.Rewrite.end());
            copy.insert(copy.end(), {tifPath, rewritten});
            Tool(copy);
            combine.push_back(rewritten);
        } else {
            combine.push_back(tifPath);
        }
    }
    combine.push_back(path);
    Tool(combine);
}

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
        TIFFSetField(t, TIFFTAG_XRESOLUTION, f.XResolution);
        TIFFSetField(t, TIFFTAG_YRESOLUTION, f.YResolution);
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

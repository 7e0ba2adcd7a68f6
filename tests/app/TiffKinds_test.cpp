// The converter on every kind of TIFF frame: sample depths and formats (signed, floating
// point), gray, RGB, CMYK, palettes, CIE L*a*b*, alpha, planes, tiles, orientations, ICC
// profiles and reduced-resolution images. Frames are written with libtiff's API; the PDFs are
// drawn by mutool at the frame's size and listed by pdfimages.
#include "app/Conversion.h"
#include "pdf/zkCstPDFEng.h"
#include "platform/imaging/GdiPlus.h"
#include "support/IccProfile.h"
#include "support/PdfProbe.h"
#include "support/TestSupport.h"

#include <tiffio.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace pressglint::test {
namespace {

/// A frame to write with libtiff: its tags and a level 0..65535 for each sample.
struct TKind {
    std::string Name;
    std::uint32_t Width = 23, Height = 17;
    std::uint16_t Bits = 8, Samples = 1, Photometric = PHOTOMETRIC_MINISBLACK;
    std::uint16_t Format = SAMPLEFORMAT_UINT;
    std::uint16_t Compression = COMPRESSION_LZW;
    std::uint16_t Predictor = PREDICTOR_NONE;
    std::uint16_t Planar = PLANARCONFIG_CONTIG;
    std::uint32_t Tile = 0;     ///< square tiles of this size; 0: strips
    std::uint32_t PerStrip = 5; ///< rows a strip
    std::uint16_t Orientation = ORIENTATION_TOPLEFT;
    std::uint16_t Extra = 0;   ///< EXTRASAMPLES of the last sample, 0: none
    bool Unspecified = false;  ///< the last sample is an extra one of ExtraSamples 0, not alpha
    std::uint16_t Inks = 0;    ///< NumberOfInks (CMYK with more inks)
    std::string InkNames = {}; ///< InkSet 2 (not CMYK) with these names, each ending in NUL
    std::array<unsigned, 4> InkSamples = {0, 1, 2, 3}; ///< the samples of C, M, Y and K
    std::uint32_t Subfile = 0;
    std::vector<std::uint16_t> Colormap = {}; ///< 3 x 2^Bits entries
    std::vector<std::uint8_t> Icc = {};
};

/// The level of sample `s` of stored pixel (x, y): smooth, different for every sample.
std::uint32_t Level(const TKind& k, std::uint32_t x, std::uint32_t y, unsigned s) {
    if (k.Photometric == PHOTOMETRIC_PALETTE) {
        return (x + 3 * y) % (1u << k.Bits); // an index
    }
    if (s + 1 == k.Samples && k.Extra != 0) {
        return 20000 + (x * 45000) / k.Width; // alpha: never quite transparent
    }
    return (x * 2850 + y * 1900 + s * 15000 + (x * y % 7) * 700) % 65536;
}

std::uint16_t FloatToHalf(float f) {
    // Values in 0..1 only: normal numbers and zero.
    if (f <= 0) {
        return 0;
    }
    int e = 0;
    const float m = std::frexp(f, &e); // f = m * 2^e, m in [0.5, 1)
    const int exponent = e - 1 + 15;
    const auto mantissa = static_cast<std::uint32_t>(std::lround((m * 2 - 1) * 1024));
    return static_cast<std::uint16_t>((exponent << 10) + mantissa);
}

/// The value libtiff stores for a level, as bytes of `bits` bits (host order above 8).
void Store(const TKind& k, std::uint32_t level, std::vector<std::uint8_t>& row, std::size_t i) {
    const unsigned b = k.Bits;
    if (k.Photometric == PHOTOMETRIC_PALETTE && b > 8) {
        const auto w = static_cast<std::uint16_t>(level);
        std::memcpy(&row[i * 2], &w, 2);
        return;
    }
    if (k.Photometric == PHOTOMETRIC_PALETTE) {
        // Indexes, packed.
        const std::size_t bit = i * b;
        row[bit / 8] = static_cast<std::uint8_t>(row[bit / 8] | (level << (8 - b - bit % 8)));
        return;
    }
    if (k.Format == SAMPLEFORMAT_IEEEFP) {
        const float f = static_cast<float>(level) / 65535.0f;
        if (b == 16) {
            const std::uint16_t h = FloatToHalf(f);
            std::memcpy(&row[i * 2], &h, 2);
        } else if (b == 32) {
            std::memcpy(&row[i * 4], &f, 4);
        } else if (b == 64) {
            const double d = f;
            std::memcpy(&row[i * 8], &d, 8);
        }
        return;
    }
    const std::uint64_t max = (std::uint64_t{1} << b) - 1;
    std::uint64_t v = (std::uint64_t{level} * max + 32767) / 65535;
    if (k.Format == SAMPLEFORMAT_INT) {
        v ^= std::uint64_t{1} << (b - 1); // the signed value of the same level, two's complement
    }
    if (b == 16) {
        const auto w = static_cast<std::uint16_t>(v);
        std::memcpy(&row[i * 2], &w, 2);
    } else if (b == 32) {
        const auto w = static_cast<std::uint32_t>(v);
        std::memcpy(&row[i * 4], &w, 4);
    } else {
        const std::size_t bit = i * b;
        for (unsigned j = 0; j < b; ++j) {
            if ((v >> (b - 1 - j)) & 1) {
                row[(bit + j) / 8] =
                    static_cast<std::uint8_t>(row[(bit + j) / 8] | (0x80u >> ((bit + j) % 8)));
            }
        }
    }
}

/// The 8-bit value a reader should see for a level: the stored value rounded to 8 bits.
int Expected8(const TKind& k, std::uint32_t level) {
    if (k.Format == SAMPLEFORMAT_IEEEFP) {
        double f = static_cast<float>(level) / 65535.0f;
        if (k.Bits == 16) {
            // What the half keeps of it.
            const std::uint16_t h = FloatToHalf(static_cast<float>(f));
            f = h == 0 ? 0 : std::ldexp((h & 0x3FF) + 1024, ((h >> 10) & 0x1F) - 25);
        }
        return static_cast<int>(std::lround(std::clamp(f, 0.0, 1.0) * 255));
    }
    const std::uint64_t max = (std::uint64_t{1} << k.Bits) - 1;
    const std::uint64_t v = (std::uint64_t{level} * max + 32767) / 65535;
    return static_cast<int>((v * 255 + max / 2) / max);
}

void WriteKind(const std::string& path, const std::vector<TKind>& frames) {
    TIFF* t = TIFFOpen(path.c_str(), "w");
    if (!t) {
        throw std::runtime_error("cannot create " + path);
    }
    for (const TKind& k : frames) {
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, k.Width);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, k.Height);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, k.Bits);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, k.Samples);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, k.Photometric);
        TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, k.Format);
        TIFFSetField(t, TIFFTAG_COMPRESSION, k.Compression);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, k.Planar);
        TIFFSetField(t, TIFFTAG_ORIENTATION, k.Orientation);
        TIFFSetField(t, TIFFTAG_SUBFILETYPE, k.Subfile);
        if (k.Compression == COMPRESSION_JPEG) {
            TIFFSetField(t, TIFFTAG_JPEGQUALITY, 95);
        }
        if (k.Predictor != PREDICTOR_NONE) {
            TIFFSetField(t, TIFFTAG_PREDICTOR, k.Predictor);
        }
        if (k.Extra != 0 || k.Unspecified) {
            const std::uint16_t extra = k.Extra;
            TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &extra);
        }
        if (!k.InkNames.empty()) {
            TIFFSetField(t, TIFFTAG_INKSET, INKSET_MULTIINK);
            TIFFSetField(t, TIFFTAG_NUMBEROFINKS, k.Inks);
            TIFFSetField(t, TIFFTAG_INKNAMES, static_cast<int>(k.InkNames.size()),
                         k.InkNames.c_str());
        } else if (k.Photometric == PHOTOMETRIC_SEPARATED) {
            TIFFSetField(t, TIFFTAG_INKSET, INKSET_CMYK);
            TIFFSetField(t, TIFFTAG_NUMBEROFINKS, k.Inks ? k.Inks : std::uint16_t{4});
        }
        if (!k.Colormap.empty()) {
            std::vector<std::uint16_t> map = k.Colormap;
            const std::size_t n = map.size() / 3;
            TIFFSetField(t, TIFFTAG_COLORMAP, map.data(), map.data() + n, map.data() + 2 * n);
        }
        if (!k.Icc.empty()) {
            TIFFSetField(t, TIFFTAG_ICCPROFILE, static_cast<std::uint32_t>(k.Icc.size()),
                         k.Icc.data());
        }
        const bool separate = k.Planar == PLANARCONFIG_SEPARATE;
        const unsigned perPixel = separate ? 1 : k.Samples;
        const std::size_t rowBytes = (std::size_t{k.Width} * perPixel * k.Bits + 7) / 8;
        // The stored rows of each plane.
        std::vector<std::vector<std::uint8_t>> planes(separate ? k.Samples : 1);
        for (std::size_t p = 0; p < planes.size(); ++p) {
            planes[p].assign(rowBytes * k.Height, 0);
            for (std::uint32_t y = 0; y < k.Height; ++y) {
                std::vector<std::uint8_t> row(rowBytes, 0);
                for (std::uint32_t x = 0; x < k.Width; ++x) {
                    for (unsigned s = 0; s < perPixel; ++s) {
                        const unsigned sample = separate ? static_cast<unsigned>(p) : s;
                        Store(k, Level(k, x, y, sample), row, std::size_t{x} * perPixel + s);
                    }
                }
                std::memcpy(&planes[p][y * rowBytes], row.data(), rowBytes);
            }
        }
        if (k.Tile != 0) {
            TIFFSetField(t, TIFFTAG_TILEWIDTH, k.Tile);
            TIFFSetField(t, TIFFTAG_TILELENGTH, k.Tile);
            const std::size_t tileRow = (std::size_t{k.Tile} * perPixel * k.Bits + 7) / 8;
            std::vector<std::uint8_t> tile(static_cast<std::size_t>(TIFFTileSize(t)));
            for (std::size_t p = 0; p < planes.size(); ++p) {
                for (std::uint32_t ty = 0; ty < k.Height; ty += k.Tile) {
                    for (std::uint32_t tx = 0; tx < k.Width; tx += k.Tile) {
                        std::fill(tile.begin(), tile.end(), 0);
                        const std::size_t at = std::size_t{tx} * perPixel * k.Bits / 8;
                        const std::size_t n = std::min(tileRow, rowBytes - at);
                        for (std::uint32_t r = 0; r < k.Tile && ty + r < k.Height; ++r) {
                            std::memcpy(&tile[r * tileRow], &planes[p][(ty + r) * rowBytes + at],
                                        n);
                        }
                        if (TIFFWriteTile(t, tile.data(), tx, ty, 0,
                                          static_cast<std::uint16_t>(p)) < 0) {
                            throw std::runtime_error("cannot write a tile");
                        }
                    }
                }
            }
        } else {
            const std::uint32_t perStrip = k.PerStrip;
            TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, perStrip);
            for (std::size_t p = 0; p < planes.size(); ++p) {
                for (std::uint32_t y = 0; y < k.Height; y += perStrip) {
                    const std::uint32_t n = std::min(perStrip, k.Height - y);
                    const std::uint32_t strip =
                        TIFFComputeStrip(t, y, static_cast<std::uint16_t>(p));
                    if (TIFFWriteEncodedStrip(t, strip, &planes[p][y * rowBytes],
                                              static_cast<tmsize_t>(n * rowBytes)) < 0) {
                        throw std::runtime_error("cannot write a strip");
                    }
                }
            }
        }
        if (!TIFFWriteDirectory(t)) {
            throw std::runtime_error("cannot write a directory");
        }
    }
    TIFFClose(t);
}

/// Where stored pixel (x, y) lands after the orientation.
void Oriented(const TKind& k, std::uint32_t x, std::uint32_t y, std::uint32_t& dx,
              std::uint32_t& dy) {
    const std::uint32_t h = k.Height;
    switch (k.Orientation) {
    case ORIENTATION_BOTLEFT:
        dx = x, dy = h - 1 - y;
        break;
    case ORIENTATION_RIGHTTOP:
        dx = h - 1 - y, dy = x;
        break;
    default:
        dx = x, dy = y;
        break;
    }
}

/// The rendered page a kind should give: RGB (or CMYK for separated frames), computed from the
/// levels the way the samples are meant (alpha composited onto white).
std::vector<int> ExpectedPage(const TKind& k, std::uint32_t& w, std::uint32_t& h) {
    const bool turned = k.Orientation >= 5;
    w = turned ? k.Height : k.Width;
    h = turned ? k.Width : k.Height;
    const bool cmyk = k.Photometric == PHOTOMETRIC_SEPARATED;
    const unsigned n = cmyk ? 4 : 3;
    std::vector<int> page(std::size_t{w} * h * n);
    for (std::uint32_t y = 0; y < k.Height; ++y) {
        for (std::uint32_t x = 0; x < k.Width; ++x) {
            int c[4] = {};
            if (k.Photometric == PHOTOMETRIC_PALETTE) {
                const std::uint32_t i = Level(k, x, y, 0);
                const std::size_t entries = k.Colormap.size() / 3;
                for (int j = 0; j < 3; ++j) {
                    c[j] = (k.Colormap[j * entries + i] * 255 + 32767) / 65535;
                }
            } else {
                const unsigned colours = k.Photometric == PHOTOMETRIC_RGB ? 3 : cmyk ? 4 : 1;
                for (unsigned s = 0; s < colours; ++s) {
                    c[s] = Expected8(k, Level(k, x, y, cmyk ? k.InkSamples[s] : s));
                    if (k.Photometric == PHOTOMETRIC_MINISWHITE) {
                        c[s] = 255 - c[s];
                    }
                }
                if (colours == 1) {
                    c[1] = c[2] = c[0];
                }
                if (k.Extra == EXTRASAMPLE_UNASSALPHA) {
                    const int a = Expected8(k, Level(k, x, y, k.Samples - 1u));
                    for (int& v : c) {
                        v = (v * a + 127) / 255 + 255 - a;
                    }
                }
            }
            std::uint32_t dx = 0, dy = 0;
            Oriented(k, x, y, dx, dy);
            for (unsigned j = 0; j < n; ++j) {
                page[(std::size_t{dy} * w + dx) * n + j] = c[j];
            }
        }
    }
    return page;
}

/// `mutool draw` of page 1 in CMYK (a PAM file), as values.
std::vector<int> RenderCMYK(const std::string& pdf, std::uint32_t w, std::uint32_t h,
                            const std::string& work) {
    const std::string out = work + "/page.pam";
    const auto r = Run({"mutool", "draw", "-q", "-w", std::to_string(w), "-h", std::to_string(h),
                        "-f", "-c", "cmyk", "-o", out, pdf, "1"});
    if (r.ExitCode != 0) {
        throw std::runtime_error("mutool draw failed: " + r.Errors);
    }
    const std::vector<std::uint8_t> bytes = ReadFileBytes(out);
    const std::string text(bytes.begin(), bytes.end());
    const std::size_t end = text.find("ENDHDR\n");
    if (end == std::string::npos || bytes.size() - (end + 7) != std::size_t{w} * h * 4) {
        throw std::runtime_error("not a CMYK PAM of the page's size");
    }
    return std::vector<int>(bytes.begin() + static_cast<std::ptrdiff_t>(end + 7), bytes.end());
}

/// The largest difference between a rendering and the expected page.
int MaxDifference(const std::vector<int>& expected, const std::vector<int>& got) {
    if (expected.size() != got.size()) {
        return 1000;
    }
    int worst = 0;
    for (std::size_t i = 0; i < got.size(); ++i) {
        worst = std::max(worst, std::abs(expected[i] - got[i]));
    }
    return worst;
}

/// The mean of one channel of an RGB page.
double ChannelMean(const std::vector<int>& rgb, int channel) {
    double sum = 0;
    for (std::size_t i = static_cast<std::size_t>(channel); i < rgb.size(); i += 3) {
        sum += rgb[i];
    }
    return rgb.empty() ? 0 : sum / static_cast<double>(rgb.size() / 3);
}

std::vector<std::uint16_t> Colormap(const std::vector<std::uint32_t>& rgb, unsigned bits) {
    const std::size_t n = std::size_t{1} << bits;
    std::vector<std::uint16_t> map(n * 3);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t c =
            i < rgb.size() ? rgb[i] : static_cast<std::uint32_t>(i * 0x010305 % 0x1000000);
        map[i] = static_cast<std::uint16_t>((c >> 16 & 0xFF) * 257);
        map[n + i] = static_cast<std::uint16_t>((c >> 8 & 0xFF) * 257);
        map[2 * n + i] = static_cast<std::uint16_t>((c & 0xFF) * 257);
    }
    return map;
}

struct TCase {
    TKind Kind;
    std::string Color; ///< what pdfimages -list says of the image
    int Tolerance = 0; ///< of the rendering against the expected page
    std::string Encoding = "image";
    std::string AutoEncoding = {}; ///< in auto, where it differs (stored JPEG data kept)
    int StoredBits = 0;            ///< bits a component in the PDF (lossless, auto); 0: any
};

TKind Make(std::string name, std::uint16_t bits, std::uint16_t samples, std::uint16_t photometric,
           std::uint16_t format = SAMPLEFORMAT_UINT) {
    TKind k;
    k.Name = std::move(name);
    k.Bits = bits;
    k.Samples = samples;
    k.Photometric = photometric;
    k.Format = format;
    return k;
}

template <typename F> TKind With(TKind k, F change) {
    change(k);
    return k;
}

std::vector<TCase> Cases() {
    const auto gray = PHOTOMETRIC_MINISBLACK;
    const auto rgb = PHOTOMETRIC_RGB;
    const auto cmyk = PHOTOMETRIC_SEPARATED;
    const auto palette = PHOTOMETRIC_PALETTE;
    const auto fp = SAMPLEFORMAT_IEEEFP;
    const auto sint = SAMPLEFORMAT_INT;
    return {
        // Kinds that worked before: they must stay exact.
        {With(Make("gray 8, LZW with differencing", 8, 1, gray),
              [](TKind& k) { k.Predictor = PREDICTOR_HORIZONTAL; }),
         "gray"},
        {With(Make("gray 4, min-is-white", 4, 1, PHOTOMETRIC_MINISWHITE), [](TKind&) {}), "gray"},
        {With(Make("RGB 8, tiles, turned (orientation 6)", 8, 3, rgb),
              [](TKind& k) { k.Tile = 16, k.Orientation = ORIENTATION_RIGHTTOP; }),
         "rgb"},
        {With(Make("RGB 8 and alpha, separate planes", 8, 4, rgb),
              [](TKind& k) { k.Planar = PLANARCONFIG_SEPARATE, k.Extra = EXTRASAMPLE_UNASSALPHA; }),
         "rgb"},
        {Make("gray 16", 16, 1, gray), "gray", 1},
        {With(Make("RGB 16, upside down (orientation 4)", 16, 3, rgb),
              [](TKind& k) { k.Orientation = ORIENTATION_BOTLEFT; }),
         "rgb", 1},
        // Refused before.
        {Make("RGB 4", 4, 3, rgb), "rgb", 0, "image", {}, 4},
        {Make("gray 32", 32, 1, gray), "gray", 1},
        {With(Make("gray 32 floating point, predictor 3", 32, 1, gray, fp),
              [](TKind& k) { k.Predictor = PREDICTOR_FLOATINGPOINT; }),
         "gray", 1},
        {Make("gray 32 floating point", 32, 1, gray, fp), "gray", 1},
        {With(Make("RGB 16 floating point, predictor 3", 16, 3, rgb, fp),
              [](TKind& k) { k.Predictor = PREDICTOR_FLOATINGPOINT; }),
         "rgb", 1},
        {With(Make("RGB 16 floating point, tiles", 16, 3, rgb, fp), [](TKind& k) { k.Tile = 16; }),
         "rgb", 1},
        {Make("gray 64 floating point", 64, 1, gray, fp), "gray", 1},
        {Make("CMYK 8", 8, 4, cmyk), "cmyk"},
        {Make("CMYK 16", 16, 4, cmyk), "cmyk", 1},
        {Make("CMYK 1", 1, 4, cmyk), "cmyk", 0, "image", {}, 1},
        // Colours of 1, 2 and 4 bits stay at their depth: as stored, turned, or from planes.
        {With(Make("RGB 2, tiles, turned", 2, 3, rgb),
              [](TKind& k) { k.Tile = 16, k.Orientation = ORIENTATION_RIGHTTOP; }),
         "rgb",
         0,
         "image",
         {},
         2},
        {With(Make("CMYK 4, separate planes", 4, 4, cmyk),
              [](TKind& k) { k.Planar = PLANARCONFIG_SEPARATE; }),
         "cmyk",
         0,
         "image",
         {},
         4},
        {With(Make("RGB 1, bottom up", 1, 3, rgb),
              [](TKind& k) { k.Orientation = ORIENTATION_BOTLEFT; }),
         "rgb",
         0,
         "image",
         {},
         1},
        {With(Make("CMYK 2, separate planes", 2, 4, cmyk),
              [](TKind& k) { k.Planar = PLANARCONFIG_SEPARATE; }),
         "cmyk"},
        {With(Make("CMYK and two spot inks", 8, 6, cmyk), [](TKind& k) { k.Inks = 6; }), "cmyk"},
        // Inks given by their names (InkSet 2): the process inks are found among the others.
        {With(Make("inks named cyan, magenta, yellow, black and a spot ink", 8, 5, cmyk),
              [](TKind& k) {
                  k.Inks = 5;
                  k.InkNames = std::string("Cyan\0Magenta\0Yellow\0Black\0PANTONE 286 C\0", 40);
              }),
         "cmyk"},
        {With(Make("inks named in another order, a spot ink first", 8, 5, cmyk),
              [](TKind& k) {
                  k.Inks = 5;
                  k.InkNames = std::string("Gold\0black\0YELLOW\0Magenta\0cyan\0", 31);
                  k.InkSamples = {4, 3, 2, 1};
              }),
         "cmyk"},
        // CMYK JPEG data keeps its inks in auto (as it is in one strip, merged from strips or
        // tiles): near the levels, as JPEG at quality 95 keeps them.
        {With(Make("CMYK 8, JPEG in one strip", 8, 4, cmyk),
              [](TKind& k) { k.Compression = COMPRESSION_JPEG, k.PerStrip = k.Height; }),
         "cmyk", 24, "image", "jpeg"},
        {With(Make("CMYK 8, JPEG in strips of 8 rows", 8, 4, cmyk),
              [](TKind& k) { k.Compression = COMPRESSION_JPEG, k.PerStrip = 8; }),
         "cmyk", 24, "image", "jpeg"},
        {With(Make("CMYK 8, JPEG in tiles", 8, 4, cmyk),
              [](TKind& k) { k.Compression = COMPRESSION_JPEG, k.Tile = 16; }),
         "cmyk", 24, "image", "jpeg"},
        // Unspecified extra samples are other data, not alpha: left out.
        {With(Make("RGB 8 and an unspecified extra sample", 8, 4, rgb),
              [](TKind& k) { k.Unspecified = true; }),
         "rgb"},
        {With(Make("RGB 16 and an unspecified extra sample, separate planes", 16, 4, rgb),
              [](TKind& k) { k.Unspecified = true, k.Planar = PLANARCONFIG_SEPARATE; }),
         "rgb"},
        {With(Make("gray 8 and four unspecified extra samples (five bands)", 8, 5, gray),
              [](TKind& k) { k.Unspecified = true; }),
         "gray"},
        // Read wrong before.
        {Make("gray 8 signed", 8, 1, gray, sint), "gray"},
        {Make("RGB 16 signed", 16, 3, rgb, sint), "rgb", 1},
        {With(Make("palette 8", 8, 1, palette), [](TKind& k) { k.Colormap = Colormap({}, 8); }),
         "index"},
        {With(Make("palette 4, tiles", 4, 1, palette),
              [](TKind& k) { k.Colormap = Colormap({}, 4), k.Tile = 16; }),
         "index"},
        {With(Make("palette of red and blue", 1, 1, palette),
              [](TKind& k) {
                  k.Colormap = Colormap({0xD02010, 0x1030C0}, 1);
              }),
         "index"},
        {With(Make("palette of red and blue, Group 4", 1, 1, palette),
              [](TKind& k) {
                  k.Colormap = Colormap({0xD02010, 0x1030C0}, 1);
                  k.Compression = COMPRESSION_CCITTFAX4;
                  k.PerStrip = k.Height; // one strip: its data passes through
              }),
         "index", 0, "ccitt"},
        {With(Make("RGB 8 with an RGB profile", 8, 3, rgb),
              [](TKind& k) { k.Icc = IccProfileOf("RGB "); }),
         "icc", -1},
        {With(Make("gray 8 with a gray profile", 8, 1, gray),
              [](TKind& k) { k.Icc = IccProfileOf("GRAY"); }),
         "icc", -1},
        {With(Make("RGB 8 with a profile of gray (ignored)", 8, 3, rgb),
              [](TKind& k) { k.Icc = IccProfileOf("GRAY"); }),
         "rgb"},
    };
}

TEST(TiffKinds, EveryKindConvertsExactlyOrWithinOneRoundingStep) {
    for (const TCase& c : Cases()) {
        SCOPED_TRACE(c.Kind.Name);
        TempDir dir;
        const std::string tiff = dir.File("in.tiff");
        WriteKind(tiff, {c.Kind});
        std::uint32_t w = 0, h = 0;
        const std::vector<int> expected = ExpectedPage(c.Kind, w, h);
        for (const TConversionMode mode : {TConversionMode::cmLossless, TConversionMode::cmAuto,
                                           TConversionMode::cmJPEG, TConversionMode::cmJPEGOnce}) {
            const bool jpeg =
                mode == TConversionMode::cmJPEG || mode == TConversionMode::cmJPEGOnce;
            SCOPED_TRACE(mode == TConversionMode::cmJPEG       ? "the window's jpeg"
                         : mode == TConversionMode::cmJPEGOnce ? "jpeg"
                         : mode == TConversionMode::cmAuto     ? "auto"
                                                               : "lossless");
            TConversionOptions options;
            options.Mode = mode;
            options.OpenAfterCreate = false;
            const std::string pdf = dir.File("out.pdf");
            try {
                ConvertTiffToPdf(tiff, pdf, options);
            } catch (const EGdipError& e) {
                ADD_FAILURE() << e.Message() << ": " << e.Detail();
                continue;
            }
            ASSERT_TRUE(QpdfCheck(pdf));
            const std::vector<ListedImage> images = ListImages(pdf);
            ASSERT_EQ(images.size(), 1u);
            EXPECT_EQ(images[0].Width, static_cast<int>(w));
            EXPECT_EQ(images[0].Height, static_cast<int>(h));
            const bool cmyk = c.Kind.Photometric == PHOTOMETRIC_SEPARATED;
            if (jpeg) {
                // The JPEG roads: every kind converts, near its colours; gray stays gray.
                EXPECT_EQ(images[0].Encoding, "jpeg");
                if (c.Color == "gray") {
                    EXPECT_EQ(images[0].Color, "gray");
                }
                if (cmyk && mode == TConversionMode::cmJPEGOnce) {
                    // One encoding keeps the inks: a CMYK JPEG, compared by its inks.
                    EXPECT_EQ(images[0].Color, "cmyk");
                    EXPECT_LE(MaxDifference(expected, RenderCMYK(pdf, w, h, dir.Path().string())),
                              32);
                }
                if (!cmyk && c.Tolerance >= 0) {
                    // Fine detail is lost to the JPEG's chroma; the colours on average are
                    // kept (a sample misread shifts them by half the range).
                    const RgbImage page = RenderPage(pdf, 1, static_cast<int>(w),
                                                     static_cast<int>(h), dir.Path().string());
                    const std::vector<int> got(page.Pixels.begin(), page.Pixels.end());
                    for (int channel = 0; channel < 3; ++channel) {
                        EXPECT_NEAR(ChannelMean(expected, channel), ChannelMean(got, channel), 4)
                            << "channel " << channel;
                    }
                }
                continue;
            }
            EXPECT_EQ(images[0].Color, c.Color);
            if (c.StoredBits != 0) {
                EXPECT_EQ(images[0].Bits, c.StoredBits);
            }
            EXPECT_EQ(images[0].Encoding, mode == TConversionMode::cmAuto && !c.AutoEncoding.empty()
                                              ? c.AutoEncoding
                                              : c.Encoding);
            std::vector<int> got;
            if (cmyk) {
                got = RenderCMYK(pdf, w, h, dir.Path().string());
            } else {
                const RgbImage page = RenderPage(pdf, 1, static_cast<int>(w), static_cast<int>(h),
                                                 dir.Path().string());
                got.assign(page.Pixels.begin(), page.Pixels.end());
            }
            if (c.Tolerance >= 0) {
                EXPECT_LE(MaxDifference(expected, got), c.Tolerance);
            } else {
                // Colours through a profile of gamma 1.8: near, not equal.
                EXPECT_LE(MaxDifference(expected, got), 60);
            }
        }
    }
}

// --bilevel jbig2 codes every two-colour kind, in lossless and auto alike: black and white
// frames (either photometric, any compression, turned) as gray and palette frames of two
// colours through their palette, every pixel exact.
TEST(TiffKinds, TwoColourKindsCodedAsJBIG2KeepEveryPixel) {
    const auto red = 0xD02010u, blue = 0x1030C0u;
    std::vector<TCase> cases = {
        {Make("min-is-white", 1, 1, PHOTOMETRIC_MINISWHITE), "gray"},
        {With(Make("min-is-black, Group 4", 1, 1, PHOTOMETRIC_MINISBLACK),
              [](TKind& k) { k.Compression = COMPRESSION_CCITTFAX4, k.PerStrip = k.Height; }),
         "gray"},
        {With(Make("min-is-white, Group 3, turned (orientation 6)", 1, 1, PHOTOMETRIC_MINISWHITE),
              [](TKind& k) {
                  k.Compression = COMPRESSION_CCITTFAX3, k.Orientation = ORIENTATION_RIGHTTOP;
              }),
         "gray"},
        {With(Make("palette of blue and red, tiles", 1, 1, PHOTOMETRIC_PALETTE),
              [&](TKind& k) {
                  k.Colormap = Colormap({blue, red}, 1), k.Tile = 16;
              }),
         "index"},
    };
    for (const TCase& c : Cases()) {
        if (c.Kind.Bits == 1 && c.Kind.Samples == 1) {
            cases.push_back(c); // the palette kinds of the table
        }
    }
    // Converts `kinds` in one file and expects each page to be its frame, coded as JBIG2.
    const auto check = [](const std::vector<const TCase*>& kinds, TConversionMode mode,
                          unsigned threads) {
        TempDir dir;
        const std::string tiff = dir.File("in.tiff"), pdf = dir.File("out.pdf");
        std::vector<TKind> frames;
        for (const TCase* c : kinds) {
            frames.push_back(c->Kind);
        }
        WriteKind(tiff, frames);
        TConversionOptions options;
        options.Mode = mode;
        options.Bilevel = TzkBilevelCoding::bcJBIG2;
        options.OpenAfterCreate = false;
        options.CheckThreads = threads;
        ConvertTiffToPdf(tiff, pdf, options);
        ASSERT_TRUE(QpdfCheck(pdf));
        const std::vector<ListedImage> images = ListImages(pdf);
        ASSERT_EQ(images.size(), kinds.size());
        for (std::size_t i = 0; i < kinds.size(); ++i) {
            SCOPED_TRACE(kinds[i]->Kind.Name);
            std::uint32_t w = 0, h = 0;
            const std::vector<int> expected = ExpectedPage(kinds[i]->Kind, w, h);
            EXPECT_EQ(images[i].Encoding, "jbig2");
            EXPECT_EQ(images[i].Color, kinds[i]->Color);
            EXPECT_EQ(images[i].Bits, 1);
            const RgbImage page = RenderPage(pdf, static_cast<int>(i + 1), static_cast<int>(w),
                                             static_cast<int>(h), dir.Path().string());
            const std::vector<int> got(page.Pixels.begin(), page.Pixels.end());
            EXPECT_EQ(MaxDifference(expected, got), 0);
        }
    };
    std::vector<const TCase*> all;
    for (const TCase& c : cases) {
        all.push_back(&c);
        for (const TConversionMode mode : {TConversionMode::cmLossless, TConversionMode::cmAuto}) {
            SCOPED_TRACE(mode == TConversionMode::cmAuto ? "auto" : "lossless");
            check({&c}, mode, 1);
        }
    }
    SCOPED_TRACE("all in one file, coded ahead");
    check(all, TConversionMode::cmAuto, 4);
}

// PDF/A-1b of every kind in every way of storing: device CMYK frames are decoded to RGB, the
// rest keep the colour model they have (gray as DeviceGray, profiles of version 2 as they are).
TEST(TiffKinds, EveryKindInEveryModeIsPdfA1b) {
    for (const TCase& c : Cases()) {
        SCOPED_TRACE(c.Kind.Name);
        TempDir dir;
        const std::string tiff = dir.File("in.tiff");
        WriteKind(tiff, {c.Kind});
        for (const TConversionMode mode : {TConversionMode::cmLossless, TConversionMode::cmAuto,
                                           TConversionMode::cmJPEG, TConversionMode::cmJPEGOnce}) {
            SCOPED_TRACE(static_cast<int>(mode));
            TConversionOptions options;
            options.Mode = mode;
            options.OpenAfterCreate = false;
            options.Archival = true;
            const std::string pdf = dir.File("out.pdf");
            ConvertTiffToPdf(tiff, pdf, options);
            EXPECT_TRUE(PdfACheck(pdf));
            const std::vector<ListedImage> images = ListImages(pdf);
            ASSERT_EQ(images.size(), 1u);
            EXPECT_NE(images[0].Color, "cmyk");
            if (c.Color == "gray" || c.Color == "index" || c.Color == "icc") {
                // What needs no change keeps its colour space.
                if (mode == TConversionMode::cmLossless) {
                    EXPECT_EQ(images[0].Color, c.Color);
                }
            }
        }
    }
}

/// Writes L*a*b* colours (L 0..100, a and b -128..127), each a block of 8 x 8 pixels side by
/// side, in the encoding of `photometric` (CIELab or ICCLab), 8 or 16 bits, signed or not.
void WriteLab(const std::string& path, std::uint16_t photometric, std::uint16_t bits,
              std::uint16_t format, const std::vector<std::array<double, 3>>& blocks) {
    std::vector<std::array<double, 3>> colours;
    for (const auto& c : blocks) {
        colours.insert(colours.end(), 8, c);
    }
    TIFF* t = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(t, nullptr);
    const auto w = static_cast<std::uint32_t>(colours.size());
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 8u);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, format);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 1u);
    std::vector<std::uint8_t> row(w * 3 * bits / 8);
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const auto [L, a, b] = colours[i];
        const bool icc = photometric == PHOTOMETRIC_ICCLAB;
        if (bits == 8) {
            row[i * 3] = static_cast<std::uint8_t>(std::lround(L * 255 / 100));
            row[i * 3 + 1] = static_cast<std::uint8_t>(std::lround(a) + (icc ? 128 : 0));
            row[i * 3 + 2] = static_cast<std::uint8_t>(std::lround(b) + (icc ? 128 : 0));
        } else {
            const std::uint16_t v[3] = {
                static_cast<std::uint16_t>(std::lround(L * 65535 / 100)),
                static_cast<std::uint16_t>(std::lround(a * 256) + (icc ? 32768 : 0)),
                static_cast<std::uint16_t>(std::lround(b * 256) + (icc ? 32768 : 0))};
            std::memcpy(&row[i * 6], v, 6);
        }
    }
    for (std::uint32_t y = 0; y < 8; ++y) {
        ASSERT_GE(TIFFWriteEncodedStrip(t, y, row.data(), static_cast<tmsize_t>(row.size())), 0);
    }
    TIFFClose(t);
}

TEST(TiffKinds, LabFramesOfEveryEncodingShowTheSameColours) {
    // White, a mid gray, a red and a blue.
    const std::vector<std::array<double, 3>> colours = {
        {100, 0, 0}, {50, 0, 0}, {50, 60, 40}, {30, 20, -60}};
    struct TVariant {
        const char* Name;
        std::uint16_t Photometric, Bits, Format;
    };
    const TVariant variants[] = {
        {"CIELab 8", PHOTOMETRIC_CIELAB, 8, SAMPLEFORMAT_UINT},
        {"CIELab 16", PHOTOMETRIC_CIELAB, 16, SAMPLEFORMAT_UINT},
        {"CIELab 16 signed", PHOTOMETRIC_CIELAB, 16, SAMPLEFORMAT_INT},
        {"ICCLab 8", PHOTOMETRIC_ICCLAB, 8, SAMPLEFORMAT_UINT},
        {"ICCLab 16", PHOTOMETRIC_ICCLAB, 16, SAMPLEFORMAT_UINT},
    };
    TempDir dir;
    RgbImage first;
    for (const TVariant& v : variants) {
        SCOPED_TRACE(v.Name);
        const std::string tiff = dir.File("lab.tiff");
        WriteLab(tiff, v.Photometric, v.Bits, v.Format, colours);
        for (const TConversionMode mode : {TConversionMode::cmLossless, TConversionMode::cmJPEG}) {
            TConversionOptions options;
            options.Mode = mode;
            options.OpenAfterCreate = false;
            const std::string pdf = dir.File("lab.pdf");
            ConvertTiffToPdf(tiff, pdf, options);
            ASSERT_TRUE(QpdfCheck(pdf));
            const RgbImage rendered = RenderPage(pdf, 1, 32, 8, dir.Path().string());
            // The middle of each block.
            RgbImage page{4, 1, {}};
            for (int b = 0; b < 4; ++b) {
                const std::uint32_t c = rendered.At(b * 8 + 4, 4);
                page.Pixels.push_back(static_cast<std::uint8_t>(c >> 16));
                page.Pixels.push_back(static_cast<std::uint8_t>(c >> 8));
                page.Pixels.push_back(static_cast<std::uint8_t>(c));
            }
            // White is white (libtiff's own reader shows it cream), gray is neutral.
            for (int c = 0; c < 3; ++c) {
                EXPECT_GE(page.Pixels[static_cast<std::size_t>(c)], 252) << "white, channel " << c;
            }
            EXPECT_NEAR(page.Pixels[3], page.Pixels[4], 2);
            EXPECT_NEAR(page.Pixels[4], page.Pixels[5], 2);
            EXPECT_GT(page.Pixels[6], page.Pixels[7] + 80);  // red
            EXPECT_GT(page.Pixels[11], page.Pixels[9] + 60); // blue
            if (mode == TConversionMode::cmLossless) {
                const std::vector<ListedImage> images = ListImages(pdf);
                ASSERT_EQ(images.size(), 1u);
                EXPECT_EQ(images[0].Color, "rgb");
                if (first.Pixels.empty()) {
                    first = page;
                }
                // Every encoding of the same colours is drawn alike.
                for (std::size_t i = 0; i < page.Pixels.size(); ++i) {
                    EXPECT_NEAR(page.Pixels[i], first.Pixels[i], 2) << "byte " << i;
                }
            } else {
                // The window's road converts to sRGB itself: near what mutool makes of /Lab.
                for (std::size_t i = 0; i < page.Pixels.size(); ++i) {
                    EXPECT_NEAR(page.Pixels[i], first.Pixels[i], 12) << "byte " << i;
                }
            }
        }
    }
}

/// Converts `tiff` to `pdf` in `mode` and expects two pages, of images 40 and 30 pixels wide:
/// the frames that are pages of a file whose other directories are not.
void ExpectPagesOfWidths40And30(const std::string& tiff, const std::string& pdf,
                                TConversionMode mode) {
    TConversionOptions options;
    options.Mode = mode;
    options.OpenAfterCreate = false;
    EXPECT_EQ(ConvertTiffToPdf(tiff, pdf, options).PageCount, 2u);
    ASSERT_TRUE(QpdfCheck(pdf));
    const std::vector<ListedImage> images = ListImages(pdf);
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0].Width, 40);
    EXPECT_EQ(images[1].Width, 30);
}

TEST(TiffKinds, ReducedResolutionImagesAreNotPages) {
    TempDir dir;
    const std::string tiff = dir.File("pyramid.tiff");
    TKind page = Make("page", 8, 3, PHOTOMETRIC_RGB);
    page.Width = 40;
    page.Height = 30;
    TKind thumbnail = page;
    thumbnail.Width = 10;
    thumbnail.Height = 8;
    thumbnail.Subfile = FILETYPE_REDUCEDIMAGE;
    TKind second = page;
    second.Width = 30;
    second.Subfile = FILETYPE_PAGE;
    WriteKind(tiff, {page, thumbnail, second, thumbnail});
    for (const TConversionMode mode : {TConversionMode::cmLossless, TConversionMode::cmJPEG}) {
        const std::string pdf = dir.File("out.pdf");
        ASSERT_NO_FATAL_FAILURE(ExpectPagesOfWidths40And30(tiff, pdf, mode));
    }
    // A file of reduced-resolution images only still converts them.
    WriteKind(tiff, {thumbnail});
    TConversionOptions options;
    options.OpenAfterCreate = false;
    EXPECT_EQ(ConvertTiffToPdf(tiff, dir.File("thumb.pdf"), options).PageCount, 1u);
}

TEST(TiffKinds, TransparencyMasksAreNotPages) {
    // A frame with its mask after it (NewSubfileType 4, photometric 4, one bit a pixel), as
    // some writers keep a mask inside the file, then a second page.
    TempDir dir;
    const std::string tiff = dir.File("masked.tiff");
    TKind page = Make("page", 8, 3, PHOTOMETRIC_RGB);
    page.Width = 40;
    page.Height = 30;
    TKind mask = Make("mask", 1, 1, PHOTOMETRIC_MASK);
    mask.Width = 40;
    mask.Height = 30;
    mask.Subfile = FILETYPE_MASK;
    mask.Compression = COMPRESSION_ADOBE_DEFLATE;
    TKind second = page;
    second.Width = 30;
    WriteKind(tiff, {page, mask, second, mask});
    for (const TConversionMode mode : {TConversionMode::cmAuto, TConversionMode::cmLossless,
                                       TConversionMode::cmJPEGOnce, TConversionMode::cmJPEG}) {
        SCOPED_TRACE(static_cast<int>(mode));
        const std::string pdf = dir.File("out.pdf");
        ASSERT_NO_FATAL_FAILURE(ExpectPagesOfWidths40And30(tiff, pdf, mode));
        if (mode == TConversionMode::cmLossless) {
            std::uint32_t w = 0, h = 0;
            const std::vector<int> expected = ExpectedPage(page, w, h);
            const RgbImage drawn = RenderPage(pdf, 1, 40, 30, dir.Path().string());
            EXPECT_EQ(
                MaxDifference(expected, std::vector<int>(drawn.Pixels.begin(), drawn.Pixels.end())),
                0);
        }
    }
}

TEST(TiffKinds, AProfileOfEveryFrameIsWrittenOnceAndCompressed) {
    // Three frames of one profile, then one of another (the same profile with a padding of
    // its own, as a different scanner's), then the first again: two profile streams, each
    // Flate-compressed, each shared by the frames of its bytes.
    TempDir dir;
    TKind frame = Make("scan", 8, 3, PHOTOMETRIC_RGB);
    frame.Icc = IccProfileOf("RGB ");
    frame.Icc.resize(frame.Icc.size() + 4000, 0); // a profile of some size, mostly zeros
    TKind other = frame;
    other.Icc.back() = 1;
    const std::string tiff = dir.File("scan.tiff");
    WriteKind(tiff, {frame, frame, frame, other, frame});
    for (const TConversionMode mode : {TConversionMode::cmLossless, TConversionMode::cmJPEGOnce}) {
        SCOPED_TRACE(static_cast<int>(mode));
        TConversionOptions options;
        options.Mode = mode;
        options.OpenAfterCreate = false;
        const std::string pdf = dir.File("scan.pdf");
        ConvertTiffToPdf(tiff, pdf, options);
        ASSERT_TRUE(QpdfCheck(pdf));
        const std::string text = ReadFileText(pdf);
        std::vector<std::string> refs;
        for (std::size_t at = text.find("[/ICCBased "); at != std::string::npos;
             at = text.find("[/ICCBased ", at + 1)) {
            refs.push_back(text.substr(at + 11, text.find(']', at) - at - 11));
        }
        ASSERT_EQ(refs.size(), 5u);
        EXPECT_EQ(refs[1], refs[0]);
        EXPECT_EQ(refs[2], refs[0]);
        EXPECT_NE(refs[3], refs[0]);
        EXPECT_EQ(refs[4], refs[0]);
        for (const std::size_t i : {std::size_t{0}, std::size_t{3}}) {
            const std::string head = refs[i].substr(0, refs[i].size() - 2) + " obj";
            const std::size_t at = text.find(head);
            ASSERT_NE(at, std::string::npos) << head;
            const std::string dict = text.substr(at, text.find(">>", at) - at);
            EXPECT_NE(dict.find("/Filter /FlateDecode"), std::string::npos) << dict;
        }
        // Two compressed profiles, not five whole ones.
        EXPECT_LT(std::filesystem::file_size(pdf), 4 * frame.Icc.size()) << "bytes";
        // Every page still draws through its profile.
        std::uint32_t w = 0, h = 0;
        const std::vector<int> expected = ExpectedPage(frame, w, h);
        for (int page = 1; page <= 5; ++page) {
            const RgbImage drawn = RenderPage(pdf, page, static_cast<int>(w), static_cast<int>(h),
                                              dir.Path().string());
            EXPECT_LE(
                MaxDifference(expected, std::vector<int>(drawn.Pixels.begin(), drawn.Pixels.end())),
                60)
                << page;
        }
    }
}

TEST(TiffKinds, KindsThatStayUnreadableNameTheKind) {
    struct TRefused {
        TKind Kind;
        const char* Named; ///< in the error's detail
    };
    const std::vector<TRefused> refused = {
        {Make("24-bit floating point", 24, 1, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_IEEEFP),
         "24-bit floating-point samples"},
        {Make("complex integers", 16, 1, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_COMPLEXINT),
         "sample format 5"},
        {Make("12-bit CIE L*a*b*", 12, 3, PHOTOMETRIC_CIELAB), "12-bit CIE L*a*b* samples"},
        {Make("16-bit palette", 16, 1, PHOTOMETRIC_PALETTE), "16-bit palette indexes"},
    };
    TempDir dir;
    for (const TRefused& r : refused) {
        SCOPED_TRACE(r.Kind.Name);
        TKind k = r.Kind;
        if (k.Photometric == PHOTOMETRIC_PALETTE) {
            k.Colormap.assign(3 * 65536, 0);
        }
        const std::string tiff = dir.File("in.tiff");
        try {
            WriteKind(tiff, {k});
        } catch (const std::exception&) {
            continue; // libtiff does not write this kind
        }
        for (const TConversionMode mode : {TConversionMode::cmLossless, TConversionMode::cmJPEG}) {
            TConversionOptions options;
            options.Mode = mode;
            options.OpenAfterCreate = false;
            std::filesystem::remove(dir.File("out.pdf"));
            try {
                ConvertTiffToPdf(tiff, dir.File("out.pdf"), options);
                ADD_FAILURE() << "converted";
            } catch (const EGdipError& e) {
                EXPECT_EQ(e.Message(), "(GDI+ Error) The specified image file format is not known");
                EXPECT_NE(e.Detail().find(r.Named), std::string::npos) << e.Detail();
            }
            EXPECT_FALSE(std::filesystem::exists(dir.File("out.pdf")));
        }
    }
}

TEST(TiffKinds, FramesOfMegabytesOfDataGoIntoTheFileWhereTheyBelong) {
    // Noise compresses to more than a MiB a frame: such data is written from where it is kept,
    // between the smaller objects of its page.
    TempDir dir;
    const std::string tiff = dir.File("noise.tiff");
    TKind frame = Make("noise", 8, 1, PHOTOMETRIC_PALETTE);
    frame.Width = 1400;
    frame.Height = 900;
    frame.Compression = COMPRESSION_NONE;
    frame.Colormap = Colormap({}, 8); // the palette: a small object before the large one
    WriteKind(tiff, {frame, frame});
    // Levels are smooth; overwrite the samples with noise through libtiff's own reader.
    TIFF* t = TIFFOpen(tiff.c_str(), "r+");
    ASSERT_NE(t, nullptr);
    std::uint32_t state = 12345;
    std::vector<std::uint8_t> strip(static_cast<std::size_t>(TIFFStripSize(t)));
    for (std::uint32_t s = 0; s < TIFFNumberOfStrips(t); ++s) {
        for (auto& b : strip) {
            state = state * 1103515245u + 12345u;
            b = static_cast<std::uint8_t>(state >> 24);
        }
        ASSERT_GE(TIFFWriteEncodedStrip(t, s, strip.data(), static_cast<tmsize_t>(strip.size())),
                  0);
    }
    TIFFClose(t);
    TConversionOptions options;
    options.Mode = TConversionMode::cmLossless;
    options.OpenAfterCreate = false;
    const std::string pdf = dir.File("noise.pdf");
    ConvertTiffToPdf(tiff, pdf, options);
    ASSERT_TRUE(QpdfCheck(pdf));
    EXPECT_GT(std::filesystem::file_size(pdf), 1u << 20);
    const std::vector<ListedImage> images = ListImages(pdf);
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[1].Color, "index");
    // Page 1 is the frame libtiff reads back, pixel for pixel.
    TIFF* r = TIFFOpen(tiff.c_str(), "r");
    ASSERT_NE(r, nullptr);
    std::vector<std::uint32_t> raster(std::size_t{frame.Width} * frame.Height);
    ASSERT_TRUE(TIFFReadRGBAImageOriented(r, frame.Width, frame.Height, raster.data(),
                                          ORIENTATION_TOPLEFT, 0));
    TIFFClose(r);
    const RgbImage page = RenderPage(pdf, 1, 1400, 900, dir.Path().string());
    bool same = true;
    for (std::size_t i = 0; i < raster.size() && same; ++i) {
        same = page.Pixels[i * 3] == TIFFGetR(raster[i]) &&
               page.Pixels[i * 3 + 1] == TIFFGetG(raster[i]) &&
               page.Pixels[i * 3 + 2] == TIFFGetB(raster[i]);
    }
    EXPECT_TRUE(same);
}

} // namespace
} // namespace pressglint::test

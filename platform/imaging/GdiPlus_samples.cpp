// The imaging service: a frame's samples read with libtiff's strip and tile readers and
// turned into what a PDF holds (8 bits a sample, or the palette indexes and gray levels of
// 1, 2 and 4 bits as stored), for the kinds libtiff's RGBA reader refuses or gets wrong.
#include "platform/imaging/GdiPlus.h"

#include "platform/Narrow.h"
#include "platform/imaging/TiffHandle.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <strings.h>

namespace pressglint {

namespace {

/// Value of a 16-bit floating-point number.
float HalfToFloat(std::uint16_t h) {
    const int sign = (h >> 15) ? -1 : 1;
    const int exponent = (h >> 10) & 0x1F;
    const int mantissa = h & 0x3FF;
    if (exponent == 0) {
        return static_cast<float>(sign) * std::ldexp(static_cast<float>(mantissa), -24);
    }
    if (exponent == 31) {
        return mantissa ? NAN : static_cast<float>(sign) * INFINITY;
    }
    return static_cast<float>(sign) *
           std::ldexp(static_cast<float>(mantissa + 1024), exponent - 25);
}

inline std::uint8_t UnitTo8(double v) {
    if (!(v > 0)) {
        return 0; // also NaN
    }
    return v >= 1 ? 255 : static_cast<std::uint8_t>(v * 255 + 0.5);
}

/// Rounds an unsigned value of `bits` bits to 8 bits.
inline std::uint8_t Round8(std::uint64_t v, unsigned bits) {
    const std::uint64_t max = (std::uint64_t{1} << bits) - 1;
    return static_cast<std::uint8_t>((v * 255 + max / 2) / max);
}

/// The value of sample `index` of a row of packed samples of `bits` bits (most significant
/// bit first), or of host-order words for 16, 24 and 32 bits (libtiff swaps those).
inline std::uint32_t RawSample(const std::uint8_t* row, std::size_t index, unsigned bits) {
    switch (bits) {
    case 8:
        return row[index];
    case 16: {
        std::uint16_t v;
        std::memcpy(&v, row + index * 2, 2);
        return v;
    }
    case 24: {
        const std::uint8_t* p = row + index * 3;
        return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16;
    }
    case 32: {
        std::uint32_t v;
        std::memcpy(&v, row + index * 4, 4);
        return v;
    }
    default: {
        std::uint64_t bit = std::uint64_t{index} * bits;
        std::uint32_t v = 0;
        for (unsigned i = 0; i < bits; ++i, ++bit) {
            v = (v << 1) | ((row[bit >> 3] >> (7 - (bit & 7))) & 1u);
        }
        return v;
    }
    }
}

/// One channel of a stored row (sample `first`, then every `step`th) as 8-bit values into
/// `out` (every `outStep`th byte).
void ChannelTo8(const TSampleLayout& layout, const std::uint8_t* row, std::size_t first,
                std::size_t step, std::uint32_t count, std::uint8_t* out, std::size_t outStep,
                bool labAB) {
    const unsigned bits = layout.Bits;
    std::size_t i = first;
    if (layout.Format == SAMPLEFORMAT_IEEEFP) {
        for (std::uint32_t x = 0; x < count; ++x, i += step, out += outStep) {
            double v = 0;
            if (bits == 16) {
                v = HalfToFloat(static_cast<std::uint16_t>(RawSample(row, i, 16)));
            } else if (bits == 32) {
                float f;
                std::memcpy(&f, row + i * 4, 4);
                v = f;
            } else {
                std::memcpy(&v, row + i * 8, 8);
            }
            *out = UnitTo8(v);
        }
        return;
    }
    const bool isSigned = layout.Format == SAMPLEFORMAT_INT;
    const std::uint32_t sign = std::uint32_t{1} << (bits - 1);
    if (labAB) {
        // a and b: CIELab stores them signed, ICCLab with an offset of half the range; both
        // come out as a + 128 (a 16-bit step is 1/256).
        for (std::uint32_t x = 0; x < count; ++x, i += step, out += outStep) {
            const std::uint32_t raw = RawSample(row, i, bits);
            if (bits == 8) {
                *out = static_cast<std::uint8_t>(isSigned ? raw ^ 0x80u : raw);
            } else if (isSigned) {
                const auto v = static_cast<std::int16_t>(raw);
                *out = static_cast<std::uint8_t>(
                    std::clamp(static_cast<int>(std::lround(v / 256.0)), -128, 127) + 128);
            } else {
                *out = static_cast<std::uint8_t>(std::min(255L, std::lround(raw / 257.0)));
            }
        }
        return;
    }
    if (bits == 8 && !isSigned) {
        for (std::uint32_t x = 0; x < count; ++x, i += step, out += outStep) {
            *out = row[i];
        }
        return;
    }
    for (std::uint32_t x = 0; x < count; ++x, i += step, out += outStep) {
        std::uint32_t raw = RawSample(row, i, bits);
        if (isSigned) {
            raw ^= sign; // offset to unsigned
        }
        *out = bits == 8 ? static_cast<std::uint8_t>(raw) : Round8(raw, bits);
    }
}

/// The palette as RGB triples of 8 bits: 16-bit entries rounded, unless every entry is below
/// 256 (a colour map written with 8-bit values, which libtiff's reader takes as they are).
std::vector<std::uint8_t> PaletteOf(TIFF* tif, unsigned bits) {
    std::uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
    const std::size_t n = std::size_t{1} << bits;
    std::vector<std::uint8_t> palette(n * 3);
    if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b) || !r || !g || !b) {
        return {};
    }
    bool eightBit = true;
    for (std::size_t i = 0; i < n && eightBit; ++i) {
        eightBit = r[i] < 256 && g[i] < 256 && b[i] < 256;
    }
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint16_t c[3] = {r[i], g[i], b[i]};
        for (int k = 0; k < 3; ++k) {
            palette[i * 3 + static_cast<std::size_t>(k)] =
                eightBit ? static_cast<std::uint8_t>(c[k]) : Round8(c[k], 16);
        }
    }
    return palette;
}

/// sRGB gamma of a linear value 0..1, as 8 bits.
std::uint8_t SRGB8(double v) {
    v = std::clamp(v, 0.0, 1.0);
    return UnitTo8(v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055);
}

/// CIE L*a*b* samples (L 0..255, a and b + 128), relative to their reference white, as sRGB: to
/// XYZ, the reference white scaled onto D65, then sRGB's matrix and curve.
void LabToRGB(const std::uint8_t* lab, std::uint8_t* rgb) {
    const double L = lab[0] * 100.0 / 255.0;
    const double fy = (L + 16) / 116;
    const double fx = fy + (lab[1] - 128) / 500.0;
    const double fz = fy - (lab[2] - 128) / 200.0; // lab may be rgb: read before written
    const auto inverse = [](double t) {
        return t > 6.0 / 29 ? t * t * t : 3 * (6.0 / 29) * (6.0 / 29) * (t - 4.0 / 29);
    };
    // Relative to the white, which becomes D65.
    const double X = inverse(fx) * 0.95047, Y = inverse(fy), Z = inverse(fz) * 1.08883;
    rgb[0] = SRGB8(3.2404542 * X - 1.5371385 * Y - 0.4985314 * Z);
    rgb[1] = SRGB8(-0.9692660 * X + 1.8760108 * Y + 0.0415560 * Z);
    rgb[2] = SRGB8(0.0556434 * X - 0.2040259 * Y + 1.0572252 * Z);
}

/// Converts stored rows to output rows and puts them in place.
class TRowWriter {
public:
    TRowWriter(const TSampleLayout& layout, TFrameSamples& out, std::uint16_t orientation,
               std::uint32_t storedWidth, std::uint32_t storedHeight)
        : FLayout(layout), FOut(out), FOrientation(orientation),
          FWidth(storedWidth), FOrient{orientation, storedWidth, storedHeight},
          FColours(layout.Colours + (layout.Alpha ? 1 : 0)),
          FEight(std::size_t{storedWidth} * FColours),
          // A stored row in the result's format: as wide as the stored frame, which is not
          // the result's width when the frame is turned.
          FRow((std::size_t{storedWidth} * out.Components() * out.Bits + 7) / 8),
          FUnsignedLayout(layout) {
        FUnsignedLayout.Format = SAMPLEFORMAT_UINT;
    }

    /// Stored row `y`: `planes[p]` points at the row of plane p (one plane: all samples).
    void Put(std::uint32_t y, const std::uint8_t* const* planes) {
        const std::uint8_t* row = FLayout.Keep ? planes[0] : nullptr;
        if (!FLayout.Keep) {
            Convert(planes);
            row = FRow.data();
        }
        if (FOrientation == ORIENTATION_TOPLEFT) {
            std::memcpy(RowAt(y), row, FOut.RowBytes); // the widths agree
            return;
        }
        const unsigned bits = FOut.Bits;
        const unsigned n = FOut.Components();
        for (std::uint32_t x = 0; x < FWidth; ++x) {
            std::uint32_t dx = 0, dy = 0;
            FOrient.Map(x, y, dx, dy);
            std::uint8_t* dst = RowAt(dy);
            if (bits == 8) {
                std::memcpy(dst + std::size_t{dx} * n, row + std::size_t{x} * n, n);
            } else {
                for (unsigned c = 0; c < n; ++c) {
                    const std::uint32_t v = RawSample(row, std::size_t{x} * n + c, bits);
                    const std::size_t bit = (std::size_t{dx} * n + c) * bits;
                    const unsigned shift = 8 - bits - static_cast<unsigned>(bit & 7);
                    const auto mask = static_cast<std::uint8_t>(((1u << bits) - 1) << shift);
                    dst[bit >> 3] =
                        static_cast<std::uint8_t>((dst[bit >> 3] & ~mask) | (v << shift));
                }
            }
        }
    }

private:
    std::uint8_t* RowAt(std::uint32_t y) {
        return FOut.Data.data() + std::size_t{y} * (FOut.RowLead + FOut.RowBytes) + FOut.RowLead;
    }

    /// The stored row as 8-bit samples (colours, then alpha) in FEight, then composited
    /// (or looked up) into FRow.
    void Convert(const std::uint8_t* const* planes) {
        const TSampleLayout& l = FLayout;
        const bool separate = l.Planes > 1;
        for (unsigned c = 0; c < FColours; ++c) {
            const unsigned sample = c < l.Colours ? l.ColourSample[c] : l.AlphaSample;
            const std::uint8_t* row = separate ? planes[sample] : planes[0];
            const std::size_t first = separate ? 0 : sample;
            const std::size_t step = separate ? 1 : l.SamplesPerPixel;
            const bool labAB = l.Model == TSampleModel::smLab && (c == 1 || c == 2);
            if (l.Model == TSampleModel::smIndexed && c == 0) {
                // Indexes are not scaled.
                std::size_t i = first;
                std::uint8_t* out = FEight.data();
                for (std::uint32_t x = 0; x < FWidth; ++x, i += step, out += FColours) {
                    *out = static_cast<std::uint8_t>(RawSample(row, i, l.Bits));
                }
                continue;
            }
            // L is unsigned whatever the format of a and b.
            const bool lightness = l.Model == TSampleModel::smLab && c == 0;
            ChannelTo8(lightness ? FUnsignedLayout : l, row, first, step, FWidth, FEight.data() + c,
                       FColours, labAB);
        }
        if (l.MinIsWhite) {
            for (std::uint32_t x = 0; x < FWidth; ++x) {
                std::uint8_t& g = FEight[std::size_t{x} * FColours];
                g = static_cast<std::uint8_t>(255 - g);
            }
        }
        if (FOut.Bits < 8) {
            // Gray levels and colours kept at their stored depth (no alpha): packed again.
            std::fill(FRow.begin(), FRow.end(), 0);
            const std::size_t count = std::size_t{FWidth} * FColours;
            for (std::size_t i = 0; i < count; ++i) {
                const std::size_t bit = i * FOut.Bits;
                const auto v = static_cast<unsigned>(FEight[i] * ((1u << FOut.Bits) - 1) / 255);
                FRow[bit >> 3] =
                    static_cast<std::uint8_t>(FRow[bit >> 3] | (v << (8 - FOut.Bits - (bit & 7))));
            }
            return;
        }
        const unsigned n = FOut.Components();
        std::uint8_t* out = FRow.data();
        const std::uint8_t* in = FEight.data();
        for (std::uint32_t x = 0; x < FWidth; ++x, in += FColours, out += n) {
            if (FOut.Model == TSampleModel::smIndexed) {
                *out = in[0]; // an index widened to 8 bits
                continue;
            }
            std::uint8_t colour[4] = {in[0], 0, 0, 0};
            if (l.Model == TSampleModel::smIndexed) {
                // A palette frame with alpha comes out as RGB.
                const std::uint8_t* p = FPalette.data() + std::size_t{in[0]} * 3;
                colour[0] = p[0], colour[1] = p[1], colour[2] = p[2];
            } else {
                std::memcpy(colour, in, l.Colours);
            }
            if (!l.Alpha) {
                std::memcpy(out, colour, n);
                continue;
            }
            const std::uint32_t a = in[FColours - 1];
            for (unsigned k = 0; k < n; ++k) {
                const std::uint32_t c = colour[k];
                const bool ink = l.Model == TSampleModel::smCMYK;
                const bool chroma = l.Model == TSampleModel::smLab && k > 0;
                const std::uint32_t pm = l.Associated ? c : (c * a + 127) / 255;
                if (ink) {
                    out[k] = static_cast<std::uint8_t>(pm); // no ink where it is transparent
                } else if (chroma) {
                    out[k] = static_cast<std::uint8_t>(
                        128 + ((static_cast<int>(c) - 128) * static_cast<int>(a)) / 255);
                } else {
                    out[k] = static_cast<std::uint8_t>(std::min<std::uint32_t>(255, pm + 255 - a));
                }
            }
        }
        if (l.Model == TSampleModel::smLab) {
            for (std::uint8_t* p = FRow.data(); p < FRow.data() + FRow.size(); p += 3) {
                LabToRGB(p, p);
            }
        }
    }

public:
    /// The frame's palette, for palette frames that come out as RGB.
    std::vector<std::uint8_t> FPalette;

private:
    const TSampleLayout& FLayout;
    TFrameSamples& FOut;
    std::uint16_t FOrientation;
    std::uint32_t FWidth;
    Orienter FOrient;
    unsigned FColours;
    std::vector<std::uint8_t> FEight;
    std::vector<std::uint8_t> FRow;
    TSampleLayout FUnsignedLayout;
};

} // namespace

void SamplesToBGR(const TFrameSamples& samples, TBitmap& target) {
    const unsigned n = samples.Components();
    for (std::uint32_t y = 0; y < samples.Height; ++y) {
        const std::uint8_t* row = samples.Data.data() +
                                  std::size_t{y} * (samples.RowLead + samples.RowBytes) +
                                  samples.RowLead;
        std::uint8_t* dst = target.ScanLine(static_cast<int>(y));
        for (std::uint32_t x = 0; x < samples.Width; ++x, dst += 3) {
            std::uint8_t rgb[3] = {};
            std::uint8_t unpacked[4] = {};
            const std::uint8_t* p = row + std::size_t{x} * n;
            if (samples.Bits < 8 && n > 1) {
                // Colours kept at their stored depth: each component to 8 bits.
                for (unsigned c = 0; c < n; ++c) {
                    unpacked[c] =
                        Round8(RawSample(row, std::size_t{x} * n + c, samples.Bits), samples.Bits);
                }
                p = unpacked;
            }
            if ((samples.Bits < 8 && n == 1) || samples.Model == TSampleModel::smIndexed) {
                const std::uint32_t v = RawSample(row, x, samples.Bits);
                if (samples.Model == TSampleModel::smIndexed) {
                    const std::size_t at = std::size_t{v} * 3;
                    if (at + 2 < samples.Palette.size()) {
                        std::memcpy(rgb, samples.Palette.data() + at, 3);
                    }
                } else {
                    rgb[0] = rgb[1] = rgb[2] = Round8(v, samples.Bits);
                }
            } else {
                switch (samples.Model) {
                case TSampleModel::smGray:
                    rgb[0] = rgb[1] = rgb[2] = p[0];
                    break;
                case TSampleModel::smCMYK: {
                    // As libtiff's reader turns CMYK into RGB.
                    const unsigned k = 255u - p[3];
                    for (int c = 0; c < 3; ++c) {
                        rgb[c] = static_cast<std::uint8_t>(k * (255u - p[c]) / 255);
                    }
                    break;
                }
                default:
                    std::memcpy(rgb, p, 3);
                    break;
                }
            }
            dst[0] = rgb[2];
            dst[1] = rgb[1];
            dst[2] = rgb[0];
        }
    }
}

namespace {

/// The samples of the inks named cyan, magenta, yellow and black (InkNames, one name a colour
/// sample, in any case) into `at`; false unless all four are there.
bool FindProcessInks(TIFF* tif, const TFrameInfo& info, std::array<unsigned, 4>& at) {
    const char* names = nullptr;
    std::uint16_t named = 0;
    if (!TIFFGetField(tif, TIFFTAG_INKNAMES, &names) || names == nullptr ||
        !TIFFGetField(tif, TIFFTAG_NUMBEROFINKS, &named)) {
        return false;
    }
    // libtiff counts the terminated names the tag holds as its number of inks (and keeps the
    // count so whatever NumberOfInks says); it may take inks beyond four for extra samples.
    const unsigned inks = std::min<unsigned>(named, info.SamplesPerPixel);
    const char* const process[4] = {"cyan", "magenta", "yellow", "black"};
    bool found[4] = {};
    for (unsigned i = 0; i < inks; ++i, names += std::strlen(names) + 1) {
        for (unsigned c = 0; c < 4; ++c) {
            if (!found[c] && ::strcasecmp(names, process[c]) == 0) {
                found[c] = true;
                at[c] = i;
            }
        }
    }
    return found[0] && found[1] && found[2] && found[3];
}

} // namespace

bool DecodesThroughSamples(TIFF* tif, const TFrameInfo& info) {
    const TSampleLayout l = ReadSampleLayout(tif, info);
    if (!l.Unsupported.empty()) {
        return l.Covered; // DecodeSamples says what it is not reading
    }
    // libtiff's reader takes an unspecified extra sample beside three colours for alpha.
    std::uint16_t extraCount = 0;
    std::uint16_t* extras = nullptr;
    TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extras);
    if (extraCount > 0 && extras && extras[0] == EXTRASAMPLE_UNSPECIFIED && l.SamplesPerPixel > 3) {
        return true;
    }
    // libtiff's reader passes RGB of fewer than 8 bits as fit, then finds no routine for it.
    const bool rgbBits = l.Bits == 8 || l.Bits == 16;
    if (l.Format != SAMPLEFORMAT_UINT || l.Model == TSampleModel::smCMYK ||
        l.Model == TSampleModel::smLab || (l.Model == TSampleModel::smRGB && !rgbBits) ||
        !(l.Bits == 1 || l.Bits == 2 || l.Bits == 4 || rgbBits)) {
        return true;
    }
    char message[1024] = {};
    return TIFFRGBAImageOK(tif, message) == 0;
}

TSampleLayout ReadSampleLayout(TIFF* tif, const TFrameInfo& info) {
    TSampleLayout l;
    l.Bits = info.BitsPerSample;
    l.Format = info.SampleFormat == SAMPLEFORMAT_VOID ? SAMPLEFORMAT_UINT : info.SampleFormat;
    l.SamplesPerPixel = info.SamplesPerPixel;
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    l.Planes = planar == PLANARCONFIG_SEPARATE ? l.SamplesPerPixel : 1;
    const std::string bits = std::to_string(l.Bits) + "-bit ";
    const std::string kind = l.Format == SAMPLEFORMAT_IEEEFP ? "floating-point "
                             : l.Format == SAMPLEFORMAT_INT  ? "signed "
                                                             : "";
    std::uint16_t extraCount = 0;
    std::uint16_t* extras = nullptr;
    TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extras);
    l.Covered = true;
    switch (info.Photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
        l.Model = TSampleModel::smGray;
        l.MinIsWhite = info.Photometric == PHOTOMETRIC_MINISWHITE;
        break;
    case PHOTOMETRIC_RGB:
        l.Model = TSampleModel::smRGB;
        l.Colours = 3;
        break;
    case PHOTOMETRIC_PALETTE:
        l.Model = TSampleModel::smIndexed;
        break;
    case PHOTOMETRIC_SEPARATED: {
        std::uint16_t inkSet = INKSET_CMYK;
        TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &inkSet);
        if (inkSet != INKSET_CMYK && !FindProcessInks(tif, info, l.ColourSample)) {
            l.Unsupported = "separations in inks other than cyan, magenta, yellow and black";
            return l;
        }
        // With more inks than four (NumberOfInks), the first four are the process inks; the
        // others (spot colours) are left out.
        l.Model = TSampleModel::smCMYK;
        l.Colours = 4;
        break;
    }
    case PHOTOMETRIC_CIELAB:
    case PHOTOMETRIC_ICCLAB: {
        l.Model = TSampleModel::smLab;
        l.Colours = 3;
        if (info.Photometric == PHOTOMETRIC_CIELAB && l.Format == SAMPLEFORMAT_UINT) {
            l.Format = SAMPLEFORMAT_INT; // a and b are signed; L is read as unsigned below
        }
        if (l.Bits != 8 && l.Bits != 16) {
            l.Unsupported = bits + "CIE L*a*b* samples";
            return l;
        }
        break;
    }
    default:
        l.Covered = false;
        l.Unsupported = "photometric interpretation " + std::to_string(info.Photometric);
        return l;
    }
    if (l.SamplesPerPixel < l.Colours) {
        l.Unsupported = std::to_string(l.SamplesPerPixel) + " samples a pixel for photometric " +
                        std::to_string(info.Photometric);
        return l;
    }
    if (info.Compression == COMPRESSION_OJPEG || info.Compression == COMPRESSION_SGILOG ||
        info.Compression == COMPRESSION_SGILOG24) {
        l.Covered = false; // libtiff's RGBA reader decodes these
        l.Unsupported = "compression " + std::to_string(info.Compression) + " with photometric " +
                        std::to_string(info.Photometric);
        return l;
    }
    const bool integer = l.Format == SAMPLEFORMAT_UINT || l.Format == SAMPLEFORMAT_INT;
    const bool integerBits = (l.Bits >= 1 && l.Bits <= 16) || l.Bits == 24 || l.Bits == 32;
    const bool floatBits = l.Bits == 16 || l.Bits == 32 || l.Bits == 64;
    if (!(integer && integerBits) && !(l.Format == SAMPLEFORMAT_IEEEFP && floatBits)) {
        l.Unsupported = bits + kind + "samples" +
                        (integer || l.Format == SAMPLEFORMAT_IEEEFP
                             ? ""
                             : " (sample format " + std::to_string(l.Format) + ")");
        return l;
    }
    if (l.Model == TSampleModel::smIndexed && (!integer || l.Bits > 8)) {
        l.Unsupported = bits + kind + "palette indexes";
        return l;
    }
    // The first extra sample is alpha when it says so; unspecified ones (bands of other data)
    // are left out.
    if (l.SamplesPerPixel > l.Colours && extraCount > 0 && extras) {
        const std::uint16_t e = extras[0];
        const unsigned first = l.SamplesPerPixel - extraCount;
        if (first >= l.Colours && (e == EXTRASAMPLE_ASSOCALPHA || e == EXTRASAMPLE_UNASSALPHA)) {
            l.Alpha = true;
            l.AlphaSample = first;
            l.Associated = e != EXTRASAMPLE_UNASSALPHA;
        }
    }
    if (l.Model == TSampleModel::smIndexed && l.Alpha) {
        l.PaletteToRGB = true;
    }
    const bool packed = l.Bits == 1 || l.Bits == 2 || l.Bits == 4;
    if (l.Model == TSampleModel::smIndexed && !l.Alpha) {
        l.OutBits = packed || l.Bits == 8 ? l.Bits : 8;
        l.Keep = (packed || l.Bits == 8) && l.SamplesPerPixel == 1;
    } else if (l.Model == TSampleModel::smGray && packed && !l.Alpha && integer &&
               l.Format == SAMPLEFORMAT_UINT && l.SamplesPerPixel == 1) {
        l.OutBits = l.Bits;
        l.Keep = !l.MinIsWhite;
    } else if ((l.Model == TSampleModel::smRGB || l.Model == TSampleModel::smCMYK) && packed &&
               !l.Alpha && l.Format == SAMPLEFORMAT_UINT) {
        // RGB and CMYK of 1, 2 or 4 bits stay at their depth, as PDF holds every space.
        l.OutBits = l.Bits;
        l.Keep = l.Planes == 1 && l.SamplesPerPixel == l.Colours &&
                 l.ColourSample == std::array<unsigned, 4>{0, 1, 2, 3};
    } else {
        const bool inOrder = l.ColourSample == std::array<unsigned, 4>{0, 1, 2, 3};
        l.Keep = inOrder && l.Bits == 8 && l.Format == SAMPLEFORMAT_UINT && !l.Alpha &&
                 !l.MinIsWhite && l.Planes == 1 && l.SamplesPerPixel == l.Colours &&
                 l.Model != TSampleModel::smLab;
    }
    return l;
}

unsigned TFrameSamples::Components() const {
    switch (Model) {
    case TSampleModel::smGray:
    case TSampleModel::smIndexed:
        return 1;
    case TSampleModel::smCMYK:
        return 4;
    default:
        return 3;
    }
}

std::vector<std::uint8_t> TGPBitmap::Palette() {
    const unsigned bits = FImpl->Info.BitsPerSample;
    if (FImpl->Info.Photometric != PHOTOMETRIC_PALETTE || bits < 1 || bits > 8) {
        return {};
    }
    TiffCallScope scope(FImpl.get());
    return PaletteOf(FImpl->Tif, bits);
}

bool TGPBitmap::SamplesReadable() const {
    TiffCallScope scope(FImpl.get());
    return ReadSampleLayout(FImpl->Tif, FImpl->Info).Unsupported.empty();
}

void TGPBitmap::DecodeSamples(TFrameSamples& samples) {
    Impl& impl = *FImpl;
    TiffCallScope scope(&impl);
    impl.ResetMessages();
    impl.LoadForDecode();
    TIFF* tif = impl.Tif;
    const TFrameInfo& info = impl.Info;
    const TSampleLayout layout = ReadSampleLayout(tif, info);
    if (!layout.Unsupported.empty()) {
        impl.Fail(GpStatus::UnknownImageFormat,
                  "page " + std::to_string(impl.Active + 1) + ": " + layout.Unsupported);
    }
    impl.CheckDecodable();

    const bool turned = info.Orientation >= 5;
    TFrameSamples& out = samples;
    out.Width = turned ? info.Height : info.Width;
    out.Height = turned ? info.Width : info.Height;
    // L*a*b* comes out as sRGB.
    out.Model = layout.Model == TSampleModel::smLab ? TSampleModel::smRGB : layout.Model;
    out.Bits = layout.OutBits;
    out.Palette.clear();
    out.IccProfile = IccProfile();
    std::vector<std::uint8_t> palette;
    if (layout.Model == TSampleModel::smIndexed || layout.PaletteToRGB) {
        palette = PaletteOf(tif, layout.Bits);
        if (palette.empty()) {
            impl.Fail(GpStatus::GenericError,
                      "page " + std::to_string(impl.Active + 1) + " has no colour map");
        }
    }
    if (layout.PaletteToRGB) {
        out.Model = TSampleModel::smRGB;
    } else if (layout.Model == TSampleModel::smIndexed) {
        out.Palette = palette;
    }
    const unsigned components = out.Components();
    out.RowBytes =
        narrow<std::size_t>((checkedMul(out.Width, std::uint64_t{components} * out.Bits) + 7) / 8);
    try {
        out.Data.assign(narrow<std::size_t>(checkedMul(out.RowLead + out.RowBytes, out.Height)), 0);
    } catch (const std::bad_alloc&) {
        throw EGdipError(GpStatus::OutOfMemory, impl.Path + ": no memory for the decode");
    }

    TSampleLayout rowLayout = layout;
    if (layout.PaletteToRGB) {
        rowLayout.Model = TSampleModel::smIndexed;
    }
    TRowWriter writer(rowLayout, out, info.Orientation, info.Width, info.Height);
    writer.FPalette = std::move(palette);
    const auto fail = [&impl] {
        impl.Fail(GpStatus::GenericError,
                  "page " + std::to_string(impl.Active + 1) + " cannot be decoded");
    };
    // A stored row of one plane (all samples, or one sample of a separate plane).
    const unsigned perPlane = layout.Planes > 1 ? 1 : layout.SamplesPerPixel;
    const std::size_t planeRow = narrow<std::size_t>(
        (checkedMul(info.Width, std::uint64_t{perPlane} * layout.Bits) + 7) / 8);
    const unsigned planes = layout.Planes;
    std::vector<const std::uint8_t*> rows(planes);

    if (info.Tiled) {
        std::uint32_t tw = 0, th = 0;
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &th);
        const std::uint64_t tileBytes = TIFFTileSize64(tif);
        const std::size_t tileRow =
            narrow<std::size_t>((checkedMul(tw, std::uint64_t{perPlane} * layout.Bits) + 7) / 8);
        if (tw == 0 || th == 0 || tileBytes < checkedMul(tileRow, th) ||
            checkedMul(tw, th) > MaxPixels()) {
            fail();
        }
        // A row of tiles, per plane, laid out as whole rows of the frame.
        std::vector<std::uint8_t> band(narrow<std::size_t>(checkedMul(planeRow, th) * planes));
        std::vector<std::uint8_t> tile(narrow<std::size_t>(tileBytes));
        for (std::uint32_t ty = 0; ty < info.Height; ty += th) {
            for (unsigned p = 0; p < planes; ++p) {
                std::uint8_t* plane = band.data() + std::size_t{p} * planeRow * th;
                for (std::uint32_t tx = 0; tx < info.Width; tx += tw) {
                    const std::uint32_t index =
                        TIFFComputeTile(tif, tx, ty, 0, static_cast<std::uint16_t>(p));
                    if (TIFFReadEncodedTile(tif, index, tile.data(),
                                            static_cast<tmsize_t>(tileBytes)) < 0) {
                        fail();
                    }
                    const std::size_t at = narrow<std::size_t>(
                        checkedMul(tx, std::uint64_t{perPlane} * layout.Bits) / 8);
                    const std::size_t n = std::min(tileRow, planeRow - at);
                    for (std::uint32_t r = 0; r < th && ty + r < info.Height; ++r) {
                        std::memcpy(plane + std::size_t{r} * planeRow + at,
                                    tile.data() + std::size_t{r} * tileRow, n);
                    }
                }
            }
            for (std::uint32_t r = 0; r < th && ty + r < info.Height; ++r) {
                for (unsigned p = 0; p < planes; ++p) {
                    rows[p] = band.data() + (std::size_t{p} * th + r) * planeRow;
                }
                writer.Put(ty + r, rows.data());
            }
            impl.ReleaseMappedPages();
        }
    } else if (planes == 1) {
        // Row by row: a frame in one big strip is never held whole besides the result.
        std::vector<std::uint8_t> row(narrow<std::size_t>(std::max<std::uint64_t>(
            planeRow, static_cast<std::uint64_t>(TIFFScanlineSize64(tif)))));
        rows[0] = row.data();
        for (std::uint32_t y = 0; y < info.Height; ++y) {
            if (TIFFReadScanline(tif, row.data(), y, 0) < 0) {
                fail();
            }
            writer.Put(y, rows.data());
            if (y % 1024 == 1023) {
                // The file's pages read so far are not needed again: a big frame is not held
                // twice, once as stored and once decoded.
                impl.ReleaseMappedPages();
            }
        }
    } else {
        std::uint32_t perStrip = 0;
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &perStrip);
        perStrip = std::clamp<std::uint32_t>(perStrip, 1, info.Height);
        const std::size_t stripBytes = narrow<std::size_t>(checkedMul(planeRow, perStrip));
        std::vector<std::uint8_t> band(stripBytes * planes);
        std::uint32_t rowsSinceRelease = 0;
        for (std::uint32_t y = 0; y < info.Height; y += perStrip) {
            const std::uint32_t n = std::min(perStrip, info.Height - y);
            for (unsigned p = 0; p < planes; ++p) {
                const std::uint32_t strip = TIFFComputeStrip(tif, y, static_cast<std::uint16_t>(p));
                const auto want = static_cast<tmsize_t>(planeRow * n);
                if (TIFFReadEncodedStrip(tif, strip, band.data() + p * stripBytes, want) < want) {
                    fail();
                }
            }
            for (std::uint32_t r = 0; r < n; ++r) {
                for (unsigned p = 0; p < planes; ++p) {
                    rows[p] = band.data() + p * stripBytes + std::size_t{r} * planeRow;
                }
                writer.Put(y + r, rows.data());
            }
            // At the rate of the row-by-row road: a release walks the whole mapping, so a frame
            // of one-row strips must not pay one for every row.
            rowsSinceRelease += n;
            if (rowsSinceRelease >= 1024) {
                impl.ReleaseMappedPages();
                rowsSinceRelease = 0;
            }
        }
    }
    if (impl.HadError) {
        impl.Fail(GpStatus::GenericError,
                  "page " + std::to_string(impl.Active + 1) + " is damaged");
    }
}

} // namespace pressglint

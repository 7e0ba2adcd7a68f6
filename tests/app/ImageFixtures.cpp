/*
 * Builds small PNG, JPEG and BMP images for the tests, and works out the pixels a reader should
 * show for the PNG ones. A PNG description gets its samples from FillPngPattern; WritePng and
 * PngExpectedRgb then each read those samples on their own, so a test can hold the converted file
 * against the expected colours. Size, depth, colour type and palette must be set before the
 * pattern is filled. JPEG data comes from libjpeg-turbo, and the EXIF and ICC helpers splice
 * segments in after its two-byte start marker, leaving the other bytes as they were.
 */
#include "ImageFixtures.h"

#include "support/TestSupport.h"

#include <turbojpeg.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace pressglint::test {

namespace {

// PNG stores integers with the highest byte first, so 0x0102 goes out as 00 00 01 02. The shift
// has to be signed, as the loop ends when it reaches -8.
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(v >> shift));
    }
}

// The length field counts the data alone, while the CRC covers type and data but not the length.
// Joining the two in `body` lets one crc32 call span both. `type` must point to at least four
// characters.
void Chunk(std::vector<std::uint8_t>& out, const char* type,
           const std::vector<std::uint8_t>& data) {
    Put32(out, static_cast<std::uint32_t>(data.size()));
    std::vector<std::uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    Put32(out, static_cast<std::uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
}

/// One row of `count` pixels starting at (x0, y) stepping `dx`, packed, after a filter byte 0.
void PackRow(const TPngImage& image, int y, int x0, int dx, std::vector<std::uint8_t>& out) {
    const int channels = PngChannels(image.ColorType);
    out.push_back(0);
    // The bit buffer is local to the call, so samples of less than a byte start each row on a byte
    // boundary, as PNG requires.
    unsigned bits = 0, filled = 0;
    for (int x = x0; x < image.Width; x += dx) {
        for (int c = 0; c < channels; ++c) {
            const unsigned v =
                image.Samples[(static_cast<std::size_t>(y) * image.Width + x) * channels + c];
            if (image.BitDepth == 16) {
                out.push_back(static_cast<std::uint8_t>(v >> 8));
                out.push_back(static_cast<std::uint8_t>(v));
            } else if (image.BitDepth == 8) {
                out.push_back(static_cast<std::uint8_t>(v));
            } else {
                // Earlier samples move up, so the leftmost pixel ends in the highest bits: at
                // depth 2 the samples 1, 2, 3, 0 give 0x6C. Depths 1, 2 and 4 divide 8, so
                // `filled` meets 8 exactly. A sample of 2^BitDepth or more would spill into its
                // neighbours' bits.
                bits = (bits << image.BitDepth) | v;
                filled += static_cast<unsigned>(image.BitDepth);
                if (filled == 8) {
                    out.push_back(static_cast<std::uint8_t>(bits));
                    bits = filled = 0;
                }
            }
        }
    }
    // The last byte of a row may be part full. 23 samples of one bit leave 7 bits over, which move
    // up by 1 so that the padding is at the low end.
    if (filled > 0) {
        out.push_back(static_cast<std::uint8_t>(bits << (8 - filled)));
    }
}

// Scales a sample of `depth` bits to 0..255. For depths 1, 2, 4 and 8 the largest value divides
// 255, so the integer division is exact (depth 2: 3 becomes 255, 1 becomes 85). At 16 bits the
// result is rounded to nearest: 128 gives 0 and 129 gives 1.
std::uint8_t To8(unsigned v, int depth) {
    if (depth == 16) {
        return static_cast<std::uint8_t>(std::lround(v * 255.0 / 65535.0));
    }
    return static_cast<std::uint8_t>(v * 255 / ((1u << depth) - 1));
}

// Blends one channel with a white background. `a` must not exceed 255, or the unsigned 255 - a
// wraps. Black at alpha 128 gives 127.
std::uint8_t OnWhite(unsigned c, unsigned a) {
    return static_cast<std::uint8_t>(std::lround((c * a + 255.0 * (255 - a)) / 255.0));
}

} // namespace

int PngChannels(int colorType) {
    switch (colorType) {
    case 2:
        return 3;
    case 4:
        return 2;
    case 6:
        return 4;
    // Gray and palette images both land here: a palette pixel is a single index, whatever its
    // colours are.
    default:
        return 1;
    }
}

void FillPngPattern(TPngImage& image) {
    const int channels = PngChannels(image.ColorType);
    // Palette samples are indexes, so they are kept below the number of entries rather than below
    // 2^BitDepth. The palette must already be filled: an empty one would make the modulo below
    // divide by zero.
    const unsigned values = image.ColorType == 3 ? static_cast<unsigned>(image.Palette.size() / 3)
                                                 : 1u << image.BitDepth;
    image.Samples.clear();
    for (int y = 0; y < image.Height; ++y) {
        for (int x = 0; x < image.Width; ++x) {
            for (int c = 0; c < channels; ++c) {
                unsigned v = static_cast<unsigned>(x * 7 + y * 13 + c * 29 + x * y);
                if (image.BitDepth == 16) {
                    // The sums are small (at most 801 for 23 x 17 pixels and four channels), so
                    // unscaled they would hardly touch the high byte of a 16-bit sample. The
                    // factor spreads them: 7 becomes 19117.
                    v *= 2731;
                }
                image.Samples.push_back(static_cast<std::uint16_t>(v % values));
            }
        }
    }
}

// The order of the chunks matters: PNG wants iCCP and sRGB before PLTE, PLTE before tRNS, and all
// of these and pHYs before IDAT. The file is assembled in memory and written in one go at the end,
// so a zlib failure leaves nothing written.
void WritePng(const std::string& path, const TPngImage& image) {
    std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<std::uint8_t> header;
    Put32(header, static_cast<std::uint32_t>(image.Width));
    Put32(header, static_cast<std::uint32_t>(image.Height));
    header.insert(header.end(), {static_cast<std::uint8_t>(image.BitDepth),
                                 static_cast<std::uint8_t>(image.ColorType), 0, 0,
                                 static_cast<std::uint8_t>(image.Interlaced ? 1 : 0)});
    Chunk(out, "IHDR", header);
    if (!image.IccProfile.empty()) {
        const char name[] = "ICC Profile";
        std::vector<std::uint8_t> iccp(name, name + sizeof name); // with its zero byte
        iccp.push_back(0);                                        // zlib
        // `size` goes in as the room available and comes back as the bytes used. Only that many
        // are copied below; the rest of the buffer is not part of the stream.
        uLongf size = compressBound(static_cast<uLong>(image.IccProfile.size()));
        std::vector<std::uint8_t> data(size);
        if (compress(data.data(), &size, image.IccProfile.data(),
                     static_cast<uLong>(image.IccProfile.size())) != Z_OK) {
            throw std::runtime_error("zlib failed");
        }
        iccp.insert(iccp.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(size));
        Chunk(out, "iCCP", iccp);
    }
    if (image.Srgb) {
        // `{0}` is a vector holding one zero byte, the intent, unlike the empty `{}` given for
        // IEND.
        Chunk(out, "sRGB", {0});
    }
    if (!image.Palette.empty()) {
        Chunk(out, "PLTE", image.Palette);
    }
    if (!image.Transparency.empty()) {
        Chunk(out, "tRNS", image.Transparency);
    }
    if (image.Dpi > 0) {
        std::vector<std::uint8_t> phys;
        // pHYs counts pixels per metre, which the unit byte 1 below states. 300 dpi becomes 300 /
        // 0.0254 = 11811.02, stored as 11811.
        const auto ppm = static_cast<std::uint32_t>(std::lround(image.Dpi / 0.0254));
        Put32(phys, ppm);
        Put32(phys, ppm);
        phys.push_back(1);
        Chunk(out, "pHYs", phys);
    }
    std::vector<std::uint8_t> raw;
    if (image.Interlaced) {
        // Each pass is first column, first row, column step, row step.
        static constexpr int passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                             {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
        for (const auto& p : passes) {
            // A pass without columns must add no bytes at all, yet PackRow would still write its
            // filter byte. An image 4 pixels wide has no second pass, which starts at column 4.
            // Passes without rows need no such check, as the row loop does not run.
            if (p[0] >= image.Width) {
                continue;
            }
            for (int y = p[1]; y < image.Height; y += p[3]) {
                PackRow(image, y, p[0], p[2], raw);
            }
        }
    } else {
        for (int y = 0; y < image.Height; ++y) {
            PackRow(image, y, 0, 1, raw);
        }
    }
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<std::uint8_t> data(size);
    if (compress(data.data(), &size, raw.data(), static_cast<uLong>(raw.size())) != Z_OK) {
        throw std::runtime_error("zlib failed");
    }
    // Chunk takes its length from the vector, so the unused end of the buffer has to go first.
    data.resize(size);
    Chunk(out, "IDAT", data);
    Chunk(out, "IEND", {});
    WriteFileBytes(path, out);
}

std::vector<std::uint8_t> PngExpectedRgb(const TPngImage& image) {
    const int channels = PngChannels(image.ColorType);
    const int d = image.BitDepth;
    std::vector<std::uint8_t> rgb;
    const auto sample = [&](std::size_t pixel, int c) {
        return static_cast<unsigned>(image.Samples[pixel * channels + c]);
    };
    // tRNS keeps each gray or RGB key as two bytes, high byte first, even at depth 8: {0, 20} is
    // 20.
    const auto tr = [&](int i) {
        return static_cast<unsigned>((image.Transparency[2 * i] << 8) |
                                     image.Transparency[2 * i + 1]);
    };
    for (std::size_t p = 0; p < static_cast<std::size_t>(image.Width) * image.Height; ++p) {
        unsigned r = 0, g = 0, b = 0, a = 255;
        switch (image.ColorType) {
        case 0:
            r = g = b = To8(sample(p, 0), d);
            // The key is compared at the full depth, before the reduction to 8 bits. Otherwise
            // 1000 and 1001, which both reduce to 4, would both turn transparent.
            if (!image.Transparency.empty() && sample(p, 0) == tr(0)) {
                a = 0;
            }
            break;
        case 4:
            r = g = b = To8(sample(p, 0), d);
            a = To8(sample(p, 1), d);
            break;
        case 2:
        case 6:
            r = To8(sample(p, 0), d);
            g = To8(sample(p, 1), d);
            b = To8(sample(p, 2), d);
            if (image.ColorType == 6) {
                a = To8(sample(p, 3), d);
            } else if (!image.Transparency.empty() && sample(p, 0) == tr(0) &&
                       sample(p, 1) == tr(1) && sample(p, 2) == tr(2)) {
                a = 0;
            }
            break;
        case 3: {
            const unsigned i = sample(p, 0);
            r = image.Palette[3 * i];
            g = image.Palette[3 * i + 1];
            b = image.Palette[3 * i + 2];
            // tRNS may list fewer alphas than the palette has entries; the entries after its end
            // are opaque.
            a = i < image.Transparency.size() ? image.Transparency[i] : 255;
            break;
        }
        default:
            break;
        }
        rgb.insert(rgb.end(), {OnWhite(r, a), OnWhite(g, a), OnWhite(b, a)});
    }
    return rgb;
}

std::vector<std::uint8_t> MakeJpeg(int width, int height, int components, int quality) {
    std::vector<std::uint8_t> pixels;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < components; ++c) {
                pixels.push_back(static_cast<std::uint8_t>(
                    (x * 255 / std::max(1, width - 1) + y * 3 + c * 60) % 256));
            }
        }
    }
    return MakeJpegOf(width, height, components, pixels, quality);
}

std::vector<std::uint8_t> MakeJpegOf(int width, int height, int components,
                                     const std::vector<std::uint8_t>& pixels, int quality) {
    const int format = components == 1 ? TJPF_GRAY : components == 4 ? TJPF_CMYK : TJPF_RGB;
    tjhandle h = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long length = 0;
    // A null buffer with length 0 makes the library allocate the output, which is why tjFree
    // releases it. The pitch of 0 means tightly packed rows. 4:4:4 keeps colour at full
    // resolution.
    const int rc = tjCompress2(h, pixels.data(), width, 0, height, format, &jpeg, &length,
                               components == 1 ? TJSAMP_GRAY : TJSAMP_444, quality, 0);
    std::vector<std::uint8_t> out;
    if (rc == 0) {
        out.assign(jpeg, jpeg + length);
    }
    // The buffer and the handle are released before the throw, so a failure leaks neither.
    tjFree(jpeg);
    tjDestroy(h);
    if (rc != 0) {
        throw std::runtime_error("tjCompress2 failed");
    }
    return out;
}

std::vector<std::uint8_t> WithExifOrientation(const std::vector<std::uint8_t>& jpeg,
                                              int orientation) {
    // APP1 "Exif\0\0", a big-endian TIFF header and one directory of one entry.
    std::vector<std::uint8_t> exif = {
        'E', 'x', 'i', 'f',  0,    0, 'M', 'M', 0, 42, 0, 0, 0,
        8,   0,   1,   0x01, 0x12, 0, 3,   0,   0, 0,  1, 0, static_cast<std::uint8_t>(orientation),
        0,   0,   0,   0,    0,    0};
    // Laid out in a buffer sized once: GCC 12 misreads the grow-by-insert form as an overflow.
    const std::size_t length = exif.size() + 2;
    // The marker's two bytes are not counted in the segment length, hence the extra 2: with 32
    // bytes of EXIF data the length field says 34 and the file grows by 36.
    std::vector<std::uint8_t> out(jpeg.size() + length + 2);
    auto at = std::copy(jpeg.begin(), jpeg.begin() + 2, out.begin());
    *at++ = 0xFF;
    *at++ = 0xE1;
    *at++ = static_cast<std::uint8_t>(length >> 8);
    *at++ = static_cast<std::uint8_t>(length);
    at = std::copy(exif.begin(), exif.end(), at);
    std::copy(jpeg.begin() + 2, jpeg.end(), at);
    return out;
}

std::vector<std::uint8_t> WithIccProfile(const std::vector<std::uint8_t>& jpeg,
                                         const std::vector<std::uint8_t>& profile, int chunks,
                                         int count) {
    std::vector<std::uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
    // Rounded up, so the pieces cover the whole profile: 10 bytes in 3 chunks make 4, 4 and 2.
    // `chunks` must be at least 1.
    const std::size_t piece =
        (profile.size() + static_cast<std::size_t>(chunks) - 1) / static_cast<std::size_t>(chunks);
    for (int i = 0; i < chunks; ++i) {
        // Rounding up can use the profile up early: 5 bytes in 4 chunks give 2, 2, 1 and an empty
        // piece. Clamping both ends keeps the iterators inside the profile.
        const std::size_t from = std::min(profile.size(), piece * static_cast<std::size_t>(i));
        const std::size_t to = std::min(profile.size(), from + piece);
        // Length field, identifier, the two number bytes and the data. The field has 16 bits, so a
        // piece may hold at most 65519 bytes.
        const std::size_t length = 2 + 12 + 2 + (to - from);
        out.insert(out.end(), {0xFF, 0xE2, static_cast<std::uint8_t>(length >> 8),
                               static_cast<std::uint8_t>(length)});
        const char* id = "ICC_PROFILE";
        out.insert(out.end(), id, id + 12); // with its zero byte
        out.push_back(static_cast<std::uint8_t>(i + 1));
        out.push_back(static_cast<std::uint8_t>(count != 0 ? count : chunks));
        out.insert(out.end(), profile.begin() + static_cast<std::ptrdiff_t>(from),
                   profile.begin() + static_cast<std::ptrdiff_t>(to));
    }
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

std::vector<std::uint8_t> MakeBmp24(int width, int height, const std::vector<std::uint8_t>& rgb) {
    // BMP rows are padded to a multiple of 4 bytes: 30 pixels take 90 bytes and are stored as 92.
    const int stride = (width * 3 + 3) / 4 * 4;
    const std::uint32_t image = static_cast<std::uint32_t>(stride * height);
    std::vector<std::uint8_t> out = {'B', 'M'};
    const auto le = [&out](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        }
    };
    // 54 is the 14-byte file header plus the 40-byte info header, and so also the offset of the
    // pixels written below. Values in BMP are little-endian.
    le(54 + image, 4);
    le(0, 4);
    le(54, 4);
    le(40, 4);
    le(static_cast<std::uint32_t>(width), 4);
    le(static_cast<std::uint32_t>(height), 4);
    le(1, 2);
    le(24, 2);
    le(0, 4);
    le(image, 4);
    le(11811, 4); // 300 dpi
    le(11811, 4);
    le(0, 4);
    le(0, 4);
    // A positive height in the header means that the bottom row comes first, so the rows are
    // written in reverse, each pixel as blue, green, red.
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
            out.insert(out.end(), {p[2], p[1], p[0]});
        }
        out.resize(out.size() + static_cast<std::size_t>(stride - width * 3), 0);
    }
    return out;
}

} // namespace pressglint::test

// TBitmap as a Windows BMP file (BITMAPFILEHEADER + BITMAPINFOHEADER, bottom-up rows).
#include "platform/graphics/Graphics.h"

#include "platform/Narrow.h"

#include <array>
#include <cstring>

namespace pressglint {

namespace {

constexpr std::uint32_t CBiRgb = 0;
constexpr std::uint32_t CBiBitfields = 3;
constexpr std::int32_t CPelsPerMeter = 3780; // 96 pixels per inch

void Put16(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}
std::uint32_t Get16(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0] | (p[1] << 8));
}
std::uint32_t Get32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

[[noreturn]] void Invalid(const std::string& why) {
    throw EInvalidGraphic("Bitmap image is not valid: " + why);
}

void ReadExact(TStream& stream, void* buffer, std::size_t count) {
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        std::size_t n = stream.Read(out + done, count - done);
        if (n == 0) {
            Invalid("the data ends early");
        }
        done += n;
    }
}

} // namespace

void TBitmap::SaveToStream(TStream& stream) const {
    const int bpp = BitsPerPixel(FFormat);
    const bool bitfields = FFormat == TPixelFormat::pf16bit;
    const std::size_t paletteEntries = bpp <= 8 ? (std::size_t{1} << bpp) : 0;
    const std::size_t headerSize = 14 + 40 + (bitfields ? 12 : 0) + paletteEntries * 4;
    const std::uint64_t imageSize = checkedMul(FStride, static_cast<std::uint64_t>(FHeight));
    const auto fileSize = narrow<std::uint32_t>(checkedAdd(headerSize, imageSize));

    std::vector<std::uint8_t> header(headerSize, 0);
    std::uint8_t* h = header.data();
    h[0] = 'B';
    h[1] = 'M';
    Put32(h + 2, fileSize);
    Put32(h + 10, static_cast<std::uint32_t>(headerSize));
    std::uint8_t* info = h + 14;
    Put32(info, 40);
    Put32(info + 4, static_cast<std::uint32_t>(FWidth));
    Put32(info + 8, static_cast<std::uint32_t>(FHeight));
    Put16(info + 12, 1);
    Put16(info + 14, static_cast<std::uint32_t>(bpp));
    Put32(info + 16, bitfields ? CBiBitfields : CBiRgb);
    Put32(info + 20, static_cast<std::uint32_t>(imageSize));
    Put32(info + 24, static_cast<std::uint32_t>(CPelsPerMeter));
    Put32(info + 28, static_cast<std::uint32_t>(CPelsPerMeter));
    Put32(info + 32, static_cast<std::uint32_t>(paletteEntries));
    std::uint8_t* extra = info + 40;
    if (bitfields) {
        Put32(extra, 0xF800);
        Put32(extra + 4, 0x07E0);
        Put32(extra + 8, 0x001F);
        extra += 12;
    }
    for (std::size_t i = 0; i < paletteEntries; ++i) {
        TColor c = i < FPalette.size() ? FPalette[i] : clBlack;
        extra[4 * i] = GetBValue(c);
        extra[4 * i + 1] = GetGValue(c);
        extra[4 * i + 2] = GetRValue(c);
    }
    stream.Write(header.data(), header.size());
    for (int y = FHeight - 1; y >= 0; --y) {
        stream.Write(ScanLine(y), FStride);
    }
}

void TBitmap::LoadFromStream(TStream& stream) {
    std::array<std::uint8_t, 14> file{};
    ReadExact(stream, file.data(), file.size());
    if (file[0] != 'B' || file[1] != 'M') {
        Invalid("no BMP signature");
    }
    const std::uint32_t offBits = Get32(file.data() + 10);
    std::array<std::uint8_t, 4> sizeBytes{};
    ReadExact(stream, sizeBytes.data(), 4);
    const std::uint32_t infoSize = Get32(sizeBytes.data());
    if (infoSize < 40 || infoSize > 4096) {
        Invalid("unsupported header size " + std::to_string(infoSize));
    }
    std::vector<std::uint8_t> info(infoSize);
    std::memcpy(info.data(), sizeBytes.data(), 4);
    ReadExact(stream, info.data() + 4, infoSize - 4);
    const auto width = static_cast<std::int32_t>(Get32(info.data() + 4));
    const auto rawHeight = static_cast<std::int32_t>(Get32(info.data() + 8));
    const std::uint32_t planes = Get16(info.data() + 12);
    const std::uint32_t bpp = Get16(info.data() + 14);
    const std::uint32_t compression = Get32(info.data() + 16);
    std::uint32_t colorsUsed = Get32(info.data() + 32);
    if (width < 0 || rawHeight == INT32_MIN || planes != 1) {
        Invalid("bad dimensions");
    }
    const bool topDown = rawHeight < 0;
    const int height = topDown ? -rawHeight : rawHeight;
    // A side of 0 holds no pixels: refused before any row is read (a width of 0 makes rows of
    // no bytes, which a claimed height of billions would walk one by one).
    if (width == 0 || height == 0) {
        Invalid("a side of 0 pixels, " + std::to_string(width) + " x " + std::to_string(height));
    }

    std::uint32_t masks[3] = {0, 0, 0};
    std::size_t consumed = 14 + infoSize;
    if (compression == CBiBitfields) {
        if (infoSize >= 52) {
            for (int i = 0; i < 3; ++i) {
                masks[i] = Get32(info.data() + 40 + 4 * i);
            }
        } else {
            std::array<std::uint8_t, 12> m{};
            ReadExact(stream, m.data(), m.size());
            consumed += 12;
            for (int i = 0; i < 3; ++i) {
                masks[i] = Get32(m.data() + 4 * i);
            }
        }
    } else if (compression != CBiRgb) {
        Invalid("compression " + std::to_string(compression) + " is not supported");
    }

    TPixelFormat format = TPixelFormat::pf24bit;
    switch (bpp) {
    case 1:
        format = TPixelFormat::pf1bit;
        break;
    case 4:
        format = TPixelFormat::pf4bit;
        break;
    case 8:
        format = TPixelFormat::pf8bit;
        break;
    case 16:
        if (compression == CBiRgb ||
            (masks[0] == 0x7C00 && masks[1] == 0x03E0 && masks[2] == 0x001F)) {
            format = TPixelFormat::pf15bit;
        } else if (masks[0] == 0xF800 && masks[1] == 0x07E0 && masks[2] == 0x001F) {
            format = TPixelFormat::pf16bit;
        } else {
            Invalid("unsupported 16-bit masks");
        }
        break;
    case 24:
        if (compression != CBiRgb) {
            Invalid("bit fields with 24 bits");
        }
        format = TPixelFormat::pf24bit;
        break;
    case 32:
        if (compression == CBiBitfields &&
            !(masks[0] == 0xFF0000 && masks[1] == 0xFF00 && masks[2] == 0xFF)) {
            Invalid("unsupported 32-bit masks");
        }
        format = TPixelFormat::pf32bit;
        break;
    default:
        Invalid(std::to_string(bpp) + " bits per pixel");
    }

    std::vector<TColor> palette;
    if (bpp <= 8) {
        const std::uint32_t maxColors = 1u << bpp;
        if (colorsUsed == 0 || colorsUsed > maxColors) {
            colorsUsed = maxColors;
        }
        std::vector<std::uint8_t> quads(colorsUsed * 4u);
        ReadExact(stream, quads.data(), quads.size());
        consumed += quads.size();
        palette.resize(colorsUsed);
        for (std::uint32_t i = 0; i < colorsUsed; ++i) {
            palette[i] = RGB(quads[4 * i + 2], quads[4 * i + 1], quads[4 * i]);
        }
    }
    if (offBits < consumed) {
        Invalid("pixel data overlaps the header");
    }
    // Skip to the pixel data; a gap after the palette is allowed. The offset is checked
    // before memory is set aside for the gap.
    if (offBits - consumed > 65536) {
        Invalid("pixel data offset out of range");
    }
    std::vector<std::uint8_t> gap(offBits - consumed);
    ReadExact(stream, gap.data(), gap.size());

    // The pixel data must be there before memory is set aside for it.
    const std::uint64_t stride =
        ((checkedMul(static_cast<std::uint64_t>(width), bpp) + 31) / 32) * 4;
    const std::uint64_t needed = checkedMul(stride, static_cast<std::uint64_t>(height));
    const std::int64_t remaining = stream.Size() - stream.Position();
    if (remaining < 0 || needed > static_cast<std::uint64_t>(remaining)) {
        Invalid("the pixel data is shorter than the header says");
    }

    TBitmap loaded;
    loaded.FFormat = format;
    loaded.FPalette = palette;
    loaded.Reshape(width, height, format); // checks the size before allocating
    if (bpp <= 8) {
        loaded.FPalette = std::move(palette);
    }
    for (int i = 0; i < height; ++i) {
        ReadExact(stream, loaded.ScanLine(topDown ? i : height - 1 - i), loaded.FStride);
    }
    Assign(loaded);
}

} // namespace pressglint

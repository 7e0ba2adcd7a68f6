#include "engine/zkJPEGInfo.h"

#include "engine/zkCstDocEng.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace pressglint {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Segment(std::uint8_t marker, const Bytes& body) {
    const std::size_t len = body.size() + 2;
    Bytes s{0xFF, marker, static_cast<std::uint8_t>(len >> 8), static_cast<std::uint8_t>(len)};
    s.insert(s.end(), body.begin(), body.end());
    return s;
}

Bytes Frame(std::uint8_t marker, int precision, int width, int height, int components) {
    Bytes body{static_cast<std::uint8_t>(precision), static_cast<std::uint8_t>(height >> 8),
               static_cast<std::uint8_t>(height),    static_cast<std::uint8_t>(width >> 8),
               static_cast<std::uint8_t>(width),     static_cast<std::uint8_t>(components)};
    for (int c = 0; c < components; ++c) {
        body.insert(body.end(), {static_cast<std::uint8_t>(c + 1), 0x11, 0});
    }
    return Segment(marker, body);
}

Bytes Adobe(std::uint8_t transform) {
    return Segment(0xEE, {'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, transform});
}

Bytes Scan() {
    Bytes s = Segment(0xDA, {1, 1, 0, 0, 63, 0});
    s.insert(s.end(), {0x12, 0x34, 0xFF, 0x00, 0xFF, 0xD9});
    return s;
}

Bytes Jpeg(std::initializer_list<Bytes> parts) {
    Bytes out{0xFF, 0xD8};
    for (const auto& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

const Bytes CApp0 = Segment(0xE0, {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0});

TzkJPEGInfo Read(const Bytes& b) {
    return ReadJPEGInfo(b.data(), b.size());
}

TEST(JPEGInfo, FrameHeaderGivesSizeComponentsAndColourSpace) {
    struct Case {
        Bytes data;
        int width, height, components;
        bool progressive;
        const char* space;
        bool inverted;
    };
    const Case cases[] = {
        {Jpeg({CApp0, Frame(0xC0, 8, 640, 480, 3), Scan()}), 640, 480, 3, false, "DeviceRGB",
         false},
        {Jpeg({Frame(0xC0, 8, 1, 65535, 1), Scan()}), 1, 65535, 1, false, "DeviceGray", false},
        {Jpeg({Frame(0xC2, 8, 300, 200, 3), Scan()}), 300, 200, 3, true, "DeviceRGB", false},
        {Jpeg({Frame(0xC1, 8, 17, 9, 3), Scan()}), 17, 9, 3, false, "DeviceRGB", false},
        // Plain CMYK is declared as it stands; an Adobe marker means inverted inks.
        {Jpeg({Frame(0xC0, 8, 8, 8, 4), Scan()}), 8, 8, 4, false, "DeviceCMYK", false},
        {Jpeg({Adobe(2), Frame(0xC0, 8, 8, 8, 4), Scan()}), 8, 8, 4, false, "DeviceCMYK", true},
        {Jpeg({Adobe(0), Frame(0xC2, 8, 8, 8, 4), Scan()}), 8, 8, 4, true, "DeviceCMYK", true},
        // An Adobe marker on three-component data inverts nothing.
        {Jpeg({Adobe(1), Frame(0xC0, 8, 8, 8, 3), Scan()}), 8, 8, 3, false, "DeviceRGB", false},
    };
    for (const auto& c : cases) {
        const TzkJPEGInfo info = Read(c.data);
        EXPECT_EQ(info.Width, c.width);
        EXPECT_EQ(info.Height, c.height);
        EXPECT_EQ(info.Components, c.components);
        EXPECT_EQ(info.Progressive, c.progressive);
        EXPECT_EQ(info.ColorSpace(), c.space);
        EXPECT_EQ(info.InvertedCMYK(), c.inverted);
    }
}

TEST(JPEGInfo, FillBytesAndRestartMarkersBeforeTheFrameAreSkipped) {
    Bytes data = Jpeg({CApp0});
    data.insert(data.end(), {0xFF, 0xFF, 0xFF});
    const Bytes frame = Frame(0xC0, 8, 5, 6, 1);
    data.insert(data.end(), frame.begin() + 1, frame.end()); // fill bytes, then the marker
    const Bytes scan = Scan();
    data.insert(data.end(), scan.begin(), scan.end());
    const TzkJPEGInfo info = Read(data);
    EXPECT_EQ(info.Width, 5);
    EXPECT_EQ(info.Height, 6);
}

TEST(JPEGInfo, DataThatIsNotAnEightBitHuffmanJpegIsRefused) {
    const Bytes bmp{'B', 'M', 0x36, 0, 0, 0, 0, 0, 0, 0, 0x36, 0, 0, 0};
    Bytes truncated = Jpeg({CApp0, Frame(0xC0, 8, 640, 480, 3)});
    truncated.resize(truncated.size() - 4);
    const Bytes cases[] = {
        {},
        bmp,
        {0xFF, 0xD8},
        {0xFF, 0xD8, 0xFF, 0xD9},
        truncated,
        Jpeg({CApp0, Frame(0xC0, 8, 640, 480, 3)}), // no scan
        Jpeg({CApp0, Scan()}),                      // no frame
        Jpeg({Frame(0xC0, 12, 64, 64, 1), Scan()}), // 12-bit
        Jpeg({Frame(0xC3, 8, 64, 64, 1), Scan()}),  // lossless
        Jpeg({Frame(0xC9, 8, 64, 64, 3), Scan()}),  // arithmetic
        Jpeg({Frame(0xC5, 8, 64, 64, 3), Scan()}),  // hierarchical
        Jpeg({Frame(0xC0, 8, 0, 64, 3), Scan()}),   // no width
        Jpeg({Frame(0xC0, 8, 64, 0, 3), Scan()}),   // height from a DNL marker
        Jpeg({Frame(0xC0, 8, 64, 64, 2), Scan()}),  // two components
        Jpeg({Frame(0xC0, 8, 4, 4, 1), Frame(0xC0, 8, 4, 4, 1), Scan()}), // two frames
        Jpeg({Segment(0xC0, {8, 0, 4, 0, 4, 3, 1, 0x11, 0}), Scan()}),    // short frame
        Jpeg({Segment(0xE1, {}), {0x12, 0x34}}),                          // garbage
        Jpeg({{0xFF, 0xE1, 0x00, 0x01}}),                                 // length below 2
        Jpeg({{0xFF, 0xE1, 0x40, 0x00, 0x00}}),                           // beyond the end
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_THROW(Read(cases[i]), ExInvalidImageFormat) << "case " << i;
    }
    try {
        Read(bmp);
    } catch (const ExInvalidImageFormat& e) {
        EXPECT_EQ(e.ClassName(), "ExInvalidImageFormat");
        EXPECT_EQ(e.Message(), "Invalid Image Format");
    }
}

} // namespace
} // namespace pressglint

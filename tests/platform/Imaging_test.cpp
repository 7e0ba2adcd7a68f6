// The imaging service on TIFF files written by libtiff in the test.
#include "platform/graphics/Jpeg.h"
#include "platform/imaging/GdiPlus.h"

#include "support/TestSupport.h"
#include "support/TiffWriter.h"

#include <fcntl.h>
#include <tiffio.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

namespace pressglint {
namespace {

using test::TempDir;
using test::TiffFrame;

struct Rgb {
    int R = 0, G = 0, B = 0;
};
using Expectation = std::function<Rgb(std::uint32_t x, std::uint32_t y)>;

Rgb DecodedAt(const TBitmap& bmp, int x, int y) {
    const std::uint8_t* p = bmp.ScanLine(y) + 3 * x;
    return {p[2], p[1], p[0]};
}

// Largest channel difference between the decoded bitmap and the expectation (stored order).
int MaxDifference(const TBitmap& bmp, const Expectation& expect) {
    int worst = 0;
    for (int y = 0; y < bmp.Height(); ++y) {
        for (int x = 0; x < bmp.Width(); ++x) {
            Rgb got = DecodedAt(bmp, x, y);
            Rgb want = expect(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
            worst = std::max({worst, std::abs(got.R - want.R), std::abs(got.G - want.G),
                              std::abs(got.B - want.B)});
        }
    }
    return worst;
}

double Psnr(const TBitmap& bmp, const Expectation& expect) {
    double sum = 0;
    for (int y = 0; y < bmp.Height(); ++y) {
        for (int x = 0; x < bmp.Width(); ++x) {
            Rgb got = DecodedAt(bmp, x, y);
            Rgb want = expect(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
            for (int d : {got.R - want.R, got.G - want.G, got.B - want.B}) {
                sum += d * d;
            }
        }
    }
    const double mse = sum / (3.0 * bmp.Width() * bmp.Height());
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

Rgb RgbExpected(std::uint32_t x, std::uint32_t y) {
    std::uint8_t r, g, b;
    test::RgbAt(x, y, r, g, b);
    return {r, g, b};
}

std::uint8_t GrayValue(std::uint32_t x, std::uint32_t y) {
    return static_cast<std::uint8_t>((x * 3 + y * 5) & 255);
}

TiffFrame GrayFrame(std::uint32_t w, std::uint32_t h, std::uint16_t photometric) {
    TiffFrame f = test::Frame(w, h, 8, 1, photometric);
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            f.Samples.push_back(GrayValue(x, y));
        }
    }
    return f;
}

std::uint16_t Gray16Value(std::uint32_t x, std::uint32_t y) {
    return static_cast<std::uint16_t>(x * 1000 + y * 37);
}

TiffFrame Gray16Frame(std::uint32_t w, std::uint32_t h) {
    TiffFrame f = test::Frame(w, h, 16, 1, PHOTOMETRIC_MINISBLACK);
    f.Samples.resize(std::size_t{w} * h * 2);
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint16_t v = Gray16Value(x, y);
            std::memcpy(f.Samples.data() + (std::size_t{y} * w + x) * 2, &v, 2); // host order
        }
    }
    return f;
}

TiffFrame PaletteFrame(std::uint32_t w, std::uint32_t h, std::uint16_t bits) {
    TiffFrame f = test::Frame(w, h, bits, 1, PHOTOMETRIC_PALETTE);
    const std::uint32_t n = 1u << bits;
    f.Colormap.resize(3 * n);
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint32_t v = i * 255 / (n - 1);
        f.Colormap[i] = static_cast<std::uint16_t>(v * 257);
        f.Colormap[n + i] = static_cast<std::uint16_t>((255 - v) * 257);
        f.Colormap[2 * n + i] = static_cast<std::uint16_t>((v * 7 % 256) * 257);
    }
    const std::size_t rowBytes = (std::size_t{w} * bits + 7) / 8;
    f.Samples.assign(rowBytes * h, 0);
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::uint32_t index = (x + y) % n;
            const std::size_t bit = std::size_t{x} * bits;
            f.Samples[y * rowBytes + bit / 8] |=
                static_cast<std::uint8_t>(index << (8 - bits - bit % 8));
        }
    }
    return f;
}

Rgb PaletteExpected(std::uint32_t x, std::uint32_t y, std::uint16_t bits) {
    const std::uint32_t n = 1u << bits;
    const int v = static_cast<int>(((x + y) % n) * 255 / (n - 1));
    return {v, 255 - v, v * 7 % 256};
}

int AlphaAt(std::uint32_t x, std::uint32_t y) {
    return static_cast<int>((x * 255 / 31 + y * 9) % 256);
}

// RGB with an alpha sample; associated alpha stores premultiplied colours.
TiffFrame RgbaFrame(std::uint32_t w, std::uint32_t h, std::uint16_t extra) {
    TiffFrame f = test::Frame(w, h, 8, 4, PHOTOMETRIC_RGB);
    f.ExtraSample = extra;
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            Rgb c = RgbExpected(x, y);
            const int a = AlphaAt(x, y);
            for (int v : {c.R, c.G, c.B}) {
                f.Samples.push_back(static_cast<std::uint8_t>(
                    extra == EXTRASAMPLE_ASSOCALPHA ? (v * a + 127) / 255 : v));
            }
            f.Samples.push_back(static_cast<std::uint8_t>(a));
        }
    }
    return f;
}

Rgb OnWhite(std::uint32_t x, std::uint32_t y) {
    Rgb c = RgbExpected(x, y);
    const int a = AlphaAt(x, y);
    auto mix = [a](int v) { return (v * a + 255 * (255 - a) + 127) / 255; };
    return {mix(c.R), mix(c.G), mix(c.B)};
}

// Gray with an alpha sample (min-is-black); associated alpha stores premultiplied values.
TiffFrame GrayAlphaFrame(std::uint32_t w, std::uint32_t h, std::uint16_t extra) {
    TiffFrame f = test::Frame(w, h, 8, 2, PHOTOMETRIC_MINISBLACK);
    f.ExtraSample = extra;
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            const int v = RgbExpected(x, y).R;
            const int a = AlphaAt(x, y);
            f.Samples.push_back(static_cast<std::uint8_t>(
                extra == EXTRASAMPLE_ASSOCALPHA ? (v * a + 127) / 255 : v));
            f.Samples.push_back(static_cast<std::uint8_t>(a));
        }
    }
    return f;
}

Rgb GrayOnWhite(std::uint32_t x, std::uint32_t y) {
    const int v = OnWhite(x, y).R;
    return {v, v, v};
}

struct Cmyk {
    int C, M, Y, K;
};
Cmyk CmykAt(std::uint32_t x, std::uint32_t y) {
    return {static_cast<int>(x * 4 % 256), static_cast<int>(y * 5 % 256),
            static_cast<int>((x + y) * 3 % 256), static_cast<int>((x * y) % 64)};
}

TiffFrame CmykFrame(std::uint32_t w, std::uint32_t h) {
    TiffFrame f = test::Frame(w, h, 8, 4, PHOTOMETRIC_SEPARATED);
    f.InkSet = INKSET_CMYK;
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            Cmyk c = CmykAt(x, y);
            for (int v : {c.C, c.M, c.Y, c.K}) {
                f.Samples.push_back(static_cast<std::uint8_t>(v));
            }
        }
    }
    return f;
}

Rgb BilevelExpected(std::uint32_t x, std::uint32_t y, std::uint16_t photometric) {
    const bool set = test::BilevelBit(x, y);
    const bool white = photometric == PHOTOMETRIC_MINISBLACK ? set : !set;
    const int v = white ? 255 : 0;
    return {v, v, v};
}

TiffFrame Rgb16Frame(std::uint32_t w, std::uint32_t h) {
    TiffFrame f = test::Frame(w, h, 16, 3, PHOTOMETRIC_RGB);
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            Rgb c = RgbExpected(x, y);
            for (int v : {c.R, c.G, c.B}) {
                const auto wide = static_cast<std::uint16_t>(v * 257);
                const auto* bytes = reinterpret_cast<const std::uint8_t*>(&wide);
                f.Samples.insert(f.Samples.end(), bytes, bytes + 2); // host order
            }
        }
    }
    return f;
}

TiffFrame Reversed(TiffFrame f) {
    f.FillOrder = FILLORDER_LSB2MSB;
    return f;
}

TiffFrame With(TiffFrame f, std::uint16_t compression, std::uint32_t tile = 0,
               std::uint32_t rowsPerStrip = 0) {
    f.Compression = compression;
    f.TileSize = tile;
    f.RowsPerStrip = rowsPerStrip;
    return f;
}

struct DecodeCase {
    const char* Name;
    TiffFrame Frame;
    Expectation Expect;
    int Tolerance; ///< largest channel difference allowed; negative: a PSNR floor instead
};

std::vector<DecodeCase> DecodeCases() {
    const auto white = PHOTOMETRIC_MINISWHITE, black = PHOTOMETRIC_MINISBLACK;
    return {
        {"rgb-none", test::RgbFrame(64, 48), RgbExpected, 0},
        {"rgb-lzw-strips", With(test::RgbFrame(64, 48), COMPRESSION_LZW, 0, 5), RgbExpected, 0},
        {"rgb-deflate", With(test::RgbFrame(64, 48), COMPRESSION_ADOBE_DEFLATE), RgbExpected, 0},
        {"rgb-packbits", With(test::RgbFrame(64, 48), COMPRESSION_PACKBITS, 0, 7), RgbExpected, 0},
        {"rgb-jpeg", With(test::RgbFrame(64, 48), COMPRESSION_JPEG, 0, 16), RgbExpected, -30},
        {"rgb-tiled-lzw", With(test::RgbFrame(40, 24), COMPRESSION_LZW, 16), RgbExpected, 0},
        {"rgb16-lzw", With(Rgb16Frame(30, 20), COMPRESSION_LZW), RgbExpected, 0},
        {"gray8-lzw", With(GrayFrame(50, 30, black), COMPRESSION_LZW),
         [](std::uint32_t x, std::uint32_t y) {
             int v = GrayValue(x, y);
             return Rgb{v, v, v};
         },
         0},
        {"gray8-miniswhite-tiled", With(GrayFrame(50, 30, white), COMPRESSION_NONE, 16),
         [](std::uint32_t x, std::uint32_t y) {
             int v = 255 - GrayValue(x, y);
             return Rgb{v, v, v};
         },
         0},
        {"gray16-deflate", With(Gray16Frame(40, 20), COMPRESSION_ADOBE_DEFLATE),
         [](std::uint32_t x, std::uint32_t y) {
             int v = static_cast<int>(std::lround(Gray16Value(x, y) * 255.0 / 65535.0));
             return Rgb{v, v, v};
         },
         1},
        {"palette8", PaletteFrame(40, 20, 8),
         [](std::uint32_t x, std::uint32_t y) { return PaletteExpected(x, y, 8); }, 0},
        {"palette4-packbits", With(PaletteFrame(41, 20, 4), COMPRESSION_PACKBITS),
         [](std::uint32_t x, std::uint32_t y) { return PaletteExpected(x, y, 4); }, 0},
        {"rgba-unassociated", RgbaFrame(32, 16, EXTRASAMPLE_UNASSALPHA), OnWhite, 2},
        {"rgba-associated-lzw", With(RgbaFrame(32, 16, EXTRASAMPLE_ASSOCALPHA), COMPRESSION_LZW),
         OnWhite, 2},
        {"gray-alpha-unassociated", GrayAlphaFrame(32, 16, EXTRASAMPLE_UNASSALPHA), GrayOnWhite, 2},
        {"gray-alpha-associated-lzw",
         With(GrayAlphaFrame(32, 16, EXTRASAMPLE_ASSOCALPHA), COMPRESSION_LZW), GrayOnWhite, 2},
        // Tiles that overhang the right edge (40 = 16 + 16 + 8), where libtiff's own RGBA
        // reader shifts the rows of such tiles.
        {"gray-alpha-unassociated-tiled",
         With(GrayAlphaFrame(40, 40, EXTRASAMPLE_UNASSALPHA), COMPRESSION_NONE, 16), GrayOnWhite,
         2},
        {"gray-alpha-associated-lzw-tiled",
         With(GrayAlphaFrame(40, 40, EXTRASAMPLE_ASSOCALPHA), COMPRESSION_LZW, 16), GrayOnWhite, 2},
        {"cmyk", CmykFrame(40, 20),
         [](std::uint32_t x, std::uint32_t y) {
             Cmyk c = CmykAt(x, y);
             auto ink = [&](int v) { return (255 - v) * (255 - c.K) / 255; };
             return Rgb{ink(c.C), ink(c.M), ink(c.Y)};
         },
         1},
        {"bilevel-miniswhite-g4", With(test::BilevelFrame(77, 41, white), COMPRESSION_CCITTFAX4),
         [](std::uint32_t x, std::uint32_t y) { return BilevelExpected(x, y, white); }, 0},
        {"bilevel-minisblack-g3", With(test::BilevelFrame(77, 41, black), COMPRESSION_CCITTFAX3),
         [](std::uint32_t x, std::uint32_t y) { return BilevelExpected(x, y, black); }, 0},
        {"bilevel-miniswhite-none-fillorder2", Reversed(test::BilevelFrame(77, 41, white)),
         [](std::uint32_t x, std::uint32_t y) { return BilevelExpected(x, y, white); }, 0},
        {"bilevel-minisblack-packbits-tiled",
         With(test::BilevelFrame(77, 41, black), COMPRESSION_PACKBITS, 32),
         [](std::uint32_t x, std::uint32_t y) { return BilevelExpected(x, y, black); }, 0},
    };
}

// Runs `body` with stderr redirected to a file and returns what was written to it.
std::string CaptureStderr(const std::function<void()>& body) {
    TempDir dir;
    const std::string path = dir.File("stderr.txt");
    fflush(stderr);
    const int saved = ::dup(2);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, 2);
    ::close(fd);
    try {
        body();
    } catch (...) {
        fflush(stderr);
        ::dup2(saved, 2);
        ::close(saved);
        throw;
    }
    fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    return test::ReadFileText(path);
}

GpStatus StatusOf(const std::function<void()>& body, std::string* detail = nullptr) {
    try {
        body();
    } catch (const EGdipError& e) {
        EXPECT_EQ(e.ClassName(), "EGdipError");
        EXPECT_EQ(e.Message(), "(GDI+ Error) " + GdipStatusText(e.Status()));
        if (detail) {
            *detail = e.Detail();
        }
        return e.Status();
    }
    return GpStatus::Ok;
}

TEST(Imaging, DecodesEveryPhotometricAndCompression) {
    TempDir dir;
    for (const DecodeCase& c : DecodeCases()) {
        SCOPED_TRACE(c.Name);
        const std::string path = dir.File(std::string(c.Name) + ".tif");
        test::WriteTiff(path, {c.Frame});
        TBitmap bmp;
        const std::string errors = CaptureStderr([&] {
            TGPBitmap image(path);
            ASSERT_EQ(image.GetFrameCount(), 1u);
            float w = 0, h = 0;
            image.GetDimension(w, h);
            EXPECT_EQ(w, static_cast<float>(c.Frame.Width));
            EXPECT_EQ(h, static_cast<float>(c.Frame.Height));
            try {
                image.DecodeFrame(bmp);
            } catch (const EGdipError& e) {
                ADD_FAILURE() << e.Message() << ": " << e.Detail();
            }
        });
        EXPECT_EQ(errors, "");
        ASSERT_EQ(bmp.PixelFormat(), TPixelFormat::pf24bit);
        ASSERT_EQ(bmp.Width(), static_cast<int>(c.Frame.Width));
        ASSERT_EQ(bmp.Height(), static_cast<int>(c.Frame.Height));
        if (c.Tolerance >= 0) {
            EXPECT_LE(MaxDifference(bmp, c.Expect), c.Tolerance);
        } else {
            EXPECT_GE(Psnr(bmp, c.Expect), -c.Tolerance);
        }
    }
}

// Where the stored top-left, top-right and bottom-left corners are shown, per orientation.
enum Corner { TL, TR, BL, BR };
struct OrientationCase {
    std::uint16_t Orientation;
    Corner StoredTL, StoredTR, StoredBL;
};
constexpr OrientationCase COrientations[] = {
    {1, TL, TR, BL}, {2, TR, TL, BR}, {3, BR, BL, TR}, {4, BL, BR, TL},
    {5, TL, BL, TR}, {6, TR, BR, TL}, {7, BR, TR, BL}, {8, BL, TL, BR},
};

void CornerXY(Corner c, int w, int h, int& x, int& y) {
    x = (c == TR || c == BR) ? w - 1 : 0;
    y = (c == BL || c == BR) ? h - 1 : 0;
}

// Displayed position of stored (x, y), from where three stored corners are displayed.
void Displayed(const OrientationCase& o, int sw, int sh, int dw, int dh, int x, int y, int& dx,
               int& dy) {
    int x0, y0, x1, y1, x2, y2;
    CornerXY(o.StoredTL, dw, dh, x0, y0);
    CornerXY(o.StoredTR, dw, dh, x1, y1);
    CornerXY(o.StoredBL, dw, dh, x2, y2);
    dx = x0 + (x1 - x0) * x / (sw - 1) + (x2 - x0) * y / (sh - 1);
    dy = y0 + (y1 - y0) * x / (sw - 1) + (y2 - y0) * y / (sh - 1);
}

TEST(Imaging, AppliesEveryOrientation) {
    TempDir dir;
    constexpr int CW = 23, kH = 11;
    for (const OrientationCase& o : COrientations) {
        SCOPED_TRACE("orientation " + std::to_string(o.Orientation));
        TiffFrame rgb = test::RgbFrame(CW, kH);
        rgb.Orientation = o.Orientation;
        TiffFrame bilevel =
            With(test::BilevelFrame(CW, kH, PHOTOMETRIC_MINISWHITE), COMPRESSION_CCITTFAX4);
        bilevel.Orientation = o.Orientation;
        const std::string path = dir.File("o" + std::to_string(o.Orientation) + ".tif");
        test::WriteTiff(path, {rgb, bilevel});

        TGPBitmap image(path);
        const bool swapped = o.Orientation >= 5;
        const int dw = swapped ? kH : CW, dh = swapped ? CW : kH;
        float w = 0, h = 0;
        image.GetDimension(w, h);
        EXPECT_EQ(w, static_cast<float>(dw));
        EXPECT_EQ(h, static_cast<float>(dh));

        TBitmap color;
        image.DecodeFrame(color);
        ASSERT_EQ(color.Width(), dw);
        ASSERT_EQ(color.Height(), dh);
        image.SelectActiveFrame(1);
        TBitmap mono;
        image.DecodeBilevel(mono);
        ASSERT_EQ(mono.PixelFormat(), TPixelFormat::pf1bit);
        ASSERT_EQ(mono.Width(), dw);
        ASSERT_EQ(mono.Height(), dh);
        int wrongColor = 0, wrongBit = 0;
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < CW; ++x) {
                int dx = 0, dy = 0;
                Displayed(o, CW, kH, dw, dh, x, y, dx, dy);
                Rgb want =
                    RgbExpected(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
                Rgb got = DecodedAt(color, dx, dy);
                wrongColor += got.R != want.R || got.G != want.G || got.B != want.B;
                const bool black =
                    test::BilevelBit(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
                wrongBit += mono.Pixel(dx, dy) != (black ? clBlack : clWhite);
            }
        }
        EXPECT_EQ(wrongColor, 0);
        EXPECT_EQ(wrongBit, 0);
    }
}

TEST(Imaging, DecodesBilevelFramesAsOneBitRows) {
    TempDir dir;
    for (auto photometric : {PHOTOMETRIC_MINISWHITE, PHOTOMETRIC_MINISBLACK}) {
        for (std::uint16_t compression :
             {COMPRESSION_NONE, COMPRESSION_CCITTFAX3, COMPRESSION_CCITTFAX4, COMPRESSION_LZW}) {
            for (std::uint32_t tile : {0u, 16u}) {
                SCOPED_TRACE(std::to_string(photometric) + "/" + std::to_string(compression) + "/" +
                             std::to_string(tile));
                if (tile != 0 && (compression == COMPRESSION_CCITTFAX3 ||
                                  compression == COMPRESSION_CCITTFAX4)) {
                    continue;
                }
                const std::string path = dir.File("b.tif");
                TiffFrame frame =
                    With(test::BilevelFrame(37, 19, photometric), compression, tile, tile ? 0 : 4);
                if (compression == COMPRESSION_CCITTFAX3 || compression == COMPRESSION_NONE) {
                    frame.FillOrder = FILLORDER_LSB2MSB;
                }
                // Alone, and after a smaller frame of another coding has been decoded: nothing
                // of the first frame's decoding stays with the second.
                const TiffFrame before =
                    With(test::BilevelFrame(3, 2, photometric), COMPRESSION_CCITTFAX4);
                for (const bool second : {false, true}) {
                    SCOPED_TRACE(second ? "second frame" : "only frame");
                    if (second) {
                        test::WriteTiff(path, {before, frame});
                    } else {
                        test::WriteTiff(path, {frame});
                    }
                    TGPBitmap image(path);
                    if (second) {
                        TBitmap first;
                        image.DecodeBilevel(first);
                        image.SelectActiveFrame(1);
                    }
                    ASSERT_TRUE(image.FrameInfo().Bilevel());
                    TBitmap bmp;
                    try {
                        image.DecodeBilevel(bmp);
                    } catch (const EGdipError& e) {
                        FAIL() << e.Message() << ": " << e.Detail();
                    }
                    ASSERT_EQ(bmp.PixelFormat(), TPixelFormat::pf1bit);
                    int wrong = 0;
                    for (int y = 0; y < 19; ++y) {
                        const std::uint8_t* row = bmp.ScanLine(y);
                        for (int x = 0; x < 37; ++x) {
                            const bool white = (row[x / 8] >> (7 - x % 8)) & 1;
                            const Rgb want =
                                BilevelExpected(static_cast<std::uint32_t>(x),
                                                static_cast<std::uint32_t>(y), photometric);
                            wrong += white != (want.R == 255);
                        }
                    }
                    EXPECT_EQ(wrong, 0);
                }
            }
        }
    }
    // A colour frame is not bilevel.
    test::WriteTiff(dir.File("c.tif"), {test::RgbFrame(8, 8)});
    TGPBitmap color(dir.File("c.tif"));
    TBitmap bmp;
    EXPECT_EQ(StatusOf([&] { color.DecodeBilevel(bmp); }), GpStatus::InvalidParameter);
}

TEST(Imaging, CountsAndSelectsFramesOfDifferentSizes) {
    TempDir dir;
    const std::string path = dir.File("multi.tif");
    test::WriteTiff(
        path,
        {test::RgbFrame(30, 20), With(GrayFrame(17, 9, PHOTOMETRIC_MINISBLACK), COMPRESSION_LZW),
         With(test::BilevelFrame(8, 40, PHOTOMETRIC_MINISWHITE), COMPRESSION_CCITTFAX4)});
    TGPBitmap image(path);
    EXPECT_EQ(image.GetFrameCount(FrameDimensionPage), 3u);
    EXPECT_EQ(image.GetFrameCount("{6AEDBD6D-3FB5-418A-83A6-7F45229DC872}"), 0u); // time
    const int sizes[3][2] = {{30, 20}, {17, 9}, {8, 40}};
    // Out of order on purpose: selecting goes back as well as forward.
    for (unsigned i : {2u, 0u, 1u, 2u}) {
        image.SelectActiveFrame(FrameDimensionPage, i);
        float w = 0, h = 0;
        image.GetDimension(w, h);
        EXPECT_EQ(w, static_cast<float>(sizes[i][0]));
        EXPECT_EQ(h, static_cast<float>(sizes[i][1]));
        TBitmap bmp;
        image.DecodeFrame(bmp);
        EXPECT_EQ(bmp.Width(), sizes[i][0]);
        EXPECT_EQ(bmp.Height(), sizes[i][1]);
    }
    image.SelectActiveFrame(1);
    TBitmap gray;
    image.DecodeFrame(gray);
    EXPECT_EQ(DecodedAt(gray, 3, 4).G, GrayValue(3, 4));
    EXPECT_EQ(image.FrameInfo().Compression, COMPRESSION_LZW);
    EXPECT_EQ(image.FrameInfo().XResolution, 200.0);
    EXPECT_EQ(image.FrameInfo().YResolution, 100.0);
    EXPECT_EQ(StatusOf([&] { image.SelectActiveFrame(3); }), GpStatus::InvalidParameter);
    EXPECT_EQ(StatusOf([&] { image.SelectActiveFrame("{bogus}", 0); }), GpStatus::InvalidParameter);
    // A refused selection keeps the active frame.
    float w = 0, h = 0;
    image.GetDimension(w, h);
    EXPECT_EQ(w, 17.0f);
}

/// Kilobytes of `path` mapped into this process and resident (from /proc/self/smaps).
long ResidentKiBOf(const std::string& path) {
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    long total = 0;
    while (std::getline(smaps, line)) {
        if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) &&
            line.find('-') != std::string::npos && line.find(' ') > line.find('-')) {
            inside = line.size() >= path.size() &&
                     line.compare(line.size() - path.size(), path.size(), path) == 0;
        } else if (inside && line.rfind("Rss:", 0) == 0) {
            total += std::stol(line.substr(4));
        }
    }
    return total;
}

// Reading a long file frame by frame holds no more of it than about one frame: counting the
// frames and finding each one leave no trace of the others in memory.
TEST(Imaging, MemoryOfTheFileDoesNotGrowWithTheFramesRead) {
    TempDir dir;
    const std::string path = std::filesystem::weakly_canonical(dir.File("long.tif")).string();
    // 60 frames of 64 KiB each, stored as they are: almost 4 MiB of file.
    TiffFrame frame = GrayFrame(256, 256, PHOTOMETRIC_MINISBLACK);
    test::WriteTiff(path, std::vector<TiffFrame>(60, frame));
    TGPBitmap image(path);
    ASSERT_EQ(image.GetFrameCount(), 60u);
    long most = ResidentKiBOf(path);
    TBitmap bmp;
    for (unsigned i = 0; i < 60; ++i) {
        image.SelectActiveFrame(i);
        most = std::max(most, ResidentKiBOf(path));
        image.DecodeFrame(bmp);
        most = std::max(most, ResidentKiBOf(path));
    }
    EXPECT_EQ(DecodedAt(bmp, 5, 7).G, GrayValue(5, 7));
    EXPECT_LE(most, 1024) << "KiB of the file resident at most";

    // Frames passed on as stored (their raw strips taken, nothing decoded) are not held
    // either, though the mapped pages are given back only every few frames then.
    TGPBitmap raw(path);
    most = 0;
    for (unsigned i = 0; i < 60; ++i) {
        raw.SelectActiveFrame(i);
        std::vector<std::uint8_t> stored;
        for (std::uint32_t s = 0; s < raw.FrameInfo().StripCount; ++s) {
            const std::vector<std::uint8_t> strip = raw.RawStrip(s);
            stored.insert(stored.end(), strip.begin(), strip.end());
        }
        EXPECT_TRUE(stored == frame.Samples) << "frame " << i;
        most = std::max(most, ResidentKiBOf(path));
    }
    EXPECT_LE(most, 1024) << "KiB of the file resident at most, raw strips";
}

// A handle that reads through its descriptor gives the frames' directories and stored data
// without mapping anything of the file, and refuses to decode.
TEST(Imaging, ReadingByDescriptorMapsNothing) {
    TempDir dir;
    const std::string path = std::filesystem::weakly_canonical(dir.File("two.tif")).string();
    const TiffFrame g4 =
        With(test::BilevelFrame(64, 16, PHOTOMETRIC_MINISWHITE), COMPRESSION_CCITTFAX4);
    test::WriteTiff(path, {GrayFrame(32, 8, PHOTOMETRIC_MINISBLACK), g4});
    const auto mapped = [&] {
        std::ifstream maps("/proc/self/maps");
        std::string line;
        while (std::getline(maps, line)) {
            if (line.ends_with(path)) {
                return true;
            }
        }
        return false;
    };
    auto byMapping = std::make_unique<TGPBitmap>(path);
    byMapping->SelectActiveFrame(1);
    const std::vector<std::uint8_t> stored = byMapping->RawStrip(0);
    EXPECT_TRUE(mapped());
    byMapping.reset();
    EXPECT_FALSE(mapped());

    TGPBitmap image(path, TGPBitmap::TReadBy::rbDescriptor);
    ASSERT_EQ(image.GetFrameCount(), 2u);
    EXPECT_EQ(image.FrameInfo().Width, 32u);
    EXPECT_EQ(image.RawStrip(0), GrayFrame(32, 8, PHOTOMETRIC_MINISBLACK).Samples);
    image.SelectActiveFrame(1);
    EXPECT_EQ(image.FrameInfo().Compression, COMPRESSION_CCITTFAX4);
    EXPECT_EQ(image.RawStrip(0), stored);
    TBitmap bmp;
    TFrameSamples samples;
    EXPECT_EQ(StatusOf([&] { image.DecodeBilevel(bmp); }), GpStatus::InvalidParameter);
    EXPECT_EQ(StatusOf([&] { image.DecodeFrame(bmp); }), GpStatus::InvalidParameter);
    image.SelectActiveFrame(0);
    EXPECT_EQ(StatusOf([&] { image.DecodeSamples(samples); }), GpStatus::InvalidParameter);
    EXPECT_FALSE(mapped());
}

TEST(Imaging, ReportsFailuresWithStatusAndNothingOnStderr) {
    TempDir dir;
    test::WriteTiff(dir.File("good.tif"), {With(test::RgbFrame(64, 48), COMPRESSION_LZW, 0, 48)});
    std::vector<std::uint8_t> good = test::ReadFileBytes(dir.File("good.tif"));

    // Cut short: the directory at the end is gone.
    test::WriteFileBytes(dir.File("truncated.tif"),
                         std::vector<std::uint8_t>(good.begin(), good.begin() + good.size() / 2));
    // Damaged LZW data with the directory intact.
    std::vector<std::uint8_t> damaged = good;
    for (std::size_t i = 40; i < 400; ++i) {
        damaged[i] = static_cast<std::uint8_t>(0xFF - (i * 37 % 256));
    }
    test::WriteFileBytes(dir.File("damaged.tif"), damaged);
    test::WriteFileText(dir.File("text.tif"), "This is not an image at all.\n");
    test::WriteFileBytes(dir.File("png.tif"), {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'});
    test::WriteFileBytes(dir.File("empty.tif"), {});
    test::WriteFileBytes(dir.File("header-only.tif"), {'I', 'I', 42, 0, 8, 0});
    std::filesystem::create_directory(dir.File("folder.tif"));
    // A hand-made 8 x 8 gray frame whose directory comes first and whose 64 bytes of pixels
    // are cut to 20.
    {
        std::vector<std::uint8_t> t = {'I', 'I', 42, 0, 8, 0, 0, 0};
        const std::uint16_t entries[][2] = {{256, 8}, {257, 8}, {258, 8}, {259, 1}, {262, 1},
                                            {273, 0}, {277, 1}, {278, 8}, {279, 64}};
        const std::uint32_t dataAt = 8 + 2 + 9 * 12 + 4;
        t.push_back(9);
        t.push_back(0);
        for (const auto& e : entries) {
            const std::uint32_t value = e[0] == 273 ? dataAt : e[1];
            const std::uint16_t type = (e[0] == 273 || e[0] == 279) ? 4 : 3; // LONG or SHORT
            const std::uint8_t entry[12] = {static_cast<std::uint8_t>(e[0]),
                                            static_cast<std::uint8_t>(e[0] >> 8),
                                            static_cast<std::uint8_t>(type),
                                            0,
                                            1,
                                            0,
                                            0,
                                            0,
                                            static_cast<std::uint8_t>(value),
                                            static_cast<std::uint8_t>(value >> 8),
                                            0,
                                            0};
            t.insert(t.end(), entry, entry + 12);
        }
        t.insert(t.end(), {0, 0, 0, 0});
        t.insert(t.end(), 20, 0x80);
        test::WriteFileBytes(dir.File("short-strip.tif"), t);
    }

    struct Case {
        const char* File;
        GpStatus Status;
        bool Decode; // the failure shows when the frame is decoded
    };
    const Case cases[] = {
        {"missing.tif", GpStatus::FileNotFound, false},
        {"nodir/missing.tif", GpStatus::FileNotFound, false},
        {"text.tif", GpStatus::UnknownImageFormat, false},
        {"png.tif", GpStatus::UnknownImageFormat, false},
        {"empty.tif", GpStatus::UnknownImageFormat, false},
        {"header-only.tif", GpStatus::GenericError, false},
        {"truncated.tif", GpStatus::GenericError, false},
        {"damaged.tif", GpStatus::GenericError, true},
        {"short-strip.tif", GpStatus::GenericError, true},
        {"folder.tif", GpStatus::Win32Error, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File);
        std::string detail;
        GpStatus status = GpStatus::Ok;
        const std::string errors = CaptureStderr([&] {
            if (!c.Decode) {
                status = StatusOf([&] { TGPBitmap image(dir.File(c.File)); }, &detail);
                return;
            }
            TGPBitmap image(dir.File(c.File)); // opens; the damage shows in the pixels
            TBitmap bmp;
            status = StatusOf([&] { image.DecodeFrame(bmp); }, &detail);
        });
        EXPECT_EQ(status, c.Status);
        EXPECT_EQ(errors, "");
        EXPECT_NE(detail.find(c.File), std::string::npos) << detail;
    }
    // libtiff's own words reach the error's detail.
    std::string detail;
    StatusOf([&] { TGPBitmap image(dir.File("truncated.tif")); }, &detail);
    EXPECT_NE(detail.find("TIFF"), std::string::npos) << detail;
    // A strip cut short is not handed out as it is either.
    TGPBitmap shortStrip(dir.File("short-strip.tif"));
    EXPECT_EQ(StatusOf([&] { shortStrip.RawStrip(0); }, &detail), GpStatus::GenericError);
    EXPECT_NE(detail.find("strip 0 lies outside the file"), std::string::npos) << detail;
}

TEST(Imaging, RefusesHugeFramesBeforeAllocating) {
    TempDir dir;
    const std::string path = dir.File("huge.tif");
    {
        // A header claiming 200000 x 200000 pixels over a few bytes of data.
        TIFF* t = TIFFOpen(path.c_str(), "w");
        ASSERT_NE(t, nullptr);
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 200000u);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, 200000u);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 200000u);
        std::uint8_t junk[16] = {};
        TIFFWriteRawStrip(t, 0, junk, sizeof junk);
        TIFFWriteDirectory(t);
        TIFFClose(t);
    }
    TGPBitmap image(path);
    float w = 0, h = 0;
    image.GetDimension(w, h);
    EXPECT_EQ(w, 200000.0f);
    TBitmap bmp;
    EXPECT_EQ(StatusOf([&] { image.DecodeFrame(bmp); }), GpStatus::OutOfMemory);
    EXPECT_EQ(StatusOf([&] {
                  TMemoryStream out;
                  image.SaveToJPEGStream(out);
              }),
              GpStatus::OutOfMemory);
    EXPECT_TRUE(bmp.Empty());

    // The limit is a setting; the bitmap's own limit maps to the same status.
    test::WriteTiff(dir.File("small.tif"), {test::RgbFrame(30, 20)});
    TGPBitmap small(dir.File("small.tif"));
    const auto saved = TGPBitmap::MaxPixels();
    TGPBitmap::SetMaxPixels(599);
    EXPECT_EQ(StatusOf([&] { small.DecodeFrame(bmp); }), GpStatus::OutOfMemory);
    TGPBitmap::SetMaxPixels(600);
    EXPECT_EQ(StatusOf([&] { small.DecodeFrame(bmp); }), GpStatus::Ok);
    TGPBitmap::SetMaxPixels(saved);
    const auto savedBitmap = TBitmap::MaxPixels();
    TBitmap::SetMaxPixels(100);
    EXPECT_EQ(StatusOf([&] { small.DecodeFrame(bmp); }), GpStatus::OutOfMemory);
    TBitmap::SetMaxPixels(savedBitmap);
}

TEST(Imaging, RefusesPiecesAndSamplesBeyondWhatTheFrameHoldsBeforeAllocating) {
    // Tiles far larger than their frame, and samples a pixel far beyond the photometric's, of
    // gigabytes a tile or a frame: refused, whatever the decode, before a buffer is allocated.
    struct TCase {
        const char* Name;
        std::uint32_t Width, Height, Tile;
        std::uint16_t Samples, Photometric;
        GpStatus Status;
    };
    const TCase cases[] = {
        {"tiles of 4096 x 4096 RGB over a frame of 40 x 24", 40, 24, 4096, 3, PHOTOMETRIC_RGB,
         GpStatus::GenericError},
        {"a frame of 4000 x 4000 gray with 5000 samples a pixel", 4000, 4000, 0, 5000,
         PHOTOMETRIC_MINISBLACK, GpStatus::OutOfMemory},
        {"one tile of 256 x 256 RGB over a frame of 40 x 24 passes", 40, 24, 256, 3,
         PHOTOMETRIC_RGB, GpStatus::Ok},
    };
    TempDir dir;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string path = dir.File("pieces.tif");
        TIFF* t = TIFFOpen(path.c_str(), "w");
        ASSERT_NE(t, nullptr);
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, c.Width);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, c.Height);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, c.Samples);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, c.Photometric);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
        std::vector<std::uint8_t> piece;
        if (c.Tile != 0) {
            TIFFSetField(t, TIFFTAG_TILEWIDTH, c.Tile);
            TIFFSetField(t, TIFFTAG_TILELENGTH, c.Tile);
            piece.assign(static_cast<std::size_t>(TIFFTileSize(t)), 128);
            ASSERT_GE(TIFFWriteEncodedTile(t, 0, piece.data(), TIFFTileSize(t)), 0);
        } else {
            TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 1u);
            std::vector<std::uint8_t> row(static_cast<std::size_t>(TIFFScanlineSize(t)), 128);
            ASSERT_GE(TIFFWriteEncodedStrip(t, 0, row.data(), TIFFScanlineSize(t)), 0);
        }
        TIFFWriteDirectory(t);
        TIFFClose(t);
        TGPBitmap image(path);
        TBitmap bmp;
        TFrameSamples samples;
        EXPECT_EQ(StatusOf([&] { image.DecodeFrame(bmp); }), c.Status);
        EXPECT_EQ(StatusOf([&] { image.DecodeSamples(samples); }), c.Status);
    }
}

struct JpegFacts {
    int Width = 0, Height = 0, Colorspace = -1;
    bool Baseline = false;
    std::unique_ptr<TBitmap> Pixels = std::make_unique<TBitmap>();
};

// Reads JPEG bytes with TurboJPEG directly, not through TJPEGImage.
JpegFacts ReadJpeg(const std::vector<std::uint8_t>& bytes) {
    JpegFacts facts;
    tjhandle h = tjInitDecompress();
    int subsamp = 0;
    EXPECT_EQ(tjDecompressHeader3(h, bytes.data(), bytes.size(), &facts.Width, &facts.Height,
                                  &subsamp, &facts.Colorspace),
              0);
    facts.Pixels->SetSize(facts.Width, facts.Height);
    EXPECT_EQ(tjDecompress2(h, bytes.data(), bytes.size(), facts.Pixels->ScanLine(0), facts.Width,
                            static_cast<int>(facts.Pixels->Stride()), facts.Height, TJPF_BGR, 0),
              0);
    tjDestroy(h);
    for (std::size_t i = 2; i + 1 < bytes.size(); ++i) {
        if (bytes[i] == 0xFF && (bytes[i + 1] & 0xF0) == 0xC0 && bytes[i + 1] != 0xC4 &&
            bytes[i + 1] != 0xC8 && bytes[i + 1] != 0xCC) {
            facts.Baseline = bytes[i + 1] == 0xC0;
            break;
        }
    }
    return facts;
}

TEST(Imaging, SavesTheActiveFrameAsBaselineJpeg) {
    TempDir dir;
    const std::string path = dir.File("two.tif");
    test::WriteTiff(path, {test::RgbFrame(64, 48), GrayFrame(50, 30, PHOTOMETRIC_MINISBLACK)});
    TGPBitmap image(path);

    TMemoryStream q75;
    image.SaveToJPEGStream(q75);
    JpegFacts facts = ReadJpeg(q75.Data());
    EXPECT_EQ(facts.Width, 64);
    EXPECT_EQ(facts.Height, 48);
    EXPECT_TRUE(facts.Baseline);
    EXPECT_NE(facts.Colorspace, TJCS_GRAY);
    EXPECT_GE(Psnr(*facts.Pixels, RgbExpected), 28.0);
    TMemoryStream q100;
    image.SaveToJPEGStream(q100, 100);
    EXPECT_GT(q100.Size(), q75.Size());
    EXPECT_GE(Psnr(*ReadJpeg(q100.Data()).Pixels, RgbExpected), 38.0);
    EXPECT_EQ(StatusOf([&] { image.SaveToJPEGStream(q100, 0); }), GpStatus::InvalidParameter);

    // A gray frame gives gray data; the file replaces an older one and leaves nothing else.
    image.SelectActiveFrame(1);
    const std::string out = dir.File("temp_frame.jpg");
    test::WriteFileText(out, "old content");
    image.SaveToJPEGFile(out);
    TJPEGImage jpeg;
    jpeg.LoadFromFile(out);
    EXPECT_TRUE(jpeg.Grayscale());
    EXPECT_EQ(jpeg.Width(), 50);
    EXPECT_EQ(jpeg.Height(), 30);
    int files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.Path())) {
        ++files;
    }
    EXPECT_EQ(files, 2);
    EXPECT_EQ(StatusOf([&] { image.SaveToJPEGFile(dir.File("no/such/dir/x.jpg")); }),
              GpStatus::Win32Error);
}

// A bilevel frame goes to the encoder as gray rows: its JPEG is byte for byte the gray JPEG
// of the frame's decoded pixels, whatever the coding, fill order, tiling or orientation.
TEST(Imaging, SavesBilevelFramesAsTheGrayJpegOfTheirPixels) {
    TempDir dir;
    std::vector<TiffFrame> frames;
    for (const DecodeCase& c : DecodeCases()) {
        if (std::string_view(c.Name).starts_with("bilevel")) {
            frames.push_back(c.Frame);
        }
    }
    TiffFrame turned =
        With(test::BilevelFrame(77, 41, PHOTOMETRIC_MINISWHITE), COMPRESSION_CCITTFAX4);
    turned.Orientation = ORIENTATION_RIGHTTOP;
    frames.push_back(turned);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        const std::string path = dir.File("bilevel" + std::to_string(i) + ".tif");
        test::WriteTiff(path, {frames[i]});
        TGPBitmap image(path);
        TBitmap pixels;
        image.DecodeFrame(pixels);
        for (int quality : {75, 100}) {
            TMemoryStream saved;
            image.SaveToJPEGStream(saved, quality);
            TJPEGImage expected;
            expected.SetCompressionQuality(quality);
            expected.SetGrayscale(true);
            expected.EncodeFrom(pixels);
            EXPECT_EQ(saved.Data(), expected.Data());
        }
    }
}

TEST(Imaging, HandsOutStoredStripsAndJpegTablesUnchanged) {
    TempDir dir;
    const std::string path = dir.File("raw.tif");
    TiffFrame plain = test::RgbFrame(20, 10);
    plain.RowsPerStrip = 4;
    test::WriteTiff(
        path,
        {plain, With(test::BilevelFrame(64, 16, PHOTOMETRIC_MINISWHITE), COMPRESSION_CCITTFAX4),
         With(test::RgbFrame(32, 16), COMPRESSION_JPEG, 0, 16)});
    TGPBitmap image(path);
    ASSERT_EQ(image.FrameInfo().StripCount, 3u);
    for (std::uint32_t s = 0; s < 3; ++s) {
        const std::size_t first = s * 4 * 60;
        const std::size_t last = std::min<std::size_t>(first + 4 * 60, plain.Samples.size());
        EXPECT_EQ(image.RawStrip(s), std::vector<std::uint8_t>(plain.Samples.begin() + first,
                                                               plain.Samples.begin() + last));
    }
    EXPECT_EQ(StatusOf([&] { image.RawStrip(3); }), GpStatus::InvalidParameter);
    EXPECT_TRUE(image.JPEGTables().empty());

    image.SelectActiveFrame(1);
    EXPECT_EQ(image.FrameInfo().Compression, COMPRESSION_CCITTFAX4);
    EXPECT_EQ(image.FrameInfo().Photometric, PHOTOMETRIC_MINISWHITE);
    const auto g4 = image.RawStrip(0);
    EXPECT_FALSE(g4.empty());
    EXPECT_LT(g4.size(), 64u * 16u / 8u);

    image.SelectActiveFrame(2);
    const auto tables = image.JPEGTables();
    ASSERT_GE(tables.size(), 4u);
    EXPECT_EQ(tables[0], 0xFF);
    EXPECT_EQ(tables[1], 0xD8);
    const auto strip = image.RawStrip(0);
    ASSERT_GE(strip.size(), 2u);
    EXPECT_EQ(strip[0], 0xFF);
    EXPECT_EQ(strip[1], 0xD8);
}

TEST(Imaging, StatusTexts) {
    EXPECT_EQ(GdipStatusText(GpStatus::GenericError), "Generic Error");
    EXPECT_EQ(GdipStatusText(GpStatus::OutOfMemory), "Out of Memory");
    EXPECT_EQ(GdipStatusText(GpStatus::FileNotFound),
              "The specified image file or metafile cannot be found");
    EXPECT_EQ(GdipStatusText(GpStatus::UnknownImageFormat),
              "The specified image file format is not known");
    EXPECT_EQ(GdipStatusText(GpStatus::PropertyNotSupported),
              "The specified property is not supported by the format of the image");
    EXPECT_EQ(GdipStatusText(GpStatus::Win32Error, ENOENT),
              std::string("Win32 Error: ") + std::strerror(ENOENT));
    EXPECT_EQ(GdipStatusText(static_cast<GpStatus>(21)), "Unknown error: 21");
    EXPECT_EQ(GdipStatusText(static_cast<GpStatus>(-3)), "Unknown error: -3");
    EGdipError e(GpStatus::InvalidParameter, "x");
    EXPECT_EQ(e.Message(), "(GDI+ Error) One of the arguments passed to the method was not valid");
    EXPECT_EQ(e.Detail(), "x");
}

} // namespace
} // namespace pressglint

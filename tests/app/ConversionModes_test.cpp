// The command line's --mode: auto (the default) keeps what the file holds, lossless keeps
// every pixel, jpeg is the window's road. TIFF frames are written with libtiff's own
// encoders; the PDF is looked at with pdfimages (encodings) and mutool (pixels).
#include "app/Conversion.h"
#include "pdf/zkCstPDFEng.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Jpeg.h"
#include "platform/imaging/GdiPlus.h"
#include "platform/os/LocalTime.h"
#include "support/PdfProbe.h"
#include "support/TestSupport.h"

#include <tiffio.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace pressglint::test {
namespace {

CommandResult Cli(std::vector<std::string> args) {
    args.insert(args.begin(), PRESSGLINT_CLI);
    return Run(args);
}

/// One frame to write: its pixels (RGB, rows from the top) and how libtiff stores them.
struct TFrame {
    std::string Name;
    int Width = 0, Height = 0;
    std::uint16_t Compression = COMPRESSION_LZW;
    std::uint16_t Photometric = PHOTOMETRIC_RGB;
    int Samples = 3;                ///< 1 for gray and bilevel
    bool Bilevel = false;           ///< one bit a sample
    std::uint32_t RowsPerStrip = 0; ///< 0: one strip
    RgbImage Pixels;
    /// When set, written as the frame's one strip as it stands instead of coding Pixels.
    std::vector<std::uint8_t> RawStrip = {};
    float XRes = 0, YRes = 0;      ///< pixels per inch; 0 leaves the resolution out
    std::uint16_t Orientation = 0; ///< 0 leaves the tag out
};

/// A page of text-like black blocks on white (bilevel frames show only black and white).
RgbImage TextPage(int w, int h, unsigned seed) {
    RgbImage img{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 3, 255)};
    std::mt19937 rng(seed);
    for (int line = 8; line + 12 < h; line += 20) {
        for (int x = 10; x + 14 < w; x += 7 + static_cast<int>(rng() % 12)) {
            const int cw = 3 + static_cast<int>(rng() % 9), ch = 6 + static_cast<int>(rng() % 7);
            for (int y = line + 12 - ch; y < line + 12; ++y) {
                for (int xx = x; xx < x + cw; ++xx) {
                    std::fill_n(&img.Pixels[(static_cast<std::size_t>(y) * w + xx) * 3], 3, 0);
                }
            }
            x += cw;
        }
    }
    return img;
}

/// Smooth colours (gray frames: equal components).
RgbImage Photo(int w, int h, bool gray) {
    RgbImage img{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 3)};
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = &img.Pixels[(static_cast<std::size_t>(y) * w + x) * 3];
            p[0] = static_cast<std::uint8_t>(30 + (x * 200) / w);
            p[1] = gray ? p[0] : static_cast<std::uint8_t>(30 + (y * 200) / h);
            p[2] = gray ? p[0] : static_cast<std::uint8_t>(220 - (x + y) * 150 / (w + h));
        }
    }
    return img;
}

/// Writes the frames as one multi-frame TIFF; returns the raw size of each frame's strips.
std::vector<std::uint64_t> WriteTiff(const std::string& path, const std::vector<TFrame>& frames) {
    std::vector<std::uint64_t> rawSizes;
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    EXPECT_NE(tif, nullptr);
    for (const TFrame& f : frames) {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(f.Width));
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(f.Height));
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, f.Bilevel ? 1 : 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, f.Samples);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, f.Compression);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, f.Photometric);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP,
                     f.RowsPerStrip != 0 ? f.RowsPerStrip : static_cast<std::uint32_t>(f.Height));
        if (f.XRes > 0) {
            TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
            TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<double>(f.XRes));
            TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<double>(f.YRes));
        }
        if (f.Orientation != 0) {
            TIFFSetField(tif, TIFFTAG_ORIENTATION, f.Orientation);
        }
        if (f.Compression == COMPRESSION_JPEG) {
            TIFFSetField(tif, TIFFTAG_JPEGQUALITY, 90);
            if (f.Photometric == PHOTOMETRIC_YCBCR) {
                TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
            }
        }
        const std::size_t rowBytes = f.Bilevel ? (static_cast<std::size_t>(f.Width) + 7) / 8
                                               : static_cast<std::size_t>(f.Width) * f.Samples;
        std::vector<std::uint8_t> row(rowBytes);
        if (!f.RawStrip.empty()) {
            std::vector<std::uint8_t> raw = f.RawStrip;
            EXPECT_GT(TIFFWriteRawStrip(tif, 0, raw.data(), static_cast<tmsize_t>(raw.size())), 0);
        }
        for (int y = 0; f.RawStrip.empty() && y < f.Height; ++y) {
            std::fill(row.begin(), row.end(), 0);
            for (int x = 0; x < f.Width; ++x) {
                const std::uint8_t* p =
                    &f.Pixels.Pixels[(static_cast<std::size_t>(y) * f.Width + x) * 3];
                if (f.Bilevel) {
                    const bool white = p[0] != 0;
                    const bool one = f.Photometric == PHOTOMETRIC_MINISWHITE ? !white : white;
                    if (one) {
                        row[x >> 3] = static_cast<std::uint8_t>(row[x >> 3] | (0x80 >> (x & 7)));
                    }
                } else {
                    std::copy_n(p, f.Samples, &row[static_cast<std::size_t>(x) * f.Samples]);
                }
            }
            EXPECT_EQ(TIFFWriteScanline(tif, row.data(), static_cast<std::uint32_t>(y)), 1);
        }
        EXPECT_EQ(TIFFWriteDirectory(tif), 1);
    }
    TIFFClose(tif);
    tif = TIFFOpen(path.c_str(), "r");
    do {
        std::uint64_t total = 0;
        for (std::uint32_t s = 0; s < TIFFNumberOfStrips(tif); ++s) {
            total += TIFFGetStrileByteCount(tif, s);
        }
        rawSizes.push_back(total);
    } while (TIFFReadDirectory(tif) == 1);
    TIFFClose(tif);
    return rawSizes;
}

/// The stored bytes of the first frame's first strip.
std::vector<std::uint8_t> FirstStrip(const std::string& path) {
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (tif == nullptr) {
        ADD_FAILURE() << "cannot open " << path;
        return {};
    }
    std::vector<std::uint8_t> strip(static_cast<std::size_t>(TIFFGetStrileByteCount(tif, 0)));
    TIFFReadRawStrip(tif, 0, strip.data(), static_cast<tmsize_t>(strip.size()));
    TIFFClose(tif);
    return strip;
}

struct TExpect {
    TExpect(std::string encoding, int bits, double minPsnr, std::string color = {})
        : Encoding(std::move(encoding)), Bits(bits), MinPsnr(minPsnr), Color(std::move(color)) {}
    std::string Encoding; ///< as pdfimages lists it
    int Bits = 8;
    double MinPsnr = 0; ///< 0: every pixel exact
    std::string Color;  ///< as pdfimages lists it ("rgb", "gray"); empty: not checked
};

/// Converts the frames with `mode` (none: the default) and `extra` options, and checks each
/// page's encoding and pixels against its frame.
void CheckPages(const std::vector<TFrame>& frames, const std::string& mode,
                const std::vector<TExpect>& expected, const std::string& work,
                const std::vector<std::string>& extra = {}) {
    const std::string in = work + "/in.tif";
    const std::string out = work + "/out.pdf";
    WriteTiff(in, frames);
    std::vector<std::string> args = {"-q", "--page-size", "pixels", in, out};
    args.insert(args.begin(), extra.begin(), extra.end());
    if (!mode.empty()) {
        args.insert(args.begin(), {"--mode", mode});
    }
    const CommandResult r = Cli(args);
    ASSERT_EQ(r.ExitCode, 0) << r.Errors;
    ASSERT_TRUE(QpdfCheck(out));
    const std::vector<ListedImage> images = ListImages(out);
    ASSERT_EQ(images.size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const TFrame& f = frames[i];
        SCOPED_TRACE(f.Name + " in mode " + (mode.empty() ? "(default)" : mode));
        EXPECT_EQ(images[i].Encoding, expected[i].Encoding);
        EXPECT_EQ(images[i].Bits, expected[i].Bits);
        if (!expected[i].Color.empty()) {
            EXPECT_EQ(images[i].Color, expected[i].Color);
        }
        EXPECT_EQ(images[i].Width, f.Width);
        EXPECT_EQ(images[i].Height, f.Height);
        const RgbImage page = RenderPage(out, static_cast<int>(i + 1), f.Width, f.Height, work);
        if (expected[i].MinPsnr == 0) {
            EXPECT_TRUE(page.Pixels == f.Pixels.Pixels) << "PSNR " << Psnr(page, f.Pixels);
        } else {
            EXPECT_GE(Psnr(page, f.Pixels), expected[i].MinPsnr);
        }
    }
}

std::vector<TFrame> MixedFrames() {
    const RgbImage text = TextPage(400, 260, 1);
    return {
        {"group 4", 400, 260, COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE, 1, true, 0, text},
        {"group 4 min-is-black", 400, 260, COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISBLACK, 1, true,
         0, TextPage(400, 260, 2)},
        {"group 4 in strips", 400, 260, COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE, 1, true, 64,
         TextPage(400, 260, 3)},
        {"group 3", 400, 260, COMPRESSION_CCITTFAX3, PHOTOMETRIC_MINISWHITE, 1, true, 0,
         TextPage(400, 260, 4)},
        {"jpeg ycbcr", 240, 160, COMPRESSION_JPEG, PHOTOMETRIC_YCBCR, 3, false, 0,
         Photo(240, 160, false)},
        {"jpeg rgb", 240, 160, COMPRESSION_JPEG, PHOTOMETRIC_RGB, 3, false, 0,
         Photo(240, 160, false)},
        {"jpeg gray", 200, 120, COMPRESSION_JPEG, PHOTOMETRIC_MINISBLACK, 1, false, 0,
         Photo(200, 120, true)},
        {"jpeg in strips", 240, 160, COMPRESSION_JPEG, PHOTOMETRIC_YCBCR, 3, false, 16,
         Photo(240, 160, false)},
        {"lzw rgb", 150, 100, COMPRESSION_LZW, PHOTOMETRIC_RGB, 3, false, 0,
         Photo(150, 100, false)},
        {"deflate gray", 120, 90, COMPRESSION_ADOBE_DEFLATE, PHOTOMETRIC_MINISBLACK, 1, false, 0,
         Photo(120, 90, true)},
    };
}

TEST(ConversionModes, AutoKeepsWhatTheFileHolds) {
    TempDir dir;
    const TExpect ccitt{"ccitt", 1, 0, "gray"}, jpeg{"jpeg", 8, 30, "rgb"},
        grayJpeg{"jpeg", 8, 30, "gray"}, exact{"image", 8, 0, "rgb"},
        grayExact{"image", 8, 0, "gray"};
    CheckPages(MixedFrames(), "",
               {ccitt, ccitt, ccitt, ccitt, jpeg, jpeg, grayJpeg, jpeg, exact, grayExact},
               dir.Path().string());
}

TEST(ConversionModes, LosslessKeepsEveryPixel) {
    TempDir dir;
    // The JPEG frames come out as their decoded pixels, stored exactly.
    const TExpect ccitt{"ccitt", 1, 0, "gray"}, decoded{"image", 8, 30, "rgb"},
        grayDecoded{"image", 8, 30, "gray"}, exact{"image", 8, 0, "rgb"},
        grayExact{"image", 8, 0, "gray"};
    CheckPages(
        MixedFrames(), "lossless",
        {ccitt, ccitt, ccitt, ccitt, decoded, decoded, grayDecoded, decoded, exact, grayExact},
        dir.Path().string());
}

// --bilevel jbig2: every two-colour frame (Group 4 of either photometric, in strips, Group 3)
// becomes JBIG2 in lossless and auto; the other frames are stored as without it, and the jpeg
// mode is not changed by it.
TEST(ConversionModes, Jbig2CodesEveryTwoColourFrame) {
    TempDir dir;
    const TExpect jbig2{"jbig2", 1, 0, "gray"}, decoded{"image", 8, 30, "rgb"},
        grayDecoded{"image", 8, 30, "gray"}, exact{"image", 8, 0, "rgb"},
        grayExact{"image", 8, 0, "gray"}, jpeg{"jpeg", 8, 30, "rgb"},
        grayJpeg{"jpeg", 8, 30, "gray"};
    CheckPages(
        MixedFrames(), "lossless",
        {jbig2, jbig2, jbig2, jbig2, decoded, decoded, grayDecoded, decoded, exact, grayExact},
        dir.Path().string(), {"--bilevel", "jbig2"});
    CheckPages(MixedFrames(), "",
               {jbig2, jbig2, jbig2, jbig2, jpeg, jpeg, grayJpeg, jpeg, exact, grayExact},
               dir.Path().string(), {"--bilevel", "jbig2"});
    std::vector<TFrame> frames = MixedFrames();
    frames.resize(1);
    CheckPages(frames, "jpeg", {{"jpeg", 8, 20, "gray"}}, dir.Path().string(),
               {"--bilevel", "jbig2"});
}

// The two-colour frames are decoded and coded ahead on other threads: the PDF is the same with
// one thread or several, a colour frame among them is stored as ever, and a damaged frame ends
// the conversion at that frame whatever the threads, leaving no file.
TEST(ConversionModes, Jbig2FramesCodedAheadGiveTheSamePdf) {
    TempDir dir;
    SetClock([] { return std::time_t{1766000000}; });
    std::vector<TFrame> frames;
    for (unsigned i = 0; i < 6; ++i) {
        frames.push_back({"scan", 640, 400, COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE, 1, true,
                          0, TextPage(640, 400, 40 + i)});
    }
    frames[4] = MixedFrames()[8];
    const std::string in = dir.File("scan.tif"), out = dir.File("scan.pdf");
    WriteTiff(in, frames);
    const auto convert = [&](unsigned threads) {
        TConversionOptions options;
        options.Mode = TConversionMode::cmAuto;
        options.Bilevel = TzkBilevelCoding::bcJBIG2;
        options.OpenAfterCreate = false;
        options.CheckThreads = threads;
        return ConvertTiffToPdf(in, out, options).PageCount;
    };
    std::vector<std::string> pdfs;
    for (const unsigned threads : {1u, 4u}) {
        EXPECT_EQ(convert(threads), 6u);
        ASSERT_TRUE(QpdfCheck(out));
        pdfs.push_back(ReadFileText(out));
    }
    EXPECT_TRUE(pdfs[0] == pdfs[1]) << "the PDF differs with the frames coded ahead";
    const std::vector<ListedImage> images = ListImages(out);
    ASSERT_EQ(images.size(), 6u);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        EXPECT_EQ(images[i].Encoding, i == 4 ? "image" : "jbig2");
        EXPECT_TRUE(RenderPage(out, static_cast<int>(i + 1), frames[i].Width, frames[i].Height,
                               dir.Path().string())
                        .Pixels == frames[i].Pixels.Pixels);
    }

    frames[2].RawStrip.resize(200);
    std::mt19937 noise(5);
    for (auto& b : frames[2].RawStrip) {
        b = static_cast<std::uint8_t>(noise());
    }
    WriteTiff(in, frames);
    std::filesystem::remove(out);
    for (const unsigned threads : {1u, 4u}) {
        try {
            convert(threads);
            ADD_FAILURE() << "a damaged frame converted";
        } catch (const EGdipError& e) {
            EXPECT_NE(e.Detail().find("page 3"), std::string::npos) << e.Detail();
        }
        EXPECT_FALSE(std::filesystem::exists(out));
    }
    SetClock({});
}

TEST(ConversionModes, JpegIsTheWindowsRoad) {
    TempDir dir;
    std::vector<TFrame> frames = MixedFrames();
    frames.resize(1);
    frames.push_back(MixedFrames()[8]);
    // The command's jpeg mode encodes once; a two-colour frame becomes a gray JPEG.
    CheckPages(frames, "jpeg", {{"jpeg", 8, 20, "gray"}, {"jpeg", 8, 25, "rgb"}},
               dir.Path().string());
}

// A bilevel scan stays as small as its Group 4 data, and its JPEG data passes unchanged.
TEST(ConversionModes, PassthroughEmbedsTheStoredData) {
    TempDir dir;
    const std::string in = dir.File("scan.tif"), out = dir.File("scan.pdf");
    const std::vector<std::uint64_t> raw =
        WriteTiff(in, {{"scan", 1728, 2200, COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE, 1, true,
                        0, TextPage(1728, 2200, 9)}});
    ASSERT_EQ(Cli({"-q", in, out}).ExitCode, 0);
    ASSERT_TRUE(QpdfCheck(out));
    const auto size = std::filesystem::file_size(out);
    EXPECT_LE(static_cast<double>(size), 1.05 * static_cast<double>(raw[0]))
        << size << " bytes for " << raw[0] << " bytes of Group 4 data";

    // Our own coding of the page gives libtiff's bytes, so the passthrough is seen on a strip
    // with fill bytes after its end of block, which decoders skip and a coder would not make.
    std::vector<std::uint8_t> g4 = FirstStrip(in);
    g4.insert(g4.end(), 8, 0);
    const std::string padded = dir.File("padded.tif"), paddedOut = dir.File("padded.pdf");
    TFrame paddedFrame{"padded", 1728, 2200, COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE, 1,
                       true,     0,    {}};
    paddedFrame.RawStrip = g4;
    WriteTiff(padded, {paddedFrame});
    ASSERT_EQ(Cli({"-q", padded, paddedOut}).ExitCode, 0);
    ASSERT_TRUE(QpdfCheck(paddedOut));
    EXPECT_NE(ReadFileText(paddedOut).find(std::string(g4.begin(), g4.end())), std::string::npos);
    const ListedImage listed = ListImages(paddedOut).at(0);
    EXPECT_EQ(listed.Encoding, "ccitt");
    EXPECT_EQ(listed.Bits, 1);
    const RgbImage source = TextPage(1728, 2200, 9);
    EXPECT_TRUE(RenderPage(paddedOut, 1, 1728, 2200, dir.Path().string()).Pixels == source.Pixels);

    // The JPEG strip's scan data (after its start marker) stands in the PDF as it is.
    const std::string jin = dir.File("photo.tif"), jout = dir.File("photo.pdf");
    WriteTiff(jin, {MixedFrames()[4]});
    ASSERT_EQ(Cli({"-q", jin, jout}).ExitCode, 0);
    ASSERT_TRUE(QpdfCheck(jout));
    const std::vector<std::uint8_t> strip = FirstStrip(jin);
    ASSERT_GT(strip.size(), 2u);
    EXPECT_NE(ReadFileText(jout).find(std::string(strip.begin() + 2, strip.end())),
              std::string::npos);
}

/// The page size in points of `pixels` at `dpi`: whole 1/96 inch units, as the image is drawn.
// Group 4 data that only a lenient decoder takes (here one row of two, which libtiff fills
// out with a warning) is decoded and coded again rather than passed on, so every reader shows
// the same page. The frames ahead are checked on other threads, and the PDF is the same with
// one thread or several, as is the error for a damaged frame.
TEST(ConversionModes, Group4DataIsCheckedBeforeItIsPassedOn) {
    TempDir dir;
    SetClock([] { return std::time_t{1766000000}; });
    std::vector<TFrame> frames;
    for (unsigned i = 0; i < 6; ++i) {
        frames.push_back({"scan", 640, 400, COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE, 1, true,
                          0, TextPage(640, 400, 20 + i)});
    }
    frames[2] = {"lenient", 16, 2, COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE, 1, true, 0, {}};
    frames[2].RawStrip = {0x80}; // V0: one white row, then nothing
    const std::string in = dir.File("scan.tif"), out = dir.File("scan.pdf");
    WriteTiff(in, frames);
    std::vector<std::vector<std::uint8_t>> strips;
    TIFF* tif = TIFFOpen(in.c_str(), "r");
    do {
        std::vector<std::uint8_t> strip(static_cast<std::size_t>(TIFFGetStrileByteCount(tif, 0)));
        TIFFReadRawStrip(tif, 0, strip.data(), static_cast<tmsize_t>(strip.size()));
        strips.push_back(strip);
    } while (TIFFReadDirectory(tif) == 1);
    TIFFClose(tif);
    ASSERT_EQ(strips.size(), 6u);

    std::vector<std::string> pdfs;
    for (const unsigned threads : {1u, 4u}) {
        TConversionOptions options;
        options.Mode = TConversionMode::cmAuto;
        options.OpenAfterCreate = false;
        options.CheckThreads = threads;
        EXPECT_EQ(ConvertTiffToPdf(in, out, options).PageCount, 6u);
        ASSERT_TRUE(QpdfCheck(out));
        pdfs.push_back(ReadFileText(out));
    }
    EXPECT_TRUE(pdfs[0] == pdfs[1]) << "the PDF differs with the frames checked ahead";
    for (std::size_t i = 0; i < strips.size(); ++i) {
        if (i != 2) {
            EXPECT_NE(pdfs[0].find(std::string(strips[i].begin(), strips[i].end())),
                      std::string::npos)
                << "frame " << i << " was not passed on";
        }
    }
    // The lenient frame's page holds a coding of its own, of what the imaging layer decodes.
    EXPECT_EQ(ListImages(out).at(2).Encoding, "ccitt");
    TGPBitmap source(in);
    source.SelectActiveFrame(2);
    TBitmap decoded;
    source.DecodeBilevel(decoded);
    const RgbImage page = RenderPage(out, 3, 16, 2, dir.Path().string());
    ASSERT_EQ(page.Pixels.size(), std::size_t{16} * 2 * 3);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 16; ++x) {
            const bool white = (decoded.ScanLine(y)[x >> 3] & (0x80 >> (x & 7))) != 0;
            EXPECT_EQ(page.At(x, y) == 0xFFFFFF, white) << x << ", " << y;
        }
    }

    // A damaged frame ahead ends the conversion at that frame, whatever the threads.
    frames[2] = frames[1];
    std::mt19937 noise(5);
    frames[2].RawStrip.resize(200);
    for (auto& b : frames[2].RawStrip) {
        b = static_cast<std::uint8_t>(noise());
    }
    WriteTiff(in, frames);
    std::filesystem::remove(out);
    for (const unsigned threads : {1u, 4u}) {
        TConversionOptions options;
        options.Mode = TConversionMode::cmAuto;
        options.OpenAfterCreate = false;
        options.CheckThreads = threads;
        try {
            ConvertTiffToPdf(in, out, options);
            ADD_FAILURE() << "a damaged frame converted";
        } catch (const EGdipError& e) {
            EXPECT_NE(e.Detail().find("page 3"), std::string::npos) << e.Detail();
        }
        EXPECT_FALSE(std::filesystem::exists(out));
    }
    SetClock({});
}

double PagePoints(int pixels, double dpi) {
    return std::nearbyint(pixels * 96.0 / dpi) * 0.75;
}

// With --page-size dpi the image covers its page exactly, also where the frame's physical
// size is not a whole number of 1/96 inch (200 dpi, fax resolutions, 300 dpi): every pixel
// comes out 1:1 when the page is drawn at the frame's size, on every road.
TEST(ConversionModes, DpiPagesShowEveryPixel) {
    TempDir dir;
    struct TRow {
        TFrame Frame;
        TExpect Expect; ///< in auto mode (lossless: every frame exact)
    };
    std::vector<TRow> rows = {
        {{"250 x 100 at 200 dpi", 250, 100, COMPRESSION_LZW, PHOTOMETRIC_RGB, 3, false, 0,
          Photo(250, 100, false)},
         {"image", 8, 0}},
        {{"310 x 130 at 300 dpi", 310, 130, COMPRESSION_LZW, PHOTOMETRIC_RGB, 3, false, 0,
          Photo(310, 130, false)},
         {"image", 8, 0}},
        {{"gray fax 204 x 196 dpi", 173, 91, COMPRESSION_ADOBE_DEFLATE, PHOTOMETRIC_MINISBLACK, 1,
          false, 0, Photo(173, 91, true)},
         {"image", 8, 0}},
        {{"group 4 at 300 dpi", 333, 150, COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE, 1, true, 0,
          TextPage(333, 150, 5)},
         {"ccitt", 1, 0}},
        {{"group 4 in strips at 300 dpi", 333, 150, COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE,
          1, true, 32, TextPage(333, 150, 6)},
         {"ccitt", 1, 0}},
        {{"jpeg at 300 dpi", 250, 170, COMPRESSION_JPEG, PHOTOMETRIC_YCBCR, 3, false, 0,
          Photo(250, 170, false)},
         {"jpeg", 8, 30}},
    };
    for (TRow& row : rows) {
        row.Frame.XRes = 300;
        row.Frame.YRes = 300;
    }
    rows[0].Frame.XRes = rows[0].Frame.YRes = 200;
    rows[2].Frame.XRes = 204;
    rows[2].Frame.YRes = 196;
    std::vector<TFrame> frames;
    for (const TRow& row : rows) {
        frames.push_back(row.Frame);
    }
    const std::string in = dir.File("in.tif");
    WriteTiff(in, frames);
    for (const std::string mode : {"lossless", "auto"}) {
        const std::string out = dir.File(mode + ".pdf");
        const CommandResult r = Cli({"-q", "--mode", mode, in, out});
        ASSERT_EQ(r.ExitCode, 0) << r.Errors;
        ASSERT_TRUE(QpdfCheck(out));
        const std::vector<PageSize> sizes = PdfPageSizes(out);
        const std::vector<ListedImage> images = ListImages(out);
        ASSERT_EQ(sizes.size(), rows.size());
        ASSERT_EQ(images.size(), rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const TFrame& f = rows[i].Frame;
            SCOPED_TRACE(f.Name + " in mode " + mode);
            EXPECT_NEAR(sizes[i].Width, PagePoints(f.Width, f.XRes), 0.01);
            EXPECT_NEAR(sizes[i].Height, PagePoints(f.Height, f.YRes), 0.01);
            const TExpect expect = mode == "auto"
                                       ? rows[i].Expect
                                       : TExpect{f.Bilevel ? "ccitt" : "image", f.Bilevel ? 1 : 8,
                                                 f.Compression == COMPRESSION_JPEG ? 30.0 : 0.0};
            EXPECT_EQ(images[i].Encoding, expect.Encoding);
            const RgbImage page =
                RenderPage(out, static_cast<int>(i + 1), f.Width, f.Height, dir.Path().string());
            if (expect.MinPsnr == 0) {
                EXPECT_TRUE(page.Pixels == f.Pixels.Pixels) << "PSNR " << Psnr(page, f.Pixels);
            } else {
                EXPECT_GE(Psnr(page, f.Pixels), expect.MinPsnr);
            }
        }
    }
}

// A frame turned by a quarter (orientation 5 to 8) takes its rows' resolution across.
TEST(ConversionModes, TurnedFramesTakeTheirResolutionsAcross) {
    TempDir dir;
    const std::string in = dir.File("turned.tif"), out = dir.File("turned.pdf");
    std::vector<TFrame> frames;
    for (const std::uint16_t orientation : {1, 5, 6, 7, 8}) {
        TFrame f{"320 x 240", 320,   240, COMPRESSION_LZW,       PHOTOMETRIC_RGB,
                 3,           false, 0,   Photo(320, 240, false)};
        f.XRes = 200;
        f.YRes = 100;
        f.Orientation = orientation;
        frames.push_back(f);
    }
    WriteTiff(in, frames);
    const CommandResult r = Cli({"-q", "--mode", "lossless", in, out});
    ASSERT_EQ(r.ExitCode, 0) << r.Errors;
    ASSERT_TRUE(QpdfCheck(out));
    const std::vector<PageSize> sizes = PdfPageSizes(out);
    ASSERT_EQ(sizes.size(), 5u);
    // Upright: 320 columns at 200 dpi by 240 rows at 100 dpi.
    EXPECT_NEAR(sizes[0].Width, PagePoints(320, 200), 0.01);
    EXPECT_NEAR(sizes[0].Height, PagePoints(240, 100), 0.01);
    for (std::size_t i = 1; i < sizes.size(); ++i) {
        SCOPED_TRACE("orientation " + std::to_string(frames[i].Orientation));
        EXPECT_NEAR(sizes[i].Width, PagePoints(240, 100), 0.01);
        EXPECT_NEAR(sizes[i].Height, PagePoints(320, 200), 0.01);
        const RgbImage page =
            RenderPage(out, static_cast<int>(i + 1), 240, 320, dir.Path().string());
        EXPECT_EQ(page.Width, 240);
    }
}

/// A TIFF of one old-style JPEG frame (compression 6), written by hand as such encoders
/// wrote them: the whole JFIF stream in the file, found through JPEGInterchangeFormat, and
/// one strip that holds the same bytes.
std::string OldStyleJpegTiff(const std::vector<std::uint8_t>& jfif, int w, int h) {
    std::string out("II*\0", 4);
    auto u16 = [&out](unsigned v) {
        out += static_cast<char>(v & 0xFF);
        out += static_cast<char>((v >> 8) & 0xFF);
    };
    auto u32 = [&u16](std::uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    const std::uint32_t jpegAt = 8;
    const std::uint32_t bpsAt = (jpegAt + static_cast<std::uint32_t>(jfif.size()) + 1) & ~1u;
    const std::uint32_t ifdAt = bpsAt + 6;
    u32(ifdAt);
    out.append(jfif.begin(), jfif.end());
    out.resize(bpsAt, '\0');
    u16(8), u16(8), u16(8);
    struct TTag {
        unsigned Tag, Type;
        std::uint32_t Count, Value;
    };
    const std::uint32_t size = static_cast<std::uint32_t>(jfif.size());
    const auto uw = static_cast<std::uint32_t>(w), uh = static_cast<std::uint32_t>(h);
    const std::vector<TTag> tags = {
        {256, 4, 1, uw},   {257, 4, 1, uh},     {258, 3, 3, bpsAt}, {259, 3, 1, 6},
        {262, 3, 1, 6},    {273, 4, 1, jpegAt}, {277, 3, 1, 3},     {278, 4, 1, uh},
        {279, 4, 1, size}, {513, 4, 1, jpegAt}, {514, 4, 1, size},  {530, 3, 2, 0x00020002},
    };
    u16(static_cast<unsigned>(tags.size()));
    for (const TTag& t : tags) {
        u16(t.Tag), u16(t.Type), u32(t.Count);
        if (t.Type == 3 && t.Count == 1) {
            u16(t.Value), u16(0);
        } else {
            u32(t.Value);
        }
    }
    u32(0);
    return out;
}

// Old-style JPEG frames have no raw strip libtiff hands out: auto mode stores them as one
// JPEG encoding of their decoded pixels.
TEST(ConversionModes, OldStyleJpegGetsOneJpegEncoding) {
    TempDir dir;
    const int w = 160, h = 96;
    const RgbImage photo = Photo(w, h, false);
    TBitmap bitmap(w, h);
    for (int y = 0; y < h; ++y) {
        std::uint8_t* dst = bitmap.ScanLine(y);
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* p = &photo.Pixels[(static_cast<std::size_t>(y) * w + x) * 3];
            dst[x * 3] = p[2], dst[x * 3 + 1] = p[1], dst[x * 3 + 2] = p[0];
        }
    }
    TJPEGImage jpeg;
    jpeg.SetCompressionQuality(85);
    jpeg.EncodeFrom(bitmap);
    const std::string in = dir.File("old.tif");
    const std::string tiff = OldStyleJpegTiff(jpeg.Data(), w, h);
    WriteFileBytes(in, std::vector<std::uint8_t>(tiff.begin(), tiff.end()));
    for (const char* mode : {"auto", "lossless"}) {
        SCOPED_TRACE(mode);
        const std::string out = dir.File(std::string(mode) + ".pdf");
        const CommandResult r = Cli({"-q", "--mode", mode, "--page-size", "pixels", in, out});
        ASSERT_EQ(r.ExitCode, 0) << r.Errors;
        ASSERT_TRUE(QpdfCheck(out));
        const std::vector<ListedImage> images = ListImages(out);
        ASSERT_EQ(images.size(), 1u);
        EXPECT_EQ(images[0].Encoding, std::string(mode) == "auto" ? "jpeg" : "image");
        EXPECT_EQ(images[0].Width, w);
        EXPECT_EQ(images[0].Height, h);
        EXPECT_GE(Psnr(RenderPage(out, 1, w, h, dir.Path().string()), photo), 30);
    }
}

} // namespace
} // namespace pressglint::test

// The command line's --mode: auto (the default) keeps what the file holds, lossless keeps
// every pixel, jpeg is the window's road. TIFF frames are written with libtiff's own
// encoders; the PDF is looked at with pdfimages (encodings) and mutool (pixels).
#include "support/PdfProbe.h"
#include "support/TestSupport.h"

#include <tiffio.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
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
    std::string Encoding; ///< as pdfimages lists it
    int Bits = 8;
    double MinPsnr = 0; ///< 0: every pixel exact
};

/// Converts the frames with `mode` (none: the default) and checks each page's encoding and
/// pixels against its frame.
void CheckPages(const std::vector<TFrame>& frames, const std::string& mode,
                const std::vector<TExpect>& expected, const std::string& work) {
    const std::string in = work + "/in.tif";
    const std::string out = work + "/out.pdf";
    WriteTiff(in, frames);
    std::vector<std::string> args = {"-q", "--page-size", "pixels", in, out};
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
    const TExpect ccitt{"ccitt", 1, 0}, jpeg{"jpeg", 8, 30}, exact{"image", 8, 0};
    CheckPages(MixedFrames(), "",
               {ccitt, ccitt, ccitt, ccitt, jpeg, jpeg, jpeg, jpeg, exact, exact},
               dir.Path().string());
}

TEST(ConversionModes, LosslessKeepsEveryPixel) {
    TempDir dir;
    // The JPEG frames come out as their decoded pixels, stored exactly.
    const TExpect ccitt{"ccitt", 1, 0}, decoded{"image", 8, 30}, exact{"image", 8, 0};
    CheckPages(MixedFrames(), "lossless",
               {ccitt, ccitt, ccitt, ccitt, decoded, decoded, decoded, decoded, exact, exact},
               dir.Path().string());
}

TEST(ConversionModes, JpegIsTheWindowsRoad) {
    TempDir dir;
    std::vector<TFrame> frames = MixedFrames();
    frames.resize(1);
    frames.push_back(MixedFrames()[8]);
    CheckPages(frames, "jpeg", {{"jpeg", 8, 20}, {"jpeg", 8, 25}}, dir.Path().string());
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

} // namespace
} // namespace pressglint::test

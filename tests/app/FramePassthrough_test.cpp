// Which TIFF frames can reach the PDF as they are stored: Group 4 strips, and JPEG data that
// stands alone once its tables are merged in (decoded here by libjpeg-turbo, compared with
// libtiff's own decoding of the frame).

#include "app/FramePassthrough.h"

#include "engine/zkJPEGInfo.h"
#include "platform/graphics/Jpeg.h"
#include "platform/imaging/GdiPlus.h"
#include "support/TestSupport.h"

#include <tiffio.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace pressglint {
namespace {

// One row of the JPEG table: how WriteJpegTiff lays the frame out, and whether it may pass. A
// nonzero Tile takes precedence, and RowsPerStrip is then ignored.
struct TJpegTiff {
    const char* Name;
    std::uint16_t Photometric;
    int Samples;
    std::uint32_t RowsPerStrip; ///< 0: one strip
    std::uint32_t Tile;         ///< 0: strips
    std::uint16_t Orientation;
    // True when StandaloneFrameJPEG must return data, false when it must return nothing.
    bool Passes;
};

/// A 64 x 40 frame of smooth colours, stored as JPEG by libtiff with the case's layout.
void WriteJpegTiff(const std::string& path, const TJpegTiff& c, int width, int height) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    // TIFFSetField takes variable arguments and cannot convert them, so the width is cast to the
    // 32-bit type libtiff reads for this tag.
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, c.Samples);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, c.Photometric);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, c.Orientation);
    // The JPEG settings are known to libtiff only once the compression is set, so this line and
    // the colour mode below must follow TIFFTAG_COMPRESSION.
    TIFFSetField(tif, TIFFTAG_JPEGQUALITY, 90);
    if (c.Photometric == PHOTOMETRIC_YCBCR) {
        // Lets the caller hand over RGB samples; libtiff converts them to YCbCr while compressing.
        TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    }
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * c.Samples);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int s = 0; s < c.Samples; ++s) {
                // Values stay between 40 and 219, and each component is shifted by 50 so that
                // swapped channels would show. In row 0 of the first component, x = 59 gives 217
                // and x = 60 wraps back to 40.
                pixels[(static_cast<std::size_t>(y) * width + x) * c.Samples + s] =
                    static_cast<std::uint8_t>(40 + (x * 3 + y * 2 + s * 50) % 180);
            }
        }
    }
    const std::size_t rowBytes = static_cast<std::size_t>(width) * c.Samples;
    if (c.Tile != 0) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, c.Tile);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, c.Tile);
        // Writes a single tile, so the frame must fit inside it. A 64 x 40 frame in a 64 x 64 tile
        // fills 40 rows and leaves 24 rows of zeros, which a reader of the bare JPEG would see as
        // picture.
        std::vector<std::uint8_t> tile(static_cast<std::size_t>(c.Tile) * c.Tile * c.Samples, 0);
        for (std::uint32_t y = 0; y < c.Tile && y < static_cast<std::uint32_t>(height); ++y) {
            std::copy_n(&pixels[y * rowBytes], rowBytes, &tile[y * c.Tile * c.Samples]);
        }
        ASSERT_GT(TIFFWriteEncodedTile(tif, 0, tile.data(), static_cast<tmsize_t>(tile.size())), 0);
    } else {
        // Zero becomes the full height, hence one strip. With 16 rows per strip, 40 rows make
        // strips of 16, 16 and 8.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP,
                     c.RowsPerStrip != 0 ? c.RowsPerStrip : static_cast<std::uint32_t>(height));
        for (int y = 0; y < height; ++y) {
            ASSERT_EQ(TIFFWriteScanline(tif, &pixels[y * rowBytes], static_cast<std::uint32_t>(y)),
                      1);
        }
    }
    // Closing writes the pending strip and the directory; until then the file cannot be read back.
    TIFFClose(tif);
}

// Peak signal-to-noise ratio in decibels over the three colour bytes. It walks the size of a, so b
// must be at least as large. A difference of 1 in each byte gives about 48; the 40 asked for below
// allows a mean squared error of about 6.5.
double Psnr(const TBitmap& a, const TBitmap& b) {
    double sum = 0;
    std::size_t n = 0;
    for (int y = 0; y < a.Height(); ++y) {
        for (int x = 0; x < a.Width(); ++x) {
            const TColor p = a.Pixel(x, y), q = b.Pixel(x, y);
            for (int shift : {0, 8, 16}) {
                const double d = static_cast<double>((p >> shift) & 0xFF) -
                                 static_cast<double>((q >> shift) & 0xFF);
                sum += d * d;
                ++n;
            }
        }
    }
    // Equal images have no error to divide by, so they get a fixed high value.
    return sum == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / (sum / static_cast<double>(n)));
}

TEST(FramePassthrough, JpegFramesStandAloneWhenOneStripShowsTheWholeFrame) {
    test::TempDir dir;
    // The refused rows each break one condition: inverted gray, several strips, tile padding, or
    // an orientation that the bare JPEG data does not carry.
    const std::vector<TJpegTiff> cases = {
        {"ycbcr", PHOTOMETRIC_YCBCR, 3, 0, 0, ORIENTATION_TOPLEFT, true},
        {"rgb", PHOTOMETRIC_RGB, 3, 0, 0, ORIENTATION_TOPLEFT, true},
        {"gray", PHOTOMETRIC_MINISBLACK, 1, 0, 0, ORIENTATION_TOPLEFT, true},
        {"gray_min_is_white", PHOTOMETRIC_MINISWHITE, 1, 0, 0, ORIENTATION_TOPLEFT, false},
        {"strips", PHOTOMETRIC_YCBCR, 3, 16, 0, ORIENTATION_TOPLEFT, false},
        {"padded_tile", PHOTOMETRIC_YCBCR, 3, 0, 64, ORIENTATION_TOPLEFT, false},
        {"rotated", PHOTOMETRIC_YCBCR, 3, 0, 0, ORIENTATION_BOTRIGHT, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string path = dir.File(std::string(c.Name) + ".tif");
        WriteJpegTiff(path, c, 64, 40);
        TGPBitmap tiff(path);
        // The frame is selected first because its layout, strip and tables are read from the
        // active frame.
        tiff.SelectActiveFrame(0);
        const TFrameInfo& info = tiff.FrameInfo();
        const auto strip = tiff.RawStrip(0);
        const auto tables = tiff.JPEGTables();
        const auto jpeg = StandaloneFrameJPEG(info, strip, tables);
        EXPECT_FALSE(IsGroup4Passthrough(info));
        if (!c.Passes) {
            EXPECT_TRUE(jpeg.empty());
            continue;
        }
        ASSERT_FALSE(jpeg.empty());
        EXPECT_FALSE(tables.empty()); // libtiff keeps its tables apart: the merge matters
        // RGB components are marked as such: PDF readers take three components without the
        // Adobe marker as YCbCr.
        const TzkJPEGInfo marks = ReadJPEGInfo(jpeg.data(), jpeg.size());
        EXPECT_EQ(marks.AdobeMarker, c.Photometric == PHOTOMETRIC_RGB);
        if (marks.AdobeMarker) {
            EXPECT_EQ(marks.AdobeTransform, 0);
        }
        TJPEGImage image;
        image.LoadFromBytes(jpeg);
        EXPECT_EQ(image.Width(), 64);
        EXPECT_EQ(image.Height(), 40);
        EXPECT_EQ(image.Grayscale(), c.Samples == 1);
        TBitmap standalone, reference;
        // Decodes the frame by two routes, once from the merged JPEG alone and once through the
        // TIFF, so wrongly merged tables would show as a low ratio.
        image.DecodeTo(standalone);
        tiff.DecodeFrame(reference);
        EXPECT_GE(Psnr(standalone, reference), 40);
    }
}

// Works on hand-filled descriptions without a file. The fields not set here keep their defaults,
// which must themselves be acceptable for the first check to hold.
TEST(FramePassthrough, Group4FramesPassOnlyAsOneUprightStrip) {
    TFrameInfo g4;
    g4.Width = 1728;
    g4.Height = 2200;
    g4.BitsPerSample = 1;
    g4.SamplesPerPixel = 1;
    g4.Compression = 4;
    g4.StripCount = 1;
    EXPECT_TRUE(IsGroup4Passthrough(g4));
    EXPECT_FALSE(Group4BlackIs1(g4));
    TFrameInfo minIsBlack = g4;
    minIsBlack.Photometric = 1;
    EXPECT_TRUE(IsGroup4Passthrough(minIsBlack));
    // Photometric 1 means that 0 is black, so runs coded as black stand for white. BlackIs1
    // decodes them to 1 bits, which a PDF shows as white in gray.
    EXPECT_TRUE(Group4BlackIs1(minIsBlack));
    TFrameInfo palette = g4;
    palette.Photometric = 3; // two colours of a palette, shown through /Indexed
    EXPECT_TRUE(IsGroup4Passthrough(palette));

    struct TRefused {
        const char* Name;
        void (*Change)(TFrameInfo&);
    };
    // Each entry changes one field of a description that passes, so a refusal can be traced to
    // that field alone.
    const std::vector<TRefused> refused = {
        {"group 3", [](TFrameInfo& i) { i.Compression = 3; }},
        {"two strips", [](TFrameInfo& i) { i.StripCount = 2; }},
        {"tiled", [](TFrameInfo& i) { i.Tiled = true; }},
        {"least significant bit first", [](TFrameInfo& i) { i.FillOrder = 2; }},
        {"rotated", [](TFrameInfo& i) { i.Orientation = 3; }},
        {"RGB", [](TFrameInfo& i) { i.Photometric = 2; }},
        {"gray", [](TFrameInfo& i) { i.BitsPerSample = 8; }},
        {"no rows", [](TFrameInfo& i) { i.Height = 0; }},
    };
    for (const auto& r : refused) {
        // A fresh copy for each entry keeps the changes from adding up.
        TFrameInfo info = g4;
        r.Change(info);
        EXPECT_FALSE(IsGroup4Passthrough(info)) << r.Name;
    }
}

} // namespace
} // namespace pressglint

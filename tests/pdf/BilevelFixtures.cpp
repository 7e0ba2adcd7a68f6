#include "BilevelFixtures.h"

#include "support/TestSupport.h"

#include <tiffio.h>

#include <algorithm>
#include <random>

namespace pressglint::test {

TImage Filled(int w, int h, bool black) {
    TImage img(w, h);
    std::fill(img.Black.begin(), img.Black.end(), black ? 1 : 0);
    return img;
}

TImage Checkerboard(int w, int h, int cell) {
    TImage img(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            img.At(x, y) = ((x / cell + y / cell) & 1) != 0;
        }
    }
    return img;
}

TImage Noise(int w, int h, unsigned seed, bool firstBlack) {
    TImage img(w, h);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            img.At(x, y) = (rng() & 1) != 0;
        }
        if (firstBlack) {
            img.At(0, y) = 1;
        }
    }
    return img;
}

TImage Blocks(int w, int h, unsigned seed) {
    TImage img(w, h);
    std::mt19937 rng(seed);
    for (int i = 0; i < w * h / 300 + 3; ++i) {
        const int x0 = static_cast<int>(rng() % w), y0 = static_cast<int>(rng() % h);
        const int x1 = std::min(w, x0 + 1 + static_cast<int>(rng() % 40));
        const int y1 = std::min(h, y0 + 1 + static_cast<int>(rng() % 12));
        const int slant = static_cast<int>(rng() % 3) - 1;
        for (int y = y0; y < y1; ++y) {
            for (int x = std::max(0, x0 + slant * (y - y0)); x < std::min(w, x1 + slant * (y - y0));
                 ++x) {
                img.At(x, y) = 1;
            }
        }
    }
    return img;
}

TImage RunLadder() {
    std::vector<int> lengths;
    for (int n = 0; n < 128; ++n) {
        lengths.push_back(n);
    }
    for (int k = 2; k <= 40; ++k) {
        for (int t : {0, 1, 31, 63}) {
            lengths.push_back(64 * k + t);
        }
    }
    for (int n : {2559, 2560, 2561, 2623, 2624, 2625, 5119, 5120, 5121, 5183, 5184, 5247}) {
        lengths.push_back(n);
    }
    const int count = static_cast<int>(lengths.size());
    const int width = 2 * 5247 + 2;
    TImage img(width, count);
    for (int r = 0; r < count; ++r) {
        const int white = lengths[static_cast<std::size_t>((r * 37) % count)];
        const int black = std::max(1, lengths[static_cast<std::size_t>((r * 101 + 7) % count)]);
        for (int x = white; x < white + black; ++x) {
            img.At(x, r) = 1;
        }
    }
    return img;
}

std::vector<TCase> Fixtures() {
    std::vector<TCase> cases;
    for (int w : {1, 7, 8, 9, 2561}) {
        const std::string suffix = "_w" + std::to_string(w);
        const int h = w > 100 ? 6 : 11;
        cases.push_back({"white" + suffix, Filled(w, h, false)});
        cases.push_back({"black" + suffix, Filled(w, h, true)});
        cases.push_back({"checker" + suffix, Checkerboard(w, h, 1)});
        cases.push_back({"noise" + suffix, Noise(w, h, static_cast<unsigned>(w))});
        cases.push_back({"first_black_noise" + suffix, Noise(w, h, 99u + w, true)});
    }
    cases.push_back({"checker_cells_3", Checkerboard(61, 29, 3)});
    cases.push_back({"blocks", Blocks(300, 120, 5)});
    cases.push_back({"blocks_wide", Blocks(2600, 40, 6)});
    cases.push_back({"white_6000", Filled(6000, 2, false)});
    cases.push_back({"black_6000", Filled(6000, 2, true)});
    cases.push_back({"run_ladder", RunLadder()});
    return cases;
}

std::vector<std::uint8_t> ExtractWithPdfimages(const std::string& pdfPath,
                                               const std::string& prefix, int width, int height) {
    const auto r = test::Run({"pdfimages", pdfPath, prefix});
    EXPECT_EQ(r.ExitCode, 0) << r.Errors;
    EXPECT_EQ(r.Errors, "");
    const auto pbm = test::ReadFileBytes(prefix + "-000.pbm");
    const std::string header = "P4\n" + std::to_string(width) + " " + std::to_string(height) + "\n";
    const std::size_t rowBytes = (static_cast<std::size_t>(width) + 7) / 8;
    if (pbm.size() != header.size() + rowBytes * height ||
        std::string(pbm.begin(), pbm.begin() + static_cast<long>(header.size())) != header) {
        ADD_FAILURE() << "unexpected image from " << pdfPath << " (" << pbm.size() << " bytes)";
        return {};
    }
    std::vector<std::uint8_t> black(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            black[static_cast<std::size_t>(y) * width + x] =
                (pbm[header.size() + y * rowBytes + (x >> 3)] >> (7 - (x & 7))) & 1;
        }
    }
    return black;
}

::testing::AssertionResult SamePixels(const TImage& img, const std::vector<std::uint8_t>& got) {
    if (got.size() != img.Black.size()) {
        return ::testing::AssertionFailure()
               << "size " << got.size() << ", expected " << img.Black.size();
    }
    const auto diff = std::mismatch(got.begin(), got.end(), img.Black.begin());
    if (diff.first == got.end()) {
        return ::testing::AssertionSuccess();
    }
    const auto at = static_cast<int>(diff.first - got.begin());
    return ::testing::AssertionFailure()
           << "first difference at x " << at % img.Width << ", y " << at / img.Width;
}

/// Group 4 data as libtiff's own encoder writes it into a single strip, with the given
/// photometric; `img` is what the strip shows.
std::vector<std::uint8_t> LibtiffGroup4Strip(const TImage& img, std::uint16_t photometric,
                                             const std::string& path) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (tif == nullptr) {
        ADD_FAILURE() << "cannot create " << path;
        return {};
    }
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(img.Width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(img.Height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(img.Height));
    const std::size_t rowBytes = (static_cast<std::size_t>(img.Width) + 7) / 8;
    std::vector<std::uint8_t> samples(rowBytes * img.Height, 0);
    for (int y = 0; y < img.Height; ++y) {
        for (int x = 0; x < img.Width; ++x) {
            const bool one =
                photometric == PHOTOMETRIC_MINISWHITE ? img.At(x, y) != 0 : img.At(x, y) == 0;
            if (one) {
                samples[y * rowBytes + (x >> 3)] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
            }
        }
    }
    EXPECT_GT(TIFFWriteEncodedStrip(tif, 0, samples.data(), static_cast<tmsize_t>(samples.size())),
              0);
    TIFFClose(tif);
    tif = TIFFOpen(path.c_str(), "r");
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(TIFFRawStripSize(tif, 0)));
    EXPECT_EQ(TIFFReadRawStrip(tif, 0, raw.data(), static_cast<tmsize_t>(raw.size())),
              static_cast<tmsize_t>(raw.size()));
    TIFFClose(tif);
    return raw;
}

} // namespace pressglint::test

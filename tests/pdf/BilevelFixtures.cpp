#include "BilevelFixtures.h"

#include "support/TestSupport.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdio>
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

std::vector<std::uint8_t> ReadPbmPixels(const std::string& path, int width, int height) {
    const auto pbm = test::ReadFileBytes(path);
    const std::string header = "P4\n" + std::to_string(width) + " " + std::to_string(height) + "\n";
    const std::size_t rowBytes = (static_cast<std::size_t>(width) + 7) / 8;
    if (pbm.size() != header.size() + rowBytes * height ||
        std::string(pbm.begin(), pbm.begin() + static_cast<long>(header.size())) != header) {
        ADD_FAILURE() << "unexpected image in " << path << " (" << pbm.size() << " bytes)";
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

std::vector<std::uint8_t> ExtractWithPdfimages(const std::string& pdfPath,
                                               const std::string& prefix, int width, int height) {
    const auto r = test::Run({"pdfimages", pdfPath, prefix});
    EXPECT_EQ(r.ExitCode, 0) << r.Errors;
    EXPECT_EQ(r.Errors, "");
    return ReadPbmPixels(prefix + "-000.pbm", width, height);
}

void ExpectReadersShowTheImage(const TImage& img, const std::vector<std::uint8_t>& data,
                               const std::string& filter, const std::string& name,
                               const TempDir& dir) {
    const std::string pdf = dir.File(name + ".pdf");
    WriteFileText(pdf, SingleImagePdf(data, img.Width, img.Height, filter));
    EXPECT_TRUE(QpdfCheck(pdf));
    EXPECT_TRUE(
        SamePixels(img, RenderWithMutool(pdf, dir.File(name + ".pgm"), img.Width, img.Height)));
    EXPECT_TRUE(SamePixels(img, ExtractWithPdfimages(pdf, dir.File(name), img.Width, img.Height)));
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

/// Rows packed 1 bit a pixel, 1 white, with the unused low bits of each row's last byte set
/// to the opposite of the last pixel so that an encoder reading past the width shows.
std::vector<std::uint8_t> PackRows(const TImage& img, std::size_t& stride) {
    stride = (static_cast<std::size_t>(img.Width) + 7) / 8 + 1; // one spare byte a row
    std::vector<std::uint8_t> out(stride * img.Height, 0);
    for (int y = 0; y < img.Height; ++y) {
        std::uint8_t* row = &out[y * stride];
        const bool lastBlack = img.At(img.Width - 1, y) != 0;
        for (int x = 0; x < static_cast<int>(stride) * 8; ++x) {
            const bool black = x < img.Width ? img.At(x, y) != 0 : !lastBlack;
            if (!black) {
                row[x >> 3] = static_cast<std::uint8_t>(row[x >> 3] | (0x80 >> (x & 7)));
            }
        }
    }
    return out;
}

/// A one-page PDF that shows the data as a W × H image at one point a pixel; `filter` holds
/// the image's /Filter and /DecodeParms entries.
std::string SingleImagePdf(const std::vector<std::uint8_t>& data, int width, int height,
                           const std::string& filter) {
    const std::string w = std::to_string(width), h = std::to_string(height);
    const std::string content = "q " + w + " 0 0 " + h + " 0 0 cm /Im0 Do Q";
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + w + " " + h +
            "] /Resources << /XObject << /Im0 5 0 R >> >> /Contents 4 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /XObject /Subtype /Image /Width " + w + " /Height " + h +
            " /BitsPerComponent 1 /ColorSpace /DeviceGray " + filter + " /Length " +
            std::to_string(data.size()) + " >>\nstream\n" + std::string(data.begin(), data.end()) +
            "\nendstream",
    };
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t off : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

/// Renders page 1 of the PDF with mutool at one pixel a point; 1 where the pixel is black.
std::vector<std::uint8_t> RenderWithMutool(const std::string& pdfPath, const std::string& pgmPath,
                                           int width, int height) {
    const auto r =
        test::Run({"mutool", "draw", "-q", "-r", "72", "-c", "gray", "-o", pgmPath, pdfPath, "1"});
    EXPECT_EQ(r.ExitCode, 0) << r.Errors;
    // This mutool build always notes that it has no colour management; anything else it says
    // about the file is a fault.
    std::string errors = r.Errors;
    const std::string icc = "warning: ICC support is not available\n";
    if (errors.starts_with(icc)) {
        errors.erase(0, icc.size());
    }
    EXPECT_EQ(errors, "");
    const auto pgm = test::ReadFileBytes(pgmPath);
    const std::string header =
        "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    const std::size_t pixels = static_cast<std::size_t>(width) * height;
    if (pgm.size() != header.size() + pixels ||
        std::string(pgm.begin(), pgm.begin() + static_cast<long>(header.size())) != header) {
        ADD_FAILURE() << "unexpected rendering of " << pdfPath << " (" << pgm.size() << " bytes)";
        return {};
    }
    std::vector<std::uint8_t> black(pixels);
    for (std::size_t i = 0; i < pixels; ++i) {
        black[i] = pgm[header.size() + i] < 128 ? 1 : 0;
    }
    return black;
}

} // namespace pressglint::test

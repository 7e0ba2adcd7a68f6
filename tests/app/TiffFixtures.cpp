#include "TiffFixtures.h"

#include "support/TestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <stdexcept>

namespace pressglint::test {

namespace {

std::uint8_t Clamp(double v) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

void Tool(const std::vector<std::string>& argv) {
    const CommandResult r = Run(argv);
    if (r.ExitCode != 0) {
        throw std::runtime_error(argv[0] + " failed: " + r.Output + r.Errors);
    }
}

std::string Number(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6g", v);
    return text;
}

} // namespace

std::vector<std::uint8_t> TestFramePixels(const TTestFrame& frame, int index) {
    std::vector<std::uint8_t> rgb;
    rgb.reserve(static_cast<std::size_t>(frame.Width) * static_cast<std::size_t>(frame.Height) * 3);
    const double phase = index * 0.7;
    for (int y = 0; y < frame.Height; ++y) {
        for (int x = 0; x < frame.Width; ++x) {
            const double u = frame.Width > 1 ? double(x) / (frame.Width - 1) : 0;
            const double v = frame.Height > 1 ? double(y) / (frame.Height - 1) : 0;
            const double wave = std::sin((x + y) / 23.0 + phase);
            if (frame.Bilevel) {
                const bool black = ((x / 12) + (y / 10)) % 3 == 0;
                const std::uint8_t g = black ? 0 : 255;
                rgb.insert(rgb.end(), {g, g, g});
            } else if (frame.Gray) {
                const std::uint8_t g = Clamp(40 + 150 * u + 50 * wave);
                rgb.insert(rgb.end(), {g, g, g});
            } else {
                rgb.push_back(Clamp(30 + 200 * u));
                rgb.push_back(Clamp(220 - 190 * v));
                rgb.push_back(Clamp(128 + 90 * wave));
            }
        }
    }
    return rgb;
}

void MakeTiff(const std::string& path, const std::vector<TTestFrame>& frames,
              const std::vector<std::string>& fileOptions) {
    TempDir work;
    std::vector<std::string> combine = {"tiffcp"};
    combine.insert(combine.end(), fileOptions.begin(), fileOptions.end());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const TTestFrame& f = frames[i];
        const std::vector<std::uint8_t> rgb = TestFramePixels(f, static_cast<int>(i));
        const char* magic = f.Bilevel ? "P4" : f.Gray ? "P5" : "P6";
        std::string header = std::string(magic) + "\n" + std::to_string(f.Width) + " " +
                             std::to_string(f.Height) + (f.Bilevel ? "\n" : "\n255\n");
        std::vector<std::uint8_t> pnm(header.begin(), header.end());
        if (f.Bilevel) {
            // Rows of bits, 1 = black, each row padded to a whole byte.
            const auto width = static_cast<std::size_t>(f.Width);
            for (std::size_t y = 0; y < static_cast<std::size_t>(f.Height); ++y) {
                std::vector<std::uint8_t> row((width + 7) / 8, 0);
                for (std::size_t x = 0; x < width; ++x) {
                    if (rgb[(y * width + x) * 3] == 0) {
                        row[x / 8] = static_cast<std::uint8_t>(row[x / 8] | (0x80u >> (x % 8)));
                    }
                }
                pnm.insert(pnm.end(), row.begin(), row.end());
            }
        } else {
            for (std::size_t p = 0; p < rgb.size(); p += 3) {
                if (f.Gray) {
                    pnm.push_back(rgb[p]);
                } else {
                    pnm.insert(pnm.end(), rgb.begin() + static_cast<std::ptrdiff_t>(p),
                               rgb.begin() + static_cast<std::ptrdiff_t>(p + 3));
                }
            }
        }
        const std::string pnmPath = work.File("f" + std::to_string(i) + ".pnm");
        const std::string tifPath = work.File("f" + std::to_string(i) + ".tif");
        WriteFileBytes(pnmPath, pnm);
        Tool({"ppm2tiff", "-c", f.Compression, pnmPath, tifPath});
        if (f.XRes != 0 || f.YRes != 0) {
            Tool({"tiffset", "-s", "282", Number(f.XRes), tifPath});
            Tool({"tiffset", "-s", "283", Number(f.YRes), tifPath});
            Tool({"tiffset", "-s", "296", "2", tifPath});
        }
        if (!f.Rewrite.empty()) {
            const std::string rewritten = work.File("r" + std::to_string(i) + ".tif");
            std::vector<std::string> copy = {"tiffcp"};
            copy.insert(copy.end(), f.Rewrite.begin(), f.Rewrite.end());
            copy.insert(copy.end(), {tifPath, rewritten});
            Tool(copy);
            combine.push_back(rewritten);
        } else {
            combine.push_back(tifPath);
        }
    }
    combine.push_back(path);
    Tool(combine);
}

std::vector<std::string> DirectoryNames(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<PageSize> PdfPageSizes(const std::string& pdf) {
    const CommandResult r = Run({"pdfinfo", "-f", "1", "-l", "100000", pdf});
    if (r.ExitCode != 0) {
        throw std::runtime_error("pdfinfo failed: " + r.Errors);
    }
    std::vector<PageSize> sizes;
    std::istringstream lines(r.Output);
    std::string line;
    while (std::getline(lines, line)) {
        int page = 0;
        PageSize s;
        if (std::sscanf(line.c_str(), "Page %d size: %lf x %lf pts", &page, &s.Width, &s.Height) ==
            3) {
            sizes.push_back(s);
        }
    }
    return sizes;
}

std::string PdfInfoField(const std::string& pdf, const std::string& field) {
    const CommandResult r = Run({"pdfinfo", pdf});
    std::istringstream lines(r.Output);
    std::string line;
    const std::string key = field + ":";
    while (std::getline(lines, line)) {
        if (line.rfind(key, 0) == 0) {
            const std::size_t start = line.find_first_not_of(' ', key.size());
            return start == std::string::npos ? std::string() : line.substr(start);
        }
    }
    return {};
}

} // namespace pressglint::test

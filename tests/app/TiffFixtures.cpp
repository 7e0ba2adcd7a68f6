/*
 * Makes test TIFFs by running command-line tools, and reads facts about finished PDFs back from
 * pdfinfo. For each frame MakeTiff takes computed pixels from TestFramePixels, wraps them as a PNM
 * file, turns that into a one-frame TIFF, tags and rewrites it as asked, and joins the results in
 * frame order with a last tiffcp run. Tool failures there become exceptions, so a test does not go
 * on with a broken file. The ICC profile is assembled in memory, byte by byte, without a tool.
 */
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

// Rounds before limiting, and limits before the cast, which would otherwise wrap: 300.4 gives 255
// and -10 gives 0. The bounds are long because lround returns long.
std::uint8_t Clamp(double v) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

// Needs a non-empty argv, whose first entry names the tool in the error; both output streams go
// into the message.
void Tool(const std::vector<std::string>& argv) {
    const CommandResult r = Run(argv);
    if (r.ExitCode != 0) {
        throw std::runtime_error(argv[0] + " failed: " + r.Output + r.Errors);
    }
}

// Six significant digits without trailing zeros, so 300.0 becomes "300" on the tool's command
// line.
std::string Number(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6g", v);
    return text;
}

} // namespace

std::vector<std::uint8_t> TestFramePixels(const TTestFrame& frame, int index) {
    std::vector<std::uint8_t> rgb;
    rgb.reserve(static_cast<std::size_t>(frame.Width) * static_cast<std::size_t>(frame.Height) * 3);
    // Shifts the wave from frame to frame, so gray and colour frames of one size still differ.
    // Bilevel frames do not use it and look alike at every index.
    const double phase = index * 0.7;
    for (int y = 0; y < frame.Height; ++y) {
        for (int x = 0; x < frame.Width; ++x) {
            // Runs from exactly 0 to exactly 1 across the row; a frame one pixel wide would
            // otherwise divide by zero.
            const double u = frame.Width > 1 ? double(x) / (frame.Width - 1) : 0;
            const double v = frame.Height > 1 ? double(y) / (frame.Height - 1) : 0;
            const double wave = std::sin((x + y) / 23.0 + phase);
            if (frame.Bilevel) {
                // Blocks of 12 x 10 pixels, black where the block numbers add up to a multiple of
                // 3: x = 0 and x = 36 in the top row are black, x = 12 and x = 24 white.
                const bool black = ((x / 12) + (y / 10)) % 3 == 0;
                const std::uint8_t g = black ? 0 : 255;
                rgb.insert(rgb.end(), {g, g, g});
            } else if (frame.Gray) {
                // The sum can reach -10 at the left edge, so the clamp matters here; the colour
                // formulas below stay within 30 to 230.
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
    // tiffcp wants its options first, then the inputs, then the output, so the list grows in that
    // order and the frames keep theirs.
    std::vector<std::string> combine = {"tiffcp"};
    combine.insert(combine.end(), fileOptions.begin(), fileOptions.end());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const TTestFrame& f = frames[i];
        const std::vector<std::uint8_t> rgb = TestFramePixels(f, static_cast<int>(i));
        // Bilevel is tested before gray, the same precedence as in TestFramePixels, so header and
        // pixels agree when both are set.
        const char* magic = f.Bilevel ? "P4" : f.Gray ? "P5" : "P6";
        // A bitmap header has no maximum value; the other two need the 255 line, or the first
        // pixels would be read as part of the header.
        std::string header = std::string(magic) + "\n" + std::to_string(f.Width) + " " +
                             std::to_string(f.Height) + (f.Bilevel ? "\n" : "\n255\n");
        std::vector<std::uint8_t> pnm(header.begin(), header.end());
        if (f.Bilevel) {
            // Rows of bits, 1 = black, each row padded to a whole byte.
            const auto width = static_cast<std::size_t>(f.Width);
            for (std::size_t y = 0; y < static_cast<std::size_t>(f.Height); ++y) {
                std::vector<std::uint8_t> row((width + 7) / 8, 0);
                for (std::size_t x = 0; x < width; ++x) {
                    // One component is enough, as bilevel pixels have three equal ones.
                    if (rgb[(y * width + x) * 3] == 0) {
                        // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1.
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
        // Tags 282 and 283 are the two resolutions and 296 their unit, where 2 means inches. When
        // just one resolution is given, the other is written as 0.
        if (f.XRes != 0 || f.YRes != 0) {
            Tool({"tiffset", "-s", "282", Number(f.XRes), tifPath});
            Tool({"tiffset", "-s", "283", Number(f.YRes), tifPath});
            Tool({"tiffset", "-s", "296", "2", tifPath});
        }
        // Comes after the tagging, so the rewritten copy is made from the finished frame. tiffcp
        // needs a separate output file, and that one joins the list instead.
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
    // Directory iteration has no defined order; sorting lets tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<PageSize> PdfPageSizes(const std::string& pdf) {
    // The page range makes pdfinfo print a numbered size line for each page instead of one
    // unnumbered line.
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
        // All three numbers must be read: a "Page 1 rot:" line yields one and an unnumbered "Page
        // size:" line none, so both are passed over.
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
        // Matches at the start of the line only, colon included, so a field name inside another
        // value does not count.
        if (line.rfind(key, 0) == 0) {
            const std::size_t start = line.find_first_not_of(' ', key.size());
            return start == std::string::npos ? std::string() : line.substr(start);
        }
    }
    return {};
}

/// A small ICC profile header and tag table of colour space `space` ("RGB ", "GRAY", "CMYK"):
/// the white point and a gamma 1.8 curve per channel (and sRGB's primaries for RGB).
std::vector<std::uint8_t> IccProfileOf(const std::string& space) {
    std::vector<std::uint8_t> p(128, 0);
    // Writes big-endian, as ICC requires, over bytes that must already exist. It holds the vector
    // by reference and so still works after the vector has grown.
    const auto put32 = [&p](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            p[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
        }
    };
    // Reads exactly four characters, so shorter colour space names need their trailing blank. The
    // casts to unsigned bytes keep a negative char from spilling into the higher bits.
    const auto tag4 = [](const char* s) {
        return std::uint32_t(std::uint8_t(s[0])) << 24 | std::uint32_t(std::uint8_t(s[1])) << 16 |
               std::uint32_t(std::uint8_t(s[2])) << 8 | std::uint8_t(s[3]);
    };
    put32(8, 0x02100000);
    put32(12, tag4("mntr"));
    put32(16, tag4(space.c_str()));
    put32(20, tag4("XYZ "));
    put32(36, tag4("acsp"));
    put32(68, 0x0000F6D6), put32(72, 0x00010000), put32(76, 0x0000D32D); // D50
    struct TTag {
        const char* Sig;
        std::vector<std::uint8_t> Data;
    };
    // Fixed point with 16 fraction bits: 0.9642 * 65536 rounds to 63190, or 0xF6D6, the same white
    // as in the header. Each block takes 20 bytes.
    const auto xyz = [&](double X, double Y, double Z) {
        std::vector<std::uint8_t> d = {'X', 'Y', 'Z', ' ', 0, 0, 0, 0};
        for (double v : {X, Y, Z}) {
            const auto f = static_cast<std::uint32_t>(std::lround(v * 65536));
            for (int i = 0; i < 4; ++i) {
                d.push_back(static_cast<std::uint8_t>(f >> (24 - 8 * i)));
            }
        }
        return d;
    };
    // One entry means a plain gamma with 8 fraction bits: 0x01CD / 256 is about 1.8. The two
    // closing zeros pad it to 16 bytes, which keeps the next tag's offset a multiple of four.
    const std::vector<std::uint8_t> curve = {'c', 'u', 'r', 'v', 0,    0,    0, 0,
                                             0,   0,   0,   1,   0x01, 0xCD, 0, 0};
    std::vector<TTag> tags = {{"wtpt", xyz(0.9642, 1.0, 0.8249)}};
    if (space == "GRAY") {
        tags.push_back({"kTRC", curve});
    } else if (space == "RGB ") {
        tags.push_back({"rXYZ", xyz(0.4361, 0.2225, 0.0139)});
        tags.push_back({"gXYZ", xyz(0.3851, 0.7169, 0.0971)});
        tags.push_back({"bXYZ", xyz(0.1431, 0.0606, 0.7141)});
        tags.push_back({"rTRC", curve});
        tags.push_back({"gTRC", curve});
        tags.push_back({"bTRC", curve});
    }
    std::vector<std::uint8_t> table(4 + tags.size() * 12);
    std::vector<std::uint8_t> data;
    // Offsets count from the start of the profile. With two tags the table takes 4 + 2 * 12 = 28
    // bytes, so their data starts at 156 and 176.
    std::size_t offset = 128 + table.size();
    table[3] = static_cast<std::uint8_t>(tags.size());
    for (std::size_t i = 0; i < tags.size(); ++i) {
        const std::uint32_t fields[3] = {tag4(tags[i].Sig), static_cast<std::uint32_t>(offset),
                                         static_cast<std::uint32_t>(tags[i].Data.size())};
        for (int f = 0; f < 3; ++f) {
            for (int b = 0; b < 4; ++b) {
                table[4 + i * 12 + static_cast<std::size_t>(f) * 4 + static_cast<std::size_t>(b)] =
                    static_cast<std::uint8_t>(fields[f] >> (24 - 8 * b));
            }
        }
        data.insert(data.end(), tags[i].Data.begin(), tags[i].Data.end());
        offset += tags[i].Data.size();
    }
    p.insert(p.end(), table.begin(), table.end());
    p.insert(p.end(), data.begin(), data.end());
    // The total size belongs in the first field but is known only now.
    put32(0, static_cast<std::uint32_t>(p.size()));
    return p;
}

} // namespace pressglint::test

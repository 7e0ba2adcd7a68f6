#include "support/PdfProbe.h"

#include "support/TestSupport.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace pressglint::test {

std::uint32_t RgbImage::At(int x, int y) const {
    if (x < 0 || y < 0 || x >= Width || y >= Height) {
        throw std::out_of_range("pixel outside the raster");
    }
    const std::size_t i = (static_cast<std::size_t>(y) * Width + x) * 3;
    return (std::uint32_t{Pixels[i]} << 16) | (std::uint32_t{Pixels[i + 1]} << 8) | Pixels[i + 2];
}

namespace {

// The next header token of a PNM file, skipping white space and comments.
std::string Token(std::istream& in) {
    std::string t;
    int c = 0;
    while ((c = in.get()) != EOF) {
        if (c == '#') {
            while ((c = in.get()) != EOF && c != '\n') {
            }
            continue;
        }
        if (std::isspace(c)) {
            if (!t.empty()) {
                break;
            }
            continue;
        }
        t.push_back(static_cast<char>(c));
    }
    return t;
}

} // namespace

RgbImage ReadPnm(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    const std::string magic = Token(in);
    if (magic != "P6" && magic != "P5") {
        throw std::runtime_error(path + ": not a binary PPM/PGM");
    }
    RgbImage img;
    img.Width = std::stoi(Token(in));
    img.Height = std::stoi(Token(in));
    if (std::stoi(Token(in)) != 255 || img.Width <= 0 || img.Height <= 0) {
        throw std::runtime_error(path + ": unexpected PNM header");
    }
    const std::size_t count = static_cast<std::size_t>(img.Width) * img.Height;
    const std::size_t channels = magic == "P6" ? 3 : 1;
    std::vector<std::uint8_t> raw(count * channels);
    in.read(reinterpret_cast<char*>(raw.data()), static_cast<std::streamsize>(raw.size()));
    if (!in) {
        throw std::runtime_error(path + ": truncated PNM data");
    }
    if (channels == 3) {
        img.Pixels = std::move(raw);
    } else {
        img.Pixels.resize(count * 3);
        for (std::size_t i = 0; i < count; ++i) {
            img.Pixels[i * 3] = img.Pixels[i * 3 + 1] = img.Pixels[i * 3 + 2] = raw[i];
        }
    }
    return img;
}

RgbImage RenderPage(const std::string& pdf, int page, int w, int h, const std::string& work) {
    const std::string out = work + "/page-" + std::to_string(page) + ".pnm";
    const auto r = Run({"mutool", "draw", "-q", "-w", std::to_string(w), "-h", std::to_string(h),
                        "-f", "-c", "rgb", "-o", out, pdf, std::to_string(page)});
    if (r.ExitCode != 0) {
        throw std::runtime_error("mutool draw failed: " + r.Errors);
    }
    return ReadPnm(out);
}

RgbImage RenderPagePoppler(const std::string& pdf, int page, int dpi, const std::string& work,
                           std::string* warnings) {
    const std::string base = work + "/poppler-" + std::to_string(page);
    const auto r = Run({"pdftoppm", "-r", std::to_string(dpi), "-f", std::to_string(page), "-l",
                        std::to_string(page), "-singlefile", pdf, base});
    if (r.ExitCode != 0) {
        throw std::runtime_error("pdftoppm failed: " + r.Errors);
    }
    if (warnings != nullptr) {
        *warnings = r.Errors;
    }
    return ReadPnm(base + ".ppm");
}

std::vector<ListedImage> ListImages(const std::string& pdf) {
    const auto r = Run({"pdfimages", "-list", pdf});
    if (r.ExitCode != 0) {
        throw std::runtime_error("pdfimages -list failed: " + r.Errors);
    }
    std::vector<ListedImage> images;
    std::istringstream lines(r.Output);
    std::string line;
    int lineNo = 0;
    while (std::getline(lines, line)) {
        if (++lineNo <= 2) {
            continue; // the column titles and the rule under them
        }
        std::istringstream fields(line);
        ListedImage img;
        std::string num, interp, gen;
        if (fields >> img.Page >> num >> img.Type >> img.Width >> img.Height >> img.Color >>
            img.Components >> img.Bits >> img.Encoding >> interp >> img.Object) {
            images.push_back(img);
        }
    }
    return images;
}

double Psnr(const RgbImage& a, const RgbImage& b) {
    if (a.Width != b.Width || a.Height != b.Height || a.Pixels.size() != b.Pixels.size()) {
        throw std::invalid_argument("rasters of different sizes");
    }
    double sum = 0;
    for (std::size_t i = 0; i < a.Pixels.size(); ++i) {
        const double d = static_cast<double>(a.Pixels[i]) - b.Pixels[i];
        sum += d * d;
    }
    if (sum == 0) {
        return std::numeric_limits<double>::infinity();
    }
    const double mse = sum / static_cast<double>(a.Pixels.size());
    return 10 * std::log10(255.0 * 255.0 / mse);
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

std::vector<PdfWord> PdfWords(const std::string& pdf, std::string* warnings) {
    const CommandResult r = Run({"pdftotext", "-bbox", pdf, "-"});
    if (r.ExitCode != 0) {
        throw std::runtime_error("pdftotext failed: " + r.Errors);
    }
    if (warnings != nullptr) {
        *warnings = r.Errors;
    }
    const std::regex pageRe(R"(<page width)"),
        wordRe(
            R"re(<word xMin="([-\d.]+)" yMin="([-\d.]+)" xMax="([-\d.]+)" yMax="([-\d.]+)">([^<]*)</word>)re");
    std::vector<PdfWord> words;
    int page = 0;
    std::istringstream html(r.Output);
    std::string row;
    while (std::getline(html, row)) {
        std::smatch m;
        if (std::regex_search(row, pageRe)) {
            ++page;
        } else if (std::regex_search(row, m, wordRe)) {
            words.push_back(PdfWord{page, std::stod(m[1]), std::stod(m[2]), std::stod(m[3]),
                                    std::stod(m[4]), m[5]});
        }
    }
    return words;
}

} // namespace pressglint::test

// Scratch files, the failure report and the bilevel images of the fuzz targets.
#include "fuzz/FuzzSupport.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>

namespace pressglint::fuzz {

namespace {

std::string TempRoot() {
    const char* dir = std::getenv("TMPDIR");
    return dir && *dir ? dir : "/tmp";
}

[[noreturn]] void SystemFailure(const std::string& what) {
    std::fprintf(stderr, "fuzz support: %s: %s\n", what.c_str(), std::strerror(errno));
    std::abort();
}

} // namespace

ScratchFile::ScratchFile(const std::string& suffix) {
    std::string pattern = TempRoot() + "/pressglint-fuzz-XXXXXX" + suffix;
    const int fd = ::mkstemps(pattern.data(), static_cast<int>(suffix.size()));
    if (fd < 0) {
        SystemFailure("cannot create a scratch file in " + TempRoot());
    }
    ::close(fd);
    FPath = pattern;
}

ScratchFile::~ScratchFile() {
    ::unlink(FPath.c_str());
}

void ScratchFile::Write(const std::uint8_t* data, std::size_t size) {
    const int fd = ::open(FPath.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) {
        SystemFailure("cannot open " + FPath);
    }
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            SystemFailure("cannot write " + FPath);
        }
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

ScratchDir::ScratchDir() {
    std::string pattern = TempRoot() + "/pressglint-fuzz-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        SystemFailure("cannot create a scratch directory in " + TempRoot());
    }
    FPath = pattern;
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(FPath, ec);
}

double TFuzzInput::Number() {
    const std::uint8_t kind = Byte();
    switch (kind % 8) {
    case 0:
        return 0;
    case 1:
        return -static_cast<double>(Word() % 1000);
    case 2:
        return Word() / 16.0;
    case 3: {
        static const double extremes[] = {1e9,
                                          -1e9,
                                          1e300,
                                          -1e300,
                                          std::numeric_limits<double>::infinity(),
                                          -std::numeric_limits<double>::infinity(),
                                          std::numeric_limits<double>::quiet_NaN(),
                                          std::numeric_limits<double>::denorm_min(),
                                          2147483647.0,
                                          4294967296.0,
                                          0.5,
                                          1e-7};
        return extremes[Byte() % (sizeof extremes / sizeof extremes[0])];
    }
    default:
        return Word() % 2000;
    }
}

std::string TFuzzInput::Bytes(std::size_t n) {
    std::string out;
    while (n-- > 0 && !AtEnd()) {
        out.push_back(static_cast<char>(Byte()));
    }
    return out;
}

void Fail(const char* file, int line, const std::string& what) {
    std::fprintf(stderr, "%s:%d: fuzz check failed: %s\n", file, line, what.c_str());
    std::fflush(stderr);
    std::abort();
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        return std::nullopt;
    }
    std::string content;
    char buffer[65536];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        content.append(buffer, n);
    }
    std::fclose(f);
    return content;
}

std::vector<std::uint8_t> BilevelPixels(TFuzzInput& in, int width, int height, bool runs) {
    std::vector<std::uint8_t> black(static_cast<std::size_t>(width) * height, 0);
    if (runs) {
        // Alternating white and black runs; a byte with the top bit set scales its run by 64.
        bool isBlack = false;
        std::size_t at = 0;
        while (at < black.size() && in.Left() > 0) {
            const std::uint8_t b = in.Byte();
            std::size_t run = b & 0x7F;
            if (b & 0x80) {
                run *= 64;
            }
            for (std::size_t i = 0; i < run && at < black.size(); ++i) {
                black[at++] = isBlack ? 1 : 0;
            }
            isBlack = !isBlack;
        }
    } else {
        for (std::size_t i = 0; i < black.size() && in.Left() > 0; i += 8) {
            const std::uint8_t b = in.Byte();
            for (std::size_t k = 0; k < 8 && i + k < black.size(); ++k) {
                black[i + k] = (b >> (7 - k)) & 1;
            }
        }
    }
    return black;
}

std::vector<std::uint8_t> BilevelRows(const std::vector<std::uint8_t>& black, int width, int height,
                                      bool bytes, std::size_t& stride) {
    std::vector<std::uint8_t> rows;
    if (bytes) {
        stride = static_cast<std::size_t>(width) + 1;
        rows.assign(stride * height, 0);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x <= width; ++x) {
                const bool isBlack = x < width
                                         ? black[static_cast<std::size_t>(y) * width + x] != 0
                                         : width > 0 && !black[static_cast<std::size_t>(y) * width];
                // Any value but 0 is white.
                rows[y * stride + x] = isBlack ? 0 : static_cast<std::uint8_t>(1 + (x * 37 % 255));
            }
        }
    } else {
        stride = (static_cast<std::size_t>(width) + 7) / 8 + 1;
        rows.assign(stride * height, 0);
        for (int y = 0; y < height; ++y) {
            const bool lastBlack =
                width > 0 && black[static_cast<std::size_t>(y) * width + width - 1] != 0;
            for (std::size_t x = 0; x < stride * 8; ++x) {
                const bool isBlack = x < static_cast<std::size_t>(width)
                                         ? black[static_cast<std::size_t>(y) * width + x] != 0
                                         : !lastBlack;
                if (!isBlack) {
                    rows[y * stride + (x >> 3)] |= static_cast<std::uint8_t>(0x80u >> (x & 7));
                }
            }
        }
    }
    return rows;
}

} // namespace pressglint::fuzz

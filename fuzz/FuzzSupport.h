#pragma once
/// \file
/// Helpers shared by the fuzz targets: a scratch file for APIs that read paths, and a check
/// that fails loudly (abort, so libFuzzer and the replay driver both record the input).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pressglint::fuzz {

/// A private file under $TMPDIR (or /tmp), created on first use and removed at exit. Each
/// Write replaces its whole content.
class ScratchFile {
public:
    explicit ScratchFile(const std::string& suffix);
    ~ScratchFile();
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    void Write(const std::uint8_t* data, std::size_t size);
    const std::string& Path() const { return FPath; }

private:
    std::string FPath;
};

/// The whole content of the file at `path`; nullopt when it cannot be opened.
std::optional<std::string> ReadWholeFile(const std::string& path);

/// A private directory under $TMPDIR (or /tmp), removed with its files at exit.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& Path() const { return FPath; }
    std::string File(const std::string& name) const { return FPath + "/" + name; }

private:
    std::string FPath;
};

/// Reads a fuzz input from the front as small values; past the end it gives zeros, so every
/// input is a complete program.
class TFuzzInput {
public:
    TFuzzInput(const std::uint8_t* data, std::size_t size) : FData(data), FSize(size) {}
    std::uint8_t Byte() { return FPos < FSize ? FData[FPos++] : 0; }
    unsigned Word() {
        const unsigned lo = Byte();
        return lo | (unsigned{Byte()} << 8);
    }
    bool Bool() { return (Byte() & 1) != 0; }
    /// A value in 0 .. n - 1 (n > 0).
    unsigned Pick(unsigned n) { return Byte() % n; }
    /// A length or position: small integers, fractions, negatives, zero and a few extremes.
    double Number();
    /// `n` raw bytes (fewer at the end of the input).
    std::string Bytes(std::size_t n);
    std::size_t Left() const { return FSize - FPos; }
    bool AtEnd() const { return FPos >= FSize; }

private:
    const std::uint8_t* FData;
    std::size_t FSize;
    std::size_t FPos = 0;
};

/// Black pixels (1) of a W x H image, row by row, one byte a pixel, from the input: its bits
/// as they are, or with `runs` alternating white and black runs (a byte with the top bit set
/// scales its run by 64), which reach long runs.
std::vector<std::uint8_t> BilevelPixels(TFuzzInput& in, int width, int height, bool runs);

/// The pixels as the engine hands rows to the bilevel encoders: packed bits (1 white), or with
/// `bytes` a byte a pixel (0 black, any other value white); a spare byte a row holds the
/// opposite of the last pixel, so that reading past the width shows. `stride` receives the row
/// length.
std::vector<std::uint8_t> BilevelRows(const std::vector<std::uint8_t>& black, int width, int height,
                                      bool bytes, std::size_t& stride);

/// Prints `what` with the source position and aborts.
[[noreturn]] void Fail(const char* file, int line, const std::string& what);

} // namespace pressglint::fuzz

/// Aborts with a message when `cond` does not hold (kept in release builds).
#define FUZZ_CHECK(cond, what)                                                                     \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            ::pressglint::fuzz::Fail(__FILE__, __LINE__, std::string(#cond " : ") + (what));       \
        }                                                                                          \
    } while (false)

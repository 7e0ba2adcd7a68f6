#pragma once
/// \file
/// Deterministic synthetic pages for the benchmarks: text pages as a scanner sees them
/// (bilevel and gray), photographs and page content. The same seed always gives the same
/// pixels, so runs on different days measure the same work.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pressglint::bench {

/// A small, fast pseudo-random generator (xorshift64*), fixed across platforms.
class TRandom {
public:
    explicit TRandom(std::uint64_t seed) : FState(seed * 0x9E3779B97F4A7C15ull + 1) {}
    std::uint64_t Next() {
        FState ^= FState >> 12;
        FState ^= FState << 25;
        FState ^= FState >> 27;
        return FState * 0x2545F4914F6CDD1Dull;
    }
    /// A value in [lo, hi].
    int Range(int lo, int hi) {
        return lo + static_cast<int>(Next() % static_cast<std::uint64_t>(hi - lo + 1));
    }
    /// A value in [0, 1).
    double Unit() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }

private:
    std::uint64_t FState;
};

/// An 8-bit image: one or three samples a pixel (RGB order), rows back to back.
struct TImage8 {
    int Width = 0;
    int Height = 0;
    int Samples = 1;
    std::vector<std::uint8_t> Pixels;
    std::size_t Stride() const { return static_cast<std::size_t>(Width) * Samples; }
    std::uint8_t* Row(int y) { return Pixels.data() + Stride() * static_cast<std::size_t>(y); }
    const std::uint8_t* Row(int y) const {
        return Pixels.data() + Stride() * static_cast<std::size_t>(y);
    }
};

/// A bilevel image packed 1 bit a pixel, most significant bit first, rows padded to a byte.
/// `InkIsOne` tells the meaning of a set bit.
struct TBilevel {
    int Width = 0;
    int Height = 0;
    bool InkIsOne = true;
    std::vector<std::uint8_t> Bits;
    std::size_t Stride() const { return (static_cast<std::size_t>(Width) + 7) / 8; }
    const std::uint8_t* Row(int y) const {
        return Bits.data() + Stride() * static_cast<std::size_t>(y);
    }
};

/// Ink coverage of a typed text page (0 paper, 255 ink) at `dpi`: lines of words of
/// glyph-like strokes, a heading, paragraphs, a few specks of scanner dust.
TImage8 MakeTextCoverage(int width, int height, int dpi, std::uint64_t seed);

/// A bilevel text page: the coverage thresholded; a set bit is ink when `inkIsOne`.
TBilevel MakeTextPage(int width, int height, int dpi, std::uint64_t seed, bool inkIsOne = true);

/// A bilevel scan of a text page as a scanner without cleaning makes it: the coverage blurred
/// by the optics, sensor noise, then thresholded, so edges are ragged and dust and noise leave
/// specks on the paper and holes in the strokes.
TBilevel MakeNoisyTextPage(int width, int height, int dpi, std::uint64_t seed,
                           bool inkIsOne = true);

/// A gray scan of a text page: off-white paper with a faint gradient and sensor noise, soft
/// dark text.
TImage8 MakeGrayPage(int width, int height, int dpi, std::uint64_t seed);

/// An RGB photograph stand-in: smooth shaded light, sharp-edged objects with their own
/// gradients and sensor noise.
TImage8 MakePhoto(int width, int height, std::uint64_t seed);

/// The page as a binary PNM file (P4 for bilevel, P5 gray, P6 RGB).
std::vector<std::uint8_t> ToPNM(const TBilevel& image);
std::vector<std::uint8_t> ToPNM(const TImage8& image);

} // namespace pressglint::bench

#pragma once
/// \file
/// Small value types and conversions shared by the engine and its output engines:
/// TzkRect, TzkPoint, the unit conversions, text measuring and a set type for the engine's
/// enumerations.

#include "engine/zkConsts3.h"
#include "platform/graphics/Graphics.h"
#include "platform/text/FontService.h"

#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace pressglint {

/// A rectangle of doubles (native units unless stated otherwise).
struct TzkRect {
    double Left = 0, Top = 0, Right = 0, Bottom = 0;
    double Width() const { return Right - Left; }
    double Height() const { return Bottom - Top; }
    bool operator==(const TzkRect&) const = default;
};

/// A point of doubles.
struct TzkPoint {
    double X = 0, Y = 0;
    bool operator==(const TzkPoint&) const = default;
};

inline constexpr TzkRect zkRect(double left, double top, double right, double bottom) {
    return TzkRect{left, top, right, bottom};
}
/// The rectangle with all four values multiplied by `factor`.
inline constexpr TzkRect zkRect(const TzkRect& r, double factor) {
    return TzkRect{r.Left * factor, r.Top * factor, r.Right * factor, r.Bottom * factor};
}
inline constexpr TzkPoint zkPoint(double x, double y) {
    return TzkPoint{x, y};
}

/// Native pixels to PDF points: x / CPixelsPerInch * 72.
inline constexpr double PixelsToPoints(double x) {
    return x / CPixelsPerInch * 72.0;
}
/// PDF points to native pixels: x * CPointsToPixels.
inline constexpr double PointsToPixels(double x) {
    return x * CPointsToPixels;
}
inline constexpr double DegreesToRadians(double d) {
    return d * 0.017453292519943295769;
}
inline constexpr double RadiansToDegrees(double r) {
    return r * 57.295779513082320877;
}

/// Extent in pixels of the UTF-16 text as it is, in `font`.
TSize TextSize(std::u16string_view text, const TFont& font);

/// A set of enumerators of `E` (at most 32 of them), like a Pascal set.
template <typename E> class TzkSet {
public:
    constexpr TzkSet() = default;
    constexpr TzkSet(std::initializer_list<E> items) {
        for (E e : items) {
            Include(e);
        }
    }
    constexpr bool Contains(E e) const { return (FBits & Bit(e)) != 0; }
    constexpr TzkSet& Include(E e) {
        FBits |= Bit(e);
        return *this;
    }
    constexpr TzkSet& Exclude(E e) {
        FBits &= ~Bit(e);
        return *this;
    }
    constexpr bool Empty() const { return FBits == 0; }
    constexpr bool operator==(const TzkSet&) const = default;

private:
    static constexpr std::uint32_t Bit(E e) { return std::uint32_t{1} << static_cast<unsigned>(e); }
    std::uint32_t FBits = 0;
};

} // namespace pressglint

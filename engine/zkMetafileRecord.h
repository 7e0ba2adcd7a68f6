#pragma once
// Bounded reading of one enhanced-metafile record (internal to the metafile translation).
// Every read names its offset from the start of the record and is checked against the
// record's size: a read that would leave the record yields nothing, never bytes beyond it.
// The fixed parts are read into libUEMF's record layouts.

#include <uemf.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <type_traits>

namespace pressglint::emf {

class TRecordView {
public:
    TRecordView(const std::uint8_t* data, std::size_t size) : FData(data), FSize(size) {}

    std::uint32_t Type() const { return U32(0).value_or(0); }
    std::size_t Size() const { return FSize; }
    const std::uint8_t* Data() const { return FData; }

    /// True when `count` items of `itemSize` bytes from `offset` lie inside the record.
    bool Holds(std::uint64_t offset, std::uint64_t count, std::uint64_t itemSize) const {
        if (offset > FSize) {
            return false;
        }
        if (itemSize != 0 && count > (FSize - offset) / itemSize) {
            return false;
        }
        return true;
    }

    /// The fixed layout T at the start of the record, when the record is at least that long.
    template <typename T> std::optional<T> Fixed() const {
        static_assert(std::is_trivially_copyable_v<T>);
        if (sizeof(T) > FSize) {
            return std::nullopt;
        }
        T value;
        std::memcpy(&value, FData, sizeof(T));
        return value;
    }

    /// The fixed layout T at the start of the record when the record holds at least its
    /// first `minimum` bytes; what T has beyond the record is zero (a layout that ends in a
    /// one-entry array the record may leave out).
    template <typename T> std::optional<T> FixedAtLeast(std::size_t minimum) const {
        static_assert(std::is_trivially_copyable_v<T> &&
                      std::is_trivially_default_constructible_v<T>);
        if (minimum > FSize || minimum > sizeof(T)) {
            return std::nullopt;
        }
        T value{};
        std::memcpy(&value, FData, std::min(sizeof(T), FSize));
        return value;
    }

    /// A value of type T at `offset`.
    template <typename T> std::optional<T> At(std::uint64_t offset) const {
        static_assert(std::is_trivially_copyable_v<T>);
        if (!Holds(offset, 1, sizeof(T))) {
            return std::nullopt;
        }
        T value;
        std::memcpy(&value, FData + offset, sizeof(T));
        return value;
    }
    std::optional<std::uint32_t> U32(std::uint64_t offset) const {
        return At<std::uint32_t>(offset);
    }
    std::optional<std::int32_t> I32(std::uint64_t offset) const { return At<std::int32_t>(offset); }

    /// `count` values of T from `offset` into `out`; false (and `out` untouched) when they
    /// do not lie inside the record.
    template <typename T, typename Vec>
    bool Array(std::uint64_t offset, std::uint64_t count, Vec& out) const {
        static_assert(std::is_trivially_copyable_v<T>);
        if (!Holds(offset, count, sizeof(T))) {
            return false;
        }
        out.resize(static_cast<std::size_t>(count));
        if (count != 0) {
            std::memcpy(out.data(), FData + offset, static_cast<std::size_t>(count) * sizeof(T));
        }
        return true;
    }

private:
    const std::uint8_t* FData;
    std::size_t FSize;
};

} // namespace pressglint::emf

#pragma once
// Pieces shared by the source files of TzkMetafileProcessor (internal to the engine).

#include "engine/zkMetafileProcessor.h"
#include "engine/zkMetafileRecord.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace pressglint {

/// The drawing state of a metafile while another one is played inside it.
struct TzkMetafileProcessor::TNested {
    TzkMetaState State;
    std::vector<TzkGDIOBJ> Objects;
    std::vector<TzkMetaState> Saved;
    std::uint32_t ROP2 = 13, StretchMode = 0, PolyFillMode = 1;
    TColor BKColor = clWhite;
    TPoint CurrentPathPoint;
    TzkPalette Palette;
    std::int32_t SymbolCharsetFontIdx = -1;
    TXForm Outer;
};

namespace emf {

/// `count` points of type `P` (U_POINTL or U_POINT16) from `offset`, widened to TPoint.
template <typename P>
bool ReadPointsAs(const TRecordView& rec, std::uint64_t offset, std::uint64_t count,
                  std::vector<TPoint>& out) {
    std::vector<P> raw;
    if (!rec.Array<P>(offset, count, raw)) {
        return false;
    }
    out.clear();
    out.reserve(raw.size());
    for (const auto& p : raw) {
        out.push_back(TPoint{p.x, p.y});
    }
    return true;
}

/// `count` points from `offset`, as 32-bit (U_POINTL) or 16-bit (U_POINT16) pairs; false
/// when they do not lie inside the record.
inline bool ReadPoints(const TRecordView& rec, std::uint64_t offset, std::uint64_t count, bool is16,
                       std::vector<TPoint>& out) {
    return is16 ? ReadPointsAs<U_POINT16>(rec, offset, count, out)
                : ReadPointsAs<U_POINTL>(rec, offset, count, out);
}

inline TRect ToRect(const U_RECTL& r) {
    return TRect{r.left, r.top, r.right, r.bottom};
}

/// A COLORREF as stored (red in the low byte).
inline std::uint32_t ColorValue(const U_COLORREF& c) {
    return static_cast<std::uint32_t>(c.Red) | (static_cast<std::uint32_t>(c.Green) << 8) |
           (static_cast<std::uint32_t>(c.Blue) << 16) |
           (static_cast<std::uint32_t>(c.Reserved) << 24);
}

} // namespace emf

/// A device-independent bitmap taken from a record: its bitmap-info block (offset and size
/// from the record's start) and bits. Assembled into a BMP file in memory and loaded; nullptr
/// when the block is not one the translation takes (see AssembleBitmapFile).
std::unique_ptr<TBitmap> LoadRecordBitmap(const emf::TRecordView& rec, std::uint32_t offBmi,
                                          std::uint32_t cbBmi, std::uint32_t offBits,
                                          std::uint32_t cbBits, std::int32_t heightOverride = 0);

/// The BMP file of a record's bitmap: file header, the 40-byte info header, the colour table
/// (12 bytes of masks for bit fields, else the used colours or 2^bit count entries for up to
/// 8 bits, at most 256, lying inside the record), the bits. Empty when the info block is too
/// short, the colour table or bits leave the record, the bits hold fewer rows than the header
/// claims, or the compression is other than uncompressed or bit fields.
std::vector<std::uint8_t> AssembleBitmapFile(const emf::TRecordView& rec, std::uint32_t offBmi,
                                             std::uint32_t cbBmi, std::uint32_t offBits,
                                             std::uint32_t cbBits, std::int32_t heightOverride);

} // namespace pressglint

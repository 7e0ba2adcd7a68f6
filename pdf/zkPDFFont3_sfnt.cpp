// Reading sfnt font data: table directories (single fonts and members of collections),
// checksums, building a font file from tables, the Windows character map and the PostScript
// name. Every read is checked against the end of the data.

#include "pdf/zkPDFFont3.h"

#include "platform/Narrow.h"

#include <algorithm>

namespace pressglint {

namespace {

constexpr std::uint32_t CVersionTrueType = 0x00010000;
constexpr std::uint32_t CTagTrue = FontTableTag("true");
constexpr std::uint32_t CChecksumMagic = 0xB1B0AFBA;

std::uint16_t U16(std::span<const std::uint8_t> d, std::size_t at) {
    if (at > d.size() || d.size() - at < 2) {
        throw EFontDataError("Font data ends inside a table");
    }
    return static_cast<std::uint16_t>((d[at] << 8) | d[at + 1]);
}

std::uint32_t U32(std::span<const std::uint8_t> d, std::size_t at) {
    if (at > d.size() || d.size() - at < 4) {
        throw EFontDataError("Font data ends inside a table");
    }
    return (std::uint32_t(d[at]) << 24) | (std::uint32_t(d[at + 1]) << 16) |
           (std::uint32_t(d[at + 2]) << 8) | std::uint32_t(d[at + 3]);
}

void PutU16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 24));
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

void SetU32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    out[at] = static_cast<std::uint8_t>(v >> 24);
    out[at + 1] = static_cast<std::uint8_t>(v >> 16);
    out[at + 2] = static_cast<std::uint8_t>(v >> 8);
    out[at + 3] = static_cast<std::uint8_t>(v);
}

/// Offset of the format 4 subtable of cmap for (3, encoding), or 0.
std::size_t FindFormat4(std::span<const std::uint8_t> cmap, std::uint16_t encoding) {
    if (cmap.size() < 4) {
        return 0;
    }
    const std::uint16_t count = U16(cmap, 2);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t rec = 4 + i * 8;
        if (rec + 8 > cmap.size()) {
            break;
        }
        if (U16(cmap, rec) == 3 && U16(cmap, rec + 2) == encoding) {
            const std::uint32_t off = U32(cmap, rec + 4);
            if (off < cmap.size() && cmap.size() - off >= 14 && U16(cmap, off) == 4) {
                return off;
            }
        }
    }
    return 0;
}

/// Glyph of `code` in the format 4 subtable at `sub`; 0 when missing. A glyphIdArray entry
/// of 0 is a missing glyph and stays 0.
std::uint16_t LookupFormat4(std::span<const std::uint8_t> cmap, std::size_t sub,
                            std::uint32_t code) {
    if (code > 0xFFFF) {
        return 0;
    }
    // The subtable's own length field is not trusted (large subtables wrap it): reads are
    // checked against the end of the cmap table.
    const std::span<const std::uint8_t> t = cmap.subspan(sub);
    const std::size_t segCount = U16(t, 6) / 2;
    const std::size_t endAt = 14;
    const std::size_t startAt = endAt + 2 * segCount + 2;
    const std::size_t deltaAt = startAt + 2 * segCount;
    const std::size_t rangeAt = deltaAt + 2 * segCount;
    if (rangeAt + 2 * segCount > t.size()) {
        return 0;
    }
    // endCount is sorted: binary search for the first segment whose end >= code.
    std::size_t lo = 0, hi = segCount;
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (U16(t, endAt + 2 * mid) < code) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    if (lo >= segCount) {
        return 0;
    }
    const std::uint16_t start = U16(t, startAt + 2 * lo);
    if (code < start) {
        return 0;
    }
    const std::uint16_t delta = U16(t, deltaAt + 2 * lo);
    const std::uint16_t rangeOffset = U16(t, rangeAt + 2 * lo);
    if (rangeOffset == 0) {
        return static_cast<std::uint16_t>(code + delta);
    }
    const std::size_t at = rangeAt + 2 * lo + rangeOffset + 2 * (code - start);
    if (at + 2 > t.size()) {
        return 0;
    }
    const std::uint16_t glyph = U16(t, at);
    return glyph == 0 ? 0 : static_cast<std::uint16_t>(glyph + delta);
}

} // namespace

TzkSfntFont::TzkSfntFont(std::span<const std::uint8_t> data, std::uint32_t fontOffset)
    : FData(data), FFontOffset(fontOffset) {
    if (fontOffset > data.size() || data.size() - fontOffset < 12) {
        throw EFontDataError("Font data too short for a table directory");
    }
    FVersion = U32(data, fontOffset);
    if (FVersion == CTagCollection) {
        // A collection's member that points at a collection header is no font.
        throw EFontDataError("A font collection where one font was expected");
    }
    const std::uint16_t numTables = U16(data, fontOffset + 4);
    if (data.size() - fontOffset - 12 < std::size_t(numTables) * 16) {
        throw EFontDataError("The table directory runs beyond the font data");
    }
    FTables.reserve(numTables);
    for (std::size_t i = 0; i < numTables; ++i) {
        const std::size_t rec = fontOffset + 12 + i * 16;
        TzkSfntTable t{U32(data, rec), U32(data, rec + 4), U32(data, rec + 8), U32(data, rec + 12)};
        // A table that does not lie inside the data is not there.
        if (t.Offset <= data.size() && data.size() - t.Offset >= t.Length) {
            FTables.push_back(t);
        }
    }
}

const TzkSfntTable* TzkSfntFont::Find(std::uint32_t tag) const {
    for (const TzkSfntTable& t : FTables) {
        if (t.Tag == tag) {
            return &t;
        }
    }
    return nullptr;
}

std::span<const std::uint8_t> TzkSfntFont::Table(std::uint32_t tag) const {
    const TzkSfntTable* t = Find(tag);
    return t ? FData.subspan(t->Offset, t->Length) : std::span<const std::uint8_t>();
}

bool TzkSfntFont::HasTrueTypeOutlines() const {
    if (FVersion != CVersionTrueType && FVersion != CTagTrue) {
        return false;
    }
    if (Find(FontTableTag("CFF ")) || Find(FontTableTag("CFF2"))) {
        return false;
    }
    // And at least one glyph: glyph 0, which every font program must have.
    const auto maxp = Table(FontTableTag("maxp"));
    return Find(FontTableTag("glyf")) && Find(FontTableTag("loca")) &&
           Table(FontTableTag("head")).size() >= 54 && maxp.size() >= 6 && U16(maxp, 4) > 0;
}

bool IsFontCollection(std::span<const std::uint8_t> data) {
    return data.size() >= 12 && U32(data, 0) == CTagCollection;
}

std::vector<std::uint32_t> CollectionFontOffsets(std::span<const std::uint8_t> data) {
    if (!IsFontCollection(data)) {
        throw EFontDataError("Font data is not a collection");
    }
    const std::uint32_t count = U32(data, 8);
    if ((data.size() - 12) / 4 < count) {
        throw EFontDataError("The collection header runs beyond the font data");
    }
    std::vector<std::uint32_t> offsets(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        offsets[i] = U32(data, 12 + std::size_t(i) * 4);
    }
    return offsets;
}

std::uint32_t SfntChecksum(std::span<const std::uint8_t> bytes) {
    std::uint32_t sum = 0;
    const std::size_t whole = bytes.size() / 4 * 4;
    for (std::size_t i = 0; i < whole; i += 4) {
        sum += (std::uint32_t(bytes[i]) << 24) | (std::uint32_t(bytes[i + 1]) << 16) |
               (std::uint32_t(bytes[i + 2]) << 8) | std::uint32_t(bytes[i + 3]);
    }
    std::uint32_t last = 0;
    for (std::size_t i = whole; i < bytes.size(); ++i) {
        last |= std::uint32_t(bytes[i]) << (24 - 8 * (i - whole));
    }
    return sum + last;
}

std::vector<std::uint8_t>
BuildSfnt(std::uint32_t version,
          std::span<const std::pair<std::uint32_t, std::vector<std::uint8_t>>> tables) {
    std::vector<const std::pair<std::uint32_t, std::vector<std::uint8_t>>*> order;
    for (const auto& t : tables) {
        order.push_back(&t);
    }
    std::sort(order.begin(), order.end(), [](auto* a, auto* b) { return a->first < b->first; });
    const std::uint16_t n = narrow<std::uint16_t>(order.size());
    std::uint16_t log2 = 0;
    while ((2u << log2) <= n) {
        ++log2;
    }
    const std::uint16_t searchRange = n == 0 ? 0 : static_cast<std::uint16_t>(16u << log2);

    std::uint64_t total = 12 + 16 * std::uint64_t(n);
    for (auto* t : order) {
        total += (t->second.size() + 3) / 4 * 4;
    }
    if (total > 0xFFFFFFFFu) {
        throw EFontDataError("Font file too large");
    }
    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(total));
    PutU32(out, version);
    PutU16(out, n);
    PutU16(out, searchRange);
    PutU16(out, log2);
    PutU16(out, static_cast<std::uint16_t>(16 * n - searchRange));
    std::uint32_t offset = 12 + 16 * std::uint32_t(n);
    std::size_t headAt = 0;
    bool hasHead = false;
    for (auto* t : order) {
        std::uint32_t sum = SfntChecksum(t->second);
        if (t->first == FontTableTag("head") && t->second.size() >= 12) {
            // head's checksum is taken with checkSumAdjustment as zero.
            sum -= U32(t->second, 8);
            headAt = offset;
            hasHead = true;
        }
        PutU32(out, t->first);
        PutU32(out, sum);
        PutU32(out, offset);
        PutU32(out, narrow<std::uint32_t>(t->second.size()));
        offset += narrow<std::uint32_t>((t->second.size() + 3) / 4 * 4);
    }
    for (auto* t : order) {
        out.insert(out.end(), t->second.begin(), t->second.end());
        out.resize((out.size() + 3) / 4 * 4, 0);
    }
    if (hasHead) {
        SetU32(out, headAt + 8, 0);
        SetU32(out, headAt + 8, CChecksumMagic - SfntChecksum(out));
    }
    return out;
}

std::vector<std::uint8_t> ExtractCollectionFont(std::span<const std::uint8_t> data,
                                                std::uint32_t fontOffset) {
    if (!IsFontCollection(data)) {
        return {data.begin(), data.end()};
    }
    const TzkSfntFont font(data, fontOffset);
    std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> tables;
    for (const TzkSfntTable& t : font.Tables()) {
        const auto bytes = data.subspan(t.Offset, t.Length);
        tables.emplace_back(t.Tag, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    }
    return BuildSfnt(font.Version(), tables);
}

std::u16string SfntPostScriptName(const TzkSfntFont& font) {
    const auto name = font.Table(FontTableTag("name"));
    if (name.size() < 6) {
        return {};
    }
    const std::uint16_t count = U16(name, 2);
    const std::uint16_t strings = U16(name, 4);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t rec = 6 + i * 12;
        if (rec + 12 > name.size()) {
            break;
        }
        if (U16(name, rec + 6) != 6) {
            continue;
        }
        const std::uint16_t platform = U16(name, rec);
        const std::size_t length = U16(name, rec + 8);
        const std::size_t at = std::size_t(strings) + U16(name, rec + 10);
        if (at > name.size() || name.size() - at < length) {
            continue;
        }
        std::u16string result;
        if (platform == 0 || platform == 3) {
            for (std::size_t k = 0; k + 1 < length; k += 2) {
                result += static_cast<char16_t>(U16(name, at + k));
            }
        } else {
            for (std::size_t k = 0; k < length; ++k) {
                result += static_cast<char16_t>(name[at + k]);
            }
        }
        return result;
    }
    return {};
}

bool SfntIsSymbolEncoded(const TzkSfntFont& font) {
    const auto cmap = font.Table(FontTableTag("cmap"));
    return FindFormat4(cmap, 1) == 0 && FindFormat4(cmap, 0) != 0;
}

std::uint16_t SfntGlyphOfChar(const TzkSfntFont& font, std::uint32_t code) {
    const auto cmap = font.Table(FontTableTag("cmap"));
    if (const std::size_t unicode = FindFormat4(cmap, 1)) {
        return LookupFormat4(cmap, unicode, code);
    }
    if (const std::size_t symbol = FindFormat4(cmap, 0)) {
        std::uint16_t glyph = code < 0x100 ? LookupFormat4(cmap, symbol, 0xF000 + code) : 0;
        return glyph != 0 ? glyph : LookupFormat4(cmap, symbol, code);
    }
    return 0;
}

} // namespace pressglint

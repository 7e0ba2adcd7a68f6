// Subsetting a TrueType font: the glyphs a document uses (with glyph 0 and the components of
// their composite glyphs, to any depth) keep their data and their indices; every other glyph
// becomes empty. The kept tables are copied, glyf and loca rebuilt, and every checksum and
// head's checkSumAdjustment computed for the new file.

#include "pdf/zkPDFFont3.h"

#include <vector>

namespace pressglint {

namespace {

constexpr std::uint32_t CTagGlyf = FontTableTag("glyf");
constexpr std::uint32_t CTagLoca = FontTableTag("loca");
constexpr std::uint32_t CTagHead = FontTableTag("head");
constexpr std::uint32_t CTagMaxp = FontTableTag("maxp");

/// Offset of indexToLocFormat in head.
constexpr std::size_t CHeadLocFormat = 50;

// Composite glyph flags.
constexpr std::uint16_t ARG_1_AND_2_ARE_WORDS = 0x0001;
constexpr std::uint16_t WE_HAVE_A_SCALE = 0x0008;
constexpr std::uint16_t MORE_COMPONENTS = 0x0020;
constexpr std::uint16_t WE_HAVE_AN_X_AND_Y_SCALE = 0x0040;
constexpr std::uint16_t WE_HAVE_A_TWO_BY_TWO = 0x0080;

std::uint16_t Get16(std::span<const std::uint8_t> d, std::size_t at) {
    return static_cast<std::uint16_t>((d[at] << 8) | d[at + 1]);
}

std::uint32_t Get32(std::span<const std::uint8_t> d, std::size_t at) {
    return (std::uint32_t(d[at]) << 24) | (std::uint32_t(d[at + 1]) << 16) |
           (std::uint32_t(d[at + 2]) << 8) | std::uint32_t(d[at + 3]);
}

/// The glyph locations of a font, checked: a glyph whose entries are missing, run backwards
/// or point beyond glyf has no data.
class TzkGlyphLocations {
public:
    TzkGlyphLocations(std::span<const std::uint8_t> loca, std::span<const std::uint8_t> glyf,
                      bool isLong, std::size_t numGlyphs)
        : FLoca(loca), FGlyf(glyf), FLong(isLong), FNumGlyphs(numGlyphs) {}

    /// The bytes of glyph `g` (empty when it has none or its location is not valid).
    std::span<const std::uint8_t> Glyph(std::size_t g) const {
        const std::size_t entry = FLong ? 4 : 2;
        if (g >= FNumGlyphs || (g + 2) * entry > FLoca.size()) {
            return {};
        }
        const std::uint64_t start = Entry(g), end = Entry(g + 1);
        if (start >= end || end > FGlyf.size()) {
            return {};
        }
        return FGlyf.subspan(static_cast<std::size_t>(start),
                             static_cast<std::size_t>(end - start));
    }

private:
    std::uint64_t Entry(std::size_t i) const {
        return FLong ? Get32(FLoca, i * 4) : std::uint64_t(Get16(FLoca, i * 2)) * 2;
    }
    std::span<const std::uint8_t> FLoca, FGlyf;
    bool FLong;
    std::size_t FNumGlyphs;
};

/// Appends the component glyph indices of composite glyph `data` to `out` (nothing for a
/// simple glyph; the walk stops at the end of the data).
void ComponentsOf(std::span<const std::uint8_t> data, std::vector<std::uint16_t>& out) {
    if (data.size() < 10 || static_cast<std::int16_t>(Get16(data, 0)) >= 0) {
        return;
    }
    std::size_t at = 10;
    for (;;) {
        if (at + 4 > data.size()) {
            return;
        }
        const std::uint16_t flags = Get16(data, at);
        out.push_back(Get16(data, at + 2));
        at += 4;
        at += (flags & ARG_1_AND_2_ARE_WORDS) ? 4 : 2;
        if (flags & WE_HAVE_A_SCALE) {
            at += 2;
        } else if (flags & WE_HAVE_AN_X_AND_Y_SCALE) {
            at += 4;
        } else if (flags & WE_HAVE_A_TWO_BY_TWO) {
            at += 8;
        }
        if (!(flags & MORE_COMPONENTS)) {
            return;
        }
    }
}

void Put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 24));
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

} // namespace

TzkSubsetResult SubsetTrueTypeFont(const TzkSfntFont& font, const std::set<std::uint16_t>& glyphs) {
    if (!font.HasTrueTypeOutlines()) {
        throw EFontDataError("The font has no TrueType outlines");
    }
    const auto head = font.Table(CTagHead);
    const auto maxp = font.Table(CTagMaxp);
    const std::int16_t locFormat = static_cast<std::int16_t>(Get16(head, CHeadLocFormat));
    if (locFormat != 0 && locFormat != 1) {
        throw EFontDataError("Unknown glyph location format " + std::to_string(locFormat));
    }
    bool isLong = locFormat == 1;
    const std::size_t numGlyphs = Get16(maxp, 4);
    const TzkGlyphLocations locations(font.Table(CTagLoca), font.Table(CTagGlyf), isLong,
                                      numGlyphs);

    // Glyph 0, the asked glyphs, and every component reached from them.
    std::vector<char> kept(numGlyphs, 0);
    std::vector<std::uint16_t> work;
    auto keep = [&](std::uint16_t g) {
        if (g < numGlyphs && !kept[g]) {
            kept[g] = 1;
            work.push_back(g);
        }
    };
    keep(0);
    for (std::uint16_t g : glyphs) {
        keep(g);
    }
    std::vector<std::uint16_t> components;
    while (!work.empty()) {
        const std::uint16_t g = work.back();
        work.pop_back();
        components.clear();
        ComponentsOf(locations.Glyph(g), components);
        for (std::uint16_t c : components) {
            keep(c);
        }
    }

    TzkSubsetResult result;
    std::vector<std::uint8_t> glyf;
    std::vector<std::uint32_t> offsets;
    offsets.reserve(numGlyphs + 1);
    for (std::size_t g = 0; g < numGlyphs; ++g) {
        offsets.push_back(static_cast<std::uint32_t>(glyf.size()));
        if (!kept[g]) {
            continue;
        }
        result.Glyphs.push_back(static_cast<std::uint16_t>(g));
        const auto data = locations.Glyph(g);
        glyf.insert(glyf.end(), data.begin(), data.end());
        if (!isLong && glyf.size() % 2 != 0) {
            glyf.push_back(0); // the short format counts in words
        }
        if (glyf.size() > 0xFFFFFFF0u) {
            throw EFontDataError("Glyph data too large");
        }
    }
    offsets.push_back(static_cast<std::uint32_t>(glyf.size()));
    if (!isLong && glyf.size() > 0x1FFFE) {
        isLong = true; // overlapping source glyphs can outgrow the short format
    }
    std::vector<std::uint8_t> loca;
    loca.reserve(offsets.size() * (isLong ? 4 : 2));
    for (std::uint32_t o : offsets) {
        if (isLong) {
            Put32(loca, o);
        } else {
            Put16(loca, static_cast<std::uint16_t>(o / 2));
        }
    }

    std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> tables;
    for (std::uint32_t tag : CSubsetTables) {
        if (!font.Find(tag)) {
            continue;
        }
        if (tag == CTagGlyf) {
            tables.emplace_back(tag, std::move(glyf));
        } else if (tag == CTagLoca) {
            tables.emplace_back(tag, std::move(loca));
        } else {
            const auto bytes = font.Table(tag);
            tables.emplace_back(tag, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
            if (tag == CTagHead) {
                auto& h = tables.back().second;
                h[CHeadLocFormat] = 0;
                h[CHeadLocFormat + 1] = isLong ? 1 : 0;
            }
        }
    }
    result.Data = BuildSfnt(0x00010000, tables);
    return result;
}

} // namespace pressglint

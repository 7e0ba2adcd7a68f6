// Fuzz target: the sfnt reader and the subsetter of the PDF writer's fonts on arbitrary bytes.
// Whatever they take must give well-formed font files: a member taken out of a collection
// keeps its tables, a subset holds glyph 0, keeps the glyph count and the location format
// covers every glyph, and every file built balances its checkSumAdjustment. Nothing may read
// outside the bytes (they lie in an allocation of exactly their size); data they cannot read
// raises EFontDataError.
#include "fuzz/FuzzSupport.h"
#include "pdf/zkPDFFont3.h"

#include <cstdint>
#include <set>
#include <vector>

using namespace pressglint;

namespace {

std::uint16_t Get16(std::span<const std::uint8_t> d, std::size_t at) {
    return static_cast<std::uint16_t>((d[at] << 8) | d[at + 1]);
}

void CheckBuilt(const std::vector<std::uint8_t>& file) {
    const TzkSfntFont font(file);
    if (font.Find(FontTableTag("head")) && font.Table(FontTableTag("head")).size() >= 12) {
        FUZZ_CHECK(SfntChecksum(file) == 0xB1B0AFBA, "checkSumAdjustment does not balance");
    }
    for (const TzkSfntTable& t : font.Tables()) {
        FUZZ_CHECK(t.Offset % 4 == 0, "a table not on a four-byte boundary");
    }
}

void CheckFont(const TzkSfntFont& font, std::span<const std::uint8_t> wanted) {
    for (std::uint32_t code : {0x20u, 0x41u, 0xF041u, 0x4E2Du, 0x10000u}) {
        (void)SfntGlyphOfChar(font, code);
    }
    (void)SfntIsSymbolEncoded(font);
    (void)SfntPostScriptName(font);
    if (!font.HasTrueTypeOutlines()) {
        return;
    }
    std::set<std::uint16_t> glyphs;
    for (std::size_t i = 0; i + 1 < wanted.size() && glyphs.size() < 64; i += 2) {
        glyphs.insert(Get16(wanted, i));
    }
    TzkSubsetResult subset;
    try {
        subset = SubsetTrueTypeFont(font, glyphs);
    } catch (const EFontDataError&) {
        return;
    }
    FUZZ_CHECK(!subset.Glyphs.empty() && subset.Glyphs.front() == 0, "glyph 0 not kept");
    CheckBuilt(subset.Data);
    const TzkSfntFont out(subset.Data);
    FUZZ_CHECK(out.HasTrueTypeOutlines(), "the subset has no TrueType outlines");
    const auto head = out.Table(FontTableTag("head"));
    const auto maxp = out.Table(FontTableTag("maxp"));
    const std::size_t numGlyphs = Get16(font.Table(FontTableTag("maxp")), 4);
    FUZZ_CHECK(Get16(maxp, 4) == numGlyphs, "glyph count changed");
    const std::size_t entry = Get16(head, 50) == 1 ? 4 : 2;
    FUZZ_CHECK(out.Table(FontTableTag("loca")).size() == (numGlyphs + 1) * entry,
               "the location table does not cover the glyphs");
    for (std::uint16_t g : subset.Glyphs) {
        FUZZ_CHECK(g < numGlyphs, "a glyph beyond the font kept");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    // The last bytes choose glyphs; the font data is all of it.
    const std::span<const std::uint8_t> wanted(
        bytes.data() + size - std::min<std::size_t>(size, 32), std::min<std::size_t>(size, 32));
    try {
        if (IsFontCollection(bytes)) {
            const std::vector<std::uint32_t> offsets = CollectionFontOffsets(bytes);
            for (std::size_t i = 0; i < offsets.size() && i < 4; ++i) {
                try {
                    const TzkSfntFont member(bytes, offsets[i]);
                    const std::vector<std::uint8_t> alone =
                        ExtractCollectionFont(bytes, offsets[i]);
                    FUZZ_CHECK(!IsFontCollection(alone), "a member taken out is a collection");
                    CheckBuilt(alone);
                    FUZZ_CHECK(TzkSfntFont(alone).Tables().size() == member.Tables().size(),
                               "a member taken out lost tables");
                    CheckFont(member, wanted);
                } catch (const EFontDataError&) {
                }
            }
        } else {
            CheckFont(TzkSfntFont(bytes), wanted);
        }
    } catch (const EFontDataError&) {
    }
    return 0;
}

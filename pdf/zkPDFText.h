#pragma once
/// \file
/// Types of the PDF writer's text encoding: the published font-encoding choice, the run store
/// that collects the runs of one text item, and the small helpers the encoder shares.

#include "pdf/zkGlyphInfo.h"
#include "platform/graphics/Graphics.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pressglint {

/// The published FontEncoding choice (stored only: simple fonts always use WinAnsiEncoding).
enum class TzkPDFFontEncoding : std::uint8_t {
    feWinAnsiEncoding,
    feMacRomanEncoding,
    feMacExpertEncoding,
    feStandardEncoding,
    fePDFDocEncoding
};

/// Names of the encodings, in the order of TzkPDFFontEncoding.
inline constexpr std::array<std::string_view, 5> PDFFontEncodeStrings{
    "WinAnsiEncoding", "MacRomanEncoding", "MacExpertEncoding", "StandardEncoding",
    "PDFDocEncoding"};

/// The characters that a name in a simple font dictionary writes as "#" + hex.
inline constexpr std::string_view CDelimiters = "()<>[]{}/%";

/// One run of a text item: characters of one font, direction and kind.
struct TzkRunStore {
    std::u16string RunText;
    /// The item font at its real size, named as the analyser chose for the run.
    TFont Font;
    /// Shaped glyphs; empty for a simple run.
    TzkGlyphInfoList GlyphInfoList;
    TzkRunInfo RunInfo;
    /// For each character of RunText, the index of its cluster's first glyph.
    std::vector<std::uint16_t> LogClust;
    std::int32_t Angle = 0;
    /// Index of the run's font entry (Identity-H), once it was looked up and the run's
    /// characters or glyphs were recorded there; -1 before.
    int FontIndex = -1;
    /// The code (CID) that shows each glyph of GlyphInfoList, set when the run's glyphs are
    /// recorded in its font entry (a glyph standing for different texts has several codes).
    std::vector<std::uint16_t> Codes;
    /// The code of glyph `k`: Codes[k] once recorded, the glyph index before.
    std::uint16_t CodeOf(std::size_t k) const {
        return k < Codes.size() ? Codes[k] : GlyphInfoList[k].ID;
    }
    /// RunUnits of the run once computed (its font's widths never change); -1 before.
    double Units = -1;

    /// A glyph run (written through a CID font) rather than a simple one.
    bool IsGlyphRun() const { return RunInfo.ScriptProcessingRequired; }
    /// Whether a glyph of the run is the .notdef glyph (a character that no face has).
    bool HasNotdef() const {
        return std::any_of(GlyphInfoList.begin(), GlyphInfoList.end(),
                           [](const TzkGlyphInfo& g) { return g.ID == 0; });
    }
};

/// Whether a run is written with the widths the font service measures, so that character
/// spacing may stretch its line to that measure (and the layout measures it so): a simple
/// run, or a glyph run of the item's font whose glyphs are its characters one for one (no
/// fallback face, no shaping or ligature, no .notdef glyph).
bool ShowsServiceWidths(const TzkRunInfo& info, std::size_t characters,
                        const TzkGlyphInfoList& glyphs);

/// Whether `name` is in `list`, without regard to case.
bool IsNameInList(const std::vector<std::u16string>& list, std::u16string_view name);

} // namespace pressglint

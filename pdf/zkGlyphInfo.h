#pragma once
/// \file
/// Font mapping and glyph analysis for the text writer. TzkMapFont answers which installed
/// TrueType font shows a text (names that are not installed, or whose face has no TrueType
/// outlines, are mapped through the font-linking service to one that is). TzkStringAnalyzer
/// splits a text into runs of one direction, script and font in visual order and, for runs
/// that need it, shapes them into glyphs of their font.

#include "engine/zkTextSettings.h"
#include "engine/zkUtils3.h"
#include "platform/graphics/Graphics.h"
#include "platform/text/FontService.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace pressglint {

/// The platform's A, B and C widths of a glyph (pixels).
struct TzkABCWidth {
    std::int32_t abcA = 0;
    std::uint32_t abcB = 0;
    std::int32_t abcC = 0;
};

/// One shaped glyph.
struct TzkGlyphInfo {
    std::uint16_t ID = 0;      ///< glyph index in the font file
    std::int32_t AdvWidth = 0; ///< advance in pixels of the font it was shaped with
    TzkABCWidth ABCWidth;
    /// Where the glyph stands relative to its pen position, in pixels of the font it was
    /// shaped with: to the right and up (marks placed on their base).
    std::int32_t XOffset = 0;
    std::int32_t YOffset = 0;
    std::int32_t Position = 0; ///< running number of the glyph within the analysed text
    std::u16string FontName;
};
/// The glyphs of a run, in visual order. Owned by value: moving the list moves its glyphs.
using TzkGlyphInfoList = std::vector<TzkGlyphInfo>;

enum class TzkGlyphType : std::uint8_t { gdComplex, gdLigature, gdRTL };
using TzkGlyphTypes = TzkSet<TzkGlyphType>;
enum class TzkScriptVisAttr : std::uint8_t { svClusterStart, svDiacritic, svZeroWidth };
using TzkScriptVisAttrs = TzkSet<TzkScriptVisAttr>;

/// The analysis of one run: characters [StartPos, EndPos) of the analysed text.
struct TzkRunInfo {
    TzkGlyphTypes GlyphType;
    std::int32_t StartPos = 0;
    std::int32_t EndPos = 0;
    bool IsFontMapped = false;
    std::vector<TzkScriptVisAttrs> VisAttr; ///< one set per glyph
    bool ScriptProcessingRequired = false;
    std::u16string MappedFontName;
    /// Characters of the run that no installed face has, in order: each is drawn as the
    /// .notdef glyph (glyph 0) of the run's font.
    std::vector<char32_t> MissingCharacters;
};

/// Whether two names are equal without regard to case.
bool SameFontName(std::u16string_view a, std::u16string_view b);

/// The font mapper: one per PDF engine.
class TzkMapFont {
public:
    TzkMapFont();

    /// Result code of the last font-linking call.
    std::int32_t LastResult = 0;
    /// Code-page mask found for the last text given to GetMappedFont.
    std::uint32_t PrevCodePages = 0;
    /// Fonts that shaped a run, in order of first success.
    std::vector<std::u16string> AllUsedFonts;

    /// Gives `font` the name of an installed TrueType font that shows `text`: a name that is
    /// not installed, or whose face has no TrueType data, is mapped with GetMappedFont once
    /// and the choice is kept for the name.
    void GetTrueTypeFont(std::u16string_view text, TFont& font);
    /// The point size of a font whose size is given as a cell height (a negative Size):
    /// round((cell height - internal leading) * 72 / CPixelsPerInch). Cached per name.
    int GetFontSize(const TFont& font);
    /// A font (copy of `font`, its size kept) whose face covers the code pages `text` needs,
    /// chosen by the font-linking service; "Arial" when linking fails, the default font for a
    /// text that needs no code page and no installed face shows.
    TFont GetMappedFont(std::u16string_view text, const TFont& font);
    /// The next font of AllUsedFonts from the most recent on, skipping `font`'s own name;
    /// the default font when the list is used up. `usedFontIndex` counts the entries taken.
    TFont GetNextFontFromUsedList(const TFont& font, int& usedFontIndex);
    /// The next installed font from `index` that is not in AllUsedFonts (with `font`'s size and
    /// character set); a copy of `font` for an index outside the list; nullopt when the list
    /// runs out while skipping.
    std::optional<TFont> GetNextInstalledFont(const TFont& font, int& index);
    /// Whether the font's face covers Basic Latin (cached per name).
    bool IsLatinUnicodeRangePresent(const TFont& font);
    /// Whether the font's face has TrueType data (symbol faces are selected with their own
    /// character set).
    bool IsTrueType(const TFont& font);
    /// A font with the platform's default attributes.
    TFont GetDefaultFont() const;
    /// Whether the last GetMappedFont found a face for its text (rather than falling back to
    /// "Arial" or the default font).
    bool LastMapFound() const { return FLastMapFound; }
    /// The installed font names, "Arial Unicode MS" moved to the end.
    const std::vector<std::u16string>& SysFontList() const { return FSysFontList; }
    /// Characters (clusters) for which no installed face was found, so that they are looked
    /// for once per document.
    std::set<std::u16string> NoFaceHas;
    /// The fallback font found for a cluster of an item font (ClusterKey), kept for the
    /// mapper's life: however AllUsedFonts grows, a cluster is measured and drawn in one face.
    std::map<std::u16string, TFont> ClusterFonts;
    /// The key of `cluster` of an item in `font` in ClusterFonts (name without regard to
    /// case, and style).
    static std::u16string ClusterKey(const TFont& font, std::u16string_view cluster);

private:
    struct TzkFontSizeMapping {
        TFont Font;
        int InputFontSize = 0;
    };
    /// Cache key of a name (names compare without regard to case).
    static std::u16string Key(std::u16string_view name);

    /// Code-page mask -> the face chosen for it.
    std::map<std::uint32_t, std::u16string> FHashCodePages;
    std::map<std::u16string, TzkFontSizeMapping> FMappedFontSizeList;
    std::vector<std::u16string> FSysFontList;
    std::map<std::u16string, std::u16string> FMappedFonts;
    std::map<std::u16string, std::u16string> FUnicodeRangeMappedFonts;
    std::map<std::u16string, bool> FUnicodeSubRangeInfo;
    bool FLastMapFound = false;
    /// The last answers of GetTrueTypeFont and IsLatinUnicodeRangePresent (exact names):
    /// most items in a row share a font.
    std::u16string FLastAsked, FLastMapped, FLastLatinName;
    bool FLastLatin = false;
    void GetTrueTypeFontOf(std::u16string_view text, TFont& font);
};

/// The font object of `font` for the font service: a vertical-writing name ("@" + face) is
/// served by its face.
HFONT ServiceFontHandle(const TFont& font);

/// Receives one run: its text, its visual index, the number of script items, the cluster map,
/// the run info and the run's glyphs (empty for a simple run; the callee takes them).
using TzkScriptRunProc =
    std::function<void(const std::u16string& runText, int runIndex, int runCount,
                       const std::vector<std::uint16_t>& logClust, const TzkRunInfo& runInfo,
                       TzkGlyphInfoList& glyphs)>;

/// The script analyser.
class TzkStringAnalyzer {
public:
    /// Whether text is shaped typographically (kerning and standard ligatures): then printable
    /// Latin-1 is shaped too instead of forming simple runs. Default false.
    bool TypographicShaping() const { return FTypographicShaping; }
    void SetTypographicShaping(bool v) { FTypographicShaping = v; }

    /// Calls `callback` once per run of `text` in visual order; runCount is the number of
    /// runs. `font` is the measuring font (its glyph advances arrive in pixels of it). An item
    /// that no one face shows whole is split where the faces change: each character stays in
    /// the item font when it has it (a neutral one such as a space or a bracket in the font
    /// of the character before it, when that has it) and goes to the first fallback face that
    /// has it otherwise. A character that no face has stays in the font around it as its
    /// .notdef glyph and is listed in the run's MissingCharacters.
    void StringAnalyze(const std::u16string& text, TBiDiMode biDiMode, const TFont& font,
                       const TzkScriptRunProc& callback, TzkMapFont& mapFont);

private:
    bool FTypographicShaping = false;
};

} // namespace pressglint

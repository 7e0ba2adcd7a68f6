#pragma once
/// \file
/// Complex-script services for text output: splitting a text into script items with their
/// bidirectional embedding levels and visual order (ICU), telling whether characters need
/// complex processing, and shaping a run into glyph indices of a font file with its cluster
/// map, advances, offsets, ABC widths and per-glyph flags (HarfBuzz).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pressglint {

/// One script item of a text: the characters [Start, End) (UTF-16 indices), its embedding
/// level (odd: right to left) and its script (an ISO 15924 code such as "Arab", "Latn").
struct TScriptItem {
    int Start = 0;
    int End = 0;
    std::uint8_t Level = 0;
    std::string Script;
    bool IsRightToLeft() const { return (Level & 1) != 0; }
};

/// The script items of a text in logical order and the visual order of their indices
/// (VisualOrder[k] is the index of the item shown k-th from the left).
struct TItemization {
    std::vector<TScriptItem> Items;
    std::vector<int> VisualOrder;
};

/// Splits `text` into items of one script and one embedding level. A right-to-left base
/// direction makes the paragraph level 1, otherwise it is 0. Common and inherited characters
/// (spaces, punctuation, combining marks) join the script of the item around them. An empty
/// text gives no items.
TItemization ItemizeText(std::u16string_view text, bool rightToLeftBase);

/// Whether the characters need complex processing (contextual shaping, reordering or
/// right-to-left layout): letters of complex scripts (Arabic, Hebrew, Syriac, Thaana, the Indic
/// scripts, Thai, Lao, Tibetan, Myanmar, Khmer, Mongolian and the like), combining marks,
/// joiners and directional controls. Latin, Greek, Cyrillic and CJK text needs none.
bool NeedsComplexProcessing(std::u16string_view text);

/// A character with what belongs to it when a face is chosen for it: the combining marks,
/// variation selectors, emoji modifiers and tag characters after it, and a zero-width joiner
/// with the character it joins. [Start, End) are UTF-16 indices.
struct TTextCluster {
    std::size_t Start = 0;
    std::size_t End = 0;
    /// Its first character belongs to no script (spaces, punctuation, digits, symbols).
    bool Neutral = false;
};

/// The clusters of characters [start, end) of `text`, in logical order.
std::vector<TTextCluster> TextClusters(std::u16string_view text, std::size_t start,
                                       std::size_t end);

/// Whether `c` is shown as nothing when no face has it (a default-ignorable code point:
/// joiners, directional controls, variation selectors).
bool IsIgnorableCharacter(char32_t c);

/// A face of a font file, ready for shaping. Holds its own copy of the file's bytes.
class TShapingFace {
public:
    /// The face `faceIndex` of `data` (a TrueType/OpenType file or collection); nullptr when the
    /// data holds no such face.
    static std::shared_ptr<TShapingFace> FromData(std::string data, unsigned faceIndex = 0);
    ~TShapingFace();
    TShapingFace(const TShapingFace&) = delete;
    TShapingFace& operator=(const TShapingFace&) = delete;

    unsigned UnitsPerEm() const;
    unsigned GlyphCount() const;
    /// The nominal glyph of `c` in the character map; 0 when the face has none.
    std::uint32_t GlyphOf(char32_t c) const;
    /// The bytes of table `tag` ("OS/2", "cmap", ...), empty when the face has none.
    std::string Table(std::string_view tag) const;
    /// Whether the face has TrueType outlines (a "glyf" table) rather than CFF ones.
    bool HasTrueTypeOutlines() const;

    struct TImpl;
    const TImpl& Impl() const { return *FImpl; }

private:
    explicit TShapingFace(std::unique_ptr<TImpl> impl);
    std::unique_ptr<TImpl> FImpl;
};

/// The forms of the character `c` in `face`: its nominal glyph and every glyph that the
/// font's substitutions of one glyph for one or several (wherever they apply) make of it, as
/// Thai's small tone marks or the variants of a vowel sign that suit the consonant before
/// it; not ligatures with other characters. Ascending; empty when the face has no glyph for
/// `c`.
std::vector<std::uint32_t> GlyphFormsOf(const TShapingFace& face, char32_t c);

/// The compatibility decomposition of `c` (NFKD, e.g. U+0BCA into U+0BC6 U+0BBE, U+0E33 into
/// U+0E4D U+0E32); `c` itself when it has none.
std::u32string DecompositionOf(char32_t c);

/// One shaped glyph. Lengths are pixels of the font at the size it was shaped at, rounded.
struct TShapedGlyph {
    std::uint16_t Id = 0;     ///< glyph index in the font file
    std::int32_t Advance = 0; ///< advance width
    std::int32_t A = 0;       ///< ABC widths: space before the ink,
    std::uint32_t B = 0;      ///< the ink's width,
    std::int32_t C = 0;       ///< and space after it (A + B + C = Advance)
    /// Where the glyph stands relative to its pen position (mark positioning): XOffset to the
    /// right, YOffset up.
    std::int32_t XOffset = 0;
    std::int32_t YOffset = 0;
    bool ClusterStart = false; ///< first glyph of its cluster in glyph order
    bool Diacritic = false;    ///< a mark that attaches to a base glyph
    bool ZeroWidth = false;    ///< shown with no advance (marks, joiners)
};

/// A shaped run: glyphs in visual order (left to right on the page, also for right-to-left
/// runs), and for every character of the run the index of the first glyph of its cluster.
struct TShapedRun {
    std::vector<TShapedGlyph> Glyphs;
    std::vector<std::uint16_t> LogClust;
    /// Some character has no glyph in the face: glyph 0 stands for it.
    bool HasMissingGlyph = false;
};

/// The typographic features that shaping applies beyond what the script itself needs.
enum class TShapingStyle : std::uint8_t {
    /// No kerning: every glyph's advance is its own, whatever its neighbours.
    ssPlain,
    /// The font's kerning (`kern`) and standard ligatures (`liga`): advances of neighbouring
    /// glyphs may differ from their own.
    ssTypographic,
};

/// Shapes `length` characters of `text` from `start` as one item (its script and direction)
/// with `face` at `pixelsPerEm`. The characters around the run are context for shaping only.
/// Out-of-range `start`/`length` are clamped to the text.
TShapedRun ShapeRun(const TShapingFace& face, std::u16string_view text, std::size_t start,
                    std::size_t length, const TScriptItem& item, double pixelsPerEm,
                    TShapingStyle style = TShapingStyle::ssPlain);

} // namespace pressglint

#pragma once
/// \file
/// The complex-script service of the text writer: script items of a text in visual order,
/// whether characters need complex processing, and shaping a run with a font object of the
/// font service into glyph indices of its font file, with advances in pixels of that font.
/// Faces for shaping are loaded once per font file and face and kept for the process.

#include "platform/text/FontService.h"
#include "platform/text/Shaping.h"

#include <cstddef>
#include <memory>
#include <string_view>

namespace pressglint {

/// Outcome of shaping one run with one font.
enum class TzkShapeResult : std::uint8_t {
    srOk,              ///< every character has a glyph
    srScriptNotInFont, ///< some character has none (glyph 0 would stand for it)
    srNoTrueTypeData,  ///< the font has no font file to shape with
};

/// The shaping face of the face that serves `font` (cached per file and face); nullptr when
/// the font has no TrueType data.
std::shared_ptr<TShapingFace> ScriptFaceOf(const HFONT& font);

/// Script items of `text` with their levels and visual order (ScriptItemize + ScriptLayout).
TItemization ScriptItemize(std::u16string_view text, bool rightToLeftBase);

/// Whether `text` needs complex processing (ScriptIsComplex).
bool ScriptIsComplex(std::u16string_view text);

/// Shapes characters [start, start + length) of `text` as `item` with `font`
/// (ScriptShape + ScriptPlace + ScriptGetGlyphABCWidth): glyphs in visual order, advances and
/// ABC widths in pixels of the font's em, the cluster map and visual attributes. `run` holds
/// the shaped glyphs also when the result is srScriptNotInFont. `style` chooses kerning and
/// standard ligatures (ShapeRun).
TzkShapeResult ScriptShape(const HFONT& font, std::u16string_view text, std::size_t start,
                           std::size_t length, const TScriptItem& item, TShapedRun& run,
                           TShapingStyle style = TShapingStyle::ssPlain);

} // namespace pressglint

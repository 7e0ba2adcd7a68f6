#pragma once
/// \file
/// Text helpers of the document engine: justification, word wrapping with any measure,
/// reversing, the terminal line break of a line and the end of a file path in a text.

#include "engine/zkClasses3.h"
#include "platform/graphics/Graphics.h"

#include <functional>
#include <string>
#include <string_view>

namespace pressglint {

/// Width in whole pixels of a text, in the font the caller has in mind.
using TzkTextMeasure = std::function<int(std::u16string_view)>;

/// `s` stretched to `width` pixels by spaces inserted between its words (a word ends after
/// each space; leading spaces belong to the first word); a single word gets them between its
/// characters, unless it is of a script written without spaces (Thai, ideographs) or of one
/// whose characters form clusters (NeedsComplexProcessing): such a line has nothing to
/// stretch and stays as it is. The number of spaces is (width - width of s) / width of " ",
/// truncated, and fewer while the stretched line measures wider than `width`; the later gaps
/// take the remainder. Widths are measured with TextSize of zkUtils3 in `font`.
/// Unchanged when s is empty, already as wide or wider, when a space has no width, or when
/// `width` is not a finite number; at most CMaxJustifySpaces spaces are inserted.
std::u16string GetJustifiedText(std::u16string_view s, const TFont& font, double width);
/// GetJustifiedText measuring with `measure`.
std::u16string GetJustifiedText(std::u16string_view s, double width, const TzkTextMeasure& measure);
/// Bound on the spaces one justification inserts (a line can be no wider than this many
/// spaces of any sensible font).
inline constexpr int CMaxJustifySpaces = 100000;

/// The word wrap of WrapTextIntoLines for a `width` above 0, measuring with `measure`: `text`
/// continues the last line of `lines` (the first line has `firstLineWidth` of room, the
/// others `width`). Words end after a space; a word of a script written without spaces
/// (Thai, Lao, Khmer, Myanmar) or of ideographs and kana also ends where the Unicode
/// line-breaking rules allow a break (word boundaries, between most ideographs, never before
/// closing punctuation). A word wider than a line is split between characters (never inside a
/// surrogate pair); when not even its first character fits, wrapping stops and the rest of
/// the text is left out. A CR or LF ends a line, which then ends in CR LF; CR LF, LF CR,
/// CR CR and LF LF each count as one break. A last line that ends in CR LF is not continued:
/// the text begins a new line.
///
/// `adds` tells whether the widths of a text's parts add up to its width (text shown in its
/// font's own widths); a line holding a text for which it does not (characters in other
/// faces, shaped, whose glyphs depend on their neighbours) is measured whole as it grows,
/// not word by word. Without it every text adds up.
using TzkTextAdds = std::function<bool(std::u16string_view)>;
void WrapText(std::u16string_view text, double width, double firstLineWidth, TWideStrings& lines,
              const TzkTextMeasure& measure, const TzkTextAdds& adds = {});

/// `text` with its characters in reverse order (UTF-16 units; a surrogate pair stays a pair).
std::u16string ReverseString(std::u16string_view text);
/// `s` without one terminal CR LF pair.
std::string RemoveTerminalCRLF(std::string_view s);
std::u16string RemoveTerminalCRLF(std::u16string_view s);
/// The end of a file path that begins at 0-based `pos` of `s` (a path such as C:\dir\a.txt):
/// after the path's own last backslash the first "." is found, then the first space, double
/// quote, "*", "?" or "|" after it (spaces before that "." belong to a name). Returns its
/// 0-based index, or the length of `s` when none follows; the path also ends before the drive
/// letter of another path on the line. 0 when the path has no backslash or no "." after its
/// last one, when a double quote, "*", "?" or "|" comes before that "." (no path), or `pos`
/// lies outside `s`.
int GetFilePathFromText(std::u16string_view s, int pos);

} // namespace pressglint

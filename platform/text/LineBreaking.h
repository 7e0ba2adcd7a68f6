#pragma once
/// \file
/// Where text may break into lines and which way a paragraph reads, by the Unicode rules
/// (ICU): line-break opportunities for scripts written without spaces between words and for
/// ideographs, and the base direction a paragraph takes from its first strong character.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace pressglint {

/// Whether `text` holds a character whose line breaks the spaces do not give: letters of the
/// scripts written without spaces between words (Thai, Lao, Khmer, Myanmar and the like,
/// where a dictionary finds the words) and the ideographs, kana and bopomofo of Chinese and
/// Japanese, between most of which a line may break.
bool NeedsLineBreakAnalysis(std::u16string_view text);

/// The positions (UTF-16 indices, ascending, each above 0 and below the text's size) before
/// which a line may break, by the Unicode line-breaking rules: at word boundaries of the
/// dictionary scripts, between most ideographs, never before closing punctuation such as
/// "。" or "」" nor inside a surrogate pair. One iterator per thread serves every call.
std::vector<std::size_t> LineBreakOpportunities(std::u16string_view text);

/// The direction of a text's first strong character.
enum class TTextDirection : std::uint8_t { tdNeutral, tdLeftToRight, tdRightToLeft };

/// The direction of the first strong character of `text` (tdNeutral when it has none): the
/// paragraph level the Unicode bidi algorithm gives a paragraph whose text begins here.
TTextDirection FirstStrongDirection(std::u16string_view text);

} // namespace pressglint

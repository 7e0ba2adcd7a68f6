#pragma once
/// \file
/// The font-linking service of the text writer: the code pages a font covers, the code pages
/// a text needs, and the installed TrueType face for a set of code pages. Calls answer with a
/// result code (CMLangOK or an error), as the font mapper records them.

#include "platform/text/FontService.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace pressglint {

/// Result codes of the font-linking calls.
inline constexpr std::int32_t CMLangOK = 0;
inline constexpr std::int32_t CMLangFail = static_cast<std::int32_t>(0x80004005u);
inline constexpr std::int32_t CMLangInvalidArg = static_cast<std::int32_t>(0x80070057u);

class TzkMLangFontLink {
public:
    /// The code pages `font`'s face covers (its OS/2 code-page bits, or what its character map
    /// holds when it has none). CMLangFail for a font without font data.
    std::int32_t GetFontCodePages(const HFONT& font, std::uint32_t& codePages) const;
    /// The code pages of the longest prefix of `text` whose characters share one, preferring
    /// `priority`; `count` is the prefix's length in UTF-16 units. CMLangInvalidArg for an
    /// empty text.
    std::int32_t GetStrCodePages(std::u16string_view text, std::uint32_t priority,
                                 std::uint32_t& codePages, std::size_t& count) const;
    /// The face name of an installed TrueType face for `codePages` that also shows the
    /// characters of `text` (the source characters), like `like` in family and style; with a
    /// zero mask the characters alone decide. CMLangFail when no installed face fits.
    std::int32_t MapFont(std::uint32_t codePages, std::u16string_view text, const TFont& like,
                         std::u16string& faceName) const;
};

/// The process's font-linking service.
const TzkMLangFontLink& MLangFontLink();

} // namespace pressglint

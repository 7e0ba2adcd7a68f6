#pragma once
/// \file
/// Font linking: which Windows code pages a face covers (its OS/2 table), which code pages can
/// encode the characters of a text, and which installed TrueType face (fontconfig) best shows
/// a set of code pages or characters.

#include "platform/text/Shaping.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pressglint {

/// Code-page bits of a code-page mask, laid out as the OS/2 table's ulCodePageRange1.
enum TCodePageBit : std::uint32_t {
    cpb1252 = 1u << 0,
    cpb1250 = 1u << 1,
    cpb1251 = 1u << 2,
    cpb1253 = 1u << 3,
    cpb1254 = 1u << 4,
    cpb1255 = 1u << 5,
    cpb1256 = 1u << 6,
    cpb1257 = 1u << 7,
    cpb1258 = 1u << 8,
    cpb874 = 1u << 16,
    cpb932 = 1u << 17,
    cpb936 = 1u << 18,
    cpb949 = 1u << 19,
    cpb950 = 1u << 20,
    cpb1361 = 1u << 21,
};
/// Every code page known to the font-linking service.
inline constexpr std::uint32_t CAllCodePages = 0x003F01FFu;

/// The code pages `face` covers: its OS/2 ulCodePageRange1, or, for a face whose OS/2 table
/// has none (version 0, or no table), the code pages whose letters all have glyphs.
std::uint32_t FaceCodePages(const TShapingFace& face);
/// Whether the face's OS/2 table marks Basic Latin as covered (ulUnicodeRange1 bit 0); a face
/// without the table answers by its character map ('A'..'Z', 'a'..'z').
bool FaceCoversBasicLatin(const TShapingFace& face);

/// The code pages that can encode `c` (round trip); 0 for a character no code page holds.
std::uint32_t CharCodePages(char32_t c);

/// The code pages needed for a text: the longest prefix whose characters share at least one
/// code page, and the code pages they share (restricted to `priority` where it holds one).
struct TStrCodePages {
    std::uint32_t CodePages = 0;
    std::size_t Count = 0; ///< UTF-16 units of the prefix
};
/// A text starting with a character no code page holds gives mask 0 for that character.
TStrCodePages StrCodePages(std::u16string_view text, std::uint32_t priority);

/// The family of the installed TrueType face (TrueType outlines, not CFF) that best shows the
/// first code page of `codePages` (lowest bit) and the non-blank characters of `text`,
/// preferring a face like `likeFamily` and the style asked for. With mask 0 only the text's
/// characters count. nullopt when no installed TrueType face has all of them.
std::optional<std::u16string> MapFont(std::uint32_t codePages, std::u16string_view text,
                                      std::u16string_view likeFamily, bool bold, bool italic);

/// Whether some installed scalable face (of any outline format, faces added by AddFontFile
/// among them) has every visible character of `text` (spaces, controls and default-ignorable
/// characters aside; a lone surrogate counts as U+FFFD, as the shaper reads it), by
/// fontconfig's character sets: no face is opened. True for a text without visible
/// characters.
bool InstalledFaceHasCharacters(std::u16string_view text);

/// Where an installed face lives.
struct TInstalledFace {
    std::string File;
    unsigned Index = 0;
    std::u16string Family;
    bool IsTrueType = false; ///< TrueType outlines
};
/// The installed face of exactly `family` (letter case ignored, aliases of the platform's font
/// configuration not followed) nearest to the style asked for; nullopt when none is installed.
std::optional<TInstalledFace> LocateInstalledFace(std::u16string_view family, bool bold,
                                                  bool italic);

} // namespace pressglint

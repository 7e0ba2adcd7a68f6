#pragma once
// Checking TrueType font programs with readers nobody here wrote (fontTools, the OpenType
// sanitizer), and taking the font programs out of a written PDF.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace pressglint::test {

/// The fixed-set fonts the font tests read directly.
inline constexpr char CLiberationSans[] =
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
inline constexpr char CLiberationSerif[] =
    "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";
inline constexpr char CDejaVuSans[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline constexpr char CTahoma[] = "/usr/share/wine/fonts/tahoma.ttf";
inline constexpr char CWingdings[] = "/usr/share/wine/fonts/wingding.ttf";
inline constexpr char CDroidFallback[] =
    "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf";

/// fontTools reads every table (checksums checked) and every glyph of `path`; with `source`,
/// the glyph count and every glyph with data match the source (font `number` of a
/// collection). On success `kept` holds the indices of the glyphs with data.
::testing::AssertionResult FontToolsCheck(const std::string& path, std::vector<int>* kept = nullptr,
                                          const std::string& source = {}, int number = -1);
/// ots-sanitize accepts the font file.
::testing::AssertionResult OtsCheck(const std::string& path);
/// FreeType opens the font and loads every glyph; `withOutline` gets the indices of the
/// glyphs that have outline points.
::testing::AssertionResult FreeTypeCheck(const std::vector<std::uint8_t>& font,
                                         std::vector<int>* withOutline = nullptr);

/// The data of every /FontFile2 stream of `pdf`, in the order of the font objects.
std::vector<std::vector<std::uint8_t>> ExtractFontFiles(const std::string& pdf,
                                                        const std::string& password = {});

/// The sum of the big-endian 32-bit words of a font file (0xB1B0AFBA for a valid one).
std::uint32_t WholeFileChecksum(const std::vector<std::uint8_t>& font);

} // namespace pressglint::test

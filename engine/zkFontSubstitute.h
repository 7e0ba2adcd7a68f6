#pragma once
/// \file
/// The installed face that draws a font named by another program's file (a metafile's
/// logical font, a rich-text font table): the name itself when it is installed, else a
/// face of the same kind. Internal to the engine.

#include "platform/graphics/Graphics.h"

#include <string>
#include <string_view>

namespace pressglint {

/// A font as a file names it: its face, family bits (FF_ROMAN, FF_SWISS, FF_MODERN, ... of
/// LOGFONT's lfPitchAndFamily; FF_DONTCARE when the file gives none) and pitch (0 default,
/// 1 variable, 2 fixed).
struct TzkFontRequest {
    std::u16string_view Name;
    int Family = 0;
    int Pitch = 0;
};

/// The face that draws `request` and the styles its name adds. In order: the name when it is
/// installed (aliases included); an installed name that is the same without spaces, hyphens
/// and underscores ("LiberationSerif"); a PostScript name's family with its style suffix
/// ("Helvetica-Bold" is Helvetica in bold); a metric-compatible face where it is installed
/// (Calibri: Carlito, Cambria: Caladea); then by the kind of face, from the family bits or,
/// without them, the kind of a well-known face and the pitch: roman Liberation Serif, modern
/// or fixed pitch Liberation Mono, any other Liberation Sans. Never a math or symbol face
/// that merely comes first.
struct TzkFontSubstitute {
    std::u16string Name;
    TFontStyles AddedStyle = 0;
};
TzkFontSubstitute SubstituteFont(const TzkFontRequest& request);

} // namespace pressglint

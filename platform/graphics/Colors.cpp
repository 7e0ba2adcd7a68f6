#include "platform/graphics/Colors.h"

#include <array>

namespace pressglint {

namespace {

// The classic default scheme, by COLOR_* index (values as RGB(r, g, b)).
constexpr std::array<TColor, 31> CSystemColors = {
    RGB(192, 192, 192), // 0 COLOR_SCROLLBAR
    RGB(0, 128, 128),   // 1 COLOR_BACKGROUND
    RGB(0, 0, 128),     // 2 COLOR_ACTIVECAPTION
    RGB(128, 128, 128), // 3 COLOR_INACTIVECAPTION
    RGB(192, 192, 192), // 4 COLOR_MENU
    RGB(255, 255, 255), // 5 COLOR_WINDOW
    RGB(0, 0, 0),       // 6 COLOR_WINDOWFRAME
    RGB(0, 0, 0),       // 7 COLOR_MENUTEXT
    RGB(0, 0, 0),       // 8 COLOR_WINDOWTEXT
    RGB(255, 255, 255), // 9 COLOR_CAPTIONTEXT
    RGB(192, 192, 192), // 10 COLOR_ACTIVEBORDER
    RGB(192, 192, 192), // 11 COLOR_INACTIVEBORDER
    RGB(128, 128, 128), // 12 COLOR_APPWORKSPACE
    RGB(0, 0, 128),     // 13 COLOR_HIGHLIGHT
    RGB(255, 255, 255), // 14 COLOR_HIGHLIGHTTEXT
    RGB(192, 192, 192), // 15 COLOR_BTNFACE
    RGB(128, 128, 128), // 16 COLOR_BTNSHADOW
    RGB(128, 128, 128), // 17 COLOR_GRAYTEXT
    RGB(0, 0, 0),       // 18 COLOR_BTNTEXT
    RGB(192, 192, 192), // 19 COLOR_INACTIVECAPTIONTEXT
    RGB(255, 255, 255), // 20 COLOR_BTNHIGHLIGHT
    RGB(0, 0, 0),       // 21 COLOR_3DDKSHADOW
    RGB(192, 192, 192), // 22 COLOR_3DLIGHT
    RGB(0, 0, 0),       // 23 COLOR_INFOTEXT
    RGB(255, 255, 225), // 24 COLOR_INFOBK
    RGB(180, 180, 180), // 25 (unused in the classic scheme)
    RGB(0, 0, 128),     // 26 COLOR_HOTLIGHT
    RGB(16, 132, 208),  // 27 COLOR_GRADIENTACTIVECAPTION
    RGB(181, 181, 181), // 28 COLOR_GRADIENTINACTIVECAPTION
    RGB(0, 0, 128),     // 29 COLOR_MENUHILIGHT
    RGB(192, 192, 192), // 30 COLOR_MENUBAR
};

} // namespace

TColor GetSysColor(int index) {
    if (index < 0 || index >= static_cast<int>(CSystemColors.size())) {
        return 0;
    }
    return CSystemColors[static_cast<std::size_t>(index)];
}

TColor ColorToRGB(TColor color) {
    if ((color & 0xFF000000u) == 0xFF000000u) {
        return GetSysColor(static_cast<int>(color & 0xFF));
    }
    return color & 0x00FFFFFFu;
}

} // namespace pressglint

/*
 * Checks that ColorToRGB maps system colours to fixed values and cuts plain colours to their low
 * 24 bits. Values are laid out as blue, green, red from the top byte down, so 0x0000FF is red.
 * GetSysColor takes the bare index instead.
 */
#include "platform/graphics/Colors.h"

#include <gtest/gtest.h>

namespace pressglint {
namespace {

TEST(Colors, SystemColoursComeFromTheClassicTable) {
    struct Case {
        TColor Color, Rgb;
    };
    const Case cases[] = {
        {clScrollBar, 0xC0C0C0},
        {clBackground, 0x808000},
        {clActiveCaption, 0x800000},
        {clWindow, 0xFFFFFF},
        {clWindowText, 0x000000},
        {clHighlight, 0x800000},
        {clHighlightText, 0xFFFFFF},
        {clBtnFace, 0xC0C0C0},
        {clBtnShadow, 0x808080},
        {clGrayText, 0x808080},
        {clBtnHighlight, 0xFFFFFF},
        {cl3DDkShadow, 0x000000},
        {clInfoText, 0x000000},
        {clInfoBk, 0xE1FFFF},
        {0xFF0000FF, 0}, // no such system colour
        {clRed, 0x0000FF},
        {0x02FF8040, 0xFF8040}, // other top bytes are dropped
        {clNone, 0xFFFFFF},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ColorToRGB(c.Color), c.Rgb) << std::hex << c.Color;
    }
    EXPECT_EQ(GetSysColor(15), 0xC0C0C0u);
    // An index outside the table gives 0, not an error.
    EXPECT_EQ(GetSysColor(-1), 0u);
    // Red goes into the lowest byte: 1 + 2 * 256 + 3 * 65536 is 0x030201.
    EXPECT_EQ(RGB(1, 2, 3), 0x030201u);
    EXPECT_EQ(GetRValue(0x030201), 1);
    EXPECT_EQ(GetBValue(0x030201), 3);
}

} // namespace
} // namespace pressglint

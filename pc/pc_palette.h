// The 16 colours of the PC text screen: their exact values, and where each
// stands in the terminal's own colour order. The presenter sends colours by
// this table; tools that read a terminal's screen back map colours by it.
#pragma once

#include <cstdint>

struct PcColour {
    uint8_t terminal;  // the terminal's colour number 0-7; PC 8-15 are the bright forms
    uint8_t red;
    uint8_t green;
    uint8_t blue;
};

inline constexpr PcColour PcPalette[16] = {
    {0, 0x00, 0x00, 0x00},  // 0 black
    {4, 0x00, 0x00, 0xAA},  // 1 blue
    {2, 0x00, 0xAA, 0x00},  // 2 green
    {6, 0x00, 0xAA, 0xAA},  // 3 cyan
    {1, 0xAA, 0x00, 0x00},  // 4 red
    {5, 0xAA, 0x00, 0xAA},  // 5 magenta
    {3, 0xAA, 0x55, 0x00},  // 6 brown
    {7, 0xAA, 0xAA, 0xAA},  // 7 light grey
    {0, 0x55, 0x55, 0x55},  // 8 dark grey
    {4, 0x55, 0x55, 0xFF},  // 9 light blue
    {2, 0x55, 0xFF, 0x55},  // 10 light green
    {6, 0x55, 0xFF, 0xFF},  // 11 light cyan
    {1, 0xFF, 0x55, 0x55},  // 12 light red
    {5, 0xFF, 0x55, 0xFF},  // 13 light magenta
    {3, 0xFF, 0xFF, 0x55},  // 14 yellow
    {7, 0xFF, 0xFF, 0xFF},  // 15 white
};

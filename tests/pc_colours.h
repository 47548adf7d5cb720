// What PC colour (0-15) a colour read back from a terminal's screen is, by
// the PC palette: given as the terminal's colour number (0-7 in its own
// order, 8-15 their bright forms) or as red, green and blue. -2 for a
// colour that is none of the PC's.
#pragma once

#include "pc_palette.h"

inline constexpr int NotAPcColour = -2;

inline int PcFromTerminalNumber(int number) {
    for (int pc = 0; pc < 16; ++pc) {
        if (PcPalette[pc].terminal + (pc >= 8 ? 8 : 0) == number) return pc;
    }
    return NotAPcColour;
}

inline int PcFromRgb(unsigned red, unsigned green, unsigned blue) {
    for (int pc = 0; pc < 16; ++pc) {
        if (PcPalette[pc].red == red && PcPalette[pc].green == green && PcPalette[pc].blue == blue) return pc;
    }
    return NotAPcColour;
}

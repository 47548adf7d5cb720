// The terminal's own settings a program changes while it runs, and how each
// is restored: the set-up bytes and the bytes that restore the terminal, the
// same for the presenter and for the signal handlers. Making them is plain
// copying, so that a handler may do it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "byte_buffer.h"

// How the cursor's colour is taken. It is set to the PC's light grey while a
// program runs and restored by OSC 112, which rxvt ignores: rxvt, which
// draws a cursor of no colour of its own in its foreground, is set to that
// foreground again, the palette colour COLORFGBG names. An rxvt whose
// foreground is no palette colour, or that does not say, keeps its cursor as
// it is: what could not be restored is not taken.
struct CursorColouring {
    bool taken;      // light grey while the program runs
    int rxvtColour;  // 0-15: rxvt's foreground, set again after OSC 112; -1: none
};

// Where nothing is known of the terminal: taken, restored by OSC 112.
inline constexpr CursorColouring StandardCursorColouring{true, -1};

// The colouring for a terminal whose TERM is `term` and COLORFGBG is
// `colourFgBg` ("fg;bg" or "fg;default;bg"); either may be null.
CursorColouring ChooseCursorColouring(const char* term, const char* colourFgBg);

// The most bytes of the set-up and of the restore.
inline constexpr size_t SetUpBytesMax = 64;
inline constexpr size_t RestoreBytesMax = 64;

using SetUpBytes = ByteBuffer<SetUpBytesMax>;
using RestoreBytes = ByteBuffer<RestoreBytesMax>;

// The set-up: plain colours, autowrap off, the modes taken, the screen
// cleared; when `first` (the start), the terminal's own Alt mode saved
// before it is changed.
SetUpBytes MakeSetUp(const CursorColouring& colouring, bool first);

// The bytes that restore the terminal: G0 in ASCII first when `g0Switches`
// (the character set's glyphs may have left the line-drawing set in it),
// plain colours, autowrap on, every mode as the terminal had it, the cursor
// shown.
RestoreBytes MakeRestore(const CursorColouring& colouring, bool g0Switches);

// The notice a terminal smaller than the PC screen carries on its last row:
// the size the screen needs and the size the terminal has. Its text is code
// page 775 and is shown through the glyph table of the cells, so that a
// character set without "×" shows it as it shows that glyph on the screen.
#pragma once

#include "byte_buffer.h"

// Whether a terminal of this size cannot show the whole screen.
bool TerminalTooSmall(int columns, int rows);

// "needs 80 × 25; this terminal is 60 × 18": room for sizes of five digits.
using SizeNotice = ByteBuffer<64>;

SizeNotice MakeSizeNotice(int columns, int rows);

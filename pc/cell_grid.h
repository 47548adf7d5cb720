// The PC text screen as the terminal shows it: 80 x 25 cells of a character
// byte and an attribute byte, and a cursor.
#pragma once

#include <cstdint>

inline constexpr int ScreenColumns = 80;
inline constexpr int ScreenRows = 25;
inline constexpr int ScreenCellCount = ScreenColumns * ScreenRows;

// One screen cell: the character byte, then the attribute byte
// (bits 0-3 foreground, 4-6 background, 7 blink).
struct Cell {
    uint8_t character;
    uint8_t attribute;
};
static_assert(sizeof(Cell) == 2, "a cell is two bytes, character then attribute");

// A zero-based screen position, as 8-bit values.
struct CellPoint {
    uint8_t column;
    uint8_t row;
};

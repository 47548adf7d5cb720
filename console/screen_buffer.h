// The 80 x 25 cell screen both programs draw on, and safe addressing into it.
#pragma once

#include <cstddef>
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

// Row-major, the cell of zero-based column c and row r at index r * 80 + c.
extern Cell ScreenBuffer[ScreenCellCount];

// The cell at a zero-based screen position, or nullptr when the position
// lies off the screen. Every write into ScreenBuffer goes through this.
inline Cell* ScreenCell(int column, int row) {
    if (column < 0 || column >= ScreenColumns || row < 0 || row >= ScreenRows) return nullptr;
    return &ScreenBuffer[row * ScreenColumns + column];
}

// The 80 x 25 cell screen both programs draw on, safe addressing into it,
// and the two changes made to whole rectangles of it: filling and scrolling.
#pragma once

#include "cell_grid.h"

// Row-major, the cell of zero-based column c and row r at index r * 80 + c:
// the console's cells, under the name the programs use.
extern Cell (&ScreenBuffer)[ScreenCellCount];

// The cell at a zero-based screen position, or nullptr when the position
// lies off the screen. Every single-cell write into ScreenBuffer goes
// through this.
inline Cell* ScreenCell(int column, int row) {
    if (column < 0 || column >= ScreenColumns || row < 0 || row >= ScreenRows) return nullptr;
    return &ScreenBuffer[row * ScreenColumns + column];
}

// A rectangle between two corners, clipped to the screen, as inclusive
// zero-based bounds. The window corners are set directly by callers, so
// they may lie off the screen or cross each other: such a rectangle simply
// holds fewer cells, or none (`empty`).
struct ScreenRect {
    int left, top, right, bottom;
    bool empty;
};

ScreenRect ClipToScreen(CellPoint topLeft, CellPoint bottomRight);

// Every cell of the rectangle between the corners, as far as it lies on the
// screen, becomes `cell`.
void FillCells(CellPoint topLeft, CellPoint bottomRight, Cell cell);

// Moves the rows of the rectangle between the corners up by one, characters
// and attributes together; its bottom row becomes blanks in `attribute`.
// Only cells of the rectangle that lie on the screen are touched.
void ScrollUp(CellPoint topLeft, CellPoint bottomRight, uint8_t attribute);

// Rectangles of the screen: clipped to the 80 x 25 cells first, then filled
// or scrolled a row at a time.
#include "screen_buffer.h"

#include <cstring>

#include "console_state.h"

Cell (&ScreenBuffer)[ScreenCellCount] = Console.screen;

namespace {

// A row of a rectangle is filled 16 bytes at a time, the last piece ending at
// the rectangle's edge (it may go over cells already filled): a scroll blanks
// a row each time, a clear every row.
constexpr size_t PieceCells = 16 / sizeof(Cell);

void FillRow(const ScreenRect& rect, int row, Cell cell) {
    Cell* const first = &ScreenBuffer[row * ScreenColumns + rect.left];
    const auto count = static_cast<size_t>(rect.right - rect.left + 1);
    if (count < PieceCells) {
        for (size_t at = 0; at < count; ++at) first[at] = cell;
        return;
    }
    Cell piece[PieceCells];
    for (Cell& each : piece) each = cell;
    for (size_t at = 0; at < count - PieceCells; at += PieceCells) std::memcpy(first + at, piece, sizeof piece);
    std::memcpy(first + count - PieceCells, piece, sizeof piece);
}

}  // namespace

ScreenRect ClipToScreen(CellPoint topLeft, CellPoint bottomRight) {
    ScreenRect rect{topLeft.column, topLeft.row, bottomRight.column, bottomRight.row, false};
    if (rect.right > ScreenColumns - 1) rect.right = ScreenColumns - 1;
    if (rect.bottom > ScreenRows - 1) rect.bottom = ScreenRows - 1;
    rect.empty = rect.left > rect.right || rect.top > rect.bottom;
    return rect;
}

void FillCells(CellPoint topLeft, CellPoint bottomRight, Cell cell) {
    const ScreenRect rect = ClipToScreen(topLeft, bottomRight);
    if (rect.empty) return;
    for (int row = rect.top; row <= rect.bottom; ++row) FillRow(rect, row, cell);
}

void ScrollUp(CellPoint topLeft, CellPoint bottomRight, uint8_t attribute) {
    const ScreenRect rect = ClipToScreen(topLeft, bottomRight);
    if (rect.empty) return;
    const size_t rowBytes = static_cast<size_t>(rect.right - rect.left + 1) * sizeof(Cell);
    for (int row = rect.top; row < rect.bottom; ++row) {
        std::memmove(&ScreenBuffer[row * ScreenColumns + rect.left], &ScreenBuffer[(row + 1) * ScreenColumns + rect.left],
                     rowBytes);
    }
    FillRow(rect, rect.bottom, Cell{0x20, attribute});
}

// The console's state, in one record. The programs reach parts of it by
// the names of console.h and screen_buffer.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cell_grid.h"
#include "terminal.h"

struct ConsoleState {
    Cell screen[ScreenCellCount] = {};                                // ScreenBuffer
    CellPoint windowTopLeft{0, 0};                                    // WindowTopLeft
    CellPoint windowBottomRight{ScreenColumns - 1, ScreenRows - 1};  // WindowBottomRight
    uint8_t currentAttribute = 0x07;                                  // CurrentAttribute
    CellPoint cursor{0, 0};     // zero-based on the screen; programs see it through CursorX and CursorY
    KeyBatch keys{};            // key codes read from the terminal, from `nextKey` on not taken yet
    size_t nextKey = 0;
    bool standardOutputIsScreen = false;  // what the program prints on standard output lands in the cells too
};

extern ConsoleState Console;

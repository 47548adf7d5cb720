// The console state and its screen operations: window, cursor, attribute,
// and text output with wrapping and scrolling inside the window.
#include "console.h"

#include <cstdlib>
#include <initializer_list>

#include "console_state.h"
#include "runtime_error.h"
#include "signals.h"

CellPoint WindowTopLeft{0, 0};
CellPoint WindowBottomRight{ScreenColumns - 1, ScreenRows - 1};
uint8_t CurrentAttribute = 0x07;
CellPoint CursorPosition{0, 0};
TerminalPort* ActivePort = nullptr;
bool StandardOutputIsScreen = false;

namespace {

// The window clipped to the screen, as inclusive zero-based bounds. The
// corners are set directly by callers, so they may lie off the screen or
// cross each other; such a window simply holds fewer cells, or none.
struct WindowBounds {
    int left, top, right, bottom;
    bool empty;
};

WindowBounds CurrentBounds() {
    WindowBounds b{WindowTopLeft.column, WindowTopLeft.row, WindowBottomRight.column,
                   WindowBottomRight.row, false};
    if (b.right > ScreenColumns - 1) b.right = ScreenColumns - 1;
    if (b.bottom > ScreenRows - 1) b.bottom = ScreenRows - 1;
    b.empty = b.left > b.right || b.top > b.bottom;
    return b;
}

void FillRow(int row, int left, int right, uint8_t attribute) {
    for (int column = left; column <= right; ++column) {
        if (Cell* cell = ScreenCell(column, row)) *cell = Cell{0x20, attribute};
    }
}

// Moves the window's rows up by one, characters and attributes together;
// the new bottom row is blank in CurrentAttribute.
void ScrollWindowUp(const WindowBounds& b) {
    for (int row = b.top; row < b.bottom; ++row) {
        for (int column = b.left; column <= b.right; ++column) {
            *ScreenCell(column, row) = *ScreenCell(column, row + 1);
        }
    }
    FillRow(b.bottom, b.left, b.right, CurrentAttribute);
}

void LineFeed(const WindowBounds& b) {
    if (CursorPosition.row < b.bottom) {
        ++CursorPosition.row;
    } else {
        ScrollWindowUp(b);
    }
}

// A cursor left outside the window (the corners can be changed under it)
// is brought to the nearest cell inside before anything is written.
void KeepCursorInside(const WindowBounds& b) {
    int column = CursorPosition.column;
    int row = CursorPosition.row;
    if (column < b.left) column = b.left;
    if (column > b.right) column = b.right;
    if (row < b.top) row = b.top;
    if (row > b.bottom) row = b.bottom;
    CursorPosition = CellPoint{static_cast<uint8_t>(column), static_cast<uint8_t>(row)};
}

void StoreAndAdvance(const WindowBounds& b, uint8_t byte) {
    *ScreenCell(CursorPosition.column, CursorPosition.row) = Cell{byte, CurrentAttribute};
    if (CursorPosition.column < b.right) {
        ++CursorPosition.column;
    } else {
        CursorPosition.column = static_cast<uint8_t>(b.left);
        LineFeed(b);
    }
}

}  // namespace

void SetWindow(int left, int top, int right, int bottom) {
    if (left < 1 || left > right || right > ScreenColumns) return;
    if (top < 1 || top > bottom || bottom > ScreenRows) return;
    WindowTopLeft = CellPoint{static_cast<uint8_t>(left - 1), static_cast<uint8_t>(top - 1)};
    WindowBottomRight = CellPoint{static_cast<uint8_t>(right - 1), static_cast<uint8_t>(bottom - 1)};
    CursorPosition = WindowTopLeft;
}

void ClearWindow() {
    const WindowBounds b = CurrentBounds();
    if (!b.empty) {
        for (int row = b.top; row <= b.bottom; ++row) FillRow(row, b.left, b.right, CurrentAttribute);
    }
    CursorPosition = WindowTopLeft;
}

void MoveCursor(int x, int y) {
    const WindowBounds b = CurrentBounds();
    if (b.empty || x < 1 || y < 1) return;
    const int column = b.left + x - 1;
    const int row = b.top + y - 1;
    if (column > b.right || row > b.bottom) return;
    CursorPosition = CellPoint{static_cast<uint8_t>(column), static_cast<uint8_t>(row)};
}

uint8_t CursorX() { return static_cast<uint8_t>(CursorPosition.column - WindowTopLeft.column + 1); }
uint8_t CursorY() { return static_cast<uint8_t>(CursorPosition.row - WindowTopLeft.row + 1); }

void SetBackground(uint8_t colour) {
    CurrentAttribute = static_cast<uint8_t>((CurrentAttribute & 0x8F) | ((colour & 7) << 4));
}

void WriteByte(uint8_t byte) {
    const WindowBounds b = CurrentBounds();
    if (byte == 7) {
        RingBell();
        return;
    }
    if (b.empty) return;
    KeepCursorInside(b);
    switch (byte) {
        case 8:
            if (CursorPosition.column > b.left) --CursorPosition.column;
            break;
        case 13:
            CursorPosition.column = static_cast<uint8_t>(b.left);
            break;
        case 10:
            LineFeed(b);
            break;
        default:
            StoreAndAdvance(b, byte);
            break;
    }
}

void WriteText(ByteView text) {
    for (size_t i = 0; i < text.length; ++i) WriteByte(text.data[i]);
    CheckBreak();
}

void WriteChar(uint8_t byte) {
    WriteByte(byte);
    CheckBreak();
}

void WriteText(int64_t number) {
    uint8_t digits[21];
    size_t count = 0;
    // Work on the magnitude as unsigned so that the most negative value prints too.
    uint64_t magnitude = number < 0 ? 0 - static_cast<uint64_t>(number) : static_cast<uint64_t>(number);
    do {
        digits[sizeof digits - 1 - count++] = static_cast<uint8_t>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (number < 0) digits[sizeof digits - 1 - count++] = '-';
    WriteText(ByteView{digits + sizeof digits - count, count});
}

void WriteLine() {
    WriteByte(13);
    WriteByte(10);
    CheckBreak();
}

void WriteLine(ByteView text) {
    WriteText(text);
    WriteLine();
}

void WriteLine(int64_t number) {
    WriteText(number);
    WriteLine();
}

void ResetConsoleState() {
    for (Cell& cell : ScreenBuffer) cell = Cell{0x20, 0x07};
    WindowTopLeft = CellPoint{0, 0};
    WindowBottomRight = CellPoint{ScreenColumns - 1, ScreenRows - 1};
    CursorPosition = CellPoint{0, 0};
    // The attribute under the cursor, blink cleared.
    CurrentAttribute = ScreenBuffer[0].attribute & 0x7F;
    ResetKeyboard();
}

void AttachConsole(TerminalPort& port) {
    ResetConsoleState();
    StandardOutputIsScreen = false;
    StartPresenter(port, false);
}

void EndProgram(int status) {
    PresentScreen();
    LeaveTerminal();
    std::exit(status);
}

void CheckBreak() {
    if (Pending.hungUp) {
        Pending.hungUp = 0;
        MarkTerminalGone();
        RuntimeError(DosError::DeviceReadFault, Location::KeyboardRead);
    }
    if (!Pending.breakPressed) return;
    Pending.breakPressed = 0;
    DropWaitingKeys();
    for (uint8_t byte : {uint8_t{'^'}, uint8_t{'C'}, uint8_t{13}, uint8_t{10}}) WriteByte(byte);
    EndProgram(255);
}

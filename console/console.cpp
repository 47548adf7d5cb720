// The console's screen operations: window, cursor, attribute, and text
// output with wrapping and scrolling inside the window; the break; and the
// start on a terminal.
#include "console.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "console_state.h"
#include "runtime_error.h"
#include "terminal.h"
#include "write_byte.h"

CellPoint& WindowTopLeft = Console.windowTopLeft;
CellPoint& WindowBottomRight = Console.windowBottomRight;
uint8_t& CurrentAttribute = Console.currentAttribute;

namespace {

ScreenRect CurrentBounds() { return ClipToScreen(Console.windowTopLeft, Console.windowBottomRight); }

void LineFeed(const ScreenRect& b) {
    if (Console.cursor.row < b.bottom) {
        ++Console.cursor.row;
    } else {
        ScrollUp(Console.windowTopLeft, Console.windowBottomRight, Console.currentAttribute);
    }
}

// A cursor left outside the window (the corners can be changed under it)
// is brought to the nearest cell inside before anything is written.
void KeepCursorInside(const ScreenRect& b) {
    int column = Console.cursor.column;
    int row = Console.cursor.row;
    if (column < b.left) column = b.left;
    if (column > b.right) column = b.right;
    if (row < b.top) row = b.top;
    if (row > b.bottom) row = b.bottom;
    Console.cursor = CellPoint{static_cast<uint8_t>(column), static_cast<uint8_t>(row)};
}

// Sends the screen, then the bell byte.
void RingBell() {
    PresentScreen();
    if (!SoundBell()) RuntimeError(DosError::DeviceWriteFault, Location::ScreenWrite);
}

// Drops every key typed but not read yet, in the console and the terminal.
void DropWaitingKeys() {
    Console.keys.count = 0;
    Console.nextKey = 0;
    DropTypedKeys();
}

// The state a console starts in: the whole screen blank in 07h, the window
// the whole screen, the cursor at the top-left, no keys waiting, and
// CurrentAttribute the attribute under the cursor with blink cleared.
void ResetConsoleState(bool standardOutputIsScreen) {
    Console = ConsoleState{};
    for (Cell& cell : Console.screen) cell = Cell{0x20, 0x07};
    Console.currentAttribute = Console.screen[0].attribute & 0x7F;
    Console.standardOutputIsScreen = standardOutputIsScreen;
}

// The program cannot run here: it says why and ends, the terminal untouched.
[[noreturn]] void Refuse(const char* programName, const char* why, int error) {
    std::fprintf(stderr, "%s: %s: %s\n", programName, why, std::strerror(error));
    std::exit(1);
}

// The bytes WriteByte acts on rather than stores.
bool IsControlByte(uint8_t byte) {
    return byte == 7 || byte == 8 || byte == 10 || byte == 13;
}

// Stores the ordinary bytes of `text` from `at` on, from the cursor on and
// as far as the cursor's row of the window has room, and moves the cursor
// past them. Returns where it stopped: at a control byte, the text's end or
// the row's. This is the console's one wrap rule: after the window's right
// edge the cursor goes to the left edge of the next row, and from the
// window's last row the window scrolls up instead.
size_t StoreOnRow(const ScreenRect& b, ByteView text, size_t at) {
    Cell* const row = ScreenCell(0, Console.cursor.row);
    const uint8_t attribute = Console.currentAttribute;
    int column = Console.cursor.column;
    for (; at < text.length && column <= b.right && !IsControlByte(text.data[at]); ++at, ++column) {
        row[column] = Cell{text.data[at], attribute};
    }
    if (column <= b.right) {
        Console.cursor.column = static_cast<uint8_t>(column);
        return at;
    }
    Console.cursor.column = static_cast<uint8_t>(b.left);
    LineFeed(b);
    return at;
}

// Stores the ordinary bytes of `text` from `at` on, as WriteByte would one
// by one, up to the next control byte: the window clipped once, and a row's
// worth stored at a time. Returns where it stopped.
size_t StoreRun(ByteView text, size_t at) {
    const ScreenRect b = CurrentBounds();
    if (b.empty) {
        while (at < text.length && !IsControlByte(text.data[at])) ++at;
        return at;
    }
    KeepCursorInside(b);
    while (at < text.length && !IsControlByte(text.data[at])) at = StoreOnRow(b, text, at);
    return at;
}

}  // namespace

void SetWindow(int left, int top, int right, int bottom) {
    if (left < 1 || left > right || right > ScreenColumns) return;
    if (top < 1 || top > bottom || bottom > ScreenRows) return;
    Console.windowTopLeft = CellPoint{static_cast<uint8_t>(left - 1), static_cast<uint8_t>(top - 1)};
    Console.windowBottomRight = CellPoint{static_cast<uint8_t>(right - 1), static_cast<uint8_t>(bottom - 1)};
    Console.cursor = Console.windowTopLeft;
}

void ClearWindow() {
    FillCells(Console.windowTopLeft, Console.windowBottomRight, Cell{0x20, Console.currentAttribute});
    Console.cursor = Console.windowTopLeft;
}

void MoveCursor(int x, int y) {
    const ScreenRect b = CurrentBounds();
    if (b.empty || x < 1 || y < 1) return;
    const int column = b.left + x - 1;
    const int row = b.top + y - 1;
    if (column > b.right || row > b.bottom) return;
    Console.cursor = CellPoint{static_cast<uint8_t>(column), static_cast<uint8_t>(row)};
}

uint8_t CursorX() { return static_cast<uint8_t>(Console.cursor.column - Console.windowTopLeft.column + 1); }
uint8_t CursorY() { return static_cast<uint8_t>(Console.cursor.row - Console.windowTopLeft.row + 1); }

void SetBackground(uint8_t colour) {
    Console.currentAttribute = static_cast<uint8_t>((Console.currentAttribute & 0x8F) | ((colour & 7) << 4));
}

void WriteByte(uint8_t byte) {
    const ScreenRect b = CurrentBounds();
    if (byte == 7) {
        RingBell();
        return;
    }
    if (b.empty) return;
    KeepCursorInside(b);
    switch (byte) {
        case 8:
            if (Console.cursor.column > b.left) --Console.cursor.column;
            break;
        case 13:
            Console.cursor.column = static_cast<uint8_t>(b.left);
            break;
        case 10:
            LineFeed(b);
            break;
        default:
            StoreOnRow(b, ByteView{&byte, 1}, 0);
            break;
    }
}

void WriteText(ByteView text) {
    size_t at = 0;
    while (at < text.length) {
        if (IsControlByte(text.data[at])) {
            WriteByte(text.data[at++]);
        } else {
            at = StoreRun(text, at);
        }
    }
    CheckBreak();
}

void WriteChar(uint8_t byte) {
    WriteByte(byte);
    CheckBreak();
}

void WriteText(int64_t number) {
    // The magnitude as unsigned, so that the most negative value prints too.
    const uint64_t magnitude = number < 0 ? 0 - static_cast<uint64_t>(number) : static_cast<uint64_t>(number);
    Text<DecimalDigitsMax + 1> digits;
    if (number < 0) AppendByte(digits, '-');
    AppendDecimal(digits, magnitude);
    WriteText(digits.View());
}

void WriteText(uint64_t number) {
    Text<DecimalDigitsMax> digits;
    AppendDecimal(digits, number);
    WriteText(digits.View());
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

void PresentScreen() {
    if (!ShowScreen(ScreenBuffer, Console.cursor)) RuntimeError(DosError::DeviceWriteFault, Location::ScreenWrite);
}

void CheckBreak() {
    if (TakeTerminalEvent(TerminalEvent::HangUp)) RuntimeError(DosError::DeviceReadFault, Location::TerminalLost);
    if (!TakeTerminalEvent(TerminalEvent::Break)) return;
    DropWaitingKeys();
    for (uint8_t byte : {uint8_t{'^'}, uint8_t{'C'}, uint8_t{13}, uint8_t{10}}) WriteByte(byte);
    EndProgram(255);
}

void StartLongWork() { WatchTerminal(true); }

void EndLongWork() { WatchTerminal(false); }

void CheckInterrupts() {
    if (!LookAtTerminal()) RuntimeError(DosError::DeviceReadFault, Location::TerminalLost);
    CheckBreak();
    if (TerminalEventWaiting(TerminalEvent::Repaint)) PresentScreen();
    if (!ShowWorkProgress()) RuntimeError(DosError::DeviceReadFault, Location::TerminalLost);
}

void ShowLongWorkProgress(const WorkProgress& progress) { FollowWorkProgress(progress); }

void StartConsole(const char* programName) {
    int error = 0;
    const TerminalOpening opening = OpenTerminal(error);
    if (opening == TerminalOpening::NoTerminal) {
        Refuse(programName, "needs a terminal, and /dev/tty cannot be opened", error);
    }
    if (opening == TerminalOpening::NoRawMode) Refuse(programName, "cannot put the terminal into raw mode", error);
    ResetConsoleState(IsThisTerminal(STDOUT_FILENO));
    if (opening == TerminalOpening::WriteFailed) RuntimeError(DosError::DeviceWriteFault, Location::ScreenWrite);
}

void AttachConsole(TerminalPort& port, const char* codeset) {
    const bool started = AttachTerminal(port, codeset);
    ResetConsoleState(false);
    if (!started) RuntimeError(DosError::DeviceWriteFault, Location::ScreenWrite);
}

bool StandardInputIsKeyboard() { return IsThisTerminal(STDIN_FILENO); }

size_t FileNameInLocale(ByteView name, char* out, size_t capacity) {
    return FileNameInCharacterSet(name, out, capacity);
}

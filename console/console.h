// The text console: one process-wide screen with a current window, a cursor
// and a current attribute, the keyboard, and line input.
//
// Coordinates are 1-based and window-relative unless said otherwise; the
// window corners are zero-based screen positions. Programs and the painting
// library read and set WindowTopLeft, WindowBottomRight and CurrentAttribute
// directly.
#pragma once

#include <cstddef>
#include <cstdint>

#include "screen_buffer.h"
#include "text.h"

struct CellPoint {
    uint8_t column;  // zero-based
    uint8_t row;     // zero-based
};

extern CellPoint WindowTopLeft;
extern CellPoint WindowBottomRight;
extern uint8_t CurrentAttribute;

class TerminalPort;

// Takes the controlling terminal (/dev/tty) as screen and keyboard. Without a
// terminal it says so on standard error and ends the program with status 1.
void StartConsole(const char* programName);

// Runs the console on another terminal port: the seam for tests.
void AttachConsole(TerminalPort& port);

// Brings the terminal up to date, gives it back as it was, and exits.
[[noreturn]] void EndProgram(int status);

void SetWindow(int left, int top, int right, int bottom);
void ClearWindow();
void MoveCursor(int x, int y);
uint8_t CursorX();
uint8_t CursorY();
void SetBackground(uint8_t colour);

// Waits for a key without echo: its character code, or 0 and then, on the
// next call, its scan code.
uint8_t GetKey();

void WriteText(ByteView text);
void WriteText(int64_t number);
void WriteChar(uint8_t byte);
void WriteLine();
void WriteLine(ByteView text);
void WriteLine(int64_t number);

// Reads keys until Enter with echo and editing; keeps the first `max`
// characters in `line` and returns how many.
size_t ReadLine(uint8_t* line, size_t max);
// Reads a line the same way and drops it: waits for Enter.
void ReadLine();

template <size_t Capacity>
void ReadLine(Text<Capacity>& line) {
    line.length = static_cast<uint8_t>(ReadLine(line.chars, Capacity));
}

// Reads one typed line for a program whose standard input is the terminal:
// edited and echoed as ReadLine does, up to `max` bytes kept. Returns false
// when Ctrl-Z or Ctrl-D ended the input instead of Enter; the bytes typed on
// that line before it are still stored and counted in `length`.
bool ReadTypedLine(uint8_t* line, size_t max, size_t& length);

// Acts on a pending break (Ctrl-C / Ctrl-Break) now; long work that reads
// no keys calls this between steps.
void CheckBreak();

// Sends the screen to the terminal now; the console does this by itself
// before it waits for a key, before the bell, and at the end.
void PresentScreen();

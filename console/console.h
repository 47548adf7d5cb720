// The text console: one process-wide screen with a current window, a cursor
// and a current attribute, the keyboard, and line input.
//
// Coordinates are 1-based and window-relative unless said otherwise; the
// window corners are zero-based screen positions. Programs and the painting
// library read and set WindowTopLeft, WindowBottomRight and CurrentAttribute
// directly.
//
// The break (Ctrl-C, Ctrl-Break) is acted on only where a contract below
// says so: waiting keys are dropped, "^C" and CR LF are written, and the
// program ends with status 255. Wherever the terminal is read or written, a
// terminal gone away ends the program as a failed keyboard read (161) or
// screen write (160).
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime_error.h"
#include "screen_buffer.h"
#include "text.h"
#include "work_progress.h"

extern CellPoint& WindowTopLeft;
extern CellPoint& WindowBottomRight;
extern uint8_t& CurrentAttribute;

class TerminalPort;

// Takes /dev/tty as screen and keyboard, the screen blank in 07h; without a
// terminal it can set up, says why on standard error and exits 1.
void StartConsole(const char* programName);
// Starts afresh on another port, without signal handlers, its terminal in
// the character set `codeset`: the seam for tests.
void AttachConsole(TerminalPort& port, const char* codeset = "UTF-8");
// EndProgram and RuntimeError, which end the program: see runtime_error.h.

// With 1 <= left <= right <= 80 and 1 <= top <= bottom <= 25 (screen
// coordinates) the window becomes that, cursor at its (1, 1); otherwise
// nothing. Never ends the program.
void SetWindow(int left, int top, int right, int bottom);
// Blanks the window in CurrentAttribute, cursor to (1, 1). Never ends the program.
void ClearWindow();
// Cursor to (x, y) of the window; nothing when that lies outside. Never ends the program.
void MoveCursor(int x, int y);
// The cursor's column and row in the window. Never end the program.
uint8_t CursorX();
uint8_t CursorY();
// Bits 4-6 of CurrentAttribute become `colour` AND 7. Never ends the program.
void SetBackground(uint8_t colour);

// Waits for a key without echo: its character code, or 0 and then, on the
// next call, its scan code. The break ends the program before the wait or
// as it ends.
uint8_t GetKey();

// Writes at the cursor, wrapping and scrolling in the window (7 rings the
// bell, 8 steps left, 13 goes to column 1, 10 one row down); a number in
// decimal. The break ends the program once all of it is written.
void WriteText(ByteView text);
void WriteText(int64_t number);
void WriteText(uint64_t number);
// One byte as WriteText writes it; the break ends the program after it.
void WriteChar(uint8_t byte);
// CR LF, after the text or number if one is given; the break ends the
// program after the text and after the CR LF.
void WriteLine();
void WriteLine(ByteView text);
void WriteLine(int64_t number);

// Reads keys until Enter with echo and editing; keeps the first `max`
// characters in `line` and returns how many. The break ends the program at
// any key read or echoed character.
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
// that line before it are still stored and counted in `length`. The break
// ends the program as in ReadLine.
bool ReadTypedLine(uint8_t* line, size_t max, size_t& length);

// Whether the program's standard input is the console's own terminal, so
// that its lines are typed on the keyboard rather than read.
bool StandardInputIsKeyboard();

// Turns a file name typed in code page 775 into the bytes the locale's file
// names are in (UTF-8, or the locale's own character set), each character
// itself; with a NUL, at most `capacity` - 1 bytes. Returns the index in
// `name` of the first character the set lacks (no file can have that
// name), or `name.length`.
size_t FileNameInLocale(ByteView name, char* out, size_t capacity);

// Ends the program now if a break (255) or a hang-up (161) came, and
// otherwise returns.
void CheckBreak();

// Work that reads no keys and may wait for what it reads ("long work": a
// count, an open or a read that blocks): from StartLongWork to EndLongWork the
// terminal is watched, and a wait of the work's own is cut short every half
// second (EINTR), so that the work calls CheckInterrupts often enough. The
// signal may still come after EndLongWork, until the next wait for a key.
void StartLongWork();
void EndLongWork();

// Acts on what came while the work ran or waited: ends the program if the
// break came (255) or the terminal went away (161), and brings the screen
// up to date after a continue or a resize. The work calls it between its
// steps and whenever a signal cuts one of its waits short. It also shows
// the work's progress, when the work is followed (below) and the time has
// come; a terminal that does not take that is lost (161).
void CheckInterrupts();

// From now on work between StartLongWork and EndLongWork that has run a
// second shows `progress` on the terminal's last row, drawn over the screen
// and never into the cells: what it has done (the bytes read of the size,
// the lines so far, the name an open waits for) and that Ctrl-C stops it.
// The work keeps the record up to date; it must stay where it is. The line
// changes at most four times a second, as CheckInterrupts finds it due, and
// is taken down before the screen is next shown (a report, a run-time
// error, the break). Call it after the console has started.
void ShowLongWorkProgress(const WorkProgress& progress);

// Sends the screen to the terminal now; the console does this by itself
// before it waits for a key, before the bell, and at the end. Never ends
// the program for a break.
void PresentScreen();

// State the console's own modules share and the programs do not touch.
#pragma once

#include "console.h"
#include "terminal_port.h"

// The cursor as a zero-based screen position (the programs see it through
// CursorX and CursorY, relative to the window).
extern CellPoint CursorPosition;

// The terminal the console is running on, null before it starts.
extern TerminalPort* ActivePort;

// True when the program's standard output is the console's own terminal, so
// that what it prints there has to land in the screen cells as well.
extern bool StandardOutputIsScreen;

// Gives the terminal back as it was found (settings, autowrap, cursor,
// colours); safe to call more than once.
void LeaveTerminal();

// Starts the presenter on a port: the terminal is cleared and the screen
// model forgotten, so the first update paints everything.
void StartPresenter(TerminalPort& port, bool trueColour);

// The terminal failed a write or went away: nothing more is sent to it.
void MarkTerminalGone();
bool TerminalIsGone();

// Sends the screen, then the bell byte.
void RingBell();

// Starts the keyboard afresh: no keys waiting, no sequence half read.
void ResetKeyboard();
// Drops every key typed but not read yet, in the console and the terminal.
void DropWaitingKeys();

// Writes one byte as WriteText does (control bytes, wrap, scroll).
void WriteByte(uint8_t byte);

// Text written as the operating system writes a program's standard output
// on the PC screen: at the cursor, over the whole screen, each character
// keeping the attribute already in its cell.
void WriteScreenOutput(ByteView text);

// The state a console starts in: the whole screen blank in 07h, the window
// the whole screen, the cursor at the top-left, CurrentAttribute 07h.
void ResetConsoleState();

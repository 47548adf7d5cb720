// The controlling terminal as the console's port: raw mode, the signals
// that concern the terminal, and giving it back on every way out.
#pragma once

// Puts the terminal's saved settings back; does nothing when the console
// never took a terminal. Safe to call more than once.
void RestoreTtySettings();

// Where the terminal cursor was left by the last update, so that a signal
// handler can put it there when it gives the terminal back.
void RememberCursor(int column, int row);

// True when `fd` is the very terminal the console runs on.
bool IsConsoleTerminal(int fd);

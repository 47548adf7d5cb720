// The controlling terminal (/dev/tty) as a terminal port: raw mode, the
// signals that concern the terminal, and giving it back on every way out.
#pragma once

#include <csignal>
#include <cstdint>

#include "terminal_port.h"

// What the signal handlers report. They only set these (and, for the fatal
// signals and a stop, give the terminal back themselves); the terminal takes
// them where it is safe to act.
struct SignalFlags {
    volatile sig_atomic_t breakPressed;  // SIGINT, or a 03h key byte
    volatile sig_atomic_t hungUp;        // SIGHUP: the terminal went away
    volatile sig_atomic_t repaint;       // SIGWINCH, SIGCONT: the terminal's picture is lost
};

SignalFlags& Signals();

// What kept the terminal from being taken.
enum class TtyRefusal : uint8_t {
    NoTerminal,  // /dev/tty does not open, or is no terminal
    NoRawMode,   // its settings cannot be changed
};

// Opens /dev/tty, installs the signal handlers and enters raw mode; returns
// the terminal's port. Null when it cannot: `refusal` and `error` (the
// errno) say why, and the terminal's settings are as they were.
TerminalPort* OpenTty(TtyRefusal& refusal, int& error);

// Puts the terminal's saved settings back; does nothing when no terminal
// was taken. Safe to call more than once.
void RestoreTtySettings();

// Where the terminal cursor was left by the last update, so that a signal
// handler can put it there when it gives the terminal back.
void RememberCursor(int column, int row);

// Whether the updates may leave G0 in the line-drawing set, so that a signal
// handler puts it back to ASCII when it gives the terminal back.
void RememberG0Switches(bool switches);

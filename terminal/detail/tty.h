// The controlling terminal (/dev/tty) as a terminal port: raw mode, the
// signals that concern the terminal, and giving it back on every way out.
#pragma once

#include <csignal>
#include <cstdint>

#include "terminal_modes.h"
#include "terminal_port.h"

// What the signal handlers report. They only set these (and, for the fatal
// signals and a stop, give the terminal back themselves); the terminal takes
// them where it is safe to act.
struct SignalFlags {
    volatile sig_atomic_t breakPressed;  // SIGINT, or a 03h key byte
    volatile sig_atomic_t hungUp;        // SIGHUP: the terminal went away
    volatile sig_atomic_t repaint;       // SIGWINCH, SIGCONT: the terminal's picture is lost
    volatile sig_atomic_t lookAround;    // the watch's half second has passed: time to look at the terminal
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

// Puts the terminal's saved settings back at once, whether or not the bytes
// before them have got through; does nothing when no terminal was taken.
// Safe to call more than once.
void RestoreTtySettings();

// The program is ending: from now on the writes left have LastWritesMs in
// all to get through, a break or a hang-up no longer cuts them short, and
// once the time is up nothing more is sent.
void LimitLastWrites();

// While on, a timer interrupts the program every half second (SIGALRM,
// which cuts a blocked open, read or poll short with EINTR) and raises the
// lookAround flag, so that long work sees a terminal gone without a
// hang-up signal. Switched off, the timer stops only when a wait for keys
// begins (or StopTtyWatch), so that long work made of many short steps (the
// lines of a page) costs no system call each: until then its signal may
// still come.
void WatchTty(bool on);
void StopTtyWatch();

// False when the terminal has hung up or failed (POLLHUP, POLLERR), seen
// without waiting; true too when no terminal was taken.
bool TtyStillThere();

// Where the terminal cursor was left by the last update, so that a signal
// handler can put it there when it gives the terminal back.
void RememberCursor(int column, int row);

// How the cursor colour was taken, so that a signal handler gives it back.
void RememberCursorColouring(const CursorColouring& colouring);

// Whether the updates may leave G0 in the line-drawing set, so that a signal
// handler puts it back to ASCII when it gives the terminal back.
void RememberG0Switches(bool switches);

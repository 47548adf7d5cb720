// The signals that concern the terminal: their handlers, the record they
// restore the terminal from, and the watch's timer.
//
// Every signal whose default action ends the process restores the terminal
// and ends the program by that signal; a stop restores it before the
// program stops and takes it again when it goes on. The break (SIGINT), the
// hang-up (SIGHUP) and a resize (SIGWINCH) are only caught: the program
// acts on them as events, where it is safe to (TakeCaughtSignals).
#pragma once

#include <signal.h>
#include <termios.h>

#include "event_queue.h"
#include "terminal_modes.h"

// Installs the handlers for the terminal on descriptor `fd`: `saved` is the
// terminal's settings as they were found, which every way out restores;
// `raw` the program's, taken again after a stop. SIGPIPE is ignored, so
// that a write to a closed pipe fails instead; a fatal signal the program
// was started with ignored (nohup, say) stays ignored.
void InstallSignalHandlers(int fd, const struct termios& saved, const struct termios& raw);

// The terminal could not be taken after all: the handlers leave its
// descriptor alone from now on.
void ForgetSignalTerminal();

// Brings the bytes a handler sends to restore the terminal up to date with
// what the terminal shows: the cursor colour as it was taken, G0 in ASCII
// where the glyphs may have switched it, and the cursor where the last
// update left it (zero-based; -1, not known, is taken as 0). A handler that
// comes meanwhile sends the bytes as they were before.
void RefreshHandlerRecord(const CursorColouring& colouring, bool g0Switches, int cursorColumn, int cursorRow);

// Moves the signals caught since the last call into `events`: SIGINT as
// Break, SIGHUP as HangUp, SIGWINCH and the continue after a stop as
// PictureLost.
void TakeCaughtSignals(EventQueue& events);

// The signals TakeCaughtSignals moves, and those of a stop: a wait that
// must not miss one holds them back from the look at the events until it
// waits, which lets them in (ppoll).
sigset_t EventSignals();

// While wanted, a timer interrupts the program every half second (SIGALRM,
// which cuts a blocked open, read or poll short with EINTR), so that the
// program sees a terminal gone without a hang-up signal while it reads a
// file. No longer wanted, the timer stops only at StopUnwantedWatch (at a
// wait for keys) or StopWatch, so that work made of many short steps (the
// lines of a page) costs no system call each: until then its signal may
// still come.
void WantWatch(bool wanted);
void StopUnwantedWatch();
void StopWatch();

// Whether the watch's half second has passed since the last call.
bool TakeWatchTick();

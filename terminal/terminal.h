// The Unix terminal as the console sees it, and the one way the console
// reaches it: a grid of PC cells and a cursor to show, PC key codes to read,
// and events to act on. Underneath lies the controlling terminal (/dev/tty)
// in raw mode with its signals, or, for tests, any other TerminalPort.
//
// The terminal is gone once a read, a write or a look at it has failed, or
// the program has taken its hang-up (TakeTerminalEvent): from then on it is
// sent nothing but the bytes that restore it. No write waits for a terminal
// that does not read beyond a break or a hang-up, and none at all once the
// program is leaving it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cell_grid.h"
#include "terminal_port.h"
#include "text.h"
#include "work_progress.h"

// ---- taking the terminal and restoring it -------------------------------------

enum class TerminalOpening : uint8_t {
    Opened,       // raw mode, the signal handlers in place, the screen cleared
    NoTerminal,   // no /dev/tty, or it is no terminal; nothing was changed
    NoRawMode,    // its settings could not be changed; nothing was changed
    WriteFailed,  // it is in raw mode but did not take the first bytes: it is gone
};

// Takes the controlling terminal as screen and keyboard, in the character
// set of the locale (LC_ALL, LC_CTYPE, LANG; only the character classes are
// taken from it). `error` gets the errno of what failed when it gives
// NoTerminal or NoRawMode.
TerminalOpening OpenTerminal(int& error);

// Runs on another port instead, in 16 colours, in the character set
// `codeset` ("UTF-8", "ISO-8859-13", ...), writing blanks where a terminal
// could erase, and without signal handlers: the seam for tests. False when
// the port does not take the first bytes.
bool AttachTerminal(TerminalPort& port, const char* codeset = "UTF-8");

// The program is about to end: from now on the last update and the bytes
// that restore the terminal have a third of a second in all to get through
// (a break or a hang-up no longer cuts them short); after that nothing more
// is sent. A file read is over then: its progress line goes with the last
// update.
void BeginLeaving();

// Restores the terminal as it was found: plain colours, autowrap on, the
// cursor shown (within the last writes' time, begun here if not yet), its
// saved settings (those even when no byte gets through).
// Sent even to a terminal that is gone: after a hang-up from outside it is
// often still there. Safe to repeat.
void LeaveTerminal();

// Whether the terminal is gone (above).
bool TerminalGone();

// True when `fd` is this session's controlling terminal: the very terminal
// the screen and the keyboard are on.
bool IsThisTerminal(int fd);

// ---- the screen ---------------------------------------------------------------

// Brings the terminal up to date with `cells` (ScreenCellCount of them, row
// by row) and puts its cursor at `cursor`; after a resize or a stop it
// repaints everything that fits. False when the terminal did not take the
// bytes: it is gone from then on. A break or a hang-up that comes while the
// terminal takes no more bytes cuts the update short: the rest is dropped,
// a Repaint waits, so that the next update paints everything afresh, and
// the break or the hang-up waits to be taken.
bool ShowScreen(const Cell* cells, CellPoint cursor);

// Sounds the bell (after ShowScreen, so that it rings over what is shown).
// False when the terminal did not take it; cut short as ShowScreen is.
bool SoundBell();

// ---- the keyboard -------------------------------------------------------------

// The codes one read can yield: a read takes at most 1024 bytes, and one
// byte finishes at most a few keys.
inline constexpr size_t KeyBatchCapacity = 1024 * 6;

struct KeyBatch {
    uint8_t codes[KeyBatchCapacity];
    size_t count;
};

enum class KeyWait : uint8_t {
    None,     // take what has come, wait for nothing
    Forever,  // wait until something comes
};

enum class KeyRead : uint8_t {
    Read,         // bytes came, or a sequence was ended by its time-out: their codes are in the batch (maybe none)
    Nothing,      // nothing had come and the caller would not wait
    Interrupted,  // a signal ended the wait: see the events
    Gone,         // the terminal is gone (end of file, EIO, hang-up)
};

// Reads PC key codes into `keys`: a character code, or 0 then a scan code.
// While a sequence is half read it waits for its rest about 50 ms instead of
// `wait`, then decodes what it has (Esc alone is 27). A 03h byte is the
// break: it is reported as that event, not as a code.
KeyRead ReadKeys(KeyBatch& keys, KeyWait wait);

// Drops the bytes typed but not read yet, and any sequence half read.
void DropTypedKeys();

// ---- file names ---------------------------------------------------------------

// Turns a file name typed in code page 775 into the bytes the locale's file
// names are in: UTF-8, or the locale's own character set, each character
// itself (never a stand-in); with a NUL, at most `capacity` - 1 bytes, never
// half a character. Returns the index in `name` of the first character the
// set lacks (no file can have that name), or `name.length`.
size_t FileNameInCharacterSet(ByteView name, char* out, size_t capacity);

// ---- events -------------------------------------------------------------------

enum class TerminalEvent : uint8_t {
    Break,    // Ctrl-C: SIGINT, or a 03h key byte
    HangUp,   // SIGHUP: the terminal went away
    Repaint,  // a resize, or the program went on after a stop: ShowScreen repaints all
};

// Whether `event` came since it was last taken; takes it. The program takes
// a hang-up to act on it: from then on the terminal is gone. ShowScreen
// takes Repaint itself.
bool TakeTerminalEvent(TerminalEvent event);

// Whether `event` came and is not taken yet.
bool TerminalEventWaiting(TerminalEvent event);

// Reports `event` as its signal or key would.
void ReportTerminalEvent(TerminalEvent event);

// ---- while the program reads a file -------------------------------------------

// While on, the terminal is watched: every half second a timer's signal
// (SIGALRM) cuts the program's own waits short (a blocked open, read or
// poll ends with EINTR), so that a program that reads a file and no keys
// can look at the terminal. A terminal gone without a hang-up signal (the
// kernel sends it to a session leader that may ignore it) is seen no other
// way. Switched off, the signal may still come until the next wait for
// keys, where the timer stops: short steps of reading, one after another,
// cost no system call each.
void WatchTerminal(bool on);

// Looks at the terminal, without waiting, when the watch's half second has
// passed since the last look: one that hung up or failed is gone from then
// on. False when the terminal is gone.
bool LookAtTerminal();

// From now on a file read shows `work`, a record it keeps up to date, on the
// terminal's last row once it has run a second (progress_line.h): from
// WatchTerminal(true) to WatchTerminal(false), and until the screen is next
// shown. The record must stay where it is; a new start of the terminal
// forgets it.
void FollowWorkProgress(const WorkProgress& work);

// Draws or changes the progress line when it is due: a file read is followed
// and has run a second, and the line last changed a quarter of a second ago
// (a look at the clock, and nothing else, when it is not). False when the
// terminal did not take it: it is gone from then on.
bool ShowWorkProgress();

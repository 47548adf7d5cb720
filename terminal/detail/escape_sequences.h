// Every byte sequence the terminal side sends, and the order it sends them
// in: the whole contract with the terminal, in one place. ESC is 1Bh, CSI is
// ESC [, OSC is ESC ]; numbers are decimal and 1-based. Besides these the
// terminal is only sent the glyphs of the cells, of the size notice and of
// the progress line, in its character set (character_set.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "text.h"

// ---- sequences sent whole -----------------------------------------------------

inline constexpr char ResetColours[] = "\x1b[0m";        // SGR 0: the terminal's own colours, no blink
inline constexpr char AutowrapOff[] = "\x1b[?7l";        // writing the last column neither wraps nor scrolls
inline constexpr char AutowrapOn[] = "\x1b[?7h";         // the terminal's usual wrapping, restored
inline constexpr char CursorHome[] = "\x1b[H";           // cursor to the top-left cell
inline constexpr char ClearScreen[] = "\x1b[2J";         // every cell blank
inline constexpr char EraseToRowEnd[] = "\x1b[K";        // EL: blanks from the cursor to its row's end; the cursor stays
inline constexpr char HideCursor[] = "\x1b[?25l";        // the cursor is not shown
inline constexpr char ShowCursor[] = "\x1b[?25h";        // the cursor is shown
inline constexpr char HoldPicture[] = "\x1b[?2026h";     // synchronised update: show nothing new until released
inline constexpr char ReleasePicture[] = "\x1b[?2026l";  // end of the synchronised update: show it all at once
inline constexpr char SelectLineDrawing[] = "\x1b(0";    // G0 is DEC special graphics: q x l k ... draw lines
inline constexpr char SelectAscii[] = "\x1b(B";          // G0 is ASCII again, as terminals start
inline constexpr char Bell[] = "\a";                     // BEL: the bell
inline constexpr char ToColumnOne = '\r';                // CR: cursor to column 1 of its row
inline constexpr char NoticeColours[] = "\x1b[0;7m";     // SGR 0;7: the size notice and the progress line, the terminal's colours reversed

// xterm's "Alt sends Esc" mode: stock xterm sends Alt-x as an 8-bit character
// (x + 80h, which a UTF-8 terminal sends as "ø"); with the mode set it sends
// ESC x, which the key decoder reads as Alt-X. Others ignore these three.
inline constexpr char SaveAltMode[] = "\x1b[?1036s";     // XTSAVE: the terminal keeps its own setting of the mode
inline constexpr char AltSendsEscape[] = "\x1b[?1036h";  // DECSET 1036: Alt + a key sends ESC and the key
inline constexpr char RestoreAltMode[] = "\x1b[?1036r";  // XTRESTORE: the setting SaveAltMode kept

// The cursor's colour: terminals that draw it in their own foreground (urxvt
// black on white) hide it on the PC's black cells. BEL ends these strings,
// as terminfo's Cs and Cr have it: urxvt shows the backslash of an ST
// (ESC \) after OSC 112, which it does not know.
inline constexpr char CursorLightGrey[] = "\x1b]12;rgb:aa/aa/aa\a";  // OSC 12: the cursor in the PC's light grey
inline constexpr char CursorOwnColour[] = "\x1b]112\a";              // OSC 112: the terminal's own cursor colour
inline constexpr char CursorColourOpen[] = "\x1b]12;";              // then n, StringEnd: the cursor in palette colour n
inline constexpr char StringEnd[] = "\a";                          // BEL: ends an OSC string

// ---- sequences with numbers: CSI, the numbers, the final byte ------------------

inline constexpr char Csi[] = "\x1b[";                // opens each of these
inline constexpr char ParameterSeparator = ';';       // between two numbers
inline constexpr char CursorAddressFinal = 'H';       // CSI r ; c H: cursor to row r, column c; CSI r H: column 1
inline constexpr char CursorForwardFinal = 'C';       // CSI n C: cursor n columns right; CSI C: one column
inline constexpr char SgrFinal = 'm';                 // CSI p ; ... m: colours, of the parts below
inline constexpr int SgrReset = 0;                    // plain colours: first, when the terminal's are unknown
inline constexpr int SgrForeground = 30;              // 30-37: PC foreground 0-7 as terminal colour 0-7
inline constexpr int SgrBrightForeground = 90;        // 90-97: PC foreground 8-15 as bright terminal colour 0-7
inline constexpr int SgrBackground = 40;              // 40-47: PC background 0-7 as terminal colour 0-7
inline constexpr char SgrForegroundRgb[] = "38;2;";   // then r;g;b: the exact PC foreground, 24-bit
inline constexpr char SgrBackgroundRgb[] = "48;2;";   // then r;g;b: the exact PC background, 24-bit
inline constexpr int SgrBlink = 5;                    // blink on: attribute bit 7 set
inline constexpr int SgrSteady = 25;                  // blink off

// The most bytes a cursor address takes: CSI, a row and a column of up to
// ten digits each (any int), the separator and the final byte.
inline constexpr size_t CursorAddressMax = 2 + 10 + 1 + 10 + 1;

// The cursor to the cell in `column` and `row`, counted from 0 (below 0
// taken as 0): CSI r ; c H in its shortest form, CSI r H in the first
// column and CSI H in the first cell. Writes at most CursorAddressMax bytes
// at `out`; returns how many.
inline size_t WriteCursorAddress(int column, int row, uint8_t* out) {
    column = column < 0 ? 0 : column;
    row = row < 0 ? 0 : row;
    uint8_t* at = out;
    for (const char* csi = Csi; *csi != '\0'; ++csi) *at++ = static_cast<uint8_t>(*csi);
    if (row != 0 || column != 0) at += WriteDecimal(static_cast<uint64_t>(row) + 1, at);
    if (column != 0) {
        *at++ = ParameterSeparator;
        at += WriteDecimal(static_cast<uint64_t>(column) + 1, at);
    }
    *at++ = CursorAddressFinal;
    return static_cast<size_t>(at - out);
}

// ---- what is sent when ---------------------------------------------------------

// When a sequence of the lists below is sent.
enum class SentWhen : uint8_t {
    Always,
    AtStart,            // at the start only: not again after a resize or a continue
    CursorColourTaken,  // where the cursor colour is taken (terminal_modes.h)
    RxvtForeground,     // for rxvt whose foreground is a palette colour n: then n and StringEnd follow
    G0Switches,         // in a character set whose glyphs switch G0 (none in UTF-8)
};

struct ModeSequence {
    const char* bytes;
    SentWhen when;
};

// At start, after a resize and when the program is resumed: plain colours,
// autowrap off, Alt as ESC, the cursor light grey, then the screen cleared
// (which also wipes whatever a terminal that knows none of this showed of
// it); the next update paints every cell.
inline constexpr ModeSequence TerminalSetUp[] = {
    {SaveAltMode, SentWhen::AtStart},  // kept once, so that a resize or a continue cannot keep ours in its place
    {ResetColours, SentWhen::Always},
    {AutowrapOff, SentWhen::Always},
    {AltSendsEscape, SentWhen::Always},
    {CursorLightGrey, SentWhen::CursorColourTaken},
    {CursorHome, SentWhen::Always},
    {ClearScreen, SentWhen::Always},
};

// Around an update of more than a row of cells: HoldPicture first, with
// HideCursor where the cursor is shown; at the end of every update
// ShowCursor where the console cursor lies on the terminal (and not under
// the size notice), HideCursor where it does not, each only when the cursor
// is not so already; then, after a large update, ReleasePicture.

// In an update, for blanks in one background from a cell to the end of the
// terminal's row: the colours with that background, then EraseToRowEnd;
// only where the terminal fills an erase with the current background (its
// own would be wrong: background_erase.h) and its rows end where the
// screen's do (past the screen its blanks stay in the terminal's colours).

// While the progress line shows (progress_line.cpp): HideCursor where the
// cursor is shown, then for each change CSI r ; c H to its first changed
// column, NoticeColours unless the terminal draws in them already, and the
// glyphs up to its last changed column.

// What restores the terminal when the program ends: G0 in ASCII, whatever
// the last update left in it; plain colours, autowrap on, the Alt mode as
// the terminal had it, the terminal's own cursor colour (for rxvt, which
// ignores OSC 112, the palette colour of its foreground), the cursor shown.
inline constexpr ModeSequence TerminalRestore[] = {
    {SelectAscii, SentWhen::G0Switches},
    {ResetColours, SentWhen::Always},
    {AutowrapOn, SentWhen::Always},
    {RestoreAltMode, SentWhen::Always},
    {CursorOwnColour, SentWhen::CursorColourTaken},
    {CursorColourOpen, SentWhen::RxvtForeground},
    {ShowCursor, SentWhen::Always},
};

// From a signal handler, which may cut an update short: ReleasePicture,
// the restore, then CSI r ; c H to where the last update left the cursor.

// ---- lengths, for the bounds of the buffers the sequences go in ----------------

constexpr size_t SequenceLength(const char* sequence) {
    size_t length = 0;
    while (sequence[length] != '\0') ++length;
    return length;
}

// All the sequences of a list, as if every one were sent.
template <size_t N>
constexpr size_t SequenceLength(const ModeSequence (&sequences)[N]) {
    size_t length = 0;
    for (const ModeSequence& sequence : sequences) length += SequenceLength(sequence.bytes);
    return length;
}

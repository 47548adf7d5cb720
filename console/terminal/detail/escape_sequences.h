// Every byte sequence the terminal side sends, and the order it sends them
// in: the whole contract with the terminal, in one place. ESC is 1Bh, CSI is
// ESC [; numbers are decimal and 1-based. Besides these the terminal is only
// sent the glyphs of the cells, in its character set (character_set.h).
#pragma once

#include <cstddef>

// ---- sequences sent whole -----------------------------------------------------

inline constexpr char ResetColours[] = "\x1b[0m";        // SGR 0: the terminal's own colours, no blink
inline constexpr char AutowrapOff[] = "\x1b[?7l";        // writing the last column neither wraps nor scrolls
inline constexpr char AutowrapOn[] = "\x1b[?7h";         // the terminal's usual wrapping, given back
inline constexpr char CursorHome[] = "\x1b[H";           // cursor to the top-left cell
inline constexpr char ClearScreen[] = "\x1b[2J";         // every cell blank
inline constexpr char HideCursor[] = "\x1b[?25l";        // the cursor is not shown
inline constexpr char ShowCursor[] = "\x1b[?25h";        // the cursor is shown
inline constexpr char HoldPicture[] = "\x1b[?2026h";     // synchronised update: show nothing new until released
inline constexpr char ReleasePicture[] = "\x1b[?2026l";  // end of the synchronised update: show it all at once
inline constexpr char SelectLineDrawing[] = "\x1b(0";    // G0 is DEC special graphics: q x l k ... draw lines
inline constexpr char SelectAscii[] = "\x1b(B";          // G0 is ASCII again, as terminals start
inline constexpr char Bell[] = "\a";                     // BEL: the bell
inline constexpr char ToColumnOne = '\r';                // CR: cursor to column 1 of its row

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

// ---- what is sent when ---------------------------------------------------------

// At start, after a resize and when the program is resumed: plain colours,
// autowrap off, the screen cleared (the next update then paints every cell).
inline constexpr const char* TerminalSetUp[] = {ResetColours, AutowrapOff, CursorHome, ClearScreen};

// Around an update of more than a row of cells: the picture held and the
// cursor hidden meanwhile.
inline constexpr const char* UpdateBegin[] = {HoldPicture, HideCursor};
inline constexpr const char* UpdateEnd[] = {ShowCursor, ReleasePicture};

// When the program ends: plain colours, autowrap on, the cursor shown.
inline constexpr const char* TerminalGiveBack[] = {ResetColours, AutowrapOn, ShowCursor};

// Before the give-back, in a character set whose glyphs switch G0 (none in
// UTF-8): G0 in ASCII, whatever the last update left in it.
inline constexpr const char* G0GiveBack[] = {SelectAscii};

// From a signal handler, which may cut an update short: G0GiveBack where
// G0 switches, the update ended, then the give-back, then CSI r ; c H to
// where the last update left the cursor.
inline constexpr const char* HandlerGiveBack[] = {ReleasePicture, ResetColours, AutowrapOn, ShowCursor};

// ---- lengths, for the bounds of the buffers the sequences go in ----------------

constexpr size_t SequenceLength(const char* sequence) {
    size_t length = 0;
    while (sequence[length] != '\0') ++length;
    return length;
}

template <size_t N>
constexpr size_t SequenceLength(const char* const (&sequences)[N]) {
    size_t length = 0;
    for (const char* sequence : sequences) length += SequenceLength(sequence);
    return length;
}

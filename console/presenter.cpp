// Putting the screen on the terminal. The cells are only ever written into
// ScreenBuffer; this sends the difference between what the terminal shows
// and what the cells hold, at the moments the console chooses (before a
// wait for a key, before the bell, at the end).
//
// Besides what the diff sends, the presenter sends:
//   ESC [ 0 m  ESC [ ? 7 l  ESC [ H  ESC [ 2 J   at start, after a resize and
//                                                after the program is resumed:
//                                                plain colours, autowrap off, clear
//   BEL                                          the bell
//   ESC [ 0 m  ESC [ ? 7 h  ESC [ ? 25 h         when the program ends: plain colours,
//                                                autowrap on, cursor shown
#include <cstring>

#include "console.h"
#include "console_state.h"
#include "runtime_error.h"
#include "screen_diff.h"
#include "signals.h"
#include "tty_terminal.h"

namespace {

TerminalView View;
OutputBuffer Output;
ColourMode Mode = ColourMode::Standard16;
bool Gone = false;

constexpr char TerminalSetUp[] = "\x1b[0m\x1b[?7l\x1b[H\x1b[2J";
constexpr char TerminalGiveBack[] = "\x1b[0m\x1b[?7h\x1b[?25h";

void Flush();

void Append(const char* bytes) {
    const size_t length = std::strlen(bytes);
    if (length > OutputCapacity - Output.length) Flush();
    std::memcpy(Output.bytes + Output.length, bytes, length);
    Output.length += length;
}

void Flush() {
    const size_t length = Output.length;
    Output.length = 0;
    if (length == 0 || Gone) return;
    if (!ActivePort->Write(Output.bytes, length)) {
        MarkTerminalGone();
        RuntimeError(DosError::DeviceWriteFault, Location::ScreenWrite);
    }
}

// Clears the terminal and forgets what it showed, so that the next update
// paints every cell that fits.
void SetUpTerminal() {
    int columns = ScreenColumns;
    int rows = ScreenRows;
    ActivePort->Size(columns, rows);
    Append(TerminalSetUp);
    ForgetView(View, columns, rows);
}

}  // namespace

void StartPresenter(TerminalPort& port, bool trueColour) {
    ActivePort = &port;
    Mode = trueColour ? ColourMode::TrueColour : ColourMode::Standard16;
    Gone = false;
    Output.length = 0;
    SetUpTerminal();
    Flush();
}

void PresentScreen() {
    if (ActivePort == nullptr || Gone) return;
    if (Pending.resized || Pending.repaint) {
        Pending.resized = 0;
        Pending.repaint = 0;
        SetUpTerminal();
    }
    RenderScreen(View, ScreenBuffer, CursorPosition.column, CursorPosition.row, Mode, Output);
    Flush();
    RememberCursor(View.cursorColumn, View.cursorRow);
}

void RingBell() {
    PresentScreen();
    Append("\a");
    Flush();
}

void MarkTerminalGone() { Gone = true; }
bool TerminalIsGone() { return Gone; }

// Sent even to a terminal taken for gone: after a hang-up signal from outside
// it is often still there, and one that really is gone just refuses them.
void LeaveTerminal() {
    if (ActivePort != nullptr) {
        Append(TerminalGiveBack);
        const size_t length = Output.length;
        Output.length = 0;
        ActivePort->Write(Output.bytes, length);
    }
    RestoreTtySettings();
}

// Putting the screen on the terminal. The cells are only ever written by the
// console; this sends the difference between what the terminal shows and
// what the cells hold, at the moments the console chooses (before a wait
// for a key, before the bell, at the end). The bytes besides the diff's are
// the set-up, the bell and the give-back of escape_sequences.h.
#include "presenter.h"

#include <cstring>

#include "escape_sequences.h"

namespace {

// Each write empties the buffer, and the most gathered for one write is a
// set-up and a render: they always fit.
static_assert(SequenceLength(TerminalSetUp) + RenderBytesMax <= OutputCapacity, "set-up and render fit");

void Append(Presenter& presenter, const char* bytes) {
    OutputBuffer& output = presenter.output;
    const size_t room = OutputCapacity - output.length;
    const size_t length = std::strlen(bytes);
    std::memcpy(output.bytes + output.length, bytes, length < room ? length : room);
    output.length += length < room ? length : room;
}

template <size_t N>
void Append(Presenter& presenter, const char* const (&sequences)[N]) {
    for (const char* sequence : sequences) Append(presenter, sequence);
}

bool Flush(Presenter& presenter, TerminalPort& port) {
    const size_t length = presenter.output.length;
    presenter.output.length = 0;
    return length == 0 || port.Write(presenter.output.bytes, length);
}

void SetUpTerminal(Presenter& presenter, TerminalPort& port) {
    int columns = ScreenColumns;
    int rows = ScreenRows;
    port.Size(columns, rows);
    Append(presenter, TerminalSetUp);
    ForgetView(presenter.view, columns, rows);
}

}  // namespace

bool StartPresenter(Presenter& presenter, TerminalPort& port, ColourMode mode, const GlyphTable& glyphs) {
    presenter.mode = mode;
    presenter.glyphs = &glyphs;
    presenter.output.length = 0;
    SetUpTerminal(presenter, port);
    return Flush(presenter, port);
}

bool PresentCells(Presenter& presenter, TerminalPort& port, const Cell* cells, CellPoint cursor, bool repaint) {
    if (repaint) SetUpTerminal(presenter, port);
    RenderScreen(presenter.view, cells, cursor.column, cursor.row, presenter.mode, presenter.output, *presenter.glyphs);
    return Flush(presenter, port);
}

bool SendBell(Presenter& presenter, TerminalPort& port) {
    Append(presenter, Bell);
    return Flush(presenter, port);
}

void SendGiveBack(Presenter& presenter, TerminalPort& port) {
    if (presenter.glyphs->switchesG0) Append(presenter, G0GiveBack);
    Append(presenter, TerminalGiveBack);
    Flush(presenter, port);
}

// Putting the screen on the terminal. The cells are only ever written by the
// console; this sends the difference between what the terminal shows and
// what the cells hold, at the moments the console chooses (before a wait
// for a key, before the bell, at the end). The bytes besides the diff's are
// the set-up, the bell and the restore of escape_sequences.h.
#include "presenter.h"

#include "escape_sequences.h"

namespace {

// Each write empties the buffer, and the most gathered for one write is a
// set-up and a render, or a render and the restore: they always fit.
static_assert(SetUpBytesMax + RenderBytesMax <= OutputCapacity, "set-up and render fit");
static_assert(RenderBytesMax + RestoreBytesMax <= OutputCapacity, "render and restore fit");
static_assert(SetUpBytesMax + RenderBytesMax + ProgressBytesMax <= OutputCapacity, "and the progress line after");

WriteStatus Flush(Presenter& presenter, TerminalPort& port) {
    const size_t length = presenter.output.length;
    presenter.output.length = 0;
    return length == 0 ? WriteStatus::Written : port.Write(presenter.output.bytes, length);
}

// The set-up, into the empty buffer or after what is there; `first` at the
// start only.
void SetUpTerminal(Presenter& presenter, TerminalPort& port, bool first) {
    int columns = ScreenColumns;
    int rows = ScreenRows;
    port.Size(columns, rows);
    AppendBytes(presenter.output, MakeSetUp(presenter.colouring, first).View());
    ForgetView(presenter.view, columns, rows);
}

}  // namespace

WriteStatus StartPresenter(Presenter& presenter, TerminalPort& port, ColourMode mode, const CursorColouring& colouring,
                           const GlyphTable& glyphs, bool eraseFillsBackground) {
    presenter.view.eraseFillsBackground = eraseFillsBackground;
    presenter.mode = mode;
    presenter.colouring = colouring;
    presenter.glyphs = &glyphs;
    presenter.cells = nullptr;
    presenter.progress = ProgressLine{};
    presenter.output.length = 0;
    SetUpTerminal(presenter, port, true);
    return Flush(presenter, port);
}

WriteStatus PresentCells(Presenter& presenter, TerminalPort& port, const Cell* cells, CellPoint cursor, bool repaint) {
    presenter.cells = cells;
    presenter.cursor = cursor;
    if (repaint) SetUpTerminal(presenter, port, false);
    ProgressLine& progress = presenter.progress;
    if (!progress.working) TakeDownProgressLine(progress, presenter.view, false);
    RenderScreen(presenter.view, cells, cursor.column, cursor.row, presenter.mode, presenter.output, *presenter.glyphs);
    if (progress.shown) DrawProgressLine(progress, presenter.view, presenter.output, *presenter.glyphs, true);
    return Flush(presenter, port);
}

WriteStatus PresentProgress(Presenter& presenter, TerminalPort& port, int64_t now) {
    DrawProgressLine(presenter.progress, presenter.view, presenter.output, *presenter.glyphs, false);
    presenter.progress.drawnAt = now;
    return Flush(presenter, port);
}

WriteStatus SendBell(Presenter& presenter, TerminalPort& port) {
    AppendString(presenter.output, Bell);
    return Flush(presenter, port);
}

void SendRestore(Presenter& presenter, TerminalPort& port, bool lastPicture) {
    OutputBuffer& output = presenter.output;
    const bool progressShown = presenter.progress.shown;
    TakeDownProgressLine(presenter.progress, presenter.view, true);
    if ((lastPicture || progressShown) && presenter.cells != nullptr) {
        RenderLastScreen(presenter.view, presenter.cells, presenter.cursor.column, presenter.cursor.row,
                         presenter.mode, output, *presenter.glyphs);
    }
    AppendBytes(output, MakeRestore(presenter.colouring, presenter.glyphs->switchesG0).View());
    Flush(presenter, port);
}

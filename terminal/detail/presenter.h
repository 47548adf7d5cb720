// Putting cells on a terminal port: what the terminal shows, the bytes on
// their way to it, and the procedures that send them. Every procedure that
// writes returns how the port took the bytes; those it did not take are
// dropped.
#pragma once

#include "cell_grid.h"
#include "progress_line.h"
#include "screen_diff.h"
#include "terminal_modes.h"
#include "terminal_port.h"

struct Presenter {
    TerminalView view;          // what the terminal shows, as far as it is known
    OutputBuffer output;        // bytes gathered for one write
    ColourMode mode;
    CursorColouring colouring;  // whether the cursor colour is taken, and how it is restored
    const GlyphTable* glyphs;   // the cells' glyphs in the terminal's character set
    const Cell* cells;          // the cells last presented, and their cursor: the picture left at the end
    CellPoint cursor;
    ProgressLine progress;      // the progress of a long file read, over the last row
};

// Takes the terminal's modes (keeping its own Alt mode first), clears it
// and forgets what it showed (the progress line too, and the record it
// followed), so that the next update paints every cell that fits, in
// `glyphs`; erasing where `eraseFillsBackground`.
WriteStatus StartPresenter(Presenter& presenter, TerminalPort& port, ColourMode mode, const CursorColouring& colouring,
                           const GlyphTable& glyphs, bool eraseFillsBackground);

// Sends what differs between the terminal and `cells`, then puts the
// terminal cursor at `cursor`. `repaint`: the terminal's picture is lost
// (a resize, a stop): its modes are set again, it is cleared and painted
// afresh. The progress line is taken down first once its work has ended,
// its row painted with the rest; while the work runs it is drawn again
// after the cells.
WriteStatus PresentCells(Presenter& presenter, TerminalPort& port, const Cell* cells, CellPoint cursor, bool repaint);

// Draws or changes the progress line, as it is at `now`.
WriteStatus PresentProgress(Presenter& presenter, TerminalPort& port, int64_t now);

// Sends the bell byte.
WriteStatus SendBell(Presenter& presenter, TerminalPort& port);

// Sends the bytes that restore the terminal's usual behaviour and its modes
// (G0 in ASCII first where the glyphs switch it), after the last picture
// (the cells last presented without the size notice, the cursor shown) when
// `lastPicture` or while the progress line is up: that is taken down even
// on a terminal that is gone, which after a hang-up from outside is often
// still there. A port that refuses them is not told twice.
void SendRestore(Presenter& presenter, TerminalPort& port, bool lastPicture);

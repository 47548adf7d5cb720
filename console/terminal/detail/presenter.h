// Putting cells on a terminal port: what the terminal shows, the bytes on
// their way to it, and the procedures that send them. Every procedure that
// writes returns false when the port could not take the bytes.
#pragma once

#include "cell_grid.h"
#include "screen_diff.h"
#include "terminal_port.h"

struct Presenter {
    TerminalView view;         // what the terminal shows, as far as it is known
    OutputBuffer output;       // bytes gathered for one write
    ColourMode mode;
    const GlyphTable* glyphs;  // the cells' glyphs in the terminal's character set
};

// Clears the terminal and forgets what it showed, so that the next update
// paints every cell that fits.
bool StartPresenter(Presenter& presenter, TerminalPort& port, ColourMode mode, const GlyphTable& glyphs);

// Sends what differs between the terminal and `cells`, then puts the
// terminal cursor at `cursor`. `repaint`: the terminal's picture is lost
// (a resize, a stop): it is cleared and painted afresh.
bool PresentCells(Presenter& presenter, TerminalPort& port, const Cell* cells, CellPoint cursor, bool repaint);

// Sends the bell byte.
bool SendBell(Presenter& presenter, TerminalPort& port);

// Sends the bytes that give the terminal its usual behaviour back, G0 in
// ASCII first where the glyphs switch it; a port that refuses them is not
// told twice.
void SendGiveBack(Presenter& presenter, TerminalPort& port);

// From "what the terminal shows" and "what the ScreenBuffer holds" to the
// bytes that bring the terminal up to date. Pure: no terminal, no globals.
#pragma once

#include <cstddef>
#include <cstdint>

#include "byte_buffer.h"
#include "cell_grid.h"
#include "character_set.h"

enum class ColourMode : uint8_t {
    Standard16,   // SGR 30-37 / 90-97 foreground, 40-47 background
    TrueColour,   // the exact PC palette as 24-bit colour
};

// The presenter's picture of the terminal. A cell it is not sure of (after a
// clear, a resize or a start) is marked unknown and is always rewritten.
struct TerminalView {
    Cell shown[ScreenCellCount];
    bool known[ScreenCellCount];
    int columns;          // terminal size; only cells inside it are drawn
    int rows;
    int cursorColumn;     // zero-based terminal cursor, -1 when unknown
    int cursorRow;
    int attribute;        // attribute the terminal's SGR state draws in, -1 unknown
    int cursorShown;      // the terminal cursor: 1 shown, 0 hidden, -1 unknown
    bool noticeShown;     // the size notice is on the terminal's last row (or, below the screen, a line to blank)
    G0 g0;                // the set the terminal's G0 holds; Either: not known
    // A trait of the terminal, not of its picture, so ForgetView keeps it:
    // it fills an erase with the current background (background_erase.h).
    bool eraseFillsBackground = false;
};

// The largest terminal size taken: what a terminal can report.
inline constexpr int TerminalSizeMax = 65535;

// Large enough for a full repaint of 2000 cells in the widest colour form.
inline constexpr size_t OutputCapacity = 160 * 1024;

// The most one RenderScreen appends; screen_diff.cpp proves the bound.
inline constexpr size_t RenderBytesMax = 120 * 1024;
static_assert(RenderBytesMax <= OutputCapacity, "a whole render fits in an empty buffer");

using OutputBuffer = ByteBuffer<OutputCapacity>;

// Forgets everything the terminal shows: all cells, the cursor, the colours
// and G0 become unknown, and the size notice is taken for not shown, for a
// terminal of the given size.
void ForgetView(TerminalView& view, int columns, int rows);

// Appends to `out` the bytes that make the terminal show `screen` with its
// cursor at zero-based (cursorColumn, cursorRow), and updates `view` to
// match; each cell's glyph as `glyphs` says. A terminal smaller than the
// screen shows what fits, and its last row the size notice instead, in the
// same glyphs; the cursor is hidden while the console cursor lies outside
// what is shown. Autowrap is off while the programs run, so writing never
// scrolls. Blanks that end a row are erased rather than written where the
// view's terminal fills an erase with the current background and its rows
// end where the screen's do. When `out` has less than RenderBytesMax bytes free, nothing is
// appended and the whole view is forgotten instead, so the next call, with
// room, repaints everything.
void RenderScreen(TerminalView& view, const Cell* screen, int cursorColumn, int cursorRow,
                  ColourMode mode, OutputBuffer& out, const GlyphTable& glyphs = Utf8CharacterSet.glyphs);

// The same for the picture a program leaves when it ends: the size notice
// taken down (the screen's row beneath it painted, or blanks below the
// screen), the cursor shown at the console cursor or the nearest cell shown.
void RenderLastScreen(TerminalView& view, const Cell* screen, int cursorColumn, int cursorRow,
                      ColourMode mode, OutputBuffer& out, const GlyphTable& glyphs = Utf8CharacterSet.glyphs);

// From "what the terminal shows" and "what the ScreenBuffer holds" to the
// bytes that bring the terminal up to date. Pure: no terminal, no globals.
#pragma once

#include <cstddef>
#include <cstdint>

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
    G0 g0;                // the set the terminal's G0 holds; Either: not known
};

// Large enough for a full repaint of 2000 cells in the widest colour form.
inline constexpr size_t OutputCapacity = 160 * 1024;

// The most one RenderScreen appends; screen_diff.cpp proves the bound.
inline constexpr size_t RenderBytesMax = 120 * 1024;
static_assert(RenderBytesMax <= OutputCapacity, "a whole render fits in an empty buffer");

struct OutputBuffer {
    uint8_t bytes[OutputCapacity];
    size_t length;
};

// Forgets everything: all cells, the cursor, the colours and G0 become
// unknown, for a terminal of the given size.
void ForgetView(TerminalView& view, int columns, int rows);

// Appends to `out` the bytes that make the terminal show `screen` with its
// cursor at zero-based (cursorColumn, cursorRow), clamped into the terminal,
// and updates `view` to match; each cell's glyph as `glyphs` says. Autowrap
// is off while the programs run, so writing never scrolls. When `out` has
// less than RenderBytesMax bytes free, nothing is appended and the whole
// view is forgotten instead, so the next call, with room, repaints
// everything.
void RenderScreen(TerminalView& view, const Cell* screen, int cursorColumn, int cursorRow,
                  ColourMode mode, OutputBuffer& out, const GlyphTable& glyphs = Utf8CharacterSet.glyphs);

// Appends the UTF-8 `text` at the terminal cursor in the terminal's
// character set: each character as the glyph of code page 775 that shows it
// (so '×' is the set's own, or 'x'), '?' for one code page 775 lacks; G0 is
// switched where the glyphs need it and `view` keeps track. For texts of the
// terminal side's own, not cells: returns the cells written, by which the
// caller moves the view's cursor on. Stops where `out` is full.
int AppendUtf8Text(TerminalView& view, const GlyphTable& glyphs, const char* text, OutputBuffer& out);

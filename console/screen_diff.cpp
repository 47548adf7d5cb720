// The presenter's diff: from what the terminal shows (TerminalView) and what
// the cells hold to the bytes that make the two agree.
//
// Everything it sends (ESC is 1Bh; numbers are decimal and 1-based):
//   ESC [ r ; c H        cursor to row r, column c
//   ESC [ r H            cursor to column 1 of row r
//   ESC [ H              cursor to the top-left cell
//   CR                   cursor to column 1 of the same row
//   ESC [ n C            cursor n columns right (ESC [ C for one)
//   ESC [ p ; ... m      colours, only the parts that change:
//                          0            reset, first, when the colours are unknown
//                          30-37        PC foreground 0-7    (Standard16)
//                          90-97        PC foreground 8-15   (Standard16)
//                          40-47        PC background 0-7    (Standard16)
//                          38;2;r;g;b   PC foreground        (TrueColour)
//                          48;2;r;g;b   PC background        (TrueColour)
//                          5 / 25       blink on / off
//   ESC [ ? 2026 h  ESC [ ? 25 l   before a large update: hold the picture, hide the cursor
//   ESC [ ? 25 h  ESC [ ? 2026 l   after it: show the cursor, release the picture
//   the UTF-8 glyphs of the cells
// Nothing else: no LF, no erasing, no scrolling, nothing past the terminal's
// right or bottom edge.
#include "screen_diff.h"

#include <cstring>

#include "codepage775.h"

namespace {

// One PC colour: its number in the terminal's colour order and its exact
// 24-bit form. PC 8-15 are the bright forms of terminal colours 0-7.
struct PcColour {
    uint8_t terminal;
    const char* rgb;
};

constexpr PcColour PcColours[16] = {
    {0, "0;0;0"},        // 0 black
    {4, "0;0;170"},      // 1 blue
    {2, "0;170;0"},      // 2 green
    {6, "0;170;170"},    // 3 cyan
    {1, "170;0;0"},      // 4 red
    {5, "170;0;170"},    // 5 magenta
    {3, "170;85;0"},     // 6 brown
    {7, "170;170;170"},  // 7 light grey
    {0, "85;85;85"},     // 8 dark grey
    {4, "85;85;255"},    // 9 light blue
    {2, "85;255;85"},    // 10 light green
    {6, "85;255;255"},   // 11 light cyan
    {1, "255;85;85"},    // 12 light red
    {5, "255;85;255"},   // 13 light magenta
    {3, "255;255;85"},   // 14 yellow
    {7, "255;255;255"},  // 15 white
};

constexpr char UpdateBegin[] = "\x1b[?2026h\x1b[?25l";
constexpr char UpdateEnd[] = "\x1b[?25h\x1b[?2026l";

constexpr size_t Length(const char* text) {
    size_t length = 0;
    while (text[length] != '\0') ++length;
    return length;
}

constexpr size_t LongestRgb() {
    size_t longest = 0;
    for (const PcColour& colour : PcColours) longest = Length(colour.rgb) > longest ? Length(colour.rgb) : longest;
    return longest;
}

// The capacity bound. Per changed cell RenderScreen sends one cursor move,
// one colour change and one glyph:
// - the move is the cheapest of several, the cursor address among them, so
//   it is never longer than the longest address (row <= 25, column <= 80);
// - the colour change has at most a reset, a 24-bit foreground and
//   background and a blink part;
// - a glyph is at most 3 bytes.
// Then one more move for the final cursor, the brackets of a large update,
// and the 2 bytes GlyphUtf8 may copy past the last glyph it writes.
constexpr size_t MoveBytesMax = Length("\x1b[25;80H");
constexpr size_t ColourBytesMax =
    Length("\x1b[0;38;2;") + LongestRgb() + Length(";48;2;") + LongestRgb() + Length(";25m");
constexpr size_t GlyphBytesMax = 3;
constexpr size_t RenderBytesBound = ScreenCellCount * (MoveBytesMax + ColourBytesMax + GlyphBytesMax) + MoveBytesMax +
                                    Length(UpdateBegin) + Length(UpdateEnd) + 2;
static_assert(RenderBytesBound <= RenderBytesMax, "one render fits in RenderBytesMax");

// A render in progress: the view it updates, the part of the screen inside
// the terminal, and where the next byte goes.
struct Render {
    TerminalView& view;
    const Cell* screen;
    ColourMode mode;
    int columns;
    int rows;
    uint8_t* at;
};

void PutText(Render& render, const char* text) {
    while (*text != '\0') *render.at++ = static_cast<uint8_t>(*text++);
}

// Writes 0-999 in decimal; the diff never needs more.
void PutNumber(Render& render, int number) {
    if (number >= 100) *render.at++ = static_cast<uint8_t>('0' + number / 100);
    if (number >= 10) *render.at++ = static_cast<uint8_t>('0' + number / 10 % 10);
    *render.at++ = static_cast<uint8_t>('0' + number % 10);
}

int Digits(int number) { return number >= 100 ? 3 : number >= 10 ? 2 : 1; }

int GlyphLength(uint8_t byte) {
    const char32_t glyph = Cp775Glyphs[byte];
    return glyph < 0x80 ? 1 : glyph < 0x800 ? 2 : 3;
}

int AddressCost(int column, int row) {
    if (column == 0 && row == 0) return 3;
    return 3 + Digits(row + 1) + (column == 0 ? 0 : 1 + Digits(column + 1));
}

int ForwardCost(int count) { return count == 1 ? 3 : 3 + Digits(count); }

bool Changed(const TerminalView& view, const Cell* screen, int index) {
    return !view.known[index] || view.shown[index].character != screen[index].character ||
           view.shown[index].attribute != screen[index].attribute;
}

// Whether any cell of the row's visible part needs writing, checked a whole
// row at a time, since most updates leave most rows alone.
bool RowChanged(const Render& render, int row) {
    const int first = row * ScreenColumns;
    const auto count = static_cast<size_t>(render.columns);
    return std::memchr(&render.view.known[first], false, count) != nullptr ||
           std::memcmp(&render.view.shown[first], &render.screen[first], count * sizeof(Cell)) != 0;
}

int CountChanged(const Render& render) {
    int changed = 0;
    for (int row = 0; row < render.rows; ++row) {
        if (!RowChanged(render, row)) continue;
        for (int column = 0; column < render.columns; ++column) {
            changed += Changed(render.view, render.screen, row * ScreenColumns + column) ? 1 : 0;
        }
    }
    return changed;
}

// What rewriting the cells [from, to) of a row as the terminal shows them
// costs, or more than `limit` when that is dearer, or when a cell is unknown
// or drawn in another attribute than the one the terminal will write in.
int RewriteCost(const TerminalView& view, int row, int from, int to, int attribute, int limit) {
    int cost = 0;
    for (int column = from; column < to; ++column) {
        const int index = row * ScreenColumns + column;
        if (!view.known[index] || view.shown[index].attribute != attribute) return limit + 1;
        cost += GlyphLength(view.shown[index].character);
        if (cost > limit) return cost;
    }
    return cost;
}

// A way to bring the cursor to a cell: the cursor address, or within the
// row (after a CR when `toColumn1`) cursor-forward or rewriting the cells.
struct Move {
    int cost;
    bool address;
    bool toColumn1;
    bool rewrite;
};

// Keeps `best` up to date with going right along the row from `from`; when
// already there, rewriting no cells costs nothing.
void ConsiderAlongRow(const TerminalView& view, int column, int row, int from, bool toColumn1, int attribute,
                      Move& best) {
    const int start = toColumn1 ? 1 : 0;
    const int forward = start + ForwardCost(column - from);
    if (forward < best.cost) best = {forward, false, toColumn1, false};
    const int rewrite = start + RewriteCost(view, row, from, column, attribute, best.cost - start - 1);
    if (rewrite < best.cost) best = {rewrite, false, toColumn1, true};
}

// The cheapest move to (column, row) when the terminal draws in `attribute`.
Move PlanMove(const TerminalView& view, int column, int row, int attribute) {
    Move best{AddressCost(column, row), true, false, false};
    if (view.cursorRow != row || view.cursorColumn < 0) return best;
    if (view.cursorColumn < column) ConsiderAlongRow(view, column, row, view.cursorColumn, false, attribute, best);
    ConsiderAlongRow(view, column, row, 0, true, attribute, best);
    return best;
}

void MakeMove(Render& render, int column, int row, const Move& move) {
    TerminalView& view = render.view;
    if (move.address) {
        PutText(render, "\x1b[");
        if (row != 0 || column != 0) PutNumber(render, row + 1);
        if (column != 0) {
            *render.at++ = ';';
            PutNumber(render, column + 1);
        }
        *render.at++ = 'H';
    } else {
        if (move.toColumn1) *render.at++ = '\r';
        const int from = move.toColumn1 ? 0 : view.cursorColumn;
        for (int at = from; move.rewrite && at < column; ++at) {
            render.at += GlyphUtf8(view.shown[row * ScreenColumns + at].character, render.at);
        }
        if (!move.rewrite && from < column) {
            PutText(render, "\x1b[");
            if (column - from > 1) PutNumber(render, column - from);
            *render.at++ = 'C';
        }
    }
    view.cursorColumn = column;
    view.cursorRow = row;
}

void PutColourPart(Render& render, bool& first, const char* prefix, const char* rgb, int number) {
    if (!first) *render.at++ = ';';
    first = false;
    if (render.mode == ColourMode::TrueColour && rgb != nullptr) {
        PutText(render, prefix);
        PutText(render, rgb);
    } else {
        PutNumber(render, number);
    }
}

// Sends only the parts of the colours that differ from what the terminal
// draws in; after a reset, foreground and background are always sent, since
// the terminal's own defaults are not the PC's.
void SetAttribute(Render& render, int attribute) {
    const int old = render.view.attribute;
    if (old == attribute) return;
    const int differ = old < 0 ? 0x7F | (attribute & 0x80) : (old ^ attribute);
    const PcColour& foreground = PcColours[attribute & 0x0F];
    const PcColour& background = PcColours[(attribute >> 4) & 0x07];
    bool first = true;
    PutText(render, "\x1b[");
    if (old < 0) PutColourPart(render, first, "", nullptr, 0);
    if ((differ & 0x0F) != 0) {
        const int base = (attribute & 0x08) != 0 ? 90 : 30;
        PutColourPart(render, first, "38;2;", foreground.rgb, base + foreground.terminal);
    }
    if ((differ & 0x70) != 0) PutColourPart(render, first, "48;2;", background.rgb, 40 + background.terminal);
    if ((differ & 0x80) != 0) PutColourPart(render, first, "", nullptr, (attribute & 0x80) != 0 ? 5 : 25);
    *render.at++ = 'm';
    render.view.attribute = attribute;
}

// Brings the cursor to (column, row) about to write in `attribute`, setting
// the colours before the move when that lets the move rewrite cells.
void Approach(Render& render, int column, int row, int attribute) {
    TerminalView& view = render.view;
    if (view.cursorColumn == column && view.cursorRow == row) {
        SetAttribute(render, attribute);
        return;
    }
    const Move now = PlanMove(view, column, row, view.attribute);
    if (attribute != view.attribute) {
        const Move later = PlanMove(view, column, row, attribute);
        if (later.cost < now.cost) {
            SetAttribute(render, attribute);
            MakeMove(render, column, row, later);
            return;
        }
    }
    MakeMove(render, column, row, now);
    SetAttribute(render, attribute);
}

// Writes one cell. Autowrap is off, so writing the terminal's last column
// leaves the cursor where terminals disagree: from then on it is unknown.
void WriteCell(Render& render, int column, int row) {
    TerminalView& view = render.view;
    const int index = row * ScreenColumns + column;
    const Cell cell = render.screen[index];
    Approach(render, column, row, cell.attribute);
    render.at += GlyphUtf8(cell.character, render.at);
    view.shown[index] = cell;
    view.known[index] = true;
    const bool lastColumn = column + 1 >= view.columns;
    view.cursorColumn = lastColumn ? -1 : column + 1;
    view.cursorRow = lastColumn ? -1 : row;
}

int Clamp(int value, int low, int high) { return value < low ? low : value > high ? high : value; }

}  // namespace

void ForgetView(TerminalView& view, int columns, int rows) {
    for (int index = 0; index < ScreenCellCount; ++index) {
        view.shown[index] = Cell{0, 0};
        view.known[index] = false;
    }
    view.columns = columns > 0 ? columns : 0;
    view.rows = rows > 0 ? rows : 0;
    view.cursorColumn = -1;
    view.cursorRow = -1;
    view.attribute = -1;
}

void RenderScreen(TerminalView& view, const Cell* screen, int cursorColumn, int cursorRow, ColourMode mode,
                  OutputBuffer& out) {
    if (out.length > OutputCapacity || OutputCapacity - out.length < RenderBytesMax) {
        ForgetView(view, view.columns, view.rows);
        return;
    }
    Render render{view, screen, mode, Clamp(view.columns, 0, ScreenColumns), Clamp(view.rows, 0, ScreenRows),
                  out.bytes + out.length};
    if (screen == nullptr || render.columns == 0 || render.rows == 0) return;
    if (view.attribute > 0xFF) view.attribute = -1;
    const bool large = CountChanged(render) > ScreenColumns;
    if (large) PutText(render, UpdateBegin);
    for (int row = 0; row < render.rows; ++row) {
        if (!RowChanged(render, row)) continue;
        for (int column = 0; column < render.columns; ++column) {
            if (Changed(view, screen, row * ScreenColumns + column)) WriteCell(render, column, row);
        }
    }
    const int column = Clamp(cursorColumn, 0, render.columns - 1);
    const int row = Clamp(cursorRow, 0, render.rows - 1);
    if (view.cursorColumn != column || view.cursorRow != row) {
        MakeMove(render, column, row, PlanMove(view, column, row, view.attribute));
    }
    if (large) PutText(render, UpdateEnd);
    out.length = static_cast<size_t>(render.at - out.bytes);
}

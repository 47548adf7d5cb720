// The presenter's diff: from what the terminal shows (TerminalView) and what
// the cells hold to the bytes that make the two agree.
//
// Everything it sends (escape_sequences.h names each part):
//   CSI r ; c H          cursor to row r, column c
//   CSI r H              cursor to column 1 of row r
//   CSI H                cursor to the top-left cell
//   CR                   cursor to column 1 of the same row
//   CSI n C              cursor n columns right (CSI C for one)
//   CSI p ; ... m        colours, only the parts that change:
//                          0            reset, first, when the colours are unknown
//                          30-37        PC foreground 0-7    (Standard16)
//                          90-97        PC foreground 8-15   (Standard16)
//                          40-47        PC background 0-7    (Standard16)
//                          38;2;r;g;b   PC foreground        (TrueColour)
//                          48;2;r;g;b   PC background        (TrueColour)
//                          5 / 25       blink on / off
//   HoldPicture          before a large update, and HideCursor where it is shown
//   ShowCursor           at the end, where the console cursor lies on the
//   / HideCursor           terminal and out from under the notice / where not,
//                          each only when the cursor is not so already
//   ReleasePicture       after a large update
//   NoticeColours        the size notice's reverse video, before its glyphs
//   SelectLineDrawing    G0 to the line-drawing set, before a glyph that needs it
//   SelectAscii          G0 back to ASCII, before a glyph that needs it
//   EraseToRowEnd        for blanks in one background that end a row, in
//                          place of them where that is exact and cheaper
//   the glyphs of the cells and of the size notice, in the terminal's
//   character set
// Nothing else: no LF, no other erasing, no scrolling, nothing past the
// terminal's right or bottom edge.
//
// The erase: CSI K blanks the cursor's cell and the rest of the terminal's
// row, in the current background on a terminal that fills an erase so, and
// in its own default colours elsewhere. So it stands for blanks only where
// the view says the terminal fills it so, where the terminal is no wider than
// the screen (wider, it would also colour the blanks beyond the screen, which
// show the terminal's own background), and where every cell from the cursor
// to the row's end is a blank in the one background the colours are set to.
// A row under the size notice is never drawn, so never erased; the row that
// the notice leaves when taken down is painted whole and may be.
//
// The size notice: on a terminal smaller than the screen the last row
// carries it, as wide as the screen or the terminal, over the screen's row
// beneath. That row is not drawn while the notice is up, and the notice
// stays until the size changes, which forgets the whole view: so the cells
// under it are unknown, and painted, whenever it goes. RenderLastScreen
// takes it down for the picture a program leaves.
#include "screen_diff.h"

#include <cstring>

#include "escape_sequences.h"
#include "pc_palette.h"
#include "size_notice.h"
#include "text.h"

namespace {

// The longest r;g;b of a colour: three numbers of up to three digits.
constexpr size_t RgbBytesMax = 3 * 3 + 2;

// The capacity bound. Per changed cell RenderScreen sends one cursor move,
// one colour change and one glyph:
// - the move is the cheapest of several, the cursor address among them, so
//   it is never longer than the longest address (row <= 25, column <= 80);
// - the colour change has at most a reset, a 24-bit foreground and
//   background and a blink part;
// - a switch of G0, in a set other than UTF-8;
// - a glyph is at most GlyphBytesMax bytes.
// An erase stands for the first cell it covers, and costs no more than the
// switch of G0 and the glyph that cell is allowed.
// Then one more move for the final cursor, the brackets of a large update,
// the cursor hidden and shown, the size notice (a move to its row, its
// colours and a screen's width of glyphs, each with a switch of G0) and the
// bytes PutGlyph may copy past the last glyph it writes.
// CSI 25 ; 80 H
constexpr size_t MoveBytesMax = SequenceLength(Csi) + 2 + 1 + 2 + 1;
constexpr size_t G0BytesMax = SequenceLength(SelectLineDrawing);
static_assert(SequenceLength(SelectAscii) == G0BytesMax, "both switches are as long");
static_assert(SequenceLength(EraseToRowEnd) <= G0BytesMax + GlyphBytesMax, "an erase costs no more than a cell");
// CSI 65535 H, then the colours of the notice, or of the blanks that take it
// down
constexpr size_t NoticeBytesMax = SequenceLength(Csi) + 5 + 1 +
                                  (SequenceLength(NoticeColours) > SequenceLength(ResetColours)
                                       ? SequenceLength(NoticeColours)
                                       : SequenceLength(ResetColours)) +
                                  ScreenColumns * (G0BytesMax + GlyphBytesMax);
static_assert(TerminalSizeMax <= 99999, "a row number has at most 5 digits");
// CSI 0 ; 38;2;r;g;b ; 48;2;r;g;b ; 25 m
constexpr size_t ColourBytesMax = SequenceLength(Csi) + 2 + SequenceLength(SgrForegroundRgb) + RgbBytesMax + 1 +
                                  SequenceLength(SgrBackgroundRgb) + RgbBytesMax + 3 + 1;
constexpr size_t RenderBytesBound = ScreenCellCount * (MoveBytesMax + ColourBytesMax + G0BytesMax + GlyphBytesMax) +
                                    MoveBytesMax + SequenceLength(HoldPicture) + SequenceLength(ReleasePicture) +
                                    SequenceLength(HideCursor) + SequenceLength(ShowCursor) + NoticeBytesMax +
                                    GlyphBytesMax - 1;
static_assert(RenderBytesBound <= RenderBytesMax, "one render fits in RenderBytesMax");

// What is written on the size notice's row.
enum class NoticeRow : uint8_t {
    Notice,  // the notice
    Blank,   // blanks, taking it down below the screen
};

// A render in progress: the view it updates, the part of the screen shown
// (inside the terminal, above the notice), the notice's row (-1: none) and
// where the next byte goes in the output buffer. The diff writes through
// this pointer of its own rather than the buffer's appends: the room for a
// whole render is proven above and looked at once, and a check of every
// byte would make a full repaint about a quarter slower.
struct Render {
    TerminalView& view;
    const Cell* screen;
    const GlyphTable& glyphs;
    ColourMode mode;
    int columns;
    int rows;
    int noticeRow;
    uint8_t* at;
};

void PutText(Render& render, const char* text) {
    while (*text != '\0') *render.at++ = static_cast<uint8_t>(*text++);
}

template <size_t N>
void PutText(Render& render, const char* const (&texts)[N]) {
    for (const char* text : texts) PutText(render, text);
}

// The diff's numbers are rows, columns, counts and colour parts.
void PutNumber(Render& render, int number) { render.at += WriteDecimal(static_cast<uint64_t>(number), render.at); }

int Digits(int number) {
    int digits = 1;
    for (; number >= 10; number /= 10) ++digits;
    return digits;
}

// Sends the glyph of a cell byte: a fixed-size copy, then on by its length.
void PutGlyph(Render& render, uint8_t byte) {
    const Glyph& glyph = render.glyphs.glyphs[byte];
    std::memcpy(render.at, glyph.bytes, sizeof glyph.bytes);
    render.at += glyph.length;
}

// Puts the set the glyph of `byte` needs into G0, when it is not there.
void SelectG0For(Render& render, uint8_t byte) {
    const G0 needed = render.glyphs.glyphs[byte].g0;
    if (needed == G0::Either || needed == render.view.g0) return;
    PutText(render, needed == G0::LineDrawing ? SelectLineDrawing : SelectAscii);
    render.view.g0 = needed;
}

// CSI and a final byte: a cursor move without numbers.
constexpr int BareMoveCost = static_cast<int>(SequenceLength(Csi)) + 1;

int AddressCost(int column, int row) {
    if (column == 0 && row == 0) return BareMoveCost;
    return BareMoveCost + Digits(row + 1) + (column == 0 ? 0 : 1 + Digits(column + 1));
}

int ForwardCost(int count) { return count == 1 ? BareMoveCost : BareMoveCost + Digits(count); }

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

// The cells to write, the notice's among them, counted only until there are
// more than `enough`: all that the choice of a large update needs.
int CountChanged(const Render& render, int enough) {
    int changed = render.noticeRow >= 0 ? render.columns : 0;
    for (int row = 0; row < render.rows && changed <= enough; ++row) {
        if (!RowChanged(render, row)) continue;
        for (int column = 0; column < render.columns; ++column) {
            changed += Changed(render.view, render.screen, row * ScreenColumns + column) ? 1 : 0;
        }
    }
    return changed;
}

// What rewriting the cells [from, to) of a row as the terminal shows them
// costs, or more than `limit` when that is dearer, or when a cell is unknown,
// drawn in another attribute than the one the terminal will write in, or
// needs the other set in G0.
int RewriteCost(const Render& render, int row, int from, int to, int attribute, int limit) {
    const TerminalView& view = render.view;
    int cost = 0;
    for (int column = from; column < to; ++column) {
        const int index = row * ScreenColumns + column;
        if (!view.known[index] || view.shown[index].attribute != attribute) return limit + 1;
        const Glyph& glyph = render.glyphs.glyphs[view.shown[index].character];
        if (glyph.g0 != G0::Either && glyph.g0 != view.g0) return limit + 1;
        cost += glyph.length;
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
void ConsiderAlongRow(const Render& render, int column, int row, int from, bool toColumn1, int attribute,
                      Move& best) {
    const int start = toColumn1 ? 1 : 0;
    const int forward = start + ForwardCost(column - from);
    if (forward < best.cost) best = {forward, false, toColumn1, false};
    const int rewrite = start + RewriteCost(render, row, from, column, attribute, best.cost - start - 1);
    if (rewrite < best.cost) best = {rewrite, false, toColumn1, true};
}

// The cheapest move to (column, row) when the terminal draws in `attribute`.
Move PlanMove(const Render& render, int column, int row, int attribute) {
    const TerminalView& view = render.view;
    Move best{AddressCost(column, row), true, false, false};
    if (view.cursorRow != row || view.cursorColumn < 0) return best;
    if (view.cursorColumn < column) ConsiderAlongRow(render, column, row, view.cursorColumn, false, attribute, best);
    ConsiderAlongRow(render, column, row, 0, true, attribute, best);
    return best;
}

void MakeMove(Render& render, int column, int row, const Move& move) {
    TerminalView& view = render.view;
    if (move.address) {
        render.at += WriteCursorAddress(column, row, render.at);
    } else {
        if (move.toColumn1) *render.at++ = ToColumnOne;
        const int from = move.toColumn1 ? 0 : view.cursorColumn;
        for (int at = from; move.rewrite && at < column; ++at) {
            PutGlyph(render, view.shown[row * ScreenColumns + at].character);
        }
        if (!move.rewrite && from < column) {
            PutText(render, Csi);
            if (column - from > 1) PutNumber(render, column - from);
            *render.at++ = CursorForwardFinal;
        }
    }
    view.cursorColumn = column;
    view.cursorRow = row;
}

// One part of a colour change: `number`, or for a colour in 24-bit colour
// `rgbPrefix` and the colour's exact value.
void PutColourPart(Render& render, bool& first, int number, const char* rgbPrefix = nullptr,
                   const PcColour* colour = nullptr) {
    if (!first) *render.at++ = ParameterSeparator;
    first = false;
    if (render.mode == ColourMode::TrueColour && colour != nullptr) {
        PutText(render, rgbPrefix);
        PutNumber(render, colour->red);
        *render.at++ = ParameterSeparator;
        PutNumber(render, colour->green);
        *render.at++ = ParameterSeparator;
        PutNumber(render, colour->blue);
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
    const PcColour& foreground = PcPalette[attribute & 0x0F];
    const PcColour& background = PcPalette[(attribute >> 4) & 0x07];
    bool first = true;
    PutText(render, Csi);
    if (old < 0) PutColourPart(render, first, SgrReset);
    if ((differ & 0x0F) != 0) {
        const int base = (attribute & 0x08) != 0 ? SgrBrightForeground : SgrForeground;
        PutColourPart(render, first, base + foreground.terminal, SgrForegroundRgb, &foreground);
    }
    if ((differ & 0x70) != 0) {
        PutColourPart(render, first, SgrBackground + background.terminal, SgrBackgroundRgb, &background);
    }
    if ((differ & 0x80) != 0) PutColourPart(render, first, (attribute & 0x80) != 0 ? SgrBlink : SgrSteady);
    *render.at++ = SgrFinal;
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
    const Move now = PlanMove(render, column, row, view.attribute);
    if (attribute != view.attribute) {
        const Move later = PlanMove(render, column, row, attribute);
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
    SelectG0For(render, cell.character);
    PutGlyph(render, cell.character);
    view.shown[index] = cell;
    view.known[index] = true;
    const bool lastColumn = column + 1 >= view.columns;
    view.cursorColumn = lastColumn ? -1 : column + 1;
    view.cursorRow = lastColumn ? -1 : row;
}

// Whether the cell shows nothing but its background.
bool Blank(const Render& render, Cell cell) {
    const Glyph& glyph = render.glyphs.glyphs[cell.character];
    return glyph.length == 1 && glyph.bytes[0] == ' ';
}

int Background(int attribute) { return (attribute >> 4) & 0x07; }

// The first column of the blanks in one background that end the row, where
// an erase may stand for them; the row's width where none may.
int ErasableFrom(const Render& render, int row) {
    const int end = render.columns;
    if (!render.view.eraseFillsBackground || render.view.columns > ScreenColumns) return end;
    const Cell* cells = &render.screen[row * ScreenColumns];
    const int background = Background(cells[end - 1].attribute);
    int from = end;
    while (from > 0 && Blank(render, cells[from - 1]) && Background(cells[from - 1].attribute) == background) --from;
    return from;
}

// Brings the cells [from, end of row) up to date, all of them blanks in one
// background: by an erase from the first changed one when the changed cells
// span more cells than the erase has bytes (writing them would cost at least
// a byte a cell, or a cursor move of as many bytes as the erase over a gap
// of unchanged ones), else by writing the changed ones. The colours already
// set serve when their background is the one.
void WriteBlanks(Render& render, int from, int row) {
    TerminalView& view = render.view;
    const int first = row * ScreenColumns;
    int changedFrom = from;
    while (changedFrom < render.columns && !Changed(view, render.screen, first + changedFrom)) ++changedFrom;
    int changedTo = render.columns;
    while (changedTo > changedFrom && !Changed(view, render.screen, first + changedTo - 1)) --changedTo;
    if (changedTo - changedFrom <= static_cast<int>(SequenceLength(EraseToRowEnd))) {
        for (int column = changedFrom; column < changedTo; ++column) {
            if (Changed(view, render.screen, first + column)) WriteCell(render, column, row);
        }
        return;
    }
    const int wanted = render.screen[first + changedFrom].attribute;
    const bool colourSet = view.attribute >= 0 && Background(view.attribute) == Background(wanted);
    Approach(render, changedFrom, row, colourSet ? view.attribute : wanted);
    PutText(render, EraseToRowEnd);
    for (int column = changedFrom; column < render.columns; ++column) {
        view.shown[first + column] = render.screen[first + column];
        view.known[first + column] = true;
    }
}

int Clamp(int value, int low, int high) { return value < low ? low : value > high ? high : value; }

// Writes the notice's row, from column 1 across the screen's width or the
// terminal's: the notice in reverse video, or, to take it down below the
// screen, blanks in the terminal's own colours. Its glyphs are the cells',
// so '×' is the set's own or its stand-in.
void WriteNoticeRow(Render& render, NoticeRow what) {
    TerminalView& view = render.view;
    const int row = render.noticeRow;
    const SizeNotice notice = MakeSizeNotice(view.columns, view.rows);
    MakeMove(render, 0, row, PlanMove(render, 0, row, view.attribute));
    PutText(render, what == NoticeRow::Notice ? NoticeColours : ResetColours);
    view.attribute = -1;
    for (int column = 0; column < render.columns; ++column) {
        const bool text = what == NoticeRow::Notice && static_cast<size_t>(column) < notice.length;
        const uint8_t character = text ? notice.bytes[column] : static_cast<uint8_t>(' ');
        SelectG0For(render, character);
        PutGlyph(render, character);
    }
    const bool lastColumn = render.columns >= view.columns;
    view.cursorColumn = lastColumn ? -1 : render.columns;
    view.cursorRow = lastColumn ? -1 : row;
    view.noticeShown = what == NoticeRow::Notice;
}

// Hides or shows the terminal cursor, unless it is so already.
void ShowTerminalCursor(Render& render, bool shown) {
    if (render.view.cursorShown == (shown ? 1 : 0)) return;
    PutText(render, shown ? ShowCursor : HideCursor);
    render.view.cursorShown = shown ? 1 : 0;
}

// Puts the terminal cursor at the console cursor and shows it; hides it when
// the console cursor is not shown, unless `nearest`: then it goes to the
// nearest cell shown.
void PlaceCursor(Render& render, int cursorColumn, int cursorRow, bool nearest) {
    TerminalView& view = render.view;
    const bool inside =
        cursorColumn >= 0 && cursorColumn < render.columns && cursorRow >= 0 && cursorRow < render.rows;
    if ((!inside && !nearest) || render.rows == 0) return ShowTerminalCursor(render, false);
    const int column = Clamp(cursorColumn, 0, render.columns - 1);
    const int row = Clamp(cursorRow, 0, render.rows - 1);
    if (view.cursorColumn != column || view.cursorRow != row) {
        MakeMove(render, column, row, PlanMove(render, column, row, view.attribute));
    }
    ShowTerminalCursor(render, true);
}

// A render of the screen, with the size notice on a small terminal while the
// program runs (`leaving` false), or, for the picture the program leaves,
// without it and with the cursor shown at the nearest cell.
void Present(TerminalView& view, const Cell* screen, int cursorColumn, int cursorRow, ColourMode mode,
             OutputBuffer& out, const GlyphTable& glyphs, bool leaving) {
    if (out.length > OutputCapacity || OutputCapacity - out.length < RenderBytesMax) {
        ForgetView(view, view.columns, view.rows);
        return;
    }
    const int columns = Clamp(view.columns, 0, ScreenColumns);
    if (screen == nullptr || columns == 0 || view.rows == 0) return;
    const bool small = TerminalTooSmall(view.columns, view.rows);
    const bool notice = small && !leaving;
    const bool noticeToWrite = notice ? !view.noticeShown : view.noticeShown && view.rows > ScreenRows;
    const int shownRows = Clamp(notice ? view.rows - 1 : view.rows, 0, ScreenRows);
    const int noticeRow = noticeToWrite ? view.rows - 1 : -1;
    Render render{view, screen, glyphs, mode, columns, shownRows, noticeRow, out.bytes + out.length};
    if (view.attribute > 0xFF) view.attribute = -1;
    const bool large = CountChanged(render, ScreenColumns) > ScreenColumns;
    if (large) {
        PutText(render, HoldPicture);
        ShowTerminalCursor(render, false);
    }
    for (int row = 0; row < render.rows; ++row) {
        if (!RowChanged(render, row)) continue;
        const int blanksFrom = ErasableFrom(render, row);
        for (int column = 0; column < blanksFrom; ++column) {
            if (Changed(view, screen, row * ScreenColumns + column)) WriteCell(render, column, row);
        }
        WriteBlanks(render, blanksFrom, row);
    }
    if (noticeToWrite) WriteNoticeRow(render, notice ? NoticeRow::Notice : NoticeRow::Blank);
    if (!notice) view.noticeShown = false;
    PlaceCursor(render, cursorColumn, cursorRow, leaving);
    if (large) PutText(render, ReleasePicture);
    out.length = static_cast<size_t>(render.at - out.bytes);
}

}  // namespace

void ForgetView(TerminalView& view, int columns, int rows) {
    for (int index = 0; index < ScreenCellCount; ++index) {
        view.shown[index] = Cell{0, 0};
        view.known[index] = false;
    }
    view.columns = Clamp(columns, 0, TerminalSizeMax);
    view.rows = Clamp(rows, 0, TerminalSizeMax);
    view.cursorColumn = -1;
    view.cursorRow = -1;
    view.attribute = -1;
    view.cursorShown = -1;
    view.noticeShown = false;
    view.g0 = G0::Either;
}

void RenderScreen(TerminalView& view, const Cell* screen, int cursorColumn, int cursorRow, ColourMode mode,
                  OutputBuffer& out, const GlyphTable& glyphs) {
    Present(view, screen, cursorColumn, cursorRow, mode, out, glyphs, false);
}

void RenderLastScreen(TerminalView& view, const Cell* screen, int cursorColumn, int cursorRow, ColourMode mode,
                      OutputBuffer& out, const GlyphTable& glyphs) {
    Present(view, screen, cursorColumn, cursorRow, mode, out, glyphs, true);
}

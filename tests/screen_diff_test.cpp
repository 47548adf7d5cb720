// The presenter's diff, checked by playing what it sends on the tests' strict
// terminal, taking only what the diff may rely on (cursor address, CR,
// cursor-forward, the erase to the row's end, colours, reverse video, UTF-8,
// autowrap off): it faults on
// anything else, on any write past its edges and on any use of a cursor
// position that real terminals disagree about.
#include "screen_diff.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "codepage775.h"
#include "escape_sequences.h"
#include "strict_terminal.h"

namespace {

// The PC colours as the terminal should receive them: colour numbers in the
// terminal's order, and the exact palette in 24-bit form.
constexpr int TerminalOrder[8] = {0, 4, 2, 6, 1, 5, 3, 7};
// Indexed by the PC's colour number, in which bit 0 is blue, bit 1 green, bit 2 red and bit 3
// bright. Entry 6 is the exception to the pattern: brown, AA5500, with half the green that AAAA00
// would have, so the entries can't be computed from the bits alone.
constexpr int PcPalette[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                               0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// TerminalOrder swaps the blue and red bits, since terminals count red as 1 and blue as 4, and the
// bright bit passes through unchanged. Yellow, 0Eh, becomes 8 + TerminalOrder[6] = 11, which the
// small updates below expect as SGR 93. The colour must lie in 0 to 15.
int ExpectedForeground(int colour, ColourMode mode) {
    if (mode == ColourMode::TrueColour) return PcPalette[colour];
    return IndexedColour((colour & 8) + TerminalOrder[colour & 7]);
}

// Takes 0 to 7, the three background bits of an attribute; the bit above them means blink, not a
// bright background. A larger number would index past TerminalOrder. Blue, 1, becomes 4, which
// goes out as SGR 44.
int ExpectedBackground(int colour, ColourMode mode) {
    return mode == ColourMode::TrueColour ? PcPalette[colour] : IndexedColour(TerminalOrder[colour]);
}

// A terminal in UTF-8 that takes only what the diff may send.
StrictTerminal MakeTerminal(int columns, int rows) {
    return StrictTerminal("UTF-8", columns, rows, Repertoire::ScreenDiff);
}

// For failure messages. The colours print as the terminal model holds them, so a 24-bit one reads
// as its palette entry in hex and an indexed one as IndexedColour encodes it, not as a PC
// attribute.
std::string Describe(const ShownCell& cell) {
    char text[80];
    std::snprintf(text, sizeof text, "U+%04X in %X/%X%s%s", static_cast<unsigned>(cell.glyph),
                  static_cast<unsigned>(cell.foreground), static_cast<unsigned>(cell.background),
                  cell.blink ? " blinking" : "", cell.reverse ? " reversed" : "");
    return text;
}

// The size notice as the test expects it, in characters.
std::u32string Notice(int columns, int rows) {
    // One element per terminal cell, so an index into the text is a column: U+00D7 takes one cell
    // though it is two bytes in UTF-8. For an 80 x 24 terminal the text is 39 characters long.
    std::u32string text = U"needs 80 \u00D7 25; this terminal is ";
    for (char digit : std::to_string(columns)) text += static_cast<char32_t>(digit);
    text += U" \u00D7 ";
    for (char digit : std::to_string(rows)) text += static_cast<char32_t>(digit);
    return text;
}

// One short dimension is enough: 200 x 10 and 79 x 25 both carry the notice, 80 x 25 does not.
bool TooSmall(const StrictTerminal& terminal) {
    return terminal.Columns() < ScreenColumns || terminal.Rows() < ScreenRows;
}

// What the terminal shows of a program: while it runs, a small terminal's
// last row carries the size notice; the picture it leaves has none (below
// the screen, the notice's row is blank in the terminal's own colours).
enum class Picture { Running, Left };

// What the cell at (column, row) of the terminal should be.
ShownCell Expected(const StrictTerminal& terminal, const Cell* screen, int column, int row, ColourMode mode,
                   Picture picture) {
    // The notice takes the terminal's last row, wherever that falls: over row 23 of the screen at
    // 80 x 24, but on row 29, below the whole screen, at 60 x 30.
    const bool noticeRow = TooSmall(terminal) && row == terminal.Rows() - 1;
    // The notice spans no more than the screen's width, so on a 200 x 10 terminal the columns from
    // 80 on are left untouched. Once the program has left, a notice row inside the screen drops
    // through to the screen's own cells below, while one under the screen is expected blank here.
    if (noticeRow && column < ScreenColumns && (picture == Picture::Running || row >= ScreenRows)) {
        const std::u32string notice = Notice(terminal.Columns(), terminal.Rows());
        // Past the end of the text the row goes on as blanks, reversed like the text while the
        // program runs. A terminal narrower than the text shows its beginning, as the caller asks
        // for no column beyond the edge.
        const bool text = picture == Picture::Running && column < static_cast<int>(notice.size());
        return ShownCell{text ? notice[static_cast<size_t>(column)] : U' ', DefaultColour, DefaultColour, false,
                         picture == Picture::Running};
    }
    if (column >= ScreenColumns || row >= ScreenRows) return ShownCell{};
    const Cell cell = screen[row * ScreenColumns + column];
    // The attribute holds the foreground in its low four bits, the background in the next three
    // and blink in the top one: 87h is colour 7 on 0, blinking. The character is a code page 775
    // code and is compared as the Unicode glyph it maps to.
    return ShownCell{Cp775Glyphs[cell.character], ExpectedForeground(cell.attribute & 0x0F, mode),
                    ExpectedBackground((cell.attribute >> 4) & 7, mode), (cell.attribute & 0x80) != 0};
}

// The terminal shows exactly the screen, as far as it fits, with the size
// notice as `picture` has it, has not been written beyond it, and its cursor
// stands at the console cursor, or is hidden while the console cursor lies
// outside what is shown (the picture left shows it at the nearest cell).
testing::AssertionResult Shows(const StrictTerminal& terminal, const Cell* screen, int cursorColumn, int cursorRow,
                               ColourMode mode, Picture picture = Picture::Running) {
    // Checked before the cells, so that a forbidden sequence is reported itself and not as some
    // wrong cell it led to.
    if (!terminal.Fault().empty()) return testing::AssertionFailure() << "the terminal faulted: " << terminal.Fault();
    for (int row = 0; row < terminal.Rows(); ++row) {
        for (int column = 0; column < terminal.Columns(); ++column) {
            const ShownCell& shown = terminal.CellAt(column, row);
            const ShownCell expected = Expected(terminal, screen, column, row, mode, picture);
            // A blank shows its background alone, so an erased one may stand for it.
            const bool erasedBlank = shown.foreground == ErasedColour && expected.glyph == U' ' && !expected.reverse;
            // An erased blank is excused its foreground and blink, which can't be seen on it. Its
            // background and reverse video must still match, so an erase in the wrong colour fails
            // here.
            if (shown.glyph != expected.glyph || (shown.foreground != expected.foreground && !erasedBlank) ||
                shown.background != expected.background || (shown.blink != expected.blink && !erasedBlank) ||
                shown.reverse != expected.reverse) {
                return testing::AssertionFailure()
                       << "cell (" << column << ", " << row << ") shows " << Describe(shown) << ", should be "
                       << Describe(expected);
            }
        }
    }
    // Large updates open with mode 2026 set and must end with it reset, or a terminal that honours
    // the mode could go on holding the picture back.
    if (terminal.Synchronised()) return testing::AssertionFailure() << "update left open";
    const int columns = std::min(terminal.Columns(), ScreenColumns);
    // While the program runs, the notice's row is no place for the cursor: at 60 x 20 the usable
    // rows are 0 to 18, so a cursor on row 19 must be hidden. At 1 x 1 this gives no rows at all,
    // so nothing counts as inside and the check returns before the clamp below, which needs at
    // least one row.
    const int rows = std::min(picture == Picture::Running && TooSmall(terminal) ? terminal.Rows() - 1 : terminal.Rows(),
                              ScreenRows);
    const bool inside = cursorColumn >= 0 && cursorColumn < columns && cursorRow >= 0 && cursorRow < rows;
    if (!inside && picture == Picture::Running) {
        if (!terminal.CursorShown()) return testing::AssertionSuccess();
        return testing::AssertionFailure() << "cursor shown, though (" << cursorColumn << ", " << cursorRow
                                           << ") is not on the terminal";
    }
    // This changes a position only for the picture left behind, since an outside cursor has
    // already been dealt with for a running program. With the cursor at (33, 21) and a 60 x 18
    // terminal, the nearest cell is (33, 17).
    const int column = std::clamp(cursorColumn, 0, columns - 1);
    const int row = std::clamp(cursorRow, 0, rows - 1);
    // A position may be unknown even when its numbers look right: after a write in the last column
    // with autowrap off, terminals disagree about where the cursor is. The diff has to address the
    // cursor again before it may rest there.
    if (!terminal.CursorKnown() || terminal.CursorColumn() != column || terminal.CursorRow() != row) {
        return testing::AssertionFailure() << "cursor at (" << terminal.CursorColumn() << ", " << terminal.CursorRow()
                                           << "), should be at (" << column << ", " << row << ")";
    }
    if (!terminal.CursorShown()) return testing::AssertionFailure() << "cursor left hidden";
    return testing::AssertionSuccess();
}

// Holds the two sides of the diff: the screen a test edits and the view, which remembers between
// renders what the terminal was sent. A test calls ForgetView with the terminal's size first, then
// alternates edits and renders, and plays every update on its terminal in order; leaving one out
// would part the view from what is shown.
class ScreenDiffTest : public testing::Test {
protected:
    // The table tests also call this by hand before each case to clear the last case's edits. It
    // leaves the view alone, so they follow it with ForgetView.
    void SetUp() override {
        std::fill(std::begin(screen), std::end(screen), Cell{0x20, 0x07});
        out->length = 0;
    }

    // Renders and hands back the bytes, leaving the buffer empty.
    std::string Render(int cursorColumn, int cursorRow, ColourMode mode) {
        // The output is copied out by its length and the buffer then emptied, so each string holds
        // one update and can be compared byte for byte. Tests that call RenderLastScreen or
        // RenderScreen directly have to manage the length themselves.
        RenderScreen(view, screen, cursorColumn, cursorRow, mode, *out);
        std::string bytes(reinterpret_cast<const char*>(out->bytes), out->length);
        out->length = 0;
        return bytes;
    }

    // The coordinates are the screen's, not the terminal's, so a cell that a small terminal can't
    // show may still be set. There is no range check: column 80 lands on column 0 of the next row,
    // which one test below makes use of.
    void Put(int column, int row, uint8_t character, uint8_t attribute) {
        screen[row * ScreenColumns + column] = Cell{character, attribute};
    }

    TerminalView view{};
    Cell screen[ScreenCellCount];
    std::unique_ptr<OutputBuffer> out = std::make_unique<OutputBuffer>();
};

// --- exact bytes for the small updates that matter ---

struct Edit {
    int column;
    int row;
    uint8_t character;
    uint8_t attribute;
};

// Each case renders three times: a blank screen with the cursor at home, then `before` with its
// cursor, which fixes the cursor and the colours in force, and last `edits`, whose bytes are
// compared.
struct SmallCase {
    const char* name;
    ColourMode mode;
    int columns;
    int rows;
    std::vector<Edit> before;  // drawn after a first paint of a blank screen in 07h
    int beforeColumn;
    int beforeRow;
    std::vector<Edit> edits;  // then these, and the bytes that must follow
    int cursorColumn;
    int cursorRow;
    const char* expected;
};

// Pins the choice between ways of saying the same thing, so a change in cost rules shows up here
// even when the picture stays right.
TEST_F(ScreenDiffTest, SmallUpdatesTakeTheCheapestBytes) {
    constexpr ColourMode S = ColourMode::Standard16;
    // Costs are in bytes. A gap of two blanks is rewritten, 2 against the 4 of ESC [ 2 C, while a
    // gap of five is skipped, 5 against 4. A frame glyph of three bytes ties with ESC [ C and is
    // skipped. Going back from column 50 to 20 takes CR and ESC [ 20 C, 6, rather than the 7 of
    // ESC [ 1;21 H. Cells whose colours differ from those in force can't simply be rewritten, so
    // they are stepped over.
    const SmallCase cases[] = {
        {"typed ASCII in place", S, 80, 25, {}, 0, 0, {{0, 0, 'x', 0x07}}, 1, 0, "x"},
        {"typed Lithuanian letter", S, 80, 25, {}, 0, 0, {{0, 0, 0xD0, 0x07}}, 1, 0, "\xC4\x85"},
        {"typed frame character", S, 80, 25, {}, 0, 0, {{0, 0, 0xC9, 0x07}}, 1, 0, "\xE2\x95\x94"},
        {"nothing changed", S, 80, 25, {}, 0, 0, {}, 0, 0, ""},
        {"cursor home along the row", S, 80, 25, {}, 5, 0, {}, 0, 0, "\r"},
        {"short gap rewritten", S, 80, 25, {}, 0, 0, {{2, 0, 'z', 0x07}}, 0, 0, "  z\r"},
        {"one wide glyph skipped", S, 80, 25, {{1, 0, 0xC4, 0x07}}, 1, 0, {{2, 0, 'x', 0x07}}, 3, 0, "\x1b[Cx"},
        {"longer gap skipped", S, 80, 25, {}, 0, 0, {{5, 0, 'y', 0x07}}, 0, 0, "\x1b[5Cy\r"},
        {"another row", S, 80, 25, {}, 0, 0, {{10, 5, 'x', 0x07}}, 11, 5, "\x1b[6;11Hx"},
        {"start of another row", S, 80, 25, {}, 0, 0, {{0, 3, 'x', 0x07}}, 1, 3, "\x1b[4Hx"},
        {"home from elsewhere", S, 80, 25, {}, 7, 9, {}, 0, 0, "\x1b[H"},
        {"only the colours that differ", S, 80, 25, {}, 0, 0, {{0, 0, 'x', 0x1F}}, 1, 0, "\x1b[97;44mx"},
        {"brown and yellow", S, 80, 25, {}, 0, 0, {{0, 0, 'x', 0x06}, {1, 0, 'y', 0x0E}}, 2, 0, "\x1b[33mx\x1b[93my"},
        {"blink on", S, 80, 25, {}, 0, 0, {{0, 0, 'x', 0x87}}, 1, 0, "\x1b[5mx"},
        {"blink off", S, 80, 25, {{0, 0, 'x', 0x87}}, 1, 0, {{1, 0, 'y', 0x07}}, 2, 0, "\x1b[25my"},
        {"gap in another colour is skipped", S, 80, 25, {{1, 0, 'a', 0x1F}, {2, 0, 'b', 0x1F}}, 0, 0,
         {{3, 0, 'c', 0x07}}, 0, 0, "\x1b[3C\x1b[37;40mc\r"},
        {"colour first, then the gap rewritten", S, 80, 25, {{0, 0, 'a', 0x1F}}, 1, 0, {{3, 0, 'c', 0x07}}, 4, 0,
         "\x1b[37;40m  c"},
        {"CR, then a rewrite", S, 80, 25, {}, 10, 0, {{1, 0, 'q', 0x07}}, 10, 0, "\r q\x1b[8C"},
        {"CR, then forward", S, 80, 25, {}, 50, 0, {{20, 0, 'q', 0x07}}, 50, 0, "\r\x1b[20Cq\x1b[29C"},
        {"last column leaves the cursor unsure", S, 80, 25, {}, 0, 0, {{79, 0, 'z', 0x07}}, 79, 0,
         "\x1b[79Cz\x1b[1;80H"},
        {"24-bit colours", ColourMode::TrueColour, 80, 25, {}, 0, 0, {{0, 0, 'x', 0x1F}}, 1, 0,
         "\x1b[38;2;255;255;255;48;2;0;0;170mx"},
        {"cursor right of a narrow terminal: hidden", S, 60, 20, {}, 0, 0, {{70, 3, 'x', 0x07}}, 70, 3, "\x1b[?25l"},
        {"cursor back from outside: shown", S, 60, 20, {}, 70, 3, {}, 5, 3, "\x1b[4;6H\x1b[?25h"},
        {"cursor under the size notice: hidden", S, 60, 20, {}, 0, 0, {}, 5, 19, "\x1b[?25l"},
        {"below a short terminal", S, 60, 20, {}, 0, 0, {{5, 22, 'x', 0x07}}, 0, 0, ""},
    };
    for (const SmallCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // Makes the next render a full paint for this size; without it the diff would run against
        // what the previous case left in the view.
        ForgetView(view, c.columns, c.rows);
        StrictTerminal terminal = MakeTerminal(c.columns, c.rows);
        terminal.Play(Render(0, 0, c.mode));
        for (const Edit& edit : c.before) Put(edit.column, edit.row, edit.character, edit.attribute);
        // Rendered even when `before` is empty, because it also moves the cursor to where the case
        // starts.
        terminal.Play(Render(c.beforeColumn, c.beforeRow, c.mode));
        for (const Edit& edit : c.edits) Put(edit.column, edit.row, edit.character, edit.attribute);
        const std::string bytes = Render(c.cursorColumn, c.cursorRow, c.mode);
        EXPECT_EQ(bytes, c.expected);
        // The bytes are played as well as compared, so an expectation in the table that is short
        // but draws the wrong picture fails too.
        terminal.Play(bytes);
        EXPECT_TRUE(Shows(terminal, screen, c.cursorColumn, c.cursorRow, c.mode));
    }
}

// --- the erase to the row's end, for the blanks that end a row ---

struct EraseCase {
    // The case draws "abcdefgh" at the start of row 3, then blanks the row from `from` to the
    // screen's edge and puts the cursor at `from`.
    const char* name;
    bool eraseFillsBackground;
    int columns;
    int rows;
    uint8_t blankAttribute;  // of the blanks that take the place of "abcdefgh" on row 3 from `from`
    int from;
    const char* expected;
};

TEST_F(ScreenDiffTest, BlanksThatEndARowAreErasedOnlyWhereThatIsExact) {
    // ESC [ K takes three bytes. From column 2 six letters have to go, so the erase is cheaper;
    // from column 5 it is three, a tie, and blanks are written. On an 81-column terminal the erase
    // would reach column 80, which is not the screen's. Attribute 0Ah differs from 07h in the
    // foreground alone, which a blank doesn't show, so no colours are sent for it.
    const EraseCase cases[] = {
        {"the rest of the row erased", true, 80, 25, 0x07, 2, "\x1b[4;3H\x1b[K"},
        {"colours set for the erase", true, 80, 25, 0x1E, 2, "\x1b[4;3H\x1b[93;44m\x1b[K"},
        {"only the background matters", true, 80, 25, 0x0A, 2, "\x1b[4;3H\x1b[K"},
        {"no more blanks than the erase's bytes: written", true, 80, 25, 0x07, 5, "\x1b[4;6H   \r\x1b[5C"},
        {"an erase in the terminal's own colours: written", false, 80, 25, 0x07, 2, "\x1b[4;3H      \rab"},
        {"a wider terminal: written", true, 81, 25, 0x07, 2, "\x1b[4;3H      \rab"},
        // after the size notice, whose colours are not the cells'
        {"a narrower terminal: erased to its edge", true, 60, 20, 0x07, 2, "\x1b[4;3H\x1b[0;37;40m\x1b[K"},
    };
    for (const EraseCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        ForgetView(view, c.columns, c.rows);
        // The view and the terminal must be told the same thing. If the diff counted on a filling
        // erase that the terminal did not perform, the erased cells would show the wrong
        // background.
        view.eraseFillsBackground = c.eraseFillsBackground;
        StrictTerminal terminal = MakeTerminal(c.columns, c.rows);
        terminal.SetEraseFillsBackground(c.eraseFillsBackground);
        for (int column = 0; column < 8; ++column) Put(column, 3, static_cast<uint8_t>('a' + column), 0x07);
        terminal.Play(Render(0, 0, ColourMode::Standard16));
        // Runs to the screen's edge, not just over the eight letters, so with a new background
        // such as 1Eh the blanks after them change too and the erase has the whole row's end to
        // cover.
        for (int column = c.from; column < ScreenColumns; ++column) Put(column, 3, ' ', c.blankAttribute);
        // The cursor goes to the first blank because an erase leaves it there, and no bytes are
        // needed to bring it back. Written blanks move it, which is why those cases end in CR and
        // a step or rewrite up to the column.
        const std::string bytes = Render(c.from, 3, ColourMode::Standard16);
        EXPECT_EQ(bytes, c.expected);
        terminal.Play(bytes);
        EXPECT_TRUE(Shows(terminal, screen, c.from, 3, ColourMode::Standard16));
    }
}

// A row under the size notice is not drawn, so not erased; the picture left
// paints it, and may erase its end, the notice's glyphs there with it.
TEST_F(ScreenDiffTest, RowUnderTheSizeNoticeIsErasedOnlyWhenTheNoticeGoes) {
    struct Size {
        int columns;
        int rows;
    };
    const Size sizes[] = {{80, 24}, {60, 18}, {60, 30}};
    for (const Size& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.columns << "x" << size.rows);
        SetUp();
        ForgetView(view, size.columns, size.rows);
        view.eraseFillsBackground = true;
        StrictTerminal terminal = MakeTerminal(size.columns, size.rows);
        terminal.SetEraseFillsBackground(true);
        // The last screen row that fits on the terminal. At 80 x 24 and 60 x 18 it lies under the
        // notice, as rows 23 and 17; at 60 x 30 it is row 24, well above the notice on row 29.
        const int last = std::min(size.rows, ScreenRows) - 1;
        for (int row = last - 1; row <= last; ++row) {
            for (int column = 0; column < ScreenColumns; ++column) Put(column, row, 'x', 0x2F);
        }
        terminal.Play(Render(0, 0, ColourMode::Standard16));
        for (int row = last - 1; row <= last; ++row) {
            for (int column = 3; column < ScreenColumns; ++column) Put(column, row, ' ', 0x1F);
        }
        const std::string bytes = Render(0, 0, ColourMode::Standard16);
        // Row last - 1 lies above the notice at each of the three sizes (22, 16 and 23 against 23,
        // 17 and 29), so its blank end is expected to be erased. What happens to the row under the
        // notice is judged by the picture, in the check that follows.
        EXPECT_EQ(bytes.find("\x1b[K") != std::string::npos, last - 1 < size.rows - 1) << bytes;
        terminal.Play(bytes);
        EXPECT_TRUE(Shows(terminal, screen, 0, 0, ColourMode::Standard16));
        // Continues from the same view, so this is a diff against the running picture, not a fresh
        // paint. It bypasses Render, hence the buffer emptied by hand.
        RenderLastScreen(view, screen, 0, 0, ColourMode::Standard16, *out);
        terminal.Play(std::string(reinterpret_cast<const char*>(out->bytes), out->length));
        out->length = 0;
        EXPECT_TRUE(Shows(terminal, screen, 0, 0, ColourMode::Standard16, Picture::Left));
    }
}

// Searching backwards from position 0 makes rfind a test of the prefix. The colours after the
// reset are spelled out in full, as nothing is known of those in force. Attribute CEh gives yellow
// (255, 255, 85) on red (170, 0, 0), and its top bit adds the 5 for blink.
TEST_F(ScreenDiffTest, FirstPaintStartsFromAResetAndUnknownCursor) {
    const std::string bracket = "\x1b[?2026h\x1b[?25l";
    ForgetView(view, 80, 25);
    EXPECT_EQ(Render(0, 0, ColourMode::Standard16).rfind(bracket + "\x1b[H\x1b[0;37;40m  ", 0), 0u);
    ForgetView(view, 80, 25);
    Put(0, 0, 'A', 0xCE);
    EXPECT_EQ(Render(0, 0, ColourMode::TrueColour).rfind(bracket + "\x1b[H\x1b[0;38;2;255;255;85;48;2;170;0;0;5mA", 0),
              0u);
}

TEST_F(ScreenDiffTest, OnlyLargeUpdatesAreBracketed) {
    ForgetView(view, 80, 25);
    Render(0, 0, ColourMode::Standard16);
    // Exactly 80 changed cells, a full row, still go out without the bracket; the case after it
    // changes 81.
    for (int column = 0; column < ScreenColumns; ++column) Put(column, 3, 'r', 0x07);
    const std::string row = Render(0, 0, ColourMode::Standard16);
    EXPECT_EQ(row.find("\x1b[?"), std::string::npos) << "one row is not a large update";

    // The loop goes one past the row on purpose: column 80 of row 4 is column 0 of row 5.
    for (int column = 0; column <= ScreenColumns; ++column) Put(column, 4, 's', 0x07);
    const std::string rowAndOne = Render(0, 0, ColourMode::Standard16);
    EXPECT_EQ(rowAndOne.rfind("\x1b[?2026h\x1b[?25l", 0), 0u);
    // The last 14 bytes are the 6 that show the cursor and the 8 that close the update. The cursor
    // comes back before the update closes, so both take effect together.
    EXPECT_EQ(rowAndOne.substr(rowAndOne.size() - 14), "\x1b[?25h\x1b[?2026l");
}

// The 24-bit form of every part changing in every cell, with the widest
// glyphs: the dearest screen there is stays within the proven bound.
TEST_F(ScreenDiffTest, DearestScreenStaysWithinTheBound) {
    // Neighbours differ in foreground, background and blink, so no cell can reuse the colours of
    // the one before. Rows have an even number of cells, so the alternation holds across row ends
    // too. The glyph is U+253C, three bytes in UTF-8.
    for (int index = 0; index < ScreenCellCount; ++index) {
        screen[index] = Cell{0xC5, static_cast<uint8_t>(index % 2 == 0 ? 0xFF : 0x6E)};
    }
    ForgetView(view, 80, 25);
    RenderScreen(view, screen, 79, 24, ColourMode::TrueColour, *out);
    // A lower bound, to show that the screen really is dear. The two kinds of cell take 41 and 38
    // bytes, glyph included, which is above 35 on average; if cells began to share colours, the
    // upper bound would prove little.
    EXPECT_GT(out->length, 35u * ScreenCellCount);
    EXPECT_LE(out->length, RenderBytesMax);
}

TEST_F(ScreenDiffTest, FullBufferForgetsTheViewInsteadOfOverflowing) {
    ForgetView(view, 80, 25);
    StrictTerminal terminal = MakeTerminal(80, 25);
    terminal.Play(Render(0, 0, ColourMode::Standard16));
    Put(10, 10, 'x', 0x1F);
    // Leaves one byte less than the room a render may need. The render must then add nothing, even
    // though this small edit would have fitted.
    out->length = OutputCapacity - RenderBytesMax + 1;
    RenderScreen(view, screen, 3, 3, ColourMode::Standard16, *out);
    EXPECT_EQ(out->length, OutputCapacity - RenderBytesMax + 1);
    out->length = 0;
    const std::string repaint = Render(3, 3, ColourMode::Standard16);
    // More bytes than the screen has cells means a full repaint. The edit was never sent, so a
    // view that had recorded it as shown would leave the terminal without it for good.
    EXPECT_GT(repaint.size(), static_cast<size_t>(ScreenCellCount));
    terminal.Play(repaint);
    EXPECT_TRUE(Shows(terminal, screen, 3, 3, ColourMode::Standard16));
}

// --- the size notice ---

// A screen whose every row is told apart: its letter, and bars like
// zorvik's on the first and the last row.
void RowsApart(Cell* screen) {
    // Row 0 is all 'a', row 23 all 'x' and row 24 all 'y', so a row drawn in the wrong place or
    // not at all shows in its letters.
    for (int row = 0; row < ScreenRows; ++row) {
        const uint8_t attribute = row == 0 || row == ScreenRows - 1 ? 0x70 : 0x1F;
        for (int column = 0; column < ScreenColumns; ++column) {
            screen[row * ScreenColumns + column] = Cell{static_cast<uint8_t>('a' + row), attribute};
        }
    }
}

// Handles one- and two-byte forms, enough for code points below U+0800. The notice needs no more:
// U+00D7 gives 0xC0 | 3 and 0x80 | 17h, the bytes C3 97.
std::string Utf8(const std::u32string& text) {
    std::string bytes;
    for (char32_t c : text) {
        if (c < 0x80) {
            bytes += static_cast<char>(c);
        } else {
            bytes += static_cast<char>(0xC0 | (c >> 6));
            bytes += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return bytes;
}

struct TerminalSize {
    int columns;
    int rows;
};

// zorvik's cursor in window 3.
constexpr int WindowCursorColumn = 33;
// On row 21 the cursor can be seen at 80 x 24, where the rows above the notice end at 22, but not
// at 60 x 18, so the sizes below cover both a shown and a hidden cursor.
constexpr int WindowCursorRow = 21;

TEST_F(ScreenDiffTest, SmallTerminalCarriesTheSizeNoticeOnItsLastRow) {
    RowsApart(screen);
    const TerminalSize sizes[] = {{80, 24}, {60, 18}, {79, 25}, {40, 30}, {200, 10},
                                  {81, 24}, {10, 3},  {1, 1},   {80, 1},  {1, 40}};
    for (const TerminalSize& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.columns << "x" << size.rows);
        ForgetView(view, size.columns, size.rows);
        StrictTerminal terminal = MakeTerminal(size.columns, size.rows);
        terminal.Play(Render(WindowCursorColumn, WindowCursorRow, ColourMode::Standard16));
        EXPECT_TRUE(Shows(terminal, screen, WindowCursorColumn, WindowCursorRow, ColourMode::Standard16));
        // The notice must be remembered like the cells are, or it would be sent again with every
        // update.
        EXPECT_EQ(Render(WindowCursorColumn, WindowCursorRow, ColourMode::Standard16), "");
    }
}

TEST_F(ScreenDiffTest, SizeNoticeIsOneReverseRunAcrossTheScreensWidth) {
    RowsApart(screen);
    ForgetView(view, 80, 24);
    const std::string bytes = Render(WindowCursorColumn, WindowCursorRow, ColourMode::Standard16);
    const std::string notice = Utf8(Notice(80, 24));
    EXPECT_EQ(notice, "needs 80 \xC3\x97 25; this terminal is 80 \xC3\x97 24");
    // Counted in characters, not bytes: the text fills 39 columns, leaving 41 blanks, while its
    // UTF-8 form is two bytes longer.
    const std::string blanks(80 - Notice(80, 24).size(), ' ');
    // The run starts with a reset before reverse video, so no screen colours carry into it. The
    // cursor address after it is one-based: 22;34 is row 21, column 33.
    EXPECT_NE(bytes.find("\x1b[24H\x1b[0;7m" + notice + blanks + "\x1b[22;34H\x1b[?25h\x1b[?2026l"), std::string::npos)
        << bytes.substr(bytes.size() - 100);
    // RowsApart fills row 23 with 'x', and the notice has no such letter, so finding one would
    // mean the hidden row was sent.
    EXPECT_EQ(bytes.find("x"), std::string::npos) << "screen row 24 lies under the notice";
}

// The window grows to 80 x 25: the notice, left on the terminal by the
// resize, is painted over by the screen's row 24, and row 25 appears.
TEST_F(ScreenDiffTest, SizeNoticeGoesWhenTheTerminalIsLargeEnough) {
    RowsApart(screen);
    const TerminalSize sizes[] = {{80, 24}, {60, 18}, {79, 25}, {1, 1}, {80, 1}};
    for (const TerminalSize& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.columns << "x" << size.rows);
        ForgetView(view, size.columns, size.rows);
        StrictTerminal terminal = MakeTerminal(size.columns, size.rows);
        terminal.Play(Render(WindowCursorColumn, WindowCursorRow, ColourMode::Standard16));
        ASSERT_TRUE(Shows(terminal, screen, WindowCursorColumn, WindowCursorRow, ColourMode::Standard16));
        // The terminal is not cleared here, unlike in the resize test further down. The old notice
        // is still among its cells, and the repaint itself has to cover it.
        terminal.Resize(80, 25);
        ForgetView(view, 80, 25);
        terminal.Play(Render(WindowCursorColumn, WindowCursorRow, ColourMode::Standard16));
        EXPECT_TRUE(Shows(terminal, screen, WindowCursorColumn, WindowCursorRow, ColourMode::Standard16));
    }
}

// The picture a program leaves: the notice's row painted from the screen,
// or blank below it, and the cursor shown at the nearest cell.
TEST_F(ScreenDiffTest, LastPictureTakesTheSizeNoticeDown) {
    RowsApart(screen);
    // 132 x 26 is large enough to have no notice, so there the last picture has none to take down.
    // At 60 x 30 the notice lies below the screen and its row must end up blank.
    const TerminalSize sizes[] = {{80, 24}, {60, 18}, {60, 30}, {132, 26}, {1, 1}, {80, 1}};
    for (const TerminalSize& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.columns << "x" << size.rows);
        ForgetView(view, size.columns, size.rows);
        StrictTerminal terminal = MakeTerminal(size.columns, size.rows);
        terminal.Play(Render(WindowCursorColumn, WindowCursorRow, ColourMode::Standard16));
        RenderLastScreen(view, screen, WindowCursorColumn, WindowCursorRow, ColourMode::Standard16, *out);
        terminal.Play(std::string(reinterpret_cast<const char*>(out->bytes), out->length));
        out->length = 0;
        EXPECT_TRUE(
            Shows(terminal, screen, WindowCursorColumn, WindowCursorRow, ColourMode::Standard16, Picture::Left));
    }
}

// --- random screens and edits, played on terminals of several sizes ---

using Random = std::mt19937;

// Both ends are included. The engine's sequence is fixed by its seed, but the distribution's use
// of it is up to the standard library, so a failing round may not recur with another one.
int Pick(Random& random, int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }

// Either anything at all, or a few colours in runs, the way programs draw.
void RandomScreen(Random& random, Cell* screen) {
    const bool wild = Pick(random, 0, 1) == 0;
    const uint8_t attributes[] = {0x07, 0x1F, 0x70, 0x74, 0x2F, 0x1E};
    uint8_t attribute = 0x07;
    for (int index = 0; index < ScreenCellCount; ++index) {
        if (wild) {
            screen[index] = Cell{static_cast<uint8_t>(Pick(random, 0, 255)),
                                 static_cast<uint8_t>(Pick(random, 0, 255))};
            continue;
        }
        // A new attribute is picked for one cell in 16 on average, which gives runs of one colour;
        // about a third of the cells are made blank outright. Together they leave room for
        // rewritten gaps and erased row ends, which wholly random cells seldom do.
        if (Pick(random, 0, 15) == 0) attribute = attributes[Pick(random, 0, 5)];
        const uint8_t character = Pick(random, 0, 2) == 0 ? 0x20 : static_cast<uint8_t>(Pick(random, 0x20, 0xFF));
        screen[index] = Cell{character, attribute};
    }
}

// Bounds are inclusive. Rows are copied from the top down, so each is read before it is
// overwritten; the other way round would spread the bottom row over the window. With top equal to
// bottom nothing is copied and the row is just blanked.
void ScrollUp(Cell* screen, int left, int top, int right, int bottom, uint8_t attribute) {
    for (int row = top; row < bottom; ++row) {
        for (int column = left; column <= right; ++column) {
            screen[row * ScreenColumns + column] = screen[(row + 1) * ScreenColumns + column];
        }
    }
    for (int column = left; column <= right; ++column) screen[bottom * ScreenColumns + column] = Cell{0x20, attribute};
}

// One of the changes programs make between two updates.
void RandomEdit(Random& random, Cell* screen, int& cursorColumn, int& cursorRow) {
    // Kind 6 changes no cell, so a round may consist of a cursor move or of nothing. The cursor
    // passed in must be on the screen, since a typed character is stored at it unchecked; the
    // moves made here keep it there.
    const int kind = Pick(random, 0, 6);
    const auto byte = [&] { return static_cast<uint8_t>(Pick(random, 0, 255)); };
    if (kind == 0) {  // a typed character
        screen[cursorRow * ScreenColumns + cursorColumn] = Cell{byte(), 0x07};
        // Past the last column it returns to the start of the same row, so it never leaves the
        // screen.
        cursorColumn = cursorColumn + 1 < ScreenColumns ? cursorColumn + 1 : 0;
    } else if (kind == 1) {  // a few cells here and there
        for (int n = Pick(random, 1, 12); n > 0; --n) {
            screen[Pick(random, 0, ScreenCellCount - 1)] = Cell{byte(), byte()};
        }
    } else if (kind == 2 || kind == 3) {  // a filled rectangle, or a window scrolled
        const int left = Pick(random, 0, ScreenColumns - 1);
        const int top = Pick(random, 0, ScreenRows - 1);
        const int right = Pick(random, left, ScreenColumns - 1);
        const int bottom = Pick(random, top, ScreenRows - 1);
        const Cell fill{byte(), byte()};
        // Uses the attribute of the fill alone, for the blank row that comes in. Returning here
        // also skips the chance of a cursor jump below.
        if (kind == 3) return ScrollUp(screen, left, top, right, bottom, fill.attribute);
        for (int row = top; row <= bottom; ++row) {
            for (int column = left; column <= right; ++column) screen[row * ScreenColumns + column] = fill;
        }
    } else if (kind == 4) {  // a run of cells takes new colours
        const int start = Pick(random, 0, ScreenCellCount - 1);
        const uint8_t attribute = byte();
        // Recolours from one to 40 cells and may run on into the next row; the minimum stops it at
        // the screen's last cell. The characters stay, so the diff has to notice a change of
        // attribute alone.
        for (int index = start; index < std::min(start + Pick(random, 1, 40), ScreenCellCount); ++index) {
            screen[index].attribute = attribute;
        }
    } else if (kind == 5) {  // a new screen
        RandomScreen(random, screen);
    }
    // One time in four the cursor jumps anywhere on the screen, including places a small terminal
    // can't show, so hiding and showing it gets exercised.
    if (Pick(random, 0, 3) == 0) {
        cursorColumn = Pick(random, 0, ScreenColumns - 1);
        cursorRow = Pick(random, 0, ScreenRows - 1);
    }
}

TEST_F(ScreenDiffTest, RandomUpdatesLeaveTheTerminalShowingTheScreen) {
    struct Size {
        int columns;
        int rows;
    };
    const Size sizes[] = {{80, 25}, {60, 20}, {132, 50}, {79, 24}, {81, 26}, {1, 1}, {80, 1}, {3, 40}};
    const ColourMode modes[] = {ColourMode::Standard16, ColourMode::TrueColour};
    for (const Size& size : sizes) {
        for (ColourMode mode : modes) {
            for (bool erase : {false, true}) {
                SCOPED_TRACE(testing::Message() << size.columns << "x" << size.rows
                                                << (mode == ColourMode::TrueColour ? " true colour" : " 16 colours")
                                                << (erase ? ", erasing" : ""));
                // Seeded by the size alone, so both colour modes and both erase settings go
                // through the same screens and edits. A failure in just one of them then points at
                // that setting.
                Random random(static_cast<unsigned>(size.columns * 1000 + size.rows));
                RandomScreen(random, screen);
                ForgetView(view, size.columns, size.rows);
                view.eraseFillsBackground = erase;
                StrictTerminal terminal = MakeTerminal(size.columns, size.rows);
                terminal.SetEraseFillsBackground(erase);
                int cursorColumn = 0;
                int cursorRow = 0;
                for (int round = 0; round < 60 && !HasFailure(); ++round) {
                    terminal.Play(Render(cursorColumn, cursorRow, mode));
                    // Stops at the first wrong picture: later updates are diffs on top of this
                    // one, and their failures would say nothing new.
                    ASSERT_TRUE(Shows(terminal, screen, cursorColumn, cursorRow, mode)) << "round " << round;
                    // With nothing changed there must be no bytes at all, which shows that the
                    // view has recorded the cells, the cursor and the notice just as they were
                    // sent.
                    ASSERT_EQ(Render(cursorColumn, cursorRow, mode), "") << "a second update with no change";
                    RandomEdit(random, screen, cursorColumn, cursorRow);
                }
            }
        }
    }
}

TEST_F(ScreenDiffTest, ResizeThenRepaintShowsWhatFits) {
    struct Change {
        int fromColumns;
        int fromRows;
        int toColumns;
        int toRows;
    };
    const Change resizes[] = {{80, 25, 60, 20}, {60, 20, 132, 50}, {132, 50, 80, 25}, {80, 25, 40, 30},
                              {80, 24, 80, 25}, {60, 18, 80, 25}, {60, 30, 80, 30}, {80, 25, 80, 24},
                              {80, 24, 1, 1},   {1, 1, 80, 25},   {40, 30, 40, 10}};
    // One generator serves all the resizes, so the screen in each depends on the cases before it;
    // reordering the list changes them.
    Random random(7);
    for (const Change& resize : resizes) {
        SCOPED_TRACE(testing::Message() << resize.toColumns << "x" << resize.toRows);
        RandomScreen(random, screen);
        ForgetView(view, resize.fromColumns, resize.fromRows);
        StrictTerminal terminal = MakeTerminal(resize.fromColumns, resize.fromRows);
        terminal.Play(Render(70, 22, ColourMode::Standard16));
        int cursorColumn = 70;
        int cursorRow = 22;
        // Edited between the two paints, so the repaint has to show the new screen and not the one
        // the view last saw.
        RandomEdit(random, screen, cursorColumn, cursorRow);
        terminal.Resize(resize.toColumns, resize.toRows);
        // Models a terminal whose contents are gone after the resize. ForgetView must come before
        // the next render, or the diff would skip cells it believes are still there.
        terminal.Clear();
        ForgetView(view, resize.toColumns, resize.toRows);
        terminal.Play(Render(cursorColumn, cursorRow, ColourMode::Standard16));
        EXPECT_TRUE(Shows(terminal, screen, cursorColumn, cursorRow, ColourMode::Standard16));
    }
}

TEST_F(ScreenDiffTest, CursorOutsideTheScreenIsHiddenAndInTheLastPictureShownAtTheNearestCell) {
    ForgetView(view, 80, 25);
    StrictTerminal terminal = MakeTerminal(80, 25);
    terminal.Play(Render(-5, 300, ColourMode::Standard16));
    EXPECT_TRUE(Shows(terminal, screen, -5, 300, ColourMode::Standard16));
    EXPECT_FALSE(terminal.CursorShown());
    terminal.Play(Render(1000, -1, ColourMode::Standard16));
    EXPECT_TRUE(Shows(terminal, screen, 1000, -1, ColourMode::Standard16));
    // The hidden cursor at (1000, -1) has to reappear at (79, 0), each coordinate clamped by
    // itself. The expected cell is written out below so that the check doesn't lean on the clamp
    // in Shows.
    RenderLastScreen(view, screen, 1000, -1, ColourMode::Standard16, *out);
    terminal.Play(std::string(reinterpret_cast<const char*>(out->bytes), out->length));
    EXPECT_TRUE(Shows(terminal, screen, 79, 0, ColourMode::Standard16, Picture::Left));
}

// The one parameterised sequence every writer of the terminal side shares:
// the shortest form, and no more than its bound for any int.
TEST(CursorAddress, TakesItsShortestFormAndStaysWithinItsBound) {
    // Row and column go out one-based, and a part equal to 1 is left out where the terminal's
    // default supplies it; a column needs its row spelled out first. Negative values count as 0.
    // The largest int becomes 2147483648, which an int can't hold, so the addition has to be done
    // in a wider type; that address is 24 bytes long.
    const struct {
        int column, row;
        std::string bytes;
    } cases[] = {
        {0, 0, "\x1b[H"},
        {0, 24, "\x1b[25H"},
        {79, 0, "\x1b[1;80H"},
        {79, 24, "\x1b[25;80H"},
        {-5, -1, "\x1b[H"},
        {2147483647, 2147483647, "\x1b[2147483648;2147483648H"},
    };
    for (const auto& c : cases) {
        // One byte more than the bound, filled with a marker. If the marker changes, the writer
        // has gone past its bound even though the length it returned looks right.
        uint8_t out[CursorAddressMax + 1];
        std::fill(std::begin(out), std::end(out), uint8_t{0xEE});
        const size_t length = WriteCursorAddress(c.column, c.row, out);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(out), length), c.bytes) << c.column << ", " << c.row;
        EXPECT_LE(length, CursorAddressMax);
        EXPECT_EQ(out[CursorAddressMax], 0xEE);
    }
}

}  // namespace

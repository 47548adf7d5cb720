// Screen painting against the cell array: runs, attributes, texts and frames
// relative to the console's window, including windows whose corners lie off
// the screen, cross each other or leave no columns.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "console.h"
#include "paint.h"
#include "scripted_terminal.h"

namespace {

// Window corners as zero-based 8-bit values, set straight as DrawFrame does.
struct Corners {
    int left, top, right, bottom;
};

void SetCorners(const Corners& c) {
    WindowTopLeft = CellPoint{static_cast<uint8_t>(c.left), static_cast<uint8_t>(c.top)};
    WindowBottomRight = CellPoint{static_cast<uint8_t>(c.right), static_cast<uint8_t>(c.bottom)};
}

Corners CurrentCorners() {
    return Corners{WindowTopLeft.column, WindowTopLeft.row, WindowBottomRight.column, WindowBottomRight.row};
}

// The console's cursor as a zero-based screen position, from what programs
// can read (the 8-bit sums wrap back to it whatever the corners are).
CellPoint CursorPosition() {
    return CellPoint{static_cast<uint8_t>(WindowTopLeft.column + CursorX() - 1),
                     static_cast<uint8_t>(WindowTopLeft.row + CursorY() - 1)};
}

// A whole screen of cells, to compare with ScreenBuffer.
using Screen = std::vector<Cell>;

Screen Snapshot() { return Screen(ScreenBuffer, ScreenBuffer + ScreenCellCount); }

// Fills every cell with a character of its own and attribute 07h, so that a
// changed character shows wherever it happens.
void FillPattern() {
    for (int i = 0; i < ScreenCellCount; ++i) ScreenBuffer[i] = Cell{static_cast<uint8_t>('!' + i % 90), 0x07};
}

// Expected cells: text from 1-based screen (column, row) on, along the row.
struct Run {
    int column, row;
    std::string chars;
};

Screen Expect(const Screen& before, const std::vector<Run>& runs, uint8_t attr, bool keepCharacters = false) {
    Screen after = before;
    for (const Run& run : runs) {
        for (size_t n = 0; n < run.chars.size(); ++n) {
            Cell& cell = after[static_cast<size_t>((run.row - 1) * ScreenColumns + run.column - 1 + static_cast<int>(n))];
            if (!keepCharacters) cell.character = static_cast<uint8_t>(run.chars[n]);
            cell.attribute = attr;
        }
    }
    return after;
}

// The 1-based screen cells where two screens differ, for failure messages.
std::string Differences(const Screen& expected, const Screen& actual) {
    std::string text;
    for (int i = 0; i < ScreenCellCount; ++i) {
        const Cell& e = expected[static_cast<size_t>(i)];
        const Cell& a = actual[static_cast<size_t>(i)];
        if (e.character != a.character || e.attribute != a.attribute) {
            text += "(" + std::to_string(i % ScreenColumns + 1) + "," + std::to_string(i / ScreenColumns + 1) + ") ";
        }
    }
    return text;
}

std::string Repeat(int count, char c) { return std::string(static_cast<size_t>(count), c); }

class PaintTest : public ::testing::Test {
protected:
    ScriptedTerminal terminal;
    void SetUp() override { AttachConsole(terminal); }
};

// A 10 x 4 window at screen columns 10-19, rows 5-8.
constexpr Corners Small{9, 4, 18, 7};

struct CellRunCase {
    const char* name;
    Corners window;
    int x, y, count;
    std::vector<Run> written;  // the cells a run of 'x' must cover, nothing else
};

const CellRunCase CellRunCases[] = {
    {"inside one row", Small, 3, 2, 4, {{12, 6, "xxxx"}}},
    {"past the right edge on to column 1 of the next row", Small, 8, 1, 5, {{17, 5, "xxx"}, {10, 6, "xx"}}},
    {"x > W starts in column x - kW of row y + k", Small, 25, 1, 2, {{14, 7, "xx"}}},
    {"x = 2W lands in the last column", Small, 20, 1, 1, {{19, 6, "x"}}},
    {"(1, H, 2W) writes exactly W cells", Small, 1, 4, 20, {{10, 8, Repeat(10, 'x')}}},
    {"stops after the bottom-right cell, no scrolling", Small, 9, 4, 5, {{18, 8, "xx"}}},
    {"y below the window", Small, 1, 5, 3, {}},
    {"x wrapping to a row below the window", Small, 41, 1, 3, {}},
    {"count 0", Small, 1, 1, 0, {}},
    {"count -1", Small, 1, 1, -1, {}},
    {"count -32768", Small, 1, 1, -32768, {}},
    {"count 32767 fills the rest of the window", Small, 1, 3, 32767, {{10, 7, Repeat(10, 'x')}, {10, 8, Repeat(10, 'x')}}},
    {"bottom row above the top row takes no cells", Corners{9, 7, 18, 4}, 1, 1, 5, {}},
    {"right edge left of the left edge takes no cells", Corners{18, 4, 9, 7}, 1, 1, 5, {}},
    {"x = 0 is left of the window: skipped, the run goes on", Small, 0, 2, 3, {{10, 6, "xx"}}},
    // Mended: W = 0 (a two-column window after DrawFrame) used to wrap for ever.
    {"window without columns ends, writes nothing", Corners{11, 4, 10, 7}, 1, 1, 5, {}},
    {"window without columns, x = 0", Corners{11, 4, 10, 7}, 0, 1, 5, {}},
    // Mended: corners past the screen's right and bottom edges.
    {"corners off the bottom-right keep to the screen", Corners{75, 22, 84, 27}, 1, 1, 60,
     {{76, 23, "xxxxx"}, {76, 24, "xxxxx"}, {76, 25, "xxxxx"}}},
    // Mended: a corner wrapped to 255 (EraseFrame at the left edge): no column of it is on the screen.
    {"left corner wrapped to 255", Corners{255, 4, 9, 7}, 1, 1, 40, {}},
    {"top corner wrapped to 255", Corners{9, 255, 18, 7}, 1, 1, 40, {}},
    // The 8-bit column: 255 + 1 is 0, a cell left of the window, then 1 again.
    {"x wraps from 255 to 0 in a 256-column window", Corners{0, 0, 255, 0}, 250, 1, 10, {{1, 1, "xxx"}}},
};

TEST_F(PaintTest, PutCellsWritesTheRunAndNothingElse) {
    for (const CellRunCase& c : CellRunCases) {
        SCOPED_TRACE(c.name);
        FillPattern();
        SetCorners(c.window);
        const CellPoint cursor = CursorPosition();
        const Screen expected = Expect(Snapshot(), c.written, 0x4E);
        PutCells(static_cast<uint8_t>(c.x), static_cast<uint8_t>(c.y), static_cast<int16_t>(c.count), 'x', 0x4E);
        EXPECT_EQ(Differences(expected, Snapshot()), "");
        EXPECT_EQ(CursorPosition().column, cursor.column);
        EXPECT_EQ(CursorPosition().row, cursor.row);
    }
}

TEST_F(PaintTest, PaintAttributesWalksTheSameCellsAndKeepsTheCharacters) {
    for (const CellRunCase& c : CellRunCases) {
        SCOPED_TRACE(c.name);
        FillPattern();
        SetCorners(c.window);
        const Screen expected = Expect(Snapshot(), c.written, 0x1F, true);
        PaintAttributes(static_cast<uint8_t>(c.x), static_cast<uint8_t>(c.y), static_cast<int16_t>(c.count), 0x1F);
        EXPECT_EQ(Differences(expected, Snapshot()), "");
    }
}

struct WriteAtCase {
    const char* name;
    Corners window;
    int x, y;
    std::string text;
    std::vector<Run> written;
};

const WriteAtCase WriteAtCases[] = {
    {"plain", Small, 2, 1, "abc", {{11, 5, "abc"}}},
    {"wraps at the right edge", Small, 8, 1, "abcdef", {{17, 5, "abc"}, {10, 6, "def"}}},
    {"cut at the bottom edge", Small, 9, 4, "abcd", {{18, 8, "ab"}}},
    {"empty text", Small, 1, 1, "", {}},
    {"at most 255 characters", Corners{0, 0, 79, 24}, 1, 1, Repeat(300, 'w'),
     {{1, 1, Repeat(80, 'w')}, {1, 2, Repeat(80, 'w')}, {1, 3, Repeat(80, 'w')}, {1, 4, Repeat(15, 'w')}}},
    // Columns 250-259 passed as 8 bits: 250-255 wrap to row 4, 256 is 0 (left of the window), then 1-3.
    {"column worked out in 16 bits, passed as 8", Corners{0, 0, 79, 24}, 250, 1, "abcdefghij",
     {{10, 4, "abcdef"}, {1, 1, "hij"}}},
};

TEST_F(PaintTest, WriteAtWritesTheTextCellByCell) {
    for (const WriteAtCase& c : WriteAtCases) {
        SCOPED_TRACE(c.name);
        FillPattern();
        SetCorners(c.window);
        const Screen expected = Expect(Snapshot(), c.written, 0x2F);
        WriteAt(static_cast<uint8_t>(c.x), static_cast<uint8_t>(c.y), Bytes(c.text), 0x2F);
        EXPECT_EQ(Differences(expected, Snapshot()), "");
    }
}

// The ring of a frame on the 1-based screen rectangle, as runs.
std::vector<Run> Ring(int left, int top, int right, int bottom, const std::string& f) {
    std::vector<Run> ring{{left, top, f[0] + Repeat(right - left - 1, f[1]) + f[2]},
                          {left, bottom, f[4] + Repeat(right - left - 1, f[1]) + f[5]}};
    for (int row = top + 1; row < bottom; ++row) {
        ring.push_back({left, row, std::string(1, f[3])});
        ring.push_back({right, row, std::string(1, f[3])});
    }
    return ring;
}

struct FrameCase {
    const char* name;
    int left, top, right, bottom;  // 1-based screen rectangle of the window
    std::string title;
    int titleColumn;  // 1-based screen column where the (cut) title starts
    std::string titleShown;
};

const FrameCase FrameCases[] = {
    {"30 columns: ' 1 ' in columns 14-16", 11, 3, 40, 10, " 1 ", 11 + 13, " 1 "},
    {"25 columns: ' 3 ' in columns 12-14", 27, 18, 51, 23, " 3 ", 27 + 11, " 3 "},
    {"title longer than W - 2 is cut and starts in column 2", 5, 5, 14, 8, "abcdefghijkl", 6, "abcdefgh"},
    {"title longer than 60 is cut to 60", 1, 1, 80, 25, Repeat(70, 't'), 11, Repeat(60, 't')},
    {"empty title", 1, 2, 80, 24, "", 1, ""},
    {"two rows: no sides", 3, 3, 12, 4, "ab", 7, "ab"},
};

TEST_F(PaintTest, DrawFrameDrawsTheRingCentresTheTitleAndShrinksTheWindow) {
    const std::string frame = "abcdef";
    for (const FrameCase& c : FrameCases) {
        SCOPED_TRACE(c.name);
        FillPattern();
        SetWindow(c.left, c.top, c.right, c.bottom);
        MoveCursor(2, 2);
        Screen expected = Expect(Snapshot(), Ring(c.left, c.top, c.right, c.bottom, frame), 0x1E);
        expected = Expect(expected, {{c.titleColumn, c.top, c.titleShown}}, 0x5F);
        DrawFrame(Bytes(c.title), Bytes(frame), 0x5F, 0x1E);
        EXPECT_EQ(Differences(expected, Snapshot()), "");  // the interior is untouched too
        EXPECT_EQ(WindowTopLeft.column, c.left);
        EXPECT_EQ(WindowTopLeft.row, c.top);
        EXPECT_EQ(WindowBottomRight.column, c.right - 2);
        EXPECT_EQ(WindowBottomRight.row, c.bottom - 2);
        if (c.bottom - c.top >= 2) {
            EXPECT_EQ(CursorPosition().column, c.left);
            EXPECT_EQ(CursorPosition().row, c.top);
        }
    }
}

TEST_F(PaintTest, ConsoleTextAfterDrawFrameWrapsAndScrollsInsideTheFrame) {
    SetWindow(11, 3, 15, 6);  // interior 3 x 2 at columns 12-14, rows 4-5
    DrawFrame(ByteView{}, Bytes("+-+|++"), 0x1E, 0x1E);
    WriteText(Bytes("abcdefgh"));  // "f" fills the bottom-right cell and scrolls the interior
    EXPECT_EQ(ScreenText(3, 11, 15), "+---+");
    EXPECT_EQ(ScreenText(4, 11, 15), "|def|");
    EXPECT_EQ(ScreenText(5, 11, 15), "|gh |");
    EXPECT_EQ(ScreenText(6, 11, 15), "+---+");
}

TEST_F(PaintTest, TwoColumnWindowGetsCornersAndSidesAndLeavesNoColumns) {
    FillPattern();
    SetWindow(20, 5, 21, 8);
    MoveCursor(2, 3);
    const Screen expected = Expect(Snapshot(), {{20, 5, "ac"}, {20, 6, "dd"}, {20, 7, "dd"}, {20, 8, "ef"}}, 0x1E);
    DrawFrame(Bytes(" 1 "), Bytes("abcdef"), 0x5F, 0x1E);
    EXPECT_EQ(Differences(expected, Snapshot()), "");
    EXPECT_EQ(WindowTopLeft.column, 20);
    EXPECT_EQ(WindowBottomRight.column, 19);
    EXPECT_EQ(CursorPosition().column, 20);  // (1, 1) lies outside a window without columns
    EXPECT_EQ(CursorPosition().row, 6);
    // The window left behind takes no cells, and painting into it ends.
    const Screen before = Snapshot();
    PutCells(1, 1, 100, 'z', 0x70);
    WriteAt(1, 1, Bytes("zzz"), 0x70);
    DrawFrame(Bytes("z"), Bytes("zzzzzz"), 0x70, 0x70);
    EXPECT_EQ(Differences(before, Snapshot()), "");
}

TEST_F(PaintTest, ShortFrameStringDrawsBlanksForTheMissingCharacters) {
    FillPattern();
    SetWindow(5, 5, 8, 7);
    const Screen expected = Expect(Snapshot(), Ring(5, 5, 8, 7, "ab    "), 0x1E);
    DrawFrame(ByteView{}, Bytes("ab"), 0x1E, 0x1E);
    EXPECT_EQ(Differences(expected, Snapshot()), "");
}

struct EraseCase {
    const char* name;
    Corners window;
    std::vector<Run> written;  // blanks in CurrentAttribute
};

const EraseCase EraseCases[] = {
    {"the ring around the window", Corners{10, 5, 19, 8}, Ring(10, 5, 21, 10, "      ")},
    // Mended: growing past the right and bottom edges; only the ring's on-screen cells are written.
    {"at the bottom-right edge", Corners{70, 20, 79, 24}, {{70, 20, Repeat(11, ' ')}, {70, 21, " "}, {70, 22, " "},
                                                           {70, 23, " "}, {70, 24, " "}, {70, 25, " "}}},
    // Mended: growing past the top and left edges wraps the corners to 255; nothing is written.
    {"at the top-left edge", Corners{0, 0, 9, 4}, {}},
    {"the whole screen", Corners{0, 0, 79, 24}, {}},
};

TEST_F(PaintTest, EraseFrameBlanksTheRingAndRestoresTheWindow) {
    for (const EraseCase& c : EraseCases) {
        SCOPED_TRACE(c.name);
        FillPattern();
        SetCorners(c.window);
        CurrentAttribute = 0x2A;
        const Screen expected = Expect(Snapshot(), c.written, 0x2A);
        EraseFrame();
        EXPECT_EQ(Differences(expected, Snapshot()), "");
        const Corners after = CurrentCorners();
        EXPECT_EQ(after.left, c.window.left);
        EXPECT_EQ(after.top, c.window.top);
        EXPECT_EQ(after.right, c.window.right);
        EXPECT_EQ(after.bottom, c.window.bottom);
        EXPECT_EQ(CursorX(), 1);
        EXPECT_EQ(CursorY(), 1);
    }
}

TEST_F(PaintTest, EraseFrameUndoesDrawFrame) {
    FillPattern();
    SetWindow(27, 18, 51, 23);
    const Screen expected = Expect(Snapshot(), Ring(27, 18, 51, 23, "      "), 0x07);
    DrawFrame(Bytes(" 3 "), Bytes("abcdef"), 0x5F, 0x2F);
    EraseFrame();
    EXPECT_EQ(Differences(expected, Snapshot()), "");
    EXPECT_EQ(WindowTopLeft.column, 27);
    EXPECT_EQ(WindowBottomRight.row, 21);
}

// --- random corners and arguments ------------------------------------------

// A corner value: mostly near the screen, sometimes anywhere in 8 bits.
int RandomCorner(std::mt19937& random, int screenSize) {
    std::uniform_int_distribution<int> anywhere(0, 255);
    std::uniform_int_distribution<int> near(0, screenSize + 2);
    return random() % 4 == 0 ? anywhere(random) : near(random);
}

bool OnScreenAndInside(int column, int row, int left, int top, int right, int bottom) {
    return column >= left && column <= right && row >= top && row <= bottom;
}

// Where a run must land in a window that lies on the screen: the cells from
// its start on, in the window's reading order, up to the bottom-right cell.
Screen ModelRun(const Screen& before, const Corners& w, int x, int y, int count, uint8_t ch, uint8_t attr) {
    Screen after = before;
    const int width = w.right - w.left + 1;
    const int height = w.bottom - w.top + 1;
    const int start = (y - 1 + (x - 1) / width) * width + (x - 1) % width;
    for (int at = start; at < start + count && at < width * height; ++at) {
        after[static_cast<size_t>((w.top + at / width) * ScreenColumns + w.left + at % width)] = Cell{ch, attr};
    }
    return after;
}

TEST_F(PaintTest, RandomCornersAndArgumentsStayInsideTheWindowAndTheScreen) {
    std::mt19937 random(775);
    std::uniform_int_distribution<int> coordinate(0, 255);
    std::uniform_int_distribution<int> count(-40000, 40000);
    std::uniform_int_distribution<int> operation(0, 4);
    for (int round = 0; round < 20000; ++round) {
        const Corners w{RandomCorner(random, ScreenColumns), RandomCorner(random, ScreenRows),
                        RandomCorner(random, ScreenColumns), RandomCorner(random, ScreenRows)};
        const int x = random() % 3 == 0 ? coordinate(random) : 1 + static_cast<int>(random() % 90);
        const int y = random() % 3 == 0 ? coordinate(random) : 1 + static_cast<int>(random() % 30);
        const int n = random() % 2 == 0 ? static_cast<int16_t>(count(random)) : static_cast<int>(random() % 300);
        const int op = operation(random);
        SCOPED_TRACE(testing::Message() << "round " << round << " op " << op << " corners " << w.left << ","
                                        << w.top << "," << w.right << "," << w.bottom << " x " << x << " y " << y
                                        << " n " << n);
        FillPattern();
        SetCorners(w);
        const Screen before = Snapshot();
        const CellPoint cursor = CursorPosition();
        std::string text(static_cast<size_t>(std::max(n, 0) % 300), 'q');
        int most = std::max(n, 0);  // cells the call may change at most
        // EraseFrame draws on the ring one cell outside the window.
        const int grow = op == 4 ? 1 : 0;
        const Corners area{static_cast<uint8_t>(w.left - grow), static_cast<uint8_t>(w.top - grow),
                           static_cast<uint8_t>(w.right + grow), static_cast<uint8_t>(w.bottom + grow)};
        const auto cx = static_cast<uint8_t>(x);
        const auto cy = static_cast<uint8_t>(y);
        const auto cn = static_cast<int16_t>(n);
        switch (op) {
            case 0:
                PutCells(cx, cy, cn, 'q', 0x4E);
                break;
            case 1:
                PaintAttributes(cx, cy, cn, 0x4E);
                break;
            case 2:
                WriteAt(cx, cy, Bytes(text), 0x4E);
                most = static_cast<int>(std::min<size_t>(text.size(), 255));
                break;
            case 3:
                DrawFrame(Bytes(text), Bytes("qqqqqq"), 0x4E, 0x4E);
                most = ScreenCellCount;
                break;
            default:
                EraseFrame();
                most = ScreenCellCount;
                break;
        }
        const Screen after = Snapshot();
        int changed = 0;
        for (int i = 0; i < ScreenCellCount; ++i) {
            const Cell& b = before[static_cast<size_t>(i)];
            const Cell& a = after[static_cast<size_t>(i)];
            if (b.character == a.character && b.attribute == a.attribute) continue;
            ++changed;
            ASSERT_TRUE(OnScreenAndInside(i % ScreenColumns, i / ScreenColumns, area.left, area.top, area.right, area.bottom))
                << "cell " << i % ScreenColumns << "," << i / ScreenColumns << " changed outside the window";
            if (op == 1) {
                ASSERT_EQ(a.character, b.character);
            }
        }
        ASSERT_LE(changed, most);
        if (op <= 2) {
            const Corners now = CurrentCorners();
            ASSERT_TRUE(now.left == w.left && now.top == w.top && now.right == w.right && now.bottom == w.bottom);
            ASSERT_TRUE(CursorPosition().column == cursor.column && CursorPosition().row == cursor.row);
        }
        // A window on the screen, a start that does not wrap y past 255: the run is the model's.
        const bool plainWindow = w.left <= w.right && w.right < ScreenColumns && w.top <= w.bottom && w.bottom < ScreenRows;
        if (op == 0 && plainWindow && x >= 1 && y >= 1 && y + (x - 1) / (w.right - w.left + 1) <= 255) {
            ASSERT_EQ(Differences(ModelRun(before, w, x, y, n, 'q', 0x4E), after), "");
        }
    }
}

}  // namespace

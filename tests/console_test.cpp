// The console driven through a scripted terminal; the cell array is read back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "console.h"
#include "console_state.h"
#include "scripted_terminal.h"
#include "terminal.h"
#include "tmux_pane.h"

namespace {

class ConsoleTest : public ::testing::Test {
protected:
    ScriptedTerminal terminal;
    void SetUp() override { AttachConsole(terminal); }
    void Keys(std::vector<std::string> chunks) { terminal.Feed(std::move(chunks)); }
};

struct WriteCase {
    const char* name;
    int left, top, right, bottom;  // window, screen coordinates
    int x, y;                      // cursor before
    std::string bytes;
    int expectX, expectY;          // cursor after
    int row;                       // screen row to look at
    std::string rowText;           // its text from the window's left edge
};

const WriteCase WriteCases[] = {
    {"plain", 1, 1, 80, 25, 1, 1, "abc", 4, 1, 1, "abc "},
    {"backspace moves left, erases nothing", 1, 1, 80, 25, 1, 1, "ab\b", 2, 1, 1, "ab "},
    {"backspace stops in column 1", 5, 5, 20, 8, 1, 2, "\b\bq", 2, 2, 6, "q "},
    {"carriage return", 1, 1, 80, 25, 1, 1, "abc\rX", 2, 1, 1, "Xbc"},
    {"line feed keeps the column", 1, 1, 80, 25, 1, 1, "ab\nc", 4, 2, 2, "  c"},
    {"wraps at the window's right edge", 10, 5, 14, 9, 1, 1, "abcdefg", 3, 2, 6, "fg   "},
    {"bottom-right cell scrolls at once", 10, 5, 14, 6, 5, 2, "Z", 1, 2, 5, "    Z"},
    {"line feed on the bottom row scrolls", 10, 5, 14, 6, 1, 1, "ab\n\ncd", 5, 2, 6, "  cd "},
};

TEST_F(ConsoleTest, WriteTextByteRules) {
    for (const WriteCase& c : WriteCases) {
        SCOPED_TRACE(c.name);
        AttachConsole(terminal);
        // Mark screen row 4, above every window here, to show what scrolling leaves alone.
        for (int column = 1; column <= 80; ++column) ScreenCell(column - 1, 3)->character = '.';
        SetWindow(c.left, c.top, c.right, c.bottom);
        MoveCursor(c.x, c.y);
        WriteText(Bytes(c.bytes));
        EXPECT_EQ(CursorX(), c.expectX);
        EXPECT_EQ(CursorY(), c.expectY);
        EXPECT_EQ(ScreenText(c.row, c.left, c.left + static_cast<int>(c.rowText.size()) - 1), c.rowText);
        EXPECT_EQ(ScreenText(4, 1, 9), std::string(9, '.'));  // scrolling stays inside the window
    }
}

// Windows for writing a text whole and a byte at a time: the corners set
// directly, as the programs may, so that they may lie off the screen or
// cross, and the cursor left anywhere on the screen.
struct RawWindow {
    const char* name;
    CellPoint topLeft, bottomRight, cursor;
};

const RawWindow RawWindows[] = {
    {"the whole screen", {0, 0}, {79, 24}, {70, 23}},
    {"the text panel", {20, 2}, {59, 21}, {20, 21}},
    {"one column", {5, 3}, {5, 9}, {5, 9}},
    {"one cell", {79, 24}, {79, 24}, {79, 24}},
    {"right and bottom off the screen", {70, 20}, {200, 90}, {75, 22}},
    {"the cursor outside, left and above", {30, 10}, {40, 15}, {2, 1}},
    {"the cursor outside, right and below", {30, 10}, {40, 15}, {60, 20}},
    {"corners crossed", {50, 10}, {40, 15}, {45, 12}},
};

// Printable runs of every length up to a window's width and more, between
// the control bytes in every order; a printable byte first, so that nothing
// has brought a cursor left outside the window in before.
std::string MixedText() {
    std::string text = "x";
    uint32_t state = 7;
    for (int n = 0; n < 400; ++n) {
        state = state * 1103515245u + 12345u;
        const uint32_t pick = (state >> 16) % 10;
        if (pick < 4) {
            text += "\b\r\n\a"[pick];
        } else {
            text += std::string((state >> 20) % 90, static_cast<char>('!' + n % 90));
        }
    }
    return text;
}

TEST_F(ConsoleTest, TextWrittenWholeOrAByteAtATimeLeavesTheSameCells) {
    const std::string text = MixedText();
    for (const RawWindow& window : RawWindows) {
        SCOPED_TRACE(window.name);
        Cell byBytes[ScreenCellCount];
        CellPoint cursorByBytes{};
        for (const bool whole : {false, true}) {
            AttachConsole(terminal);
            for (int index = 0; index < ScreenCellCount; ++index) {
                ScreenBuffer[index] = Cell{static_cast<uint8_t>('A' + index % 26), static_cast<uint8_t>(index % 128)};
            }
            MoveCursor(window.cursor.column + 1, window.cursor.row + 1);  // in the whole screen
            WindowTopLeft = window.topLeft;
            WindowBottomRight = window.bottomRight;
            CurrentAttribute = 0x1E;
            if (whole) {
                WriteText(Bytes(text));
                EXPECT_EQ(std::memcmp(ScreenBuffer, byBytes, sizeof byBytes), 0) << "the cells differ";
                EXPECT_EQ(CursorX(), cursorByBytes.column);
                EXPECT_EQ(CursorY(), cursorByBytes.row);
            } else {
                for (const char byte : text) WriteChar(static_cast<uint8_t>(byte));
                std::memcpy(byBytes, ScreenBuffer, sizeof byBytes);
                cursorByBytes = CellPoint{CursorX(), CursorY()};
            }
        }
    }
}

TEST_F(ConsoleTest, ScrollingMovesAttributesAndBlanksTheNewRowInCurrentAttribute) {
    SetWindow(28, 19, 50, 22);
    CurrentAttribute = 0x1F;
    WriteText(Bytes(std::string(23, 'a')));  // row 1 of the window, then the cursor wraps to row 2
    CurrentAttribute = 0x2A;
    WriteText(Bytes(std::string(23 * 3, 'b')));  // rows 2-4, the last wrap scrolls
    EXPECT_EQ(ScreenText(19, 28, 50), std::string(23, 'b'));
    EXPECT_EQ(ScreenAttribute(28, 19), 0x2A);
    EXPECT_EQ(ScreenText(22, 28, 50), std::string(23, ' '));
    EXPECT_EQ(ScreenAttribute(50, 22), 0x2A);
    EXPECT_EQ(ScreenAttribute(27, 22), 0x07);  // outside the window nothing moved
    EXPECT_EQ(CursorX(), 1);
    EXPECT_EQ(CursorY(), 4);
}

TEST_F(ConsoleTest, BellIsSentAfterTheScreenAndMovesNothing) {
    WriteText(Bytes("ab"));
    terminal.sent.clear();
    WriteText(Bytes("\a"));
    ASSERT_FALSE(terminal.sent.empty());
    EXPECT_EQ(terminal.sent.back(), '\a');
    EXPECT_NE(terminal.sent.find("ab"), std::string::npos);
    EXPECT_EQ(CursorX(), 3);
    EXPECT_EQ(ScreenText(1, 1, 3), "ab ");
}

TEST_F(ConsoleTest, OutputIsSentOnlyWhenTheScreenIsPresented) {
    terminal.sent.clear();
    WriteText(Bytes("hello"));
    EXPECT_TRUE(terminal.sent.empty());
    PresentScreen();
    EXPECT_NE(terminal.sent.find("hello"), std::string::npos);
}

// A rectangle scrolled or filled with its corners set directly: only its
// cells on the screen change, whatever the corners hold.
struct RectangleCase {
    const char* name;
    CellPoint topLeft, bottomRight;
    int left, top, right, bottom;  // the cells that change, zero-based; none when left > right
};

const RectangleCase RectangleCases[] = {
    {"inside the screen", {10, 5}, {20, 9}, 10, 5, 20, 9},
    {"the whole screen", {0, 0}, {79, 24}, 0, 0, 79, 24},
    {"one row", {3, 7}, {50, 7}, 3, 7, 50, 7},
    {"one cell in the last corner", {79, 24}, {79, 24}, 79, 24, 79, 24},
    // rows of the widths where a row is filled in 16-byte pieces, and just past them
    {"seven cells wide", {2, 1}, {8, 3}, 2, 1, 8, 3},
    {"eight cells wide", {2, 1}, {9, 3}, 2, 1, 9, 3},
    {"nine cells wide", {2, 1}, {10, 3}, 2, 1, 10, 3},
    {"sixteen cells wide", {40, 15}, {55, 17}, 40, 15, 55, 17},
    {"seventeen cells wide", {40, 15}, {56, 17}, 40, 15, 56, 17},
    {"right edge one column off the screen", {75, 10}, {80, 12}, 75, 10, 79, 12},
    {"bottom edge one row off the screen", {3, 22}, {9, 25}, 3, 22, 9, 24},
    {"right and bottom off the screen", {70, 20}, {200, 100}, 70, 20, 79, 24},
    {"right corner wrapped to 255", {60, 2}, {255, 4}, 60, 2, 79, 4},
    {"every corner 255", {255, 255}, {255, 255}, 1, 0, 0, 0},
    {"columns crossed", {30, 5}, {10, 9}, 1, 0, 0, 0},
    {"rows crossed", {5, 12}, {20, 3}, 1, 0, 0, 0},
    {"left of it beyond the right edge", {85, 3}, {90, 6}, 1, 0, 0, 0},
    {"top of it below the bottom edge", {3, 30}, {9, 40}, 1, 0, 0, 0},
};

using Cells = std::vector<Cell>;

Cells PatternScreen() {
    for (int i = 0; i < ScreenCellCount; ++i) {
        ScreenBuffer[i] = Cell{static_cast<uint8_t>('!' + i % 90), static_cast<uint8_t>(i % 7)};
    }
    return Cells(ScreenBuffer, ScreenBuffer + ScreenCellCount);
}

bool ScreenIs(const Cells& expected) {
    return std::memcmp(ScreenBuffer, expected.data(), sizeof ScreenBuffer) == 0;
}

Cell& At(Cells& cells, int column, int row) { return cells[static_cast<size_t>(row * ScreenColumns + column)]; }

TEST_F(ConsoleTest, ScrollUpMovesOnlyTheRectanglesCellsOnTheScreen) {
    for (const RectangleCase& c : RectangleCases) {
        SCOPED_TRACE(c.name);
        Cells expected = PatternScreen();
        for (int row = c.top; row <= c.bottom && c.left <= c.right; ++row) {
            for (int column = c.left; column <= c.right; ++column) {
                At(expected, column, row) = row < c.bottom ? At(expected, column, row + 1) : Cell{0x20, 0x4E};
            }
        }
        ScrollUp(c.topLeft, c.bottomRight, 0x4E);
        EXPECT_TRUE(ScreenIs(expected));
    }
}

TEST_F(ConsoleTest, FillCellsFillsOnlyTheRectanglesCellsOnTheScreen) {
    for (const RectangleCase& c : RectangleCases) {
        SCOPED_TRACE(c.name);
        Cells expected = PatternScreen();
        for (int row = c.top; row <= c.bottom && c.left <= c.right; ++row) {
            for (int column = c.left; column <= c.right; ++column) At(expected, column, row) = Cell{'#', 0x4E};
        }
        FillCells(c.topLeft, c.bottomRight, Cell{'#', 0x4E});
        EXPECT_TRUE(ScreenIs(expected));
    }
}

struct WindowCase {
    int left, top, right, bottom;
    bool taken;
};

TEST_F(ConsoleTest, SetWindowTakesOnlyValidRectangles) {
    const WindowCase cases[] = {
        {1, 1, 80, 25, true}, {3, 4, 10, 12, true}, {7, 7, 7, 7, true},  {1, 1, 81, 25, false},
        {0, 1, 80, 25, false}, {1, 0, 80, 25, false}, {1, 1, 80, 26, false}, {5, 1, 4, 25, false},
        {1, 5, 80, 4, false}, {-1, 1, 80, 25, false}, {300, 1, 80, 25, false},
    };
    for (const WindowCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.left << "," << c.top << "," << c.right << "," << c.bottom);
        SetWindow(2, 2, 40, 20);
        MoveCursor(5, 5);
        SetWindow(c.left, c.top, c.right, c.bottom);
        if (c.taken) {
            EXPECT_EQ(WindowTopLeft.column, c.left - 1);
            EXPECT_EQ(WindowTopLeft.row, c.top - 1);
            EXPECT_EQ(WindowBottomRight.column, c.right - 1);
            EXPECT_EQ(WindowBottomRight.row, c.bottom - 1);
            EXPECT_EQ(CursorX(), 1);
            EXPECT_EQ(CursorY(), 1);
        } else {
            EXPECT_EQ(WindowTopLeft.column, 1);
            EXPECT_EQ(WindowBottomRight.row, 19);
            EXPECT_EQ(CursorX(), 5);
        }
    }
}

TEST_F(ConsoleTest, MoveCursorOutsideTheWindowIsIgnored) {
    SetWindow(10, 10, 19, 14);
    MoveCursor(10, 5);
    EXPECT_EQ(CursorX(), 10);
    EXPECT_EQ(CursorY(), 5);
    for (auto [x, y] : {std::pair{11, 1}, {1, 6}, {0, 1}, {1, 0}, {-3, 2}}) {
        MoveCursor(x, y);
        EXPECT_EQ(CursorX(), 10);
        EXPECT_EQ(CursorY(), 5);
    }
}

TEST_F(ConsoleTest, ClearWindowAndSetBackground) {
    CurrentAttribute = 0x8E;
    SetBackground(0x0B);  // only the low three bits count
    EXPECT_EQ(CurrentAttribute, 0xBE);
    SetWindow(3, 2, 5, 3);
    MoveCursor(2, 2);
    ClearWindow();
    EXPECT_EQ(ScreenAttribute(3, 2), 0xBE);
    EXPECT_EQ(ScreenAttribute(5, 3), 0xBE);
    EXPECT_EQ(ScreenAttribute(6, 3), 0x07);
    EXPECT_EQ(ScreenAttribute(3, 4), 0x07);
    EXPECT_EQ(CursorX(), 1);
    EXPECT_EQ(CursorY(), 1);
}

TEST_F(ConsoleTest, StartsBlankInLightGreyWithTheWindowTheWholeScreen) {
    EXPECT_EQ(CurrentAttribute, 0x07);
    EXPECT_EQ(ScreenText(25), std::string(80, ' '));
    EXPECT_EQ(WindowBottomRight.column, 79);
    EXPECT_EQ(WindowBottomRight.row, 24);
}

TEST_F(ConsoleTest, NumbersInDecimalWithoutPadding) {
    const std::pair<int64_t, std::string> cases[] = {
        {0, "0"}, {7, "7"}, {-5, "-5"}, {32767, "32767"}, {-32768, "-32768"},
        {1234567890123, "1234567890123"}, {INT64_MIN, "-9223372036854775808"},
    };
    for (const auto& [number, text] : cases) {
        AttachConsole(terminal);
        WriteText(number);
        EXPECT_EQ(ScreenText(1, 1, static_cast<int>(text.size()) + 1), text + " ");
    }
    AttachConsole(terminal);
    WriteLine(int64_t{42});
    EXPECT_EQ(CursorX(), 1);
    EXPECT_EQ(CursorY(), 2);
}

struct LineCase {
    const char* name;
    std::vector<std::string> keys;
    std::string result;  // what ReadLine into a Text<20> returns
    std::string echo;    // screen row 1 afterwards, first columns
};

TEST_F(ConsoleTest, ReadLineEditsAndKeepsTheFirstMaxCharacters) {
    const LineCase cases[] = {
        {"plain", {"hello\r"}, "hello", "hello "},
        {"backspace drops and erases", {"abc\x7f\x7f" "d\r"}, "ad", "ad  "},
        {"backspace with nothing typed", {"\x7f" "a\r"}, "a", "a "},
        {"escape drops everything", {"abc\x1b", "", "xy\r"}, "xy", "xy  "},
        {"cut to max, echo whole", {"abcdefghijklmnopqrstuvwxyz\r"}, "abcdefghijklmnopqrst", "abcdefghijklmnopqrstuvwxyz"},
        {"extended keys ignored", {"a\x1bOP" "b\x1b[A" "c\x1b[20;2~\r"}, "abc", "abc "},
        {"control keys ignored", {"a\tb\x01\x1a" "c\r"}, "abc", "abc "},
        {"code page 775 letters", {"\xc4\x85\xc5\xbe\r"}, "\xd0\xd8", "\xd0\xd8 "},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        AttachConsole(terminal);
        Keys(c.keys);
        Text<20> line;
        ReadLine(line);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(line.chars), line.length), c.result);
        EXPECT_EQ(ScreenText(1, 1, static_cast<int>(c.echo.size())), c.echo);
        EXPECT_EQ(CursorX(), 1);
        EXPECT_EQ(CursorY(), 2);
    }
}

TEST_F(ConsoleTest, ReadLineTakesAtMost126Characters) {
    Keys({std::string(130, 'x') + "\x7f" "y\r"});
    uint8_t line[200];
    const size_t length = ReadLine(line, sizeof line);
    EXPECT_EQ(length, 126u);
    EXPECT_EQ(line[125], 'y');  // the backspace made room for one more
    EXPECT_EQ(ScreenText(2, 1, 47), std::string(45, 'x') + "y ");
}

TEST_F(ConsoleTest, ReadLineWithoutResultStillEchoes) {
    Keys({"abc\r"});
    ReadLine();
    EXPECT_EQ(ScreenText(1, 1, 4), "abc ");
    EXPECT_EQ(CursorY(), 2);
}

TEST_F(ConsoleTest, ReadTypedLineEndsOnCtrlZOrCtrlD) {
    Keys({"ab\r", "c\x04"});
    uint8_t line[10];
    size_t length = 0;
    EXPECT_TRUE(ReadTypedLine(line, sizeof line, length));
    EXPECT_EQ(length, 2u);
    EXPECT_FALSE(ReadTypedLine(line, sizeof line, length));
    EXPECT_EQ(length, 1u);
    EXPECT_EQ(line[0], 'c');
    EXPECT_EQ(CursorY(), 3);
}

TEST_F(ConsoleTest, GetKeyGivesZeroThenTheScanCodeWhateverTheReadPieces) {
    Keys({"\x1b[", "20~", "\x1b", "", "\xc4", "\x8d"});
    EXPECT_EQ(GetKey(), 0);
    EXPECT_EQ(GetKey(), 0x43);
    EXPECT_EQ(GetKey(), 27);
    EXPECT_EQ(GetKey(), 0xD1);
}

void ShowRowOneOnExit() { std::fprintf(stderr, "[%s]", ScreenText(1, 1, 10).c_str()); }

// Keys read before the break are echoed; those waiting behind it are dropped.
TEST_F(ConsoleTest, BreakKeyWritesCaretCAndEndsWith255) {
    Keys({"ab", "\x03" "cd\r"});
    EXPECT_EXIT(
        {
            std::atexit(ShowRowOneOnExit);
            ReadLine();
        },
        testing::ExitedWithCode(255), "\\[ab\\^C      \\]");
}

TEST_F(ConsoleTest, BreakSignalIsActedOnWhenAWriteEnds) {
    EXPECT_EXIT(
        {
            std::atexit(ShowRowOneOnExit);
            ReportTerminalEvent(TerminalEvent::Break);
            WriteText(Bytes("x"));
        },
        testing::ExitedWithCode(255), "\\[x\\^C");
}

TEST_F(ConsoleTest, TerminalGoneEndsWithReadFault) {
    Keys({});
    EXPECT_EXIT(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            GetKey();
        },
        testing::ExitedWithCode(161), "Runtime error 161 at 0003:0001\\.\r\n");
}

// A hang-up signal ends the program as a failed read where the terminal was
// lost, but the terminal may well still be there: it gets its colours,
// autowrap, modes and cursor back.
const ScriptedTerminal* HungUpTerminal = nullptr;
void ShowSentOnExit() { std::fprintf(stderr, "[%s]", HungUpTerminal->sent.c_str()); }

TEST_F(ConsoleTest, HangUpStillGivesTheTerminalBack) {
    EXPECT_EXIT(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            HungUpTerminal = &terminal;
            std::atexit(ShowSentOnExit);
            terminal.sent.clear();
            ReportTerminalEvent(TerminalEvent::HangUp);
            GetKey();
        },
        testing::ExitedWithCode(161), "Runtime error 161 at 0003:0003\\.\r\n\\[\x1b\\[0m\x1b\\[\\?7h\x1b\\[\\?1036r\x1b]112\a\x1b\\[\\?25h\\]");
}

// A break or a hang-up that came while the terminal took no bytes cut the
// update short: what the terminal shows is not known, so the next update
// clears it and paints every cell.
TEST_F(ConsoleTest, UpdateCutShortIsPaintedAfreshNextTime) {
    WriteText(Bytes("hello"));
    terminal.writeOutcomes = {WriteStatus::Interrupted};
    PresentScreen();
    terminal.sent.clear();
    WriteText(Bytes("!"));
    PresentScreen();
    EXPECT_NE(terminal.sent.find("\x1b[2J"), std::string::npos);
    EXPECT_NE(terminal.sent.find("hello!"), std::string::npos);
}

// The end on a terminal that takes nothing more: a normal end becomes a
// failed screen write; an end that reports something keeps its status.
struct LastUpdateCase {
    const char* name;
    void (*end)();
    int status;
    const char* printed;  // on standard output
};

const LastUpdateCase LastUpdateCases[] = {
    {"normal end", [] { EndProgram(0); }, 160, "^Runtime error 160 at 0003:0002\\.\r\n$"},
    {"break", [] { ReportTerminalEvent(TerminalEvent::Break); CheckBreak(); }, 255, "^$"},
    {"run-time error", [] { RuntimeError(DosError::FileNotFound, ErrorLocation{ErrorSegmentNumber(ErrorSegment::FileStatistics), 3}); }, 2, "^Runtime error 002 at 0001:0003\\.\r\n$"},
};

TEST_F(ConsoleTest, EndOnATerminalThatTakesNothing) {
    for (const LastUpdateCase& c : LastUpdateCases) {
        SCOPED_TRACE(c.name);
        terminal.writeOutcomes = {WriteStatus::Gone};
        EXPECT_EXIT(
            {
                dup2(STDERR_FILENO, STDOUT_FILENO);
                WriteText(Bytes("x"));
                c.end();
            },
            testing::ExitedWithCode(c.status), c.printed);
    }
}

// The report written into the cells, as when standard output is this very
// terminal, with the cursor off the screen (a window whose corners the
// program set outside it): the text starts at the nearest cell, and nothing
// is written outside the cells.
void FailWithTheCursorOffTheScreen() {
    WindowTopLeft = CellPoint{90, 30};
    WindowBottomRight = CellPoint{95, 40};
    ClearWindow();
    RuntimeError(DosError::FileNotFound, ErrorLocation{ErrorSegmentNumber(ErrorSegment::FileStatistics), 3});
}

TEST_F(ConsoleTest, ReportIntoTheCellsFromACursorOffTheScreen) {
    Console.standardOutputIsScreen = true;
    EXPECT_EXIT(FailWithTheCursorOffTheScreen(), testing::ExitedWithCode(2), "");
}

// A long file read hands the console its check between steps: a hang-up ends the
// program at the lost terminal's own location, a continue or a resize
// brings the whole screen back, and otherwise nothing happens.
TEST_F(ConsoleTest, CheckInterruptsDuringLongWork) {
    WriteText(Bytes("counting"));
    PresentScreen();
    terminal.sent.clear();
    CheckInterrupts();
    EXPECT_EQ(terminal.sent, "");
    ReportTerminalEvent(TerminalEvent::Repaint);
    CheckInterrupts();
    EXPECT_NE(terminal.sent.find("\x1b[2J"), std::string::npos);
    EXPECT_NE(terminal.sent.find("counting"), std::string::npos);
    EXPECT_EXIT(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            ReportTerminalEvent(TerminalEvent::HangUp);
            CheckInterrupts();
        },
        testing::ExitedWithCode(161), "^Runtime error 161 at 0003:0003\\.\r\n$");
}

// ---- starting without a terminal to take -----------------------------------

// A process of a session without a controlling terminal has no /dev/tty.
TEST(ConsoleStart, WithoutATerminalSaysWhyAndEndsWith1) {
    const std::string why = std::string("console_test: needs a terminal, and /dev/tty cannot be opened: ") +
                            std::strerror(ENXIO) + "\n";
    EXPECT_EXIT(
        {
            setsid();
            StartConsole("console_test");
        },
        testing::ExitedWithCode(1), "^" + why + "$");
}

// A process of an orphaned background process group may read the settings
// of its terminal but not change them: tcsetattr fails with EIO. Its parent
// exits after starting it, so that this process, a subreaper, adopts it.
// The session leader keeps the terminal and looks at its settings before
// and after. Exits 0 when the refusal touched nothing, another status when
// it did (saying what on standard error).
[[noreturn]] void StartWithTheSettingsRefused() {
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    const pid_t reaper = getpid();
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) _exit(10);
    const std::string terminal = ptsname(master);
    int hold[2];
    if (pipe(hold) != 0) _exit(11);
    const pid_t leader = fork();
    if (leader == 0) {
        close(hold[1]);
        setsid();
        const int tty = open(terminal.c_str(), O_RDWR);  // the session's controlling terminal
        struct termios before{};
        if (tty < 0 || tcgetattr(tty, &before) != 0) _exit(20);
        if (fork() == 0) {
            if (fork() == 0) {
                setpgid(0, 0);
                while (getppid() != reaper) usleep(1000);
                StartConsole("console_test");
                _exit(21);  // the terminal was taken after all
            }
            _exit(0);
        }
        char byte;
        while (read(hold[0], &byte, 1) > 0) {
        }
        struct termios after{};
        tcgetattr(tty, &after);
        _exit(std::memcmp(&before, &after, sizeof before) == 0 ? 0 : 22);
    }
    close(hold[0]);
    int status = 0;
    pid_t ended = 0;
    for (int tries = 0; tries < 1000 && (ended <= 0 || ended == leader); ++tries) {
        usleep(10000);
        ended = waitpid(-1, &status, WNOHANG);
    }
    if (ended <= 0 || ended == leader) _exit(30);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 1) _exit(31);
    char sent[64];
    if (read(master, sent, sizeof sent) > 0) _exit(32);  // a byte reached the terminal
    close(hold[1]);
    if (waitpid(leader, &status, 0) != leader || !WIFEXITED(status)) _exit(33);
    _exit(WEXITSTATUS(status));
}

TEST(ConsoleStart, SettingsRefusedSayWhyEndWith1AndTouchNothing) {
    const std::string why =
        std::string("console_test: cannot put the terminal into raw mode: ") + std::strerror(EIO) + "\n";
    EXPECT_EXIT(StartWithTheSettingsRefused(), testing::ExitedWithCode(0), "^" + why + "$");
}

// ---- the console on a pseudo-terminal of its own ---------------------------

// The key wait that follows a screen update sees a break that came while the
// update was being written. The terminal is filled first, so that the update
// has to wait until the test reads it; the break comes during that wait.
void RunUntilBreakDuringUpdate(const std::string& terminal) {
    setsid();
    const int tty = open(terminal.c_str(), O_RDWR);  // the controlling terminal from here on
    if (tty < 0) _exit(100);
    StartConsole("console_test");
    const int filler = open(terminal.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY);
    const std::string block(4096, 'x');
    while (write(filler, block.data(), block.size()) > 0) {
    }
    while (write(filler, "x", 1) == 1) {
    }
    WriteText(Bytes("an update that has to wait"));
    GetKey();
    _exit(101);  // the break was left unseen until a key came
}


TEST(ConsoleOnPseudoTerminal, BreakDuringAScreenUpdateEndsTheKeyWaitAfterIt) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string terminal = ptsname(master);
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) RunUntilBreakDuringUpdate(terminal);
    ASSERT_GT(child, 0);
    // Blocked in the update's write: the only wait it makes before the key wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (ProcessState(child) != 'S' && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(ProcessState(child), 'S');
    kill(child, SIGINT);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    int status = 0;
    char drained[65536];
    fcntl(master, F_SETFL, O_NONBLOCK);
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            break;
        }
        if (read(master, drained, sizeof drained) <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    close(master);
    ASSERT_TRUE(WIFEXITED(status)) << "still waiting for a key after the break";
    EXPECT_EQ(WEXITSTATUS(status), 255);
}

}  // namespace

// zorvik's window stage on a scripted terminal: typing into window 3, its
// wrapping and scrolling, F9's frame styles and F10, read back from the
// cell array.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "codepage775.h"
#include "console.h"
#include "demo.h"
#include "scripted_terminal.h"

namespace {

// The window table as the program starts with it; each run begins from it.
const std::vector<WindowRecord> StartWindows(Windows, Windows + 3);

const std::string F9 = "\x1b[20~";
const std::string F10 = "\x1b[21~";

template <size_t N>
std::string Cp775(const Text<N>& text) {
    return std::string(reinterpret_cast<const char*>(text.chars), text.length);
}

// Window 3's interior: screen columns 28-50, rows 19-22.
constexpr int InteriorLeft = 28;
constexpr int InteriorRight = 50;
constexpr int InteriorTop = 19;

std::string InteriorRow(int y) { return ScreenText(InteriorTop + y - 1, InteriorLeft, InteriorRight); }

// A row of the interior as expected: the text, then blanks.
template <size_t N>
std::string Row(const Text<N>& text) {
    return Cp775(text) + std::string(23 - text.length, ' ');
}

class WindowStage : public ::testing::Test {
protected:
    ScriptedTerminal terminal;

    void SetUp() override { Restart(); }

    void Restart() {
        AttachConsole(terminal);
        std::copy(StartWindows.begin(), StartWindows.end(), Windows);
        FrameStyle = 0;
        CurrentWindow = 0;
    }

    // Runs the start screen (Enter at the prompt) and the window stage on
    // `keys`, which end with F10.
    void Run(std::vector<std::string> keys) {
        keys.insert(keys.begin(), "\r");
        terminal.Feed(std::move(keys));
        ShowStartScreen();
        RunWindowStage();
    }

    static std::vector<Cell> Snapshot() { return std::vector<Cell>(ScreenBuffer, ScreenBuffer + ScreenCellCount); }
    static bool ScreenIs(const std::vector<Cell>& cells) {
        return std::memcmp(ScreenBuffer, cells.data(), sizeof ScreenBuffer) == 0;
    }
};

TEST_F(WindowStage, TheActiveTextFillsWindow3AndTheCursorWaitsAfterIt) {
    Run({F10});
    EXPECT_EQ(InteriorRow(1), Cp775(Cp775Text("Aktyvus langas. Rinkite")));
    EXPECT_EQ(InteriorRow(2), Cp775(Cp775Text(" tekstą šiame lange arb")));
    EXPECT_EQ(InteriorRow(3), Cp775(Cp775Text("a spauskite valdymo kla")));
    EXPECT_EQ(InteriorRow(4), Row(Cp775Text("višus ")));
    for (int column = 28; column <= 50; ++column) {
        EXPECT_EQ(ScreenAttribute(column, 19), column < 28 + 16 ? 0x1F : 0x07) << column;
    }
    EXPECT_EQ(CurrentWindow, 3);
    EXPECT_EQ(Windows[2].SavedX, 7);
    EXPECT_EQ(Windows[2].SavedY, 4);
}

struct TypingCase {
    const char* name;
    std::vector<std::string> keys;  // typed before F10
    std::vector<std::string> rows;  // the interior afterwards, in code page 775 ("": not looked at)
    uint8_t savedX, savedY;         // window 3's cursor as saved in its record
};

TEST_F(WindowStage, TypingWrapsAndScrollsInsideWindow3) {
    const std::string row2 = Cp775(Cp775Text(" tekstą šiame lange arb"));
    const std::string row3 = Cp775(Cp775Text("a spauskite valdymo kla"));
    const std::string blank(23, ' ');
    const TypingCase cases[] = {
        {"up to the last cell but one", {"sixteen letters!"}, {"", row2, row3, Row(Cp775Text("višus sixteen letters!"))}, 23, 4},
        {"the bottom-right cell scrolls at once",
         {"sixteen letters!x"}, {row2, row3, Cp775(Cp775Text("višus sixteen letters!x")), blank}, 1, 4},
        {"typing wraps on into the new row",
         {"sixteen letters!x", "ąž"}, {row2, row3, Cp775(Cp775Text("višus sixteen letters!x")), Row(Cp775Text("ąž"))}, 3, 4},
        {"Enter starts the next row", {"ab\r", "cd"}, {row2, row3, Row(Cp775Text("višus ab")), Row(Cp775Text("cd"))}, 3, 4},
        {"Backspace steps left and erases nothing", {"ab\x7f\x7fX"}, {"", row2, row3, Row(Cp775Text("višus Xb"))}, 8, 4},
    };
    for (const TypingCase& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        std::vector<std::string> keys = c.keys;
        keys.push_back(F10);
        Run(keys);
        for (int y = 1; y <= 4; ++y) {
            const std::string& row = c.rows[static_cast<size_t>(y - 1)];
            if (!row.empty()) {
                EXPECT_EQ(InteriorRow(y), row) << y;
            }
        }
        EXPECT_EQ(Windows[2].SavedX, c.savedX);
        EXPECT_EQ(Windows[2].SavedY, c.savedY);
        EXPECT_EQ(ScreenText(18, 27, 27), "\xda");  // the frame stays as it was
        EXPECT_EQ(ScreenText(23, 51, 51), "\xd9");
    }
}

TEST_F(WindowStage, ScrollingMovesTheAttributesWithTheRows) {
    Run({"sixteen letters!x", F10});
    for (int column = 28; column <= 50; ++column) {
        EXPECT_EQ(ScreenAttribute(column, 19), 0x07) << column;  // the white-on-blue cells left with row 1
        EXPECT_EQ(ScreenAttribute(column, 22), CurrentAttribute) << column;
    }
}

struct StyleCase {
    int presses;
    uint8_t topLeft, horizontal, bottomRight;  // window 3's frame afterwards
};

TEST_F(WindowStage, F9RedrawsWindow3InTheNextStyleAndTypingGoesOn) {
    const StyleCase cases[] = {
        {1, 0xC9, 0xCD, 0xBC},  // double line
        {2, 0x20, 0x20, 0x20},  // blank
        {3, 0xDA, 0xC4, 0xD9},  // single line again
    };
    for (const StyleCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.presses << " presses");
        Restart();
        std::vector<std::string> keys{"typed"};
        for (int n = 0; n < c.presses; ++n) keys.push_back(F9);
        keys.push_back("!");
        keys.push_back(F10);
        Run(keys);
        EXPECT_EQ(FrameStyle, c.presses % 3);
        const std::string top{static_cast<char>(c.topLeft), static_cast<char>(c.horizontal)};
        EXPECT_EQ(ScreenText(18, 27, 28), top);
        EXPECT_EQ(ScreenText(23, 51, 51), std::string(1, static_cast<char>(c.bottomRight)));
        EXPECT_EQ(ScreenText(18, 38, 40), " 3 ");
        for (int column = 27; column <= 51; ++column) {
            const bool title = column >= 38 && column <= 40;
            EXPECT_EQ(ScreenAttribute(column, 18), title ? 0x5F : 0x2F) << column;
            EXPECT_EQ(ScreenAttribute(column, 23), 0x2F) << column;
        }
        EXPECT_EQ(ScreenText(5, 8, 8), "\xda");  // windows 1 and 2 keep their frames
        EXPECT_EQ(ScreenText(16, 69, 69), "\xd9");
        EXPECT_EQ(InteriorRow(4), Row(Cp775Text("višus typed!")));
    }
}

TEST_F(WindowStage, OtherExtendedKeysChangeNothing) {
    Run({"m", F10});
    const std::vector<Cell> plain = Snapshot();
    Restart();
    // Shift-, Ctrl- and Alt-F9, Up, F1, PgUp, Ins.
    Run({"\x1b[20;2~" "\x1b[20;5~" "\x1b[20;3~" "\x1b[A" "\x1bOP" "\x1b[5~" "\x1b[2~", "m", F10});
    EXPECT_TRUE(ScreenIs(plain));
    EXPECT_EQ(FrameStyle, 0);
}

TEST_F(WindowStage, F10EndsTheKeyLoopAndLeavesLaterKeysUnread) {
    Run({"ab" + F10 + "z"});
    EXPECT_TRUE(Finished);
    EXPECT_EQ(InteriorRow(4), Row(Cp775Text("višus ab")));
    EXPECT_EQ(GetKey(), 'z');
}

}  // namespace

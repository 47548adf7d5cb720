// kavine's menu on a scripted terminal: the keys go in as a terminal sends
// them, and the bar is read back from the screen's cells.
#include <gtest/gtest.h>

#include <pcconsole/scripted_terminal.h>

#include "cafe.h"

namespace {

constexpr const char* Up = "\x1b[A";
constexpr const char* Down = "\x1b[B";
constexpr const char* Enter = "\r";

// Screen rows of the menu's items, and the columns of its inside.
constexpr int FirstItemRow = 5;
constexpr int MenuLeft = 31;
constexpr int MenuRight = 50;

class Menu : public ::testing::Test {
protected:
    ScriptedTerminal terminal;

    void SetUp() override {
        AttachConsole(terminal);
        DrawCafeScreen();
    }

    // The item whose whole row carries the bar; -1 unless exactly one does.
    int ItemUnderBar() const {
        int found = -1;
        for (int item = 0; item <= QuitItem; ++item) {
            bool barred = true;
            for (int column = MenuLeft; column <= MenuRight; ++column) {
                barred = barred && ScreenAttribute(column, FirstItemRow + item) == 0x30;
            }
            if (barred && found >= 0) return -1;
            if (barred) found = item;
        }
        return found;
    }
};

TEST_F(Menu, TheArrowsMoveTheBarAndEnterChoosesTheItemUnderIt) {
    terminal.Feed({Down, Down, Up, Enter});
    EXPECT_EQ(ChooseFromMenu(0), 1);
    EXPECT_EQ(ItemUnderBar(), 1);
    EXPECT_EQ(ScreenText(FirstItemRow + 1, MenuLeft + 1, MenuLeft + 6), "Arbata");
}

TEST_F(Menu, TheBarStopsAtTheFirstAndTheLastItem) {
    terminal.Feed({Up, Enter});
    EXPECT_EQ(ChooseFromMenu(0), 0);
    terminal.Feed({Down, Down, Down, Down, Down, Enter});
    EXPECT_EQ(ChooseFromMenu(0), QuitItem);
    EXPECT_EQ(ItemUnderBar(), QuitItem);
}

TEST_F(Menu, OtherKeysLeaveTheBarWhereItIs) {
    terminal.Feed({"x", "\x1bOP", Down, "\x1b[1;5B", Enter});  // x, F1, Down, Ctrl-Down
    EXPECT_EQ(ChooseFromMenu(0), 1);
}

}  // namespace

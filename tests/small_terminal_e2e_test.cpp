// zorvik on terminals smaller than its 80 x 25 screen, end to end in tmux:
// the size notice on the last row, the cursor hidden while the console
// cursor lies outside what is shown, both gone once the terminal is large
// enough and back when it shrinks again; and at the end the notice taken
// down and the terminal restored. Each pane is compared with zorvik's own
// screens taken on a whole 80 x 25 pane in the same run.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "e2e_screens.h"

namespace {

bool AtStartScreen(const CapturedScreen& s) { return s.Text(3, 2, 28) == ZorvikPrompt && CursorAt(s, 2, 4); }
bool AtWindowStage(const CapturedScreen& s) {
    return s.Text(19, 28, 42) == "Aktyvus langas." && CursorAt(s, 34, 22);
}

// zorvik's start screen and window stage on an 80 x 25 pane.
struct ZorvikScreens {
    CapturedScreen start;
    CapturedScreen windows;
};

ZorvikScreens TakeZorvikScreens() {
    TmuxPane pane(ZORVIK);
    ZorvikScreens screens;
    screens.start = pane.WaitFor(AtStartScreen);
    pane.Keys({"Enter"});
    screens.windows = pane.WaitFor(AtWindowStage);
    pane.Keys({"F10"});
    pane.WaitExit();
    return screens;
}

// How a `columns` x `rows` terminal shows `full` while the program runs:
// what fits above the last row, the notice on it, and the cursor where the
// console's is, or hidden when that is not shown.
testing::AssertionResult ShowsSmall(const CapturedScreen& s, const CapturedScreen& full, int columns, int rows) {
    if (s.columns != columns || s.rows != rows) return testing::AssertionFailure() << "not yet resized";
    const int shownColumns = std::min(columns, 80);
    const int shownRows = std::min(rows - 1, 25);
    if (!SameCells(s, full, shownColumns, shownRows)) {
        return testing::AssertionFailure() << "shown\n" << s.Dump() << "of\n" << full.Dump();
    }
    const testing::AssertionResult notice = ShowsSizeNotice(s);
    if (!notice) return notice;
    const bool inside = full.cursorColumn <= shownColumns && full.cursorRow <= shownRows;
    if (inside && !(s.cursorVisible && CursorAt(s, full.cursorColumn, full.cursorRow))) {
        return testing::AssertionFailure() << "the cursor is not shown at the console's\n" << s.Dump();
    }
    if (!inside && s.cursorVisible) return testing::AssertionFailure() << "the cursor is shown\n" << s.Dump();
    return testing::AssertionSuccess();
}

// The whole screen with the cursor shown on it.
bool ShowsWhole(const CapturedScreen& s, const CapturedScreen& full) { return SameScreen(s, full) && s.cursorVisible; }

struct SmallSize {
    const char* title;
    int columns;
    int rows;
};

class SmallTerminalTest : public testing::TestWithParam<SmallSize> {};
void PrintTo(const SmallSize& size, std::ostream* out) { *out << size.title; }

// The default terminal (row 25, the key bar, missing), and one that hides
// window 3 and the cursor in it.
const SmallSize SmallSizes[] = {
    {"80 x 24", 80, 24},
    {"60 x 18", 60, 18},
};

TEST_P(SmallTerminalTest, NoticeAndHiddenCursorUntilTheTerminalIsLargeEnough) {
    const SmallSize& size = GetParam();
    const ZorvikScreens full = TakeZorvikScreens();
    ASSERT_TRUE(AtWindowStage(full.windows)) << full.windows.Dump();
    TmuxPane pane(ZORVIK, size.columns, size.rows);
    const auto showsSmall = [&size](const CapturedScreen& of) {
        return [&size, full = &of](const CapturedScreen& s) {
            return bool(ShowsSmall(s, *full, size.columns, size.rows));
        };
    };
    const auto small = showsSmall(full.windows);
    EXPECT_TRUE(ShowsSmall(pane.WaitFor(showsSmall(full.start)), full.start, size.columns, size.rows));
    pane.Keys({"Enter"});
    CapturedScreen screen = pane.WaitFor(small);
    EXPECT_TRUE(ShowsSmall(screen, full.windows, size.columns, size.rows));
    EXPECT_EQ(screen.cursorVisible, size.rows > 22) << "the console cursor is on row 22";

    pane.Resize(80, 25);
    screen = pane.WaitFor([&](const CapturedScreen& s) { return ShowsWhole(s, full.windows); });
    EXPECT_TRUE(ShowsWhole(screen, full.windows)) << screen.Dump();
    EXPECT_EQ(screen.Text(25, 29, 42), "  F10- Pabaiga") << "the key bar";

    pane.Resize(size.columns, size.rows);
    screen = pane.WaitFor(small);
    EXPECT_TRUE(ShowsSmall(screen, full.windows, size.columns, size.rows));

    // F10: the notice goes from the picture left, the cursor is shown on the
    // nearest cell, and the terminal is as it was.
    pane.Keys({"F10"});
    ASSERT_EQ(pane.WaitExit(), 0);
    EXPECT_EQ(pane.SettingsBefore(), pane.SettingsAfter());
    const CapturedScreen left = pane.Capture();
    EXPECT_TRUE(SameCells(left, full.windows, size.columns, size.rows)) << left.Dump();
    EXPECT_TRUE(left.cursorVisible);
    EXPECT_TRUE(CursorAt(left, std::min(34, size.columns), std::min(22, size.rows))) << left.Dump();
    EXPECT_EQ(pane.Tmux("display -p -t main '#{wrap_flag} #{alternate_on} #{insert_flag} #{origin_flag}'"),
              "1 0 0 0\n");
}

INSTANTIATE_TEST_SUITE_P(Sizes, SmallTerminalTest, testing::ValuesIn(SmallSizes), TitleName<SmallSize>);

// The narrowest and oddest terminals: the notice cut to the width, alone on
// a single row, below the screen on a tall one, 80 wide on a wide one; the
// whole start screen once the terminal is 80 x 25, and Ctrl-C ends as ever.
const SmallSize OddSizes[] = {
    {"20 x 1", 20, 1}, {"1 x 1", 1, 1}, {"10 x 3", 10, 3}, {"100 x 10", 100, 10}, {"40 x 30", 40, 30},
};

class OddTerminalTest : public testing::TestWithParam<SmallSize> {};

TEST_P(OddTerminalTest, NoticeFitsAndTheWholeScreenComesWithTheSize) {
    const SmallSize& size = GetParam();
    const ZorvikScreens full = TakeZorvikScreens();
    TmuxPane pane(ZORVIK, size.columns, size.rows);
    const CapturedScreen screen = pane.WaitFor(
        [&](const CapturedScreen& s) { return bool(ShowsSmall(s, full.start, size.columns, size.rows)); });
    EXPECT_TRUE(ShowsSmall(screen, full.start, size.columns, size.rows));
    pane.Resize(80, 25);
    const CapturedScreen whole = pane.WaitFor([&](const CapturedScreen& s) { return ShowsWhole(s, full.start); });
    EXPECT_TRUE(ShowsWhole(whole, full.start)) << whole.Dump();
    pane.Keys({"C-c"});
    EXPECT_EQ(pane.WaitExit(), 255);
    EXPECT_EQ(pane.SettingsBefore(), pane.SettingsAfter());
}

INSTANTIATE_TEST_SUITE_P(Sizes, OddTerminalTest, testing::ValuesIn(OddSizes), TitleName<SmallSize>);

}  // namespace

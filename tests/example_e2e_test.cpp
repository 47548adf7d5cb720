// The example program, kavine, end to end in tmux, as built from an installed
// copy of the library both ways a user builds it: by CMake through
// find_package(pcconsole) and by a compiler call through pkg-config (the
// example_package_build test builds both before this runs).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tmux_pane.h"

namespace {

const std::string ByCMake = EXAMPLE_BY_CMAKE;
const std::string ByPkgConfig = EXAMPLE_BY_PKG_CONFIG;

// Without pkg-config the example is not built through it: the tests that
// need that build are skipped then.
bool PkgConfigMissing() {
    return access(ByPkgConfig.c_str(), X_OK) != 0 && std::system("command -v pkg-config >/dev/null 2>&1") != 0;
}
constexpr const char* NoPkgConfig = "pkg-config is not installed: the example was not built through it";

// The order window's first two rows, and its inside's first column.
constexpr int OrderRow = 13;
constexpr int ThanksRow = 14;
constexpr int OrderLeft = 13;

struct OrderRun {
    CapturedScreen afterOrder;
    int status;
    std::string orderBook;
};

// Orders tea for "Ona", then ends with "Pabaiga".
OrderRun OrderTea(const std::string& program) {
    FixtureDirectory directory("kavine");
    TmuxPane pane(directory.Command(program));
    pane.WaitForText(1, "Kavinė „Puodelis“");
    pane.Keys({"Down", "Enter"});
    pane.WaitForText(OrderRow, "Arbata. Jūsų vardas: ");
    pane.Literal("Ona");
    pane.Keys({"Enter"});
    OrderRun run;
    run.afterOrder = pane.WaitFor([](const CapturedScreen& screen) {
        return screen.Text(ThanksRow).find("Ačiū, Ona!") != std::string::npos && screen.cursorRow == 6;
    });
    pane.Keys({"Down", "Down", "Enter"});
    pane.WaitForText(OrderRow + 2, "Viso gero!");
    run.status = pane.WaitExit();
    run.orderBook = ReadFile(directory.Path("uzsakymai.txt"));
    return run;
}

TEST(Example, BothBuildsTakeAnOrderAndShowTheSameScreen) {
    if (PkgConfigMissing()) GTEST_SKIP() << NoPkgConfig;
    const OrderRun byCMake = OrderTea(ByCMake);
    const OrderRun byPkgConfig = OrderTea(ByPkgConfig);

    const CapturedScreen& screen = byCMake.afterOrder;
    // Title and key bars in black on light grey, the title in red.
    EXPECT_NE(screen.Text(1).find(" Kavinė „Puodelis“ "), std::string::npos) << screen.Dump();
    EXPECT_TRUE(screen.AllAttribute(1, 1, 30, 0x70)) << screen.Dump();
    EXPECT_TRUE(screen.AllAttribute(1, 31, 49, 0x74)) << screen.Dump();
    EXPECT_EQ(screen.Text(25, 3, 63), "Rodyklės - pasirinkti   Enter - užsakyti   Ctrl-C - nutraukti");
    // The menu in its double frame, the bar still on the tea.
    EXPECT_EQ(screen.Text(4, 30, 51), "╔══════ Meniu ═══════╗");
    EXPECT_EQ(screen.Text(6, 30, 51), "║ Arbata             ║");
    EXPECT_TRUE(screen.AllAttribute(6, 31, 50, 0x30)) << screen.Dump();
    EXPECT_TRUE(screen.AllAttribute(5, 31, 50, 0x1F)) << screen.Dump();
    EXPECT_EQ(screen.Text(9, 30, 51), "╚════════════════════╝");
    EXPECT_EQ(screen.cursorColumn, 31);
    // The order window: the typed name in yellow, the thanks below it.
    EXPECT_EQ(screen.Text(12, 12, 69), "┌────────────────────── Užsakymai ───────────────────────┐");
    EXPECT_EQ(screen.Text(OrderRow, OrderLeft, 36), "Arbata. Jūsų vardas: Ona");
    EXPECT_TRUE(screen.AllAttribute(OrderRow, 34, 36, 0x1E)) << screen.Dump();
    EXPECT_EQ(screen.Text(ThanksRow, OrderLeft, 36), "Ačiū, Ona! Jau ruošiame.");
    EXPECT_TRUE(screen.AllAttribute(ThanksRow, OrderLeft, 68, 0x1F)) << screen.Dump();
    // Around the windows, light grey on blue.
    EXPECT_TRUE(screen.AllAttribute(11, 1, 80, 0x17)) << screen.Dump();

    // The other build shows the very same cells.
    const CapturedScreen& other = byPkgConfig.afterOrder;
    ASSERT_EQ(other.cells.size(), screen.cells.size());
    for (int row = 1; row <= screen.rows; ++row) {
        EXPECT_EQ(other.Text(row), screen.Text(row)) << "row " << row;
        for (int column = 1; column <= screen.columns; ++column) {
            EXPECT_EQ(other.At(column, row).Attribute(), screen.At(column, row).Attribute())
                << "column " << column << ", row " << row;
        }
    }
    EXPECT_EQ(other.cursorColumn, screen.cursorColumn);
    EXPECT_EQ(other.cursorRow, screen.cursorRow);

    for (const OrderRun* run : {&byCMake, &byPkgConfig}) {
        EXPECT_EQ(run->status, 0);
        EXPECT_EQ(run->orderBook, "Arbata; Ona\r\n");
    }
}

TEST(Example, TheBreakAtTheNamePromptWritesCaretCAndEndsWith255) {
    FixtureDirectory directory("kavine");
    TmuxPane pane(directory.Command(ByCMake));
    pane.WaitForText(1, "Kavinė");
    pane.Keys({"Enter"});
    pane.WaitForText(OrderRow, "Kava. Jūsų vardas: ");
    pane.Literal("On");
    pane.WaitForText(OrderRow, "vardas: On");
    pane.Keys({"C-c"});
    EXPECT_EQ(pane.WaitExit(), 255);
    const CapturedScreen screen = pane.Capture();
    EXPECT_EQ(screen.Text(OrderRow, OrderLeft, 35), "Kava. Jūsų vardas: On^C") << screen.Dump();
    EXPECT_EQ(ReadFile(directory.Path("uzsakymai.txt")), "");
}

TEST(Example, AnOrderBookThatCannotBeOpenedIsARuntimeErrorAtItsOwnLocation) {
    if (PkgConfigMissing()) GTEST_SKIP() << NoPkgConfig;
    FixtureDirectory directory("kavine");
    directory.Directory("uzsakymai.txt");
    TmuxPane pane(directory.Command(ByPkgConfig));
    pane.WaitForText(1, "Kavinė");
    pane.Keys({"Enter"});
    pane.WaitForText(OrderRow, "Kava. Jūsų vardas: ");
    pane.Literal("Ona");
    pane.Keys({"Enter"});
    EXPECT_EQ(pane.WaitExit(), 5);
    // The report is written at the cursor, below the thanks.
    const CapturedScreen screen = pane.Capture();
    EXPECT_EQ(screen.Text(ThanksRow + 1, OrderLeft, 43), "Runtime error 005 at 0010:0001.") << screen.Dump();
}

}  // namespace

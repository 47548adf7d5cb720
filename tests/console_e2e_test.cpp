// The console on a real terminal: a key-echo program in a tmux pane, keys
// typed with send-keys, the screen read back with capture-pane.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "e2e_screens.h"

namespace {

// Types each key and waits until its code shows on row 2, so that an Esc is
// never taken as the start of the next key's sequence.
void TypeAndExpect(TmuxPane& pane, const std::vector<std::pair<std::string, std::string>>& keys) {
    // Holds the whole echo so far, not just the last code, so a lost, doubled or reordered key
    // fails too. It must fit on row 2: the sixteen keys of the test below take 74 of its 80 cells.
    std::string expected;
    for (const auto& [key, code] : keys) {
        SendKey(pane, key);
        expected += code + " ";
        const CapturedScreen screen = pane.WaitForText(2, expected);
        // A failed ASSERT returns from this helper only; the calling test carries on with its own
        // checks.
        ASSERT_NE(screen.Text(2).find(expected), std::string::npos) << "after " << key << "\n" << screen.Dump();
    }
}

TEST(ConsoleOnTerminal, KeysDecodeToPcCodesAndTheTerminalIsRestored) {
    TmuxPane pane(KEY_ECHO);
    pane.WaitForText(1, "keys:");
    // "0:43" is an extended key, a zero followed by scan code 43h. A printable key shows its byte
    // and glyph: ą arrives as UTF-8 C4 85 and is echoed as D0, its code page 775 byte.
    TypeAndExpect(pane, {{"F9", "0:43"},
                         {"F10", "0:44"},
                         {"S-F9", "0:5C"},
                         {"C-F9", "0:66"},
                         {"Up", "0:48"},
                         {"Down", "0:50"},
                         {"Left", "0:4B"},
                         {"Right", "0:4D"},
                         {"Home", "0:47"},
                         {"PPage", "0:49"},
                         {"Escape", "1B"},
                         {"Enter", "0D"},
                         {"BSpace", "08"},
                         {"lit:a", "61=a"},
                         {"lit:\xc4\x85", "D0=\xc4\x85"},
                         {"lit:\xc5\xbe", "D8=\xc5\xbe"}});
    const CapturedScreen screen = pane.Capture();
    // Attribute 1Eh is background 1 with foreground 14.
    EXPECT_TRUE(screen.AllAttribute(2, 1, 4, 0x1E)) << screen.At(1, 2).foreground << "/" << screen.At(1, 2).background;
    EXPECT_TRUE(screen.AllAttribute(1, 1, 80, 0x07));
    pane.Keys({"q"});
    EXPECT_EQ(pane.WaitExit(), 0);
    // Without this, two empty settings would compare equal below and prove nothing.
    EXPECT_FALSE(pane.SettingsBefore().empty());
    EXPECT_EQ(pane.SettingsBefore(), pane.SettingsAfter());
}

TEST(ConsoleOnTerminal, CtrlCWritesCaretCAndEndsWith255) {
    TmuxPane pane(KEY_ECHO);
    pane.WaitForText(1, "keys:");
    // An ordinary key first, so that the caret-C can be seen to follow text already echoed.
    pane.Keys({"x"});
    pane.WaitForText(2, "78=x");
    pane.Keys({"C-c"});
    EXPECT_EQ(pane.WaitExit(), 255);
    const CapturedScreen screen = pane.Capture();
    EXPECT_NE(screen.Text(2).find("78=x ^C"), std::string::npos) << screen.Dump();
    EXPECT_EQ(pane.SettingsBefore(), pane.SettingsAfter());
    EXPECT_TRUE(screen.cursorVisible);
}

TEST(ConsoleOnTerminal, TrueColourShowsTheExactPalette) {
    TmuxPane pane(KEY_ECHO, 80, 25, "COLORTERM=truecolor");
    pane.WaitForText(1, "keys:");
    pane.Keys({"x"});
    const CapturedScreen screen = pane.WaitForText(2, "78=x");
    EXPECT_TRUE(screen.AllAttribute(2, 1, 4, 0x1E)) << screen.At(1, 2).foreground << "/" << screen.At(1, 2).background;
    EXPECT_TRUE(screen.AllAttribute(1, 1, 80, 0x07));
    pane.Keys({"q"});
    EXPECT_EQ(pane.WaitExit(), 0);
}

TEST(ConsoleOnTerminal, SmallerTerminalShowsWhatFitsAndAResizeRepaints) {
    TmuxPane pane(KEY_ECHO, 40, 10);
    pane.WaitForText(1, "keys:");
    pane.Literal(std::string(30, 'x'));  // 30 keys of 5 cells: two and a bit rows of 80
    CapturedScreen small = pane.WaitFor([](const CapturedScreen& s) { return s.Text(2).find("78=x") == 0; });
    EXPECT_EQ(small.columns, 40);
    // Sixteen echoes of 5 cells fill row 2, so these are the 17th and 18th keys.
    EXPECT_EQ(small.Text(3, 1, 10), "78=x 78=x ");  // row 3 holds the wrap at column 80, cut at 40
    pane.Resize(80, 25);
    // Nothing is typed after the resize, so columns 41 to 80 can only come from cells the console
    // kept while they did not fit. The size is tested first because a capture may still show the
    // narrow screen.
    const CapturedScreen large = pane.WaitFor([](const CapturedScreen& s) {
        return s.columns == 80 && s.Text(2).size() >= 80 && s.Text(2, 76, 80) == "78=x ";
    });
    EXPECT_EQ(large.Text(2, 76, 80), "78=x ") << large.Dump();
    EXPECT_EQ(large.Text(3, 1, 5), "78=x ");
    // The last 14 echoes end at column 70: the 30th key stands in 66 to 70, then ten blanks.
    EXPECT_EQ(large.Text(3, 66, 80), "78=x           ");
    pane.Keys({"q"});
    EXPECT_EQ(pane.WaitExit(), 0);
}

TEST(ConsoleOnTerminal, WithoutATerminalSaysSoAndEndsWith1) {
    int errors[2];
    ASSERT_EQ(pipe(errors), 0);
    const pid_t child = fork();
    if (child == 0) {
        setsid();  // no controlling terminal from here on
        dup2(errors[1], STDERR_FILENO);
        const int nothing = open("/dev/null", O_RDWR);
        dup2(nothing, STDIN_FILENO);
        dup2(nothing, STDOUT_FILENO);
        execl(KEY_ECHO, KEY_ECHO, static_cast<char*>(nullptr));
        // Reached only if execl fails; 127 cannot be mistaken for the expected 1.
        _exit(127);
    }
    // With the parent's write end closed, a child that ends silently gives end of file instead of
    // blocking the read.
    close(errors[1]);
    char buffer[256] = {};
    // One byte is held back so that the zeroed buffer stays NUL-terminated.
    const ssize_t got = read(errors[0], buffer, sizeof buffer - 1);
    close(errors[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    ASSERT_GT(got, 0);
    EXPECT_NE(std::string(buffer).find("needs a terminal"), std::string::npos) << buffer;
}

}  // namespace

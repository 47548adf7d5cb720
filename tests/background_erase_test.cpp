// Whether a terminal fills an erase with the current background, read from
// its terminfo entry, checked against the system's own terminfo tools on
// every entry installed, and against entries of the test's own compiled by
// tic in a folder named by TERMINFO.
#include "background_erase.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "tmux_pane.h"

namespace {

// What `tput` says of the entry: 1 declared, 0 not, -1 no entry (or no tput).
int TputBce(const std::string& term) {
    const int status = std::system(("tput -T '" + term + "' bce >/dev/null 2>&1").c_str());
    if (!WIFEXITED(status)) return -1;
    const int code = WEXITSTATUS(status);
    return code == 0 ? 1 : code == 1 ? 0 : -1;
}

TEST(BackgroundErase, AgreesWithTheSystemsTerminfoOnEveryEntryInstalled) {
    if (std::system("command -v tput >/dev/null 2>&1") != 0) GTEST_SKIP() << "tput is not installed";
    int checked = 0;
    for (const char* term : {"xterm", "xterm-256color", "rxvt-unicode", "rxvt-unicode-256color", "konsole", "vte",
                             "vte-256color", "st", "st-256color", "alacritty", "tmux", "tmux-256color", "screen",
                             "screen-256color", "screen-bce", "xterm-kitty", "linux", "vt100", "dumb"}) {
        SCOPED_TRACE(term);
        const int declared = TputBce(term);
        if (declared < 0) continue;
        EXPECT_EQ(TerminalErasesInBackground(term), declared == 1);
        ++checked;
    }
    if (checked == 0) GTEST_SKIP() << "no terminfo entry of these terminals is installed";
}

TEST(BackgroundErase, NoEntryOrNoNameSaysNo) {
    EXPECT_FALSE(TerminalErasesInBackground(nullptr));
    EXPECT_FALSE(TerminalErasesInBackground(""));
    EXPECT_FALSE(TerminalErasesInBackground("no-such-terminal-here"));
    EXPECT_FALSE(TerminalErasesInBackground("../x/xterm"));  // a name, not a path
}

// Entries of our own, with and without bce, in a folder TERMINFO names:
// found there first, in the format of 16-bit numbers and of 32-bit ones.
TEST(BackgroundErase, EntryInTheFolderTerminfoNamesComesFirst) {
    if (std::system("command -v tic >/dev/null 2>&1") != 0) GTEST_SKIP() << "tic is not installed";
    const FixtureDirectory scratch("background-erase");
    const std::string folder = scratch.Path("terminfo");
    scratch.Directory("terminfo");
    const std::string source = scratch.Path("entries.src");
    const char* saved = std::getenv("TERMINFO");
    const std::string savedValue = saved == nullptr ? "" : saved;
    // A number past 16 bits makes tic write the format of 32-bit numbers.
    for (const char* columns : {"80", "100000"}) {
        SCOPED_TRACE(std::string("cols#") + columns);
        std::ofstream(source) << "bcetest|erases in the background, cols#" << columns << ", bce, am,\n"
                              << "nobcetest|erases in its own colours, cols#" << columns << ", am,\n"
                              << "xterm|of the same name, erases in its own colours, cols#" << columns << ",\n";
        const std::string tic = "tic -o '" + folder + "' '" + source + "' 2>/dev/null";
        EXPECT_EQ(std::system(tic.c_str()), 0);
        setenv("TERMINFO", folder.c_str(), 1);
        EXPECT_TRUE(TerminalErasesInBackground("bcetest"));
        EXPECT_FALSE(TerminalErasesInBackground("nobcetest"));
        EXPECT_FALSE(TerminalErasesInBackground("xterm"));
    }
    if (saved == nullptr) {
        unsetenv("TERMINFO");
    } else {
        setenv("TERMINFO", savedValue.c_str(), 1);
    }
}

}  // namespace

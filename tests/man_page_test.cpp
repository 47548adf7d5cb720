// The manual pages: well-formed, and listing the exit statuses and error
// locations the programs really use.
#include <gtest/gtest.h>
#include <sysexits.h>

#include <cerrno>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>

#include "error_locations.h"
#include "file_errors.h"
#include "runtime_error.h"
#include "shell_tools.h"
#include "tmux_pane.h"

namespace {

// Checks the roff source of the two manual pages against the constants and the error table
// compiled into the test. Page supplies the raw source, which ListedStatuses parses into a set and
// the other tests search for literal text. Exit statuses are compared as whole sets, so a surplus
// entry fails as a missing one does; options and error locations need only be present.
std::string Page(const char* name) { return ReadFile(std::string(MAN_DIR) + "/" + name); }

// Drops the command's exit status, so callers judge by the captured text alone.
std::string Shell(const std::string& command) { return RunShell(command).output; }

// The numbers tagged in the EXIT STATUS section (".TP" then ".B number").
std::set<int> ListedStatuses(const std::string& page) {
    std::set<int> statuses;
    // Without the heading, find gives npos and substr throws std::out_of_range, so the test fails
    // instead of comparing an empty set.
    std::istringstream lines(page.substr(page.find(".SH \"EXIT STATUS\"")));
    std::string line;
    // Skips the heading itself, whose own .SH would end the loop at once.
    std::getline(lines, line);
    while (std::getline(lines, line) && line.rfind(".SH", 0) != 0) {
        // A tag line ".B 161" yields 161; a bold tag that does not start with a number makes stoi
        // throw.
        if (line == ".TP" && std::getline(lines, line) && line.rfind(".B ", 0) == 0) {
            statuses.insert(std::stoi(line.substr(3)));
        }
    }
    return statuses;
}

int Status(DosError code) { return static_cast<int>(code); }

// What the console's failures end a program with: the terminal gone, for
// reading or for writing.
const std::set<int> ConsoleStatuses{Status(DosError::DeviceWriteFault), Status(DosError::DeviceReadFault)};

std::string Formatted(ErrorLocation where) {
    char text[16];
    std::snprintf(text, sizeof text, "%04X:%04X", where.segment, where.offset);
    return text;
}

TEST(ManPages, AreWellFormed) {
    for (const char* name : {"zorvik.1", "fileview.1"}) {
        SCOPED_TRACE(name);
        ASSERT_FALSE(Page(name).empty());
        const std::string path = std::string(MAN_DIR) + "/" + name;
        EXPECT_EQ(Shell("groff -ww -man -z " + path + " 2>&1"), "");
        // The order of redirections matters: stderr goes to the captured output first, then only
        // the formatted page is discarded.
        EXPECT_EQ(Shell("man --warnings -l " + path + " 2>&1 >/dev/null"), "");
    }
}

TEST(ManPages, FileviewListsEveryStatusTheErrorTableCanGive) {
    std::set<int> expected{0, 1, EX_USAGE, EX_IOERR, 255};
    expected.insert(ConsoleStatuses.begin(), ConsoleStatuses.end());
    // The sweep runs past Linux's highest errno, so the result for unknown values must be listed
    // too; the set merges repeats.
    for (int errnoValue = 1; errnoValue < 200; ++errnoValue) expected.insert(Status(DosErrorFromErrno(errnoValue)));
    EXPECT_EQ(ListedStatuses(Page("fileview.1")), expected);
}

TEST(ManPages, ZorvikListsItsStatuses) {
    std::set<int> expected{0, 1, EX_USAGE, EX_IOERR, 255};
    expected.insert(ConsoleStatuses.begin(), ConsoleStatuses.end());
    EXPECT_EQ(ListedStatuses(Page("zorvik.1")), expected);
}

// The options, the variable the programs read and the file they draw on.
TEST(ManPages, ListOptionsEnvironmentAndFiles) {
    for (const char* name : {"zorvik.1", "fileview.1"}) {
        SCOPED_TRACE(name);
        const std::string page = Page(name);
        // The newlines tie each tag to the line before it, so \-\-help must be the first option,
        // while \-\-version may follow anywhere.
        for (const char* entry : {".SH OPTIONS\n.TP\n.B \\-\\-help\n", "\n.TP\n.B \\-\\-version\n",
                                  ".SH ENVIRONMENT\n.TP\n.B COLORTERM\n", ".SH FILES\n.TP\n.I /dev/tty\n"}) {
            EXPECT_NE(page.find(entry), std::string::npos) << entry;
        }
    }
}

TEST(ManPages, ListTheErrorLocations) {
    const std::string fileview = Page("fileview.1");
    for (ErrorLocation where : {Location::StatisticsOpen, Location::StatisticsEndOfFile, Location::StatisticsRead,
                                Location::PagerOpen, Location::PagerRead, Location::PagerEndOfFile,
                                Location::PagerClose, Location::KeyboardRead, Location::ScreenWrite,
                                Location::TerminalLost}) {
        EXPECT_NE(fileview.find(".B " + Formatted(where)), std::string::npos) << Formatted(where);
    }
    const std::string zorvik = Page("zorvik.1");
    for (ErrorLocation where : {Location::KeyboardRead, Location::ScreenWrite, Location::TerminalLost}) {
        EXPECT_NE(zorvik.find(".B " + Formatted(where)), std::string::npos) << Formatted(where);
    }
}

}  // namespace

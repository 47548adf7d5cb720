// fileview given what is not a text file, or a name that is not a plain
// one, end to end in a tmux pane: binary bytes, NULs, a 10 MB line, a 2 GiB
// sparse file, a long typed name, blanks, a named pipe, /dev/zero, /dev/null.
// None may crash or hang, and nothing but the report (or the break) may
// reach the screen; the terminal is restored as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e_screens.h"

namespace {

constexpr int PanelWidth = QuestionPanel.right - QuestionPanel.left + 1;
constexpr int TextPanelWidth = TextPanel.right - TextPanel.left + 1;

// The fixtures of one test, and fileview started among them.
class Fixtures : public FixtureDirectory {
public:
    Fixtures() : FixtureDirectory("fileview_bad") {}
    std::string Command() const { return FixtureDirectory::Command(FILEVIEW); }
};

// The reading rules, written out plainly: lines end at CR (one LF after it
// goes with it), the file ends at its end or at the first SUB, a line counts
// at most 255.
struct Tally {
    uint64_t lines = 0;
    size_t longest = 0;
};

Tally CountPlainly(const std::string& bytes) {
    Tally tally;
    const size_t end = std::min(bytes.find('\x1a'), bytes.size());
    size_t at = 0;
    while (at < end) {
        const size_t start = at;
        while (at < end && bytes[at] != '\r') ++at;
        ++tally.lines;
        tally.longest = std::max(tally.longest, std::min<size_t>(at - start, 255));
        if (at < end) ++at;
        if (at < end && bytes[at] == '\n') ++at;
    }
    return tally;
}

// 64 KiB of every byte value in a fixed pseudo-random order; its SUBs are
// made CRs but one near the end, which ends the file there.
std::string Binary() {
    std::string bytes(64 * 1024, '\0');
    uint32_t state = 2463534242u;
    for (char& byte : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<char>(state & 0xFF);
        if (byte == '\x1a') byte = '\r';
    }
    bytes[bytes.size() - 1000] = '\x1a';
    return bytes;
}

// The first 255 bytes of the 10 MB line are letters in turn, so the page
// shows which part of the line was kept.
std::string Letters(size_t count) {
    std::string text;
    for (size_t n = 0; n < count; ++n) text += static_cast<char>('a' + n % 26);
    return text;
}

// Whether the question panel shows `rows` from its top down, blanks below,
// all in its blue, and the rest of the screen is blank: nothing else printed.
testing::AssertionResult ShowsOnly(const CapturedScreen& screen, const std::vector<std::string>& rows) {
    const testing::AssertionResult panel = Shows(screen, QuestionPanel, rows);
    if (!panel) return panel;
    const testing::AssertionResult below = Shows(screen, Area{1, 21, PanelWidth, 25, 0x07}, {});
    if (!below) return below;
    for (int row = 1; row <= 25; ++row) {
        for (int column = PanelWidth + 1; column <= 80; ++column) {
            const CapturedCell& cell = screen.At(column, row);
            if (cell.glyph != " " || (cell.Attribute() != 0x07 && cell.Attribute() != -1)) {
                return testing::AssertionFailure() << "cell " << column << "," << row << " shows [" << cell.glyph
                                                   << "]\n" << screen.Dump();
            }
        }
    }
    return testing::AssertionSuccess();
}

CapturedScreen WaitShowsOnly(const TmuxPane& pane, const std::vector<std::string>& rows,
                             std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    return pane.WaitFor([&](const CapturedScreen& s) { return ShowsOnly(s, rows); }, limit);
}

// The panel rows once `typed` has been typed as the name: at most 126
// characters are taken, wrapped at the panel's edge.
std::vector<std::string> NameRows(const std::string& typed) {
    std::vector<std::string> characters = Utf8Characters(typed);
    characters.resize(std::min<size_t>(characters.size(), 126));
    std::string kept;
    for (const std::string& c : characters) kept += c;
    std::vector<std::string> rows{FileviewPrompt, FileviewHint};
    for (const std::string& row : Wrapped(kept, PanelWidth)) rows.push_back(row);
    return rows;
}

void TypeName(TmuxPane& pane, const std::string& typed) {
    const std::vector<std::string> prompt{FileviewPrompt, FileviewHint};
    ASSERT_TRUE(ShowsOnly(WaitShowsOnly(pane, prompt), prompt));
    pane.Literal(typed);
    ASSERT_TRUE(ShowsOnly(WaitShowsOnly(pane, NameRows(typed)), NameRows(typed)));
    pane.Keys({"Enter"});
}

std::vector<std::string> ReportRows(const std::string& typed, uint64_t lines, size_t longest) {
    return WithReport(NameRows(typed), std::to_string(lines), std::to_string(longest));
}

// Waits for the report and the question, the cursor after it. (The cursor
// is part of the wait: a capture reads the cursor and then the cells, and
// the cells may already be newer.)
void ExpectReport(const TmuxPane& pane, const std::vector<std::string>& rows,
                  std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const int row = static_cast<int>(rows.size());
    const CapturedScreen screen = pane.WaitFor(
        [&](const CapturedScreen& s) { return ShowsOnly(s, rows) && CursorAt(s, 34, row); }, limit);
    ASSERT_TRUE(ShowsOnly(screen, rows));
    EXPECT_TRUE(CursorAt(screen, 34, row)) << screen.Dump();
}

// The break: "^C" under the name, nothing else, status 255.
void ExpectBreakEnd(const TmuxPane& pane, const std::string& typed) {
    ASSERT_EQ(pane.WaitExit(), 255) << pane.Capture().Dump();
    std::vector<std::string> rows = NameRows(typed);
    rows.push_back("^C");
    EXPECT_TRUE(ShowsOnly(pane.Capture(), rows));
    EXPECT_EQ(pane.SettingsBefore(), pane.SettingsAfter());
    EXPECT_TRUE(pane.Capture().cursorVisible);
}

// ---- files counted and reported ---------------------------------------------

struct ReportCase {
    const char* title;
    std::string fileName;  // created in the fixtures with `bytes`; a path from "/" is used as it is
    std::string bytes;
    off_t sparseSize;      // > 0: a sparse file of this size instead of `bytes`
    std::string typed;     // the name as typed
    uint64_t lines;
    size_t longest;
    std::vector<std::vector<std::string>> pages;  // the text panel at each wait; none: answer n
};

const std::string BinaryBytes = Binary();
const std::string LongLine = Letters(255) + std::string(10'000'000 - 255, 'z');
const std::string CutName = "šaltinių_sąrašas_ilg";  // 20 characters

std::vector<std::string> PageOf(const std::string& line) { return Wrapped(line, TextPanelWidth); }

const ReportCase ReportCases[] = {
    {"binary", "binary.bin", BinaryBytes, 0, "binary.bin", CountPlainly(BinaryBytes).lines,
     CountPlainly(BinaryBytes).longest, {}},
    {"only NUL bytes, shown blank", "nuls.bin", std::string(4096, '\0'), 0, "nuls.bin", 1, 255,
     {PageOf(std::string(255, ' '))}},
    {"one line of 10 MB: its first 255 bytes kept", "long.txt", LongLine, 0, "long.txt", 1, 255,
     {PageOf(Letters(255))}},
    {"2 GiB sparse: one line of NULs", "sparse.bin", "", off_t{2} << 30, "sparse.bin", 1, 255, {}},
    // The typed line runs past the 126 characters taken; the first 20 name the file.
    {"20 characters cut from a long typed name", CutName, "first\r\nsecond\r\n", 0,
     CutName + "_ir_dar_daug_kitų_raidžių_" + std::string(100, 'x'), 2, 6, {{"first", "second"}}},
    {"a name with blanks", "two  blanks here.txt", "a b c\r\n", 0, "two  blanks here.txt", 1, 5, {{"a b c"}}},
    {"/dev/null: no lines", "/dev/null", "", 0, "/dev/null", 0, 0, {{""}}},
};

class BadFileTest : public testing::TestWithParam<ReportCase> {};
void PrintTo(const ReportCase& c, std::ostream* out) { *out << c.title; }

TEST_P(BadFileTest, ReportsAndShowsNothingElse) {
    const ReportCase& c = GetParam();
    Fixtures files;
    if (c.fileName[0] != '/') files.Write(c.fileName, c.bytes);
    if (c.sparseSize > 0) {
        ASSERT_EQ(truncate(files.Path(c.fileName).c_str(), c.sparseSize), 0);
    }
    TmuxPane pane(files.Command());
    TypeName(pane, c.typed);
    ExpectReport(pane, ReportRows(c.typed, c.lines, c.longest), std::chrono::seconds(120));
    if (c.pages.empty()) {
        pane.Keys({"n"});
    } else {
        pane.Keys({"t"});
        for (const std::vector<std::string>& page : c.pages) {
            const int cursorRow = static_cast<int>(page.size()) + 1;
            const CapturedScreen shown = pane.WaitFor([&](const CapturedScreen& s) {
                for (size_t row = 0; row < page.size(); ++row) {
                    if (s.Text(static_cast<int>(row) + 1, 40, 80) != Padded(page[row], TextPanelWidth)) return false;
                }
                return CursorAt(s, 40, cursorRow);
            });
            for (size_t row = 0; row < page.size(); ++row) {
                EXPECT_EQ(shown.Text(static_cast<int>(row) + 1, 40, 80), Padded(page[row], TextPanelWidth))
                    << shown.Dump();
            }
            for (int row = cursorRow; row <= 20; ++row) EXPECT_EQ(shown.Text(row, 40, 80), std::string(41, ' '));
            EXPECT_TRUE(CursorAt(shown, 40, cursorRow)) << shown.Dump();
            pane.Keys({"Enter"});
        }
    }
    ExpectFileviewClearedEnd(pane);
}

INSTANTIATE_TEST_SUITE_P(Files, BadFileTest, testing::ValuesIn(ReportCases), TitleName<ReportCase>);

// The binary file through the pager: its control bytes are written as they
// are (bells, backspaces, line feeds), a page at a time, and the program
// ends after the last wait.
TEST(BinaryFilePages, EveryPageWaitsAndTheEndIsClean) {
    Fixtures files;
    files.Write("binary.bin", BinaryBytes);
    TmuxPane pane(files.Command());
    TypeName(pane, "binary.bin");
    const Tally tally = CountPlainly(BinaryBytes);
    ExpectReport(pane, ReportRows("binary.bin", tally.lines, tally.longest));
    pane.Keys({"t"});
    pane.WaitForText(7, "puslapis");
    const uint64_t pages = (tally.lines + 18) / 19;
    for (uint64_t page = 1; page < pages; ++page) pane.Keys({"Enter"});
    EXPECT_FALSE(Within(std::chrono::milliseconds(500), [&] { return pane.Exited(); }))
        << "ended before the last page's wait";
    pane.Keys({"Enter"});
    ExpectFileviewClearedEnd(pane);
}

// ---- waits that only the break or a lost terminal can end -------------------

// Whether the process has a descriptor open on `path`.
bool HoldsOpen(int pid, const std::string& path) {
    const std::filesystem::path descriptors = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(descriptors, error)) {
        if (std::filesystem::read_symlink(entry.path(), error) == path) return true;
    }
    return false;
}

// Opens the pipe for writing once the program has it open for reading.
int OpenWriter(const std::string& path) {
    int descriptor = -1;
    Within(std::chrono::seconds(10), [&] {
        descriptor = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        return descriptor >= 0;
    });
    return descriptor;
}

void WriteAll(int descriptor, const std::string& bytes) {
    ASSERT_EQ(write(descriptor, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// The pipe is read as it comes, in pieces, to its writer's end; the pager
// opens it again and so waits for the next writer.
TEST(NamedPipeSource, WrittenFromOutsideIsCountedAndPagedAgain) {
    Fixtures files;
    ASSERT_EQ(mkfifo(files.Path("pipe").c_str(), 0600), 0);
    TmuxPane pane(files.Command());
    TypeName(pane, "pipe");
    const int writer = OpenWriter(files.Path("pipe"));
    ASSERT_GE(writer, 0);
    WriteAll(writer, "from the pipe\r\nsec");
    EXPECT_TRUE(ShowsOnly(pane.Capture(), NameRows("pipe")));  // still reading: nothing more shown
    WriteAll(writer, "ond\r\nthird");
    close(writer);
    ExpectReport(pane, ReportRows("pipe", 3, 13));
    // The counting's reader stays open until the pager opens the pipe again;
    // a writer that came before it is closed would write to that one.
    const int pid = pane.ProgramPid();
    EXPECT_TRUE(HoldsOpen(pid, files.Path("pipe")));
    pane.Keys({"t"});
    ASSERT_TRUE(Within(std::chrono::seconds(10), [&] { return !HoldsOpen(pid, files.Path("pipe")); }));
    const int again = OpenWriter(files.Path("pipe"));
    ASSERT_GE(again, 0);
    WriteAll(again, "paged\r\n");
    close(again);
    const CapturedScreen shown = pane.WaitFor([](const CapturedScreen& s) {
        return s.Text(1, 40, 44) == "paged" && CursorAt(s, 40, 2);
    });
    EXPECT_EQ(shown.Text(1, 40, 80), Padded("paged", TextPanelWidth)) << shown.Dump();
    pane.Keys({"Enter"});
    ExpectFileviewClearedEnd(pane);
}

struct EndlessCase {
    const char* title;
    const char* typed;  // "pipe" is a named pipe
    bool silentWriter;  // the pipe is held open for writing, half a line written
    bool killPane;      // the pane is killed instead of Ctrl-C
};

const EndlessCase EndlessCases[] = {
    {"pipe_without_writer_CtrlC", "pipe", false, false},  // the open waits
    {"pipe_without_writer_pane_killed", "pipe", false, true},
    {"pipe_with_silent_writer_CtrlC", "pipe", true, false},  // the read waits
    {"pipe_with_silent_writer_pane_killed", "pipe", true, true},
    {"dev_zero_CtrlC", "/dev/zero", false, false},  // the count never ends
    {"dev_zero_pane_killed", "/dev/zero", false, true},
};

class EndlessSourceTest : public testing::TestWithParam<EndlessCase> {};
void PrintTo(const EndlessCase& c, std::ostream* out) { *out << c.title; }

// The open that waits for a writer, or the count that never ends, is still
// going after a while, shows nothing, and stops at once when told.
TEST_P(EndlessSourceTest, OnlyTheBreakOrALostTerminalEndsIt) {
    const EndlessCase& c = GetParam();
    Fixtures files;
    ASSERT_EQ(mkfifo(files.Path("pipe").c_str(), 0600), 0);
    TmuxPane pane(files.Command(), 80, 25, c.killPane ? NoLeakCheckAtExit : "");
    const int pid = pane.ProgramPid();
    TypeName(pane, c.typed);
    const int writer = c.silentWriter ? OpenWriter(files.Path("pipe")) : -1;
    if (c.silentWriter) {
        ASSERT_GE(writer, 0);
        WriteAll(writer, "half a line");
    }
    EXPECT_FALSE(Within(std::chrono::milliseconds(500), [&] { return pane.Exited(); }));
    EXPECT_TRUE(ShowsOnly(pane.Capture(), NameRows(c.typed)));
    if (c.killPane) {
        pane.KillPane();
        EXPECT_TRUE(Within(std::chrono::seconds(1), [&] { return ProcessEnded(pid); }));
        if (!ProcessEnded(pid)) kill(pid, SIGKILL);
    } else {
        pane.Keys({"C-c"});
        ExpectBreakEnd(pane, c.typed);
    }
    if (writer >= 0) close(writer);
}

INSTANTIATE_TEST_SUITE_P(Sources, EndlessSourceTest, testing::ValuesIn(EndlessCases), TitleName<EndlessCase>);

// ---- a stop and a continue in the middle of a long file read -----------------

struct LongWorkCase {
    const char* title;
    const char* typed;
};

const LongWorkCase LongWorkCases[] = {
    {"counting_dev_zero", "/dev/zero"},          // the count never ends
    {"opening_a_pipe_without_writer", "pipe"},  // the open waits
};

class StopInLongWorkTest : public testing::TestWithParam<LongWorkCase> {};
void PrintTo(const LongWorkCase& c, std::ostream* out) { *out << c.title; }

// Stopped as a shell's job and brought back with fg while the count runs or
// the open waits: what the shell wrote meanwhile ("Stopped", the fg command)
// is gone from the panel within half a second, not at a key wait that never
// comes; then the break ends it as ever.
TEST_P(StopInLongWorkTest, ContinueRepaintsWithinHalfASecond) {
    const LongWorkCase& c = GetParam();
    Fixtures files;
    ASSERT_EQ(mkfifo(files.Path("pipe").c_str(), 0600), 0);
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(testing::Message() << c.title << ", round " << round);
        TmuxPane pane(ForegroundJob(files.Command()));
        const int pid = pane.ProgramPid();
        TypeName(pane, c.typed);
        EXPECT_FALSE(Within(std::chrono::milliseconds(300), [&] { return pane.Exited(); }));
        ASSERT_EQ(kill(pid, SIGTSTP), 0);
        ASSERT_TRUE(Within(std::chrono::seconds(5), [&] { return ProcessState(pid) == 'T'; }))
            << "state " << ProcessState(pid);
        EXPECT_EQ(pane.TerminalSettings(), pane.SettingsBefore());
        pane.WriteToTerminal("\r\n[1]+  Stopped                 fileview\r\n$ fg\r\nfileview\r\n");
        const CapturedScreen stopped = pane.WaitForText(4, "Stopped");
        ASSERT_FALSE(ShowsOnly(stopped, NameRows(c.typed)));
        ASSERT_EQ(kill(pid, SIGCONT), 0);
        const CapturedScreen back = WaitShowsOnly(pane, NameRows(c.typed), std::chrono::milliseconds(500));
        EXPECT_TRUE(ShowsOnly(back, NameRows(c.typed)));
        EXPECT_NE(pane.TerminalSettings(), pane.SettingsBefore());
        pane.Keys({"C-c"});
        ExpectBreakEnd(pane, c.typed);
    }
}

INSTANTIATE_TEST_SUITE_P(Work, StopInLongWorkTest, testing::ValuesIn(LongWorkCases),
                         [](const testing::TestParamInfo<LongWorkCase>& info) { return std::string(info.param.title); });

}  // namespace

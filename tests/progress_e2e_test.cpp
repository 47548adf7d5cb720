// fileview's long file reads showing their progress on the terminal's last row, end
// to end in tmux: a pipe fed slowly (the byte count grows, then the report
// is exact and the row is the screen's own), a file of known size read
// slowly (the percentage rises and never passes 100), an open that waits
// for a writer, and every way the work can end while the line is up (the
// break, a hang-up, a run-time error), each leaving the screen as it would
// be without the line.
//
// A file is read slowly through the slow_reads library (LD_PRELOAD), which
// makes each read of a regular file take a tenth of a second: a count of a
// regular file in the page cache takes milliseconds on any machine, and a
// block device or a file system of the test's own would need root.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "e2e_screens.h"

namespace {

using namespace std::chrono_literals;

class Fixtures : public FixtureDirectory {
public:
    Fixtures() : FixtureDirectory("progress_e2e") {}
};

// ---- the last row -------------------------------------------------------------

int Width(const CapturedScreen& screen) { return std::min(screen.columns, 80); }

std::string Trimmed(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// Whether the last row carries the progress line, beginning with `words`:
// in reverse video across the screen's width or the terminal's, nothing of
// it past column 80.
testing::AssertionResult ShowsProgress(const CapturedScreen& screen, const std::string& words) {
    const std::string text = screen.Text(screen.rows, 1, Width(screen));
    if (text.rfind(words, 0) != 0) {
        return testing::AssertionFailure() << "the last row shows [" << text << "]\n" << screen.Dump();
    }
    for (int column = 1; column <= screen.columns; ++column) {
        if (screen.At(column, screen.rows).reverse != (column <= 80)) {
            return testing::AssertionFailure() << "column " << column << " of the progress line\n" << screen.Dump();
        }
    }
    return testing::AssertionSuccess();
}

// Whether the last row is what it is without the line: on a terminal
// smaller than the screen the size notice; otherwise the screen's row or,
// below the screen, blanks, in the terminal's colours or 07h, not reversed.
// (fileview's screen has nothing on row 25.)
testing::AssertionResult LastRowIsItsOwn(const CapturedScreen& screen) {
    if (screen.columns < 80 || screen.rows < 25) return ShowsSizeNotice(screen);
    for (int column = 1; column <= screen.columns; ++column) {
        const CapturedCell& cell = screen.At(column, screen.rows);
        if (cell.glyph != " " || cell.reverse || (cell.Attribute() != 0x07 && cell.Attribute() != -1)) {
            return testing::AssertionFailure() << "column " << column << " of the last row\n" << screen.Dump();
        }
    }
    return testing::AssertionSuccess();
}

// ---- what the line says -------------------------------------------------------

struct Reading {
    double bytes;    // as shown, in bytes
    bool sized;
    std::string size;  // as shown: "5.8 MiB"
    int percent;
    long lines;
};

double UnitBytes(const std::string& unit) {
    return unit == "KiB" ? 1024.0 : unit == "MiB" ? 1024.0 * 1024 : 1024.0 * 1024 * 1024;
}

// The progress line of a read, when the last row shows one.
std::optional<Reading> ReadingShown(const CapturedScreen& screen) {
    static const std::regex words(
        R"(read ([0-9]+\.[0-9]) (KiB|MiB|GiB)( of ([0-9]+\.[0-9] (KiB|MiB|GiB)) \(([0-9]+)%\))?, ([0-9]+) lines?; Ctrl-C stops)");
    std::smatch match;
    const std::string text = Trimmed(screen.Text(screen.rows, 1, Width(screen)));
    if (!ShowsProgress(screen, "read ") || !std::regex_match(text, match, words)) return std::nullopt;
    return Reading{std::stod(match[1]) * UnitBytes(match[2]), match[3].matched, match[4],
                   match[3].matched ? std::stoi(match[6]) : -1, std::stol(match[7])};
}

// ---- the question panel -------------------------------------------------------

// Waits for the name prompt, types `typed` and Enter; returns when the Enter went.
std::chrono::steady_clock::time_point TypeName(TmuxPane& pane, const std::string& typed) {
    pane.WaitForText(2, FileviewHint);
    if (!typed.empty()) {
        pane.Literal(typed);
        pane.WaitForText(3, typed);
    }
    pane.Keys({"Enter"});
    return std::chrono::steady_clock::now();
}

// The question panel's first rows, as far as the terminal shows them,
// trailing blanks dropped.
std::vector<std::string> PanelRows(const CapturedScreen& screen, int count) {
    std::vector<std::string> rows;
    for (int row = 1; row <= count; ++row) rows.push_back(Trimmed(screen.Text(row, 1, 37)));
    return rows;
}

// The panel after the report, as PanelRows reads it.
std::vector<std::string> ReportRows(const std::string& typed, const std::string& lines, const std::string& longest) {
    std::vector<std::string> rows = WithReport({FileviewPrompt, FileviewHint, typed}, lines, longest);
    for (std::string& row : rows) row = Trimmed(row);
    return rows;
}

// 100 characters and CR LF, ten lines at a time every tenth of a second, 400
// lines in all: about 10 KiB a second for 4 seconds.
const std::string SlowWriter =
    "line=$(printf '%0100d' 0)\n"
    "for i in $(seq 1 40); do\n"
    "  for j in 1 2 3 4 5 6 7 8 9 10; do printf '%s\\r\\n' \"$line\"; done\n"
    "  sleep 0.1\n"
    "done\n";

// ---- a pipe fed slowly --------------------------------------------------------

struct PaneSize {
    const char* title;
    int columns;
    int rows;
};

const PaneSize PaneSizes[] = {
    {"80x25", 80, 25},
    {"smaller_60x20_the_line_takes_the_size_notices_row", 60, 20},
    {"larger_100x30_the_line_below_the_screen", 100, 30},
};

class SlowPipeTest : public testing::TestWithParam<PaneSize> {};
void PrintTo(const PaneSize& c, std::ostream* out) { *out << c.title; }

// `writer | fileview`, the name empty: nothing for a second, then a byte
// count that grows (no size: a pipe has none), then the exact report with
// the last row as it would be without the line.
TEST_P(SlowPipeTest, TheByteCountGrowsThenTheReportIsExact) {
    const PaneSize& c = GetParam();
    Fixtures files;
    files.Write("writer.sh", SlowWriter);
    TmuxPane pane(files.Command("sh", "-c 'sh writer.sh | " FILEVIEW "'"), c.columns, c.rows);
    const auto entered = TypeName(pane, "");
    const CapturedScreen early = pane.Capture();
    if (std::chrono::steady_clock::now() - entered < 800ms) {
        EXPECT_TRUE(LastRowIsItsOwn(early)) << "nothing before the work's first second";
    }
    const CapturedScreen first = pane.WaitFor([](const CapturedScreen& s) { return ReadingShown(s).has_value(); }, 5s);
    const std::optional<Reading> before = ReadingShown(first);
    ASSERT_TRUE(before.has_value()) << first.Dump();
    EXPECT_FALSE(before->sized);
    const CapturedScreen later = pane.WaitFor(
        [&](const CapturedScreen& s) {
            const std::optional<Reading> now = ReadingShown(s);
            return now.has_value() && now->bytes > before->bytes && now->lines > before->lines;
        },
        3s);
    ASSERT_TRUE(ReadingShown(later).has_value() && ReadingShown(later)->bytes > before->bytes) << later.Dump();
    const CapturedScreen report = pane.WaitFor(
        [](const CapturedScreen& s) { return Trimmed(s.Text(6, 1, 37)) == Trimmed(FileviewQuestion); }, 10s);
    EXPECT_EQ(PanelRows(report, 6), ReportRows("", "400", "100")) << report.Dump();
    EXPECT_TRUE(LastRowIsItsOwn(report));
    pane.Keys({"n"});
    EXPECT_EQ(pane.WaitExit(), 0);
    EXPECT_EQ(pane.SettingsBefore(), pane.SettingsAfter());
}

INSTANTIATE_TEST_SUITE_P(Panes, SlowPipeTest, testing::ValuesIn(PaneSizes), TitleName<PaneSize>);

// ---- a file of known size read slowly -----------------------------------------

// 60,000 lines of 100 characters and CR LF: 5.8 MiB, read a quarter of a MiB
// a tenth of a second, so in about 2.4 seconds.
const std::string KnownSizeFile = Repeat(std::string(100, 'y') + "\r\n", 60000);
const std::string SlowReads = std::string("LD_PRELOAD=") + SLOW_READS + " SLOW_READ_BYTES=262144 SLOW_READ_MS=100";

TEST(SlowFile, ThePercentageRisesAndNeverPassesOneHundred) {
    Fixtures files;
    files.Write("big.txt", KnownSizeFile);
    TmuxPane pane(files.Command(FILEVIEW), 80, 25, SlowReads);
    TypeName(pane, "big.txt");
    std::vector<Reading> seen;
    const CapturedScreen report = pane.WaitFor(
        [&](const CapturedScreen& s) {
            if (const std::optional<Reading> reading = ReadingShown(s)) seen.push_back(*reading);
            return Trimmed(s.Text(6, 1, 37)) == Trimmed(FileviewQuestion);
        },
        20s);
    std::vector<int> percents;
    for (const Reading& reading : seen) {
        EXPECT_TRUE(reading.sized);
        EXPECT_EQ(reading.size, "5.8 MiB");
        EXPECT_LE(reading.percent, 100);
        if (percents.empty() || percents.back() != reading.percent) percents.push_back(reading.percent);
    }
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end())) << testing::PrintToString(percents);
    EXPECT_GE(percents.size(), 3u) << "the percentages seen: " << testing::PrintToString(percents);
    EXPECT_EQ(PanelRows(report, 6), ReportRows("big.txt", "60000", "100")) << report.Dump();
    EXPECT_TRUE(LastRowIsItsOwn(report));
    pane.Keys({"n"});
    ExpectFileviewClearedEnd(pane);
}

// ---- every way the work ends while the line is up -----------------------------

struct EndCase {
    const char* title;
    const char* typed;        // "pipe" is a named pipe without a writer, "big.txt" the file above
    std::string environment;  // slow reads for the file
    std::string words;        // how the progress line begins
    const char* end;          // a key, "SIGHUP" sent from outside, or "" when it ends by itself
    int status;
    const char* written;      // the row under the name at the end
};

const EndCase EndCases[] = {
    {"Ctrl-C while the open waits for a writer", "pipe", "", "waiting for a writer to \"pipe\"; Ctrl-C stops", "C-c",
     255, "^C"},
    // The terminal is gone: no report reaches it, but the line is
    // taken down all the same, as the terminal is still there.
    {"a hang-up while the open waits for a writer", "pipe", NoLeakCheckAtExit,
     "waiting for a writer to \"pipe\"; Ctrl-C stops", "SIGHUP", 161, ""},
    {"Ctrl-C during a slow count", "big.txt", SlowReads, "read ", "C-c", 255, "^C"},
    {"a read that fails during a slow count", "big.txt", SlowReads + " SLOW_READ_FAILS_AFTER=20", "read ", "", 161,
     "Runtime error 161 at 0001:0006."},
};

// The program has ended with `status`: the panel shows the prompt, the hint,
// the typed name and `written` under it, the rest of the screen is blank,
// the last row is its own, and the terminal is as it was.
void ExpectEndWithoutTheLine(const TmuxPane& pane, int status, const std::string& typed, const std::string& written) {
    ASSERT_EQ(pane.WaitExit(), status) << pane.Capture().Dump();
    const CapturedScreen screen = pane.Capture();
    std::vector<std::string> rows{FileviewPrompt, FileviewHint, typed};
    if (!written.empty()) rows.push_back(written);
    EXPECT_TRUE(Shows(screen, QuestionPanel, rows));
    EXPECT_TRUE(Shows(screen, Area{1, 21, 37, 25, 0x07}, {}));
    EXPECT_TRUE(Shows(screen, Area{38, 1, 80, 25, 0x07}, {}));
    EXPECT_TRUE(LastRowIsItsOwn(screen));
    EXPECT_TRUE(screen.cursorVisible);
    EXPECT_EQ(pane.SettingsBefore(), pane.SettingsAfter());
}

class WorkEndTest : public testing::TestWithParam<EndCase> {};
void PrintTo(const EndCase& c, std::ostream* out) { *out << c.title; }

TEST_P(WorkEndTest, TakesTheLineDownBeforeTheEnd) {
    const EndCase& c = GetParam();
    Fixtures files;
    files.Write("big.txt", KnownSizeFile);
    ASSERT_EQ(mkfifo(files.Path("pipe").c_str(), 0600), 0);
    TmuxPane pane(files.Command(FILEVIEW), 80, 25, c.environment);
    TypeName(pane, c.typed);
    const CapturedScreen working = pane.WaitFor([&](const CapturedScreen& s) { return ShowsProgress(s, c.words); }, 5s);
    ASSERT_TRUE(ShowsProgress(working, c.words));
    EXPECT_FALSE(working.cursorVisible) << "the cursor is hidden while the line shows";
    if (std::string(c.end) == "SIGHUP") {
        ASSERT_EQ(kill(pane.ProgramPid(), SIGHUP), 0);
    } else if (*c.end != '\0') {
        pane.Keys({c.end});
    }
    ExpectEndWithoutTheLine(pane, c.status, c.typed, c.written);
}

INSTANTIATE_TEST_SUITE_P(Ends, WorkEndTest, testing::ValuesIn(EndCases), TitleName<EndCase>);

// ---- a resize while the line is up --------------------------------------------

// The repaint a resize brings draws the line again on the new last row,
// across the new width, and the row it stood on is the screen's again.
TEST(WaitingLine, MovesToTheLastRowOfTheTerminalsNewSize) {
    Fixtures files;
    ASSERT_EQ(mkfifo(files.Path("pipe").c_str(), 0600), 0);
    TmuxPane pane(files.Command(FILEVIEW));
    TypeName(pane, "pipe");
    const std::string waiting = "waiting for a writer to \"pipe\"; Ctrl-C stops";
    ASSERT_TRUE(ShowsProgress(pane.WaitFor([&](const CapturedScreen& s) { return ShowsProgress(s, waiting); }, 5s),
                              waiting));
    for (const std::pair<int, int>& size : {std::pair{100, 30}, std::pair{60, 20}, std::pair{80, 25}}) {
        const int columns = size.first;
        const int rows = size.second;
        SCOPED_TRACE(testing::Message() << columns << " x " << rows);
        pane.Resize(columns, rows);
        const CapturedScreen resized = pane.WaitFor(
            [&](const CapturedScreen& s) { return s.rows == rows && s.columns == columns && ShowsProgress(s, waiting); },
            5s);
        ASSERT_TRUE(ShowsProgress(resized, waiting));
        EXPECT_EQ(resized.Text(3, 1, 4), "pipe") << resized.Dump();
        for (int row = 21; row < rows; ++row) {
            EXPECT_EQ(Trimmed(resized.Text(row)), "") << row << "\n" << resized.Dump();
            EXPECT_FALSE(resized.At(1, row).reverse) << row;
        }
    }
    pane.Keys({"C-c"});
    ExpectEndWithoutTheLine(pane, 255, "pipe", "^C");
}

}  // namespace

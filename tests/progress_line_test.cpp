// The progress line of a long file read: its words at several sizes and widths,
// when it is due, the bytes that draw and change it, and its row restored
// to the screen, the size notice or the blank below the screen, played on a
// strict terminal.
#include "progress_line.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "codepage775.h"
#include "strict_terminal.h"

namespace {

constexpr uint64_t KiB = 1024;
constexpr uint64_t MiB = 1024 * KiB;
constexpr uint64_t GiB = 1024 * MiB;
constexpr int64_t Ms = 1000 * 1000;

template <size_t Capacity>
std::string Bytes(const Text<Capacity>& text) {
    return std::string(reinterpret_cast<const char*>(text.chars), text.length);
}

ByteView Name(const char* cp775) {
    return ByteView{reinterpret_cast<const uint8_t*>(cp775), std::char_traits<char>::length(cp775)};
}

WorkProgress Reading(uint64_t bytes, uint64_t lines) { return WorkProgress{WorkStep::Reading, {}, bytes, lines}; }

WorkProgress ReadingOf(uint64_t bytes, uint64_t size, uint64_t lines) {
    return WorkProgress{WorkStep::Reading, {}, bytes, lines, true, size};
}

// ---- the words ----------------------------------------------------------------

struct SizeCase {
    uint64_t bytes;
    const char* shown;
};

TEST(ProgressWords, SizesInKibMibOrGibWithOneDecimalCutDown) {
    const SizeCase cases[] = {
        {0, "0.0 KiB"},
        {1023, "0.9 KiB"},  // cut down, not rounded up to 1.0
        {1024, "1.0 KiB"},
        {MiB - 1, "1023.9 KiB"},
        {MiB, "1.0 MiB"},
        {12 * MiB + 340 * KiB, "12.3 MiB"},
        {GiB - 1, "1023.9 MiB"},
        {GiB, "1.0 GiB"},
        {1536 * GiB, "1536.0 GiB"},  // no larger unit
        {UINT64_MAX, "17179869183.9 GiB"},
    };
    for (const SizeCase& c : cases) EXPECT_EQ(Bytes(FormatSize(c.bytes)), c.shown) << c.bytes;
}

struct WordsCase {
    const char* title;
    WorkProgress work;
    int width;
    std::string shown;  // code page 775
};

const WordsCase WordsCases[] = {
    {"a file of known size", ReadingOf(12 * MiB + 340 * KiB, 40 * MiB, 1234), 80,
     "read 12.3 MiB of 40.0 MiB (30%), 1234 lines; Ctrl-C stops"},
    {"the last byte not yet read is not 100%", ReadingOf(40 * MiB - 1, 40 * MiB, 7), 80,
     "read 39.9 MiB of 40.0 MiB (99%), 7 lines; Ctrl-C stops"},
    {"all of it", ReadingOf(40 * MiB, 40 * MiB, 7), 80, "read 40.0 MiB of 40.0 MiB (100%), 7 lines; Ctrl-C stops"},
    {"a file grown since it was opened stays at 100%", ReadingOf(41 * MiB, 40 * MiB, 7), 80,
     "read 41.0 MiB of 40.0 MiB (100%), 7 lines; Ctrl-C stops"},
    {"an empty file", ReadingOf(0, 0, 0), 80, "read 0.0 KiB of 0.0 KiB (100%), 0 lines; Ctrl-C stops"},
    {"sizes past 64 bits of per cent", ReadingOf(uint64_t{1} << 62, uint64_t{1} << 63, 1), 80,
     "read 4294967296.0 GiB of 8589934592.0 GiB (50%), 1 line; Ctrl-C stops"},
    {"a pipe: no size", Reading(1536 * MiB, 1), 80, "read 1.5 GiB, 1 line; Ctrl-C stops"},
    {"the largest numbers, on a terminal wider than the screen", Reading(UINT64_MAX, UINT64_MAX), 200,
     "read 17179869183.9 GiB, 18446744073709551615 lines; Ctrl-C stops"},
    {"cut to a narrow terminal", ReadingOf(12 * MiB + 340 * KiB, 40 * MiB, 1234), 30, "read 12.3 MiB of 40.0 MiB (30%"},
    {"a terminal with no columns", Reading(0, 0), 0, ""},
    {"an open waiting for a writer", WorkProgress{WorkStep::WaitingForWriter, Name("pipe")}, 80,
     "waiting for a writer to \"pipe\"; Ctrl-C stops"},
    // The name's letters stay code page 775: they are shown as the cells' are.
    {"a name in Lithuanian letters", WorkProgress{WorkStep::WaitingForWriter, Name("\xD0\xD8uolas")}, 80,
     "waiting for a writer to \"\xD0\xD8uolas\"; Ctrl-C stops"},
    {"an open that takes long", WorkProgress{WorkStep::Opening, Name("notes.txt")}, 80,
     "opening \"notes.txt\"; Ctrl-C stops"},
    {"an open, cut to 20 columns", WorkProgress{WorkStep::Opening, Name("notes.txt")}, 20, "opening \"notes.txt\";"},
};

class ProgressWordsTest : public testing::TestWithParam<WordsCase> {};
void PrintTo(const WordsCase& c, std::ostream* out) { *out << c.title; }

TEST_P(ProgressWordsTest, SayWhatTheWorkHasDone) {
    const WordsCase& c = GetParam();
    const ProgressText text = MakeProgressText(c.work, c.width);
    EXPECT_EQ(Bytes(text), c.shown.substr(0, ScreenColumns));
}

INSTANTIATE_TEST_SUITE_P(Works, ProgressWordsTest, testing::ValuesIn(WordsCases),
                         [](const testing::TestParamInfo<WordsCase>& info) {
                             std::string name;
                             for (const char* at = info.param.title; *at != '\0'; ++at) {
                                 name += std::isalnum(static_cast<unsigned char>(*at)) ? *at : '_';
                             }
                             return name;
                         });

// ---- when it is due -----------------------------------------------------------

// One file read after another: nothing for its first second, then a change
// at most every quarter of a second, at once when the step changes; work
// that begins while the line is up goes on showing it.
TEST(ProgressTiming, ASecondFirstThenAQuarterOfASecondBetweenChanges) {
    WorkProgress work{WorkStep::Opening, Name("pipe")};
    ProgressLine line{};
    EXPECT_FALSE(ProgressDue(line, 5000 * Ms)) << "no file is being read";
    line.work = &work;
    MarkLongWork(line, true, 100 * Ms);
    EXPECT_FALSE(ProgressDue(line, 1099 * Ms));
    EXPECT_TRUE(ProgressDue(line, 1100 * Ms));
    line.shown = true;
    line.shownStep = work.step;
    line.drawnAt = 1100 * Ms;
    EXPECT_FALSE(ProgressDue(line, 1349 * Ms));
    EXPECT_TRUE(ProgressDue(line, 1350 * Ms));
    work.step = WorkStep::WaitingForWriter;
    EXPECT_TRUE(ProgressDue(line, 1101 * Ms)) << "a new step is shown at once";
    line.shownStep = work.step;
    MarkLongWork(line, false, 1200 * Ms);
    EXPECT_FALSE(ProgressDue(line, 9000 * Ms)) << "the work has ended";
    MarkLongWork(line, true, 1300 * Ms);
    EXPECT_TRUE(ProgressDue(line, 1350 * Ms)) << "the line still up goes on without a second's wait";
    line.shown = false;
    MarkLongWork(line, false, 1400 * Ms);
    MarkLongWork(line, true, 2000 * Ms);
    EXPECT_FALSE(ProgressDue(line, 2999 * Ms)) << "taken down: the next work waits its second again";
    EXPECT_TRUE(ProgressDue(line, 3000 * Ms));
}

// ---- the bytes ----------------------------------------------------------------

// An 80 x 25 screen of blanks in 07h with "bottom row" on its last row, the
// cursor at (1, 4), as the terminal shows it after one render.
struct Drawn {
    Cell screen[ScreenCellCount];
    std::unique_ptr<TerminalView> view = std::make_unique<TerminalView>();
    std::unique_ptr<OutputBuffer> out = std::make_unique<OutputBuffer>();
    StrictTerminal terminal;
    WorkProgress work = Reading(12 * MiB + 340 * KiB, 10);
    ProgressLine line{};

    Drawn(int columns, int rows) : terminal("UTF-8", columns, rows) {
        line.work = &work;
        line.working = true;
        for (Cell& cell : screen) cell = Cell{' ', 0x07};
        const std::string bottom = "bottom row";
        for (size_t n = 0; n < bottom.size(); ++n) screen[24 * ScreenColumns + n].character = static_cast<uint8_t>(bottom[n]);
        ForgetView(*view, columns, rows);
        terminal.Play("\x1b[?7l\x1b[2J");  // autowrap off and cleared, as the presenter's set-up leaves it
        Render(false);
    }

    // The bytes appended since the last call, played on the terminal.
    std::string Sent() {
        std::string bytes(reinterpret_cast<const char*>(out->bytes), out->length);
        out->length = 0;
        terminal.Play(bytes);
        return bytes;
    }

    void Render(bool leaving) {
        (leaving ? RenderLastScreen : RenderScreen)(*view, screen, 0, 3, ColourMode::Standard16, *out,
                                                    Utf8CharacterSet.glyphs);
        Sent();
    }

    std::string Draw(bool whole = false) {
        DrawProgressLine(line, *view, *out, Utf8CharacterSet.glyphs, whole);
        return Sent();
    }
};

const std::string Words = "read 12.3 MiB, 10 lines; Ctrl-C stops";

// The first draw is the whole row in reverse video, the cursor hidden; a
// change sends only the columns between the first and the last that
// changed; no change sends nothing.
TEST(ProgressBytes, TheWholeRowOnceThenOnlyWhatChanged) {
    Drawn drawn(80, 25);
    EXPECT_EQ(drawn.Draw(), "\x1b[?25l\x1b[25H\x1b[0;7m" + Words + std::string(80 - Words.size(), ' '));
    EXPECT_EQ(drawn.terminal.Text(25), Words + std::string(80 - Words.size(), ' '));
    EXPECT_FALSE(drawn.terminal.CursorShown());
    drawn.work.bytesRead = 12 * MiB + 560 * KiB;
    drawn.work.lines = 11;
    EXPECT_EQ(drawn.Draw(), "\x1b[25;9H5 MiB, 11");
    EXPECT_EQ(drawn.Draw(), "");
    drawn.work.lines = 12;
    EXPECT_EQ(drawn.Draw(), "\x1b[25;17H2");
    EXPECT_EQ(drawn.terminal.Text(25, 1, 37), "read 12.5 MiB, 12 lines; Ctrl-C stops");
    EXPECT_EQ(drawn.terminal.Fault(), "");
}

// After a render drew over it (a repaint while the work runs) the whole row
// is drawn again, in its colours again.
TEST(ProgressBytes, WholeAgainAfterARender) {
    Drawn drawn(80, 25);
    drawn.Draw();
    ForgetView(*drawn.view, 80, 25);
    drawn.Render(false);
    EXPECT_EQ(drawn.terminal.Text(25, 1, 10), "bottom row");
    const std::string again = drawn.Draw(true);
    EXPECT_EQ(again, "\x1b[?25l\x1b[25H\x1b[0;7m" + Words + std::string(80 - Words.size(), ' '));
    EXPECT_EQ(drawn.terminal.Fault(), "");
}

// Taken down, the row is the screen's again, or the size notice's while a
// smaller terminal runs, or blank below the screen; the cursor is shown.
struct TakeDownCase {
    const char* title;
    int columns;
    int rows;
    bool leaving;
    std::string lastRow;  // the terminal's last row after the take-down and a render
};

const TakeDownCase TakeDownCases[] = {
    {"80x25: the screen's last row", 80, 25, false, "bottom row" + std::string(70, ' ')},
    {"120x25: the screen's last row, the rest untouched", 120, 25, false, "bottom row" + std::string(110, ' ')},
    {"100x30: blank below the screen", 100, 30, false, std::string(100, ' ')},
    {"100x30 when the program leaves", 100, 30, true, std::string(100, ' ')},
    {"60x20: the size notice again", 60, 20, false, "needs 80 × 25; this terminal is 60 × 20" + std::string(21, ' ')},
    {"60x25: the size notice again", 60, 25, false, "needs 80 × 25; this terminal is 60 × 25" + std::string(21, ' ')},
    {"60x30: the size notice again, below the screen", 60, 30, false,
     "needs 80 × 25; this terminal is 60 × 30" + std::string(21, ' ')},
    {"60x25 when the program leaves: the screen's row", 60, 25, true, "bottom row" + std::string(50, ' ')},
    {"60x30 when the program leaves: blank", 60, 30, true, std::string(60, ' ')},
};

class ProgressTakeDownTest : public testing::TestWithParam<TakeDownCase> {};
void PrintTo(const TakeDownCase& c, std::ostream* out) { *out << c.title; }

TEST_P(ProgressTakeDownTest, GivesTheRowBackToWhatBelongsThere) {
    const TakeDownCase& c = GetParam();
    Drawn drawn(c.columns, c.rows);
    drawn.Draw();
    const int width = c.columns < 80 ? c.columns : 80;
    ASSERT_EQ(drawn.terminal.Text(c.rows, 1, width), (Words + std::string(80, ' ')).substr(0, static_cast<size_t>(width)));
    TakeDownProgressLine(drawn.line, *drawn.view, c.leaving);
    EXPECT_FALSE(drawn.line.shown);
    drawn.Render(c.leaving);
    EXPECT_EQ(drawn.terminal.Text(c.rows), c.lastRow);
    EXPECT_TRUE(drawn.terminal.CursorShown());
    EXPECT_EQ(drawn.terminal.Fault(), "");
}

INSTANTIATE_TEST_SUITE_P(Sizes, ProgressTakeDownTest, testing::ValuesIn(TakeDownCases),
                         [](const testing::TestParamInfo<TakeDownCase>& info) {
                             std::string name;
                             for (const char* at = info.param.title; *at != '\0'; ++at) {
                                 name += std::isalnum(static_cast<unsigned char>(*at)) ? *at : '_';
                             }
                             return name;
                         });

}  // namespace

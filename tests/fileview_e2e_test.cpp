// fileview on a real terminal: the program in an 80 x 25 tmux pane, run in a
// directory of small fixture files, keys typed with send-keys, characters and
// colours read back after every step.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "e2e_screens.h"

namespace {

// The files of one test, and fileview started among them; `input` is added
// to the command line, e.g. a redirection of the standard input.
class Fixtures : public FixtureDirectory {
public:
    Fixtures() : FixtureDirectory("fileview_e2e") {}
    std::string Command(const std::string& input = "") const { return FixtureDirectory::Command(FILEVIEW, input); }
};

// Lines "line N" for N in [from, to].
std::vector<std::string> Lines(int from, int to) {
    std::vector<std::string> lines;
    for (int n = from; n <= to; ++n) lines.push_back("line " + std::to_string(n));
    return lines;
}

std::vector<std::string> Join(std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The same lines as a file, each ended by CR LF.
std::string FileOf(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines) bytes += line + "\r\n";
    return bytes;
}

// Waits for the name prompt, types the name and Enter.
void TypeName(TmuxPane& pane, const std::string& name) {
    const std::vector<std::string> prompt{FileviewPrompt, FileviewHint};
    ASSERT_TRUE(Shows(pane.WaitFor([&](const CapturedScreen& s) { return Shows(s, QuestionPanel, prompt); }),
                      QuestionPanel, prompt));
    if (!name.empty()) {
        pane.Literal(name);
        const std::vector<std::string> typed{FileviewPrompt, FileviewHint, name};
        ASSERT_TRUE(Shows(pane.WaitFor([&](const CapturedScreen& s) { return Shows(s, QuestionPanel, typed); }),
                          QuestionPanel, typed));
    }
    pane.Keys({"Enter"});
}

// The question panel after the report of `lines` lines, the longest `longest`.
std::vector<std::string> Report(const std::string& name, const std::string& lines, const std::string& longest) {
    return WithReport({FileviewPrompt, FileviewHint, name}, lines, longest);
}

// Waits until the question panel shows `rows` with the cursor after the
// question on row `questionRow`.
void ExpectQuestion(const TmuxPane& pane, const std::vector<std::string>& rows, int questionRow) {
    const CapturedScreen screen = pane.WaitFor(
        [&](const CapturedScreen& s) { return Shows(s, QuestionPanel, rows) && CursorAt(s, 34, questionRow); });
    ASSERT_TRUE(Shows(screen, QuestionPanel, rows));
    EXPECT_TRUE(CursorAt(screen, 34, questionRow)) << screen.Dump();
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(screen.Text(row, 38, 80), std::string(43, ' ')) << row;
}

// ---- the statistics step ----------------------------------------------------

struct ReportCase {
    const char* title;
    std::string fileName;   // as stored, UTF-8
    std::string typedName;  // as typed
    std::string bytes;
    std::string lines;    // the report's numbers
    std::string longest;
};

const ReportCase ReportCases[] = {
    {"small file", "small.txt", "small.txt", "abc\r\nhello world 17 ch\r\nx", "3", "17"},
    {"empty file: no leading blanks or zeros", "empty.txt", "empty.txt", "", "0", "0"},
    // The console turns the typed letters into code page 775, the reader
    // turns the name back into UTF-8; the file's own bytes are counted as
    // they are (9 bytes of UTF-8).
    {"a name with Lithuanian letters", "ąžuolas.txt", "ąžuolas.txt", "ąžuolas\r\n", "1", "9"},
    // The whole typed name names no file.
    {"only the first 20 typed characters name the file", "abcdefghijklmnopqrst", "abcdefghijklmnopqrst.txt",
     "one\r\ntwo\r\n", "2", "3"},
    // Far past both 16-bit ranges, and a line longer than the kept 255.
    {"counts past 65,535 exactly", "big.txt", "big.txt", Repeat("\r\n", 100000) + std::string(300, 'x'), "100001",
     "255"},
};

class ReportTest : public testing::TestWithParam<ReportCase> {};
void PrintTo(const ReportCase& c, std::ostream* out) { *out << c.title; }

TEST_P(ReportTest, ReportsLinesAndLongestLineInTheBluePanel) {
    const ReportCase& c = GetParam();
    SCOPED_TRACE(c.title);
    Fixtures files;
    files.Write(c.fileName, c.bytes);
    TmuxPane pane(files.Command());
    TypeName(pane, c.typedName);
    ExpectQuestion(pane, Report(c.typedName, c.lines, c.longest), 6);
    pane.Keys({"n"});
    ExpectFileviewClearedEnd(pane);
}

INSTANTIATE_TEST_SUITE_P(Files, ReportTest, testing::ValuesIn(ReportCases), TitleName<ReportCase>);

// t or T pages; any other key answers no, an extended key too: Shift-F1
// sends 0 and then 54h, the code of T, which must not be taken as a yes.
struct AnswerCase {
    const char* key;
    bool pages;
};

const AnswerCase AnswerCases[] = {{"n", false}, {"S-F1", false}, {"Escape", false}, {"t", true}, {"T", true}};

class AnswerTest : public testing::TestWithParam<AnswerCase> {};
void PrintTo(const AnswerCase& c, std::ostream* out) { *out << c.key; }

TEST_P(AnswerTest, OnlyTOrTOpensTheGreenPanel) {
    const AnswerCase& c = GetParam();
    SCOPED_TRACE(c.key);
    Fixtures files;
    files.Write("small.txt", "abc\r\nhello world 17 ch\r\nx");
    TmuxPane pane(files.Command());
    TypeName(pane, "small.txt");
    const std::vector<std::string> report = Report("small.txt", "3", "17");
    ExpectQuestion(pane, report, 6);
    pane.Keys({c.key});
    if (c.pages) {
        // The hint follows the question straight on and wraps at the panel's edge.
        std::vector<std::string> answered = report;
        answered[5] += "Kita";
        answered.push_back("s puslapis - klavišas Enter.");
        const std::vector<std::string> text{"abc", "hello world 17 ch", "x"};
        const CapturedScreen screen = pane.WaitFor([&](const CapturedScreen& s) {
            return Shows(s, TextPanel, text) && CursorAt(s, 40, 4);
        });
        EXPECT_TRUE(Shows(screen, QuestionPanel, answered));
        ASSERT_TRUE(Shows(screen, TextPanel, text));
        EXPECT_TRUE(CursorAt(screen, 40, 4)) << screen.Dump();
        pane.Keys({"Enter"});
    }
    ExpectFileviewClearedEnd(pane);
}

INSTANTIATE_TEST_SUITE_P(Keys, AnswerTest, testing::ValuesIn(AnswerCases),
                         [](const testing::TestParamInfo<AnswerCase>& info) { return TestName(info.param.key); });

// A failed open ends the program at once: the report at the start of the
// row under the typed name, in the panel's colours, the panel left standing.
struct OpenFailureCase {
    const char* name;
    const char* report;
    int status;
};

const OpenFailureCase OpenFailureCases[] = {
    {"missing.txt", "Runtime error 002 at 0001:0003.", 2},  // no such file
    {"nodir/x.txt", "Runtime error 003 at 0001:0003.", 3},  // no such directory
    {"sub", "Runtime error 005 at 0001:0003.", 5},          // a directory
};

class OpenFailureTest : public testing::TestWithParam<OpenFailureCase> {};
void PrintTo(const OpenFailureCase& c, std::ostream* out) { *out << c.name; }

TEST_P(OpenFailureTest, ReportsTheDosCodeUnderTheName) {
    const OpenFailureCase& c = GetParam();
    SCOPED_TRACE(c.name);
    Fixtures files;
    files.Directory("sub");
    TmuxPane pane(files.Command());
    TypeName(pane, c.name);
    EXPECT_EQ(pane.WaitExit(), c.status);
    const CapturedScreen screen = pane.Capture();
    EXPECT_TRUE(Shows(screen, QuestionPanel, {FileviewPrompt, FileviewHint, c.name, c.report}));
    EXPECT_TRUE(CursorAt(screen, 1, 5)) << screen.Dump();
    EXPECT_EQ(pane.SettingsBefore(), pane.SettingsAfter());
}

INSTANTIATE_TEST_SUITE_P(Names, OpenFailureTest, testing::ValuesIn(OpenFailureCases),
                         [](const testing::TestParamInfo<OpenFailureCase>& info) { return TestName(info.param.name); });

// The pager opens the file again by its name; a file gone since the count
// ends the program there, the report at the cursor in the green panel; its
// CR LF, written as the system writes, knows no window and goes to column 1.
TEST(PagerFailure, FileGoneBeforeThePagesIsReportedAtTheReopen) {
    Fixtures files;
    files.Write("going.txt", "one\r\ntwo\r\n");
    TmuxPane pane(files.Command());
    TypeName(pane, "going.txt");
    ExpectQuestion(pane, Report("going.txt", "2", "3"), 6);
    std::filesystem::remove(files.Path("going.txt"));
    pane.Keys({"t"});
    EXPECT_EQ(pane.WaitExit(), 2);
    const CapturedScreen screen = pane.Capture();
    EXPECT_TRUE(Shows(screen, TextPanel, {"Runtime error 002 at 0002:0001."}));
    EXPECT_TRUE(CursorAt(screen, 1, 2)) << screen.Dump();
    EXPECT_EQ(pane.SettingsBefore(), pane.SettingsAfter());
}

// ---- the standard input -----------------------------------------------------

// The pager at the end of an input it has read to its end already: one empty
// line, one wait for Enter, then the normal end.
void ExpectOneEmptyPageThenTheEnd(TmuxPane& pane) {
    const CapturedScreen screen =
        pane.WaitFor([](const CapturedScreen& s) { return Shows(s, TextPanel, {}) && CursorAt(s, 40, 2); });
    ASSERT_TRUE(Shows(screen, TextPanel, {}));
    EXPECT_TRUE(CursorAt(screen, 40, 2)) << screen.Dump();
    pane.Keys({"Enter"});
    ExpectFileviewClearedEnd(pane);
}

// An empty name reads the redirected standard input to its end; the pager
// then finds it there: one empty line, one wait.
TEST(StandardInput, RedirectedFileIsCountedAndThePagerFindsItsEnd) {
    Fixtures files;
    files.Write("input.txt", "first\r\nsecond line\r\nthird\r\n");
    TmuxPane pane(files.Command("< " + files.Path("input.txt")));
    TypeName(pane, "");
    ExpectQuestion(pane, Report("", "3", "11"), 6);
    pane.Keys({"t"});
    ExpectOneEmptyPageThenTheEnd(pane);
}

// Standard input that is the terminal: lines typed in the panel, the input
// ended by Ctrl-D or Ctrl-Z, a line typed before it still counted. The end
// stays, so the pager finds it: one empty line, one wait.
class TypedInputTest : public testing::TestWithParam<const char*> {};

TEST_P(TypedInputTest, TerminalLinesEndWithTheEndKey) {
    Fixtures files;
    TmuxPane pane(files.Command());
    TypeName(pane, "");
    std::vector<std::string> rows{FileviewPrompt, FileviewHint, ""};
    for (const std::string line : {"one", "three", "ab"}) {
        pane.Literal(line);
        rows.push_back(line);
        ASSERT_TRUE(Shows(pane.WaitFor([&](const CapturedScreen& s) { return Shows(s, QuestionPanel, rows); }),
                          QuestionPanel, rows));
        pane.Keys({line == "ab" ? GetParam() : "Enter"});
    }
    ExpectQuestion(pane, WithReport(rows, "3", "5"), 9);
    pane.Keys({"T"});
    ExpectOneEmptyPageThenTheEnd(pane);
}

INSTANTIATE_TEST_SUITE_P(EndKeys, TypedInputTest, testing::Values("C-d", "C-z"),
                         [](const testing::TestParamInfo<const char*>& info) { return TestName(info.param); });

// ---- the pager --------------------------------------------------------------

struct PagerCase {
    const char* title;
    std::string bytes;
    // The text panel at each wait for Enter, from its top row down; the
    // cursor waits in column 1 of the row after the last (row 20 at most).
    std::vector<std::vector<std::string>> waits;
    std::string typedAtFirstWait;  // echoed on the panel, then dropped
};

// Lines "line N" for N in [from, to], each followed by dashes to 38 characters.
std::vector<std::string> LongLines(int from, int to) {
    std::vector<std::string> lines = Lines(from, to);
    for (std::string& line : lines) line.resize(38, '-');
    return lines;
}

const std::string A40(40, 'a');
const std::string B41(41, 'b');
const std::string C41(41, 'c');

const PagerCase PagerCases[] = {
    {"empty file: one empty line, one wait", "", {{""}}, ""},
    {"19 lines: one page, one wait", FileOf(Lines(1, 19)), {Lines(1, 19)}, ""},
    // The Enter on row 20 scrolls the panel; the last page stands above row 20.
    {"20 lines: the second page holds one line",
     FileOf(Lines(1, 20)),
     {Lines(1, 19), Join({Lines(3, 19), {""}, Lines(20, 20)})},
     ""},
    {"45 lines: the last page shows the end of the one before",
     FileOf(Lines(1, 45)),
     {Lines(1, 19), Lines(20, 38), Join({Lines(28, 38), {""}, Lines(39, 45)})},
     ""},
    {"typed characters are echoed, then dropped",
     FileOf(Lines(1, 20)),
     {Lines(1, 19), Join({Lines(3, 19), {"xyz"}, Lines(20, 20)})},
     "xyz"},
    // A multiple of 41 leaves the cursor in column 1 of the next row when the
    // line break comes, so an empty row follows.
    {"lines of 40, 41 and 82 characters",
     FileOf({A40, B41, C41 + C41, "end"}),
     {{A40, B41, "", C41, C41, "", "end"}},
     ""},
    {"rows beyond 19 scroll the top of the page out",
     FileOf(Join({{C41 + C41}, Lines(2, 19)})),
     {Join({{""}, Lines(2, 19)})},
     ""},
    // Each row of the second page shorter than the one it replaces: the rest
    // of the row is blank in the panel's green (where the terminal erases in
    // the current background, an erase stands for those blanks).
    {"shorter rows over longer ones", FileOf(Join({LongLines(1, 19), Lines(20, 38)})),
     {LongLines(1, 19), Lines(20, 38)}, ""},
    // A bare LF goes one row down in the same column; a tab (09h) is the glyph
    // of its byte, and so is a code page 775 letter (D0h: ą).
    {"bare LF and tab inside a line", "ab\ncd\te\xD0\r\nnext\r\n", {{"ab", "  cd○eą", "next"}}, ""},
};

class PagerTest : public testing::TestWithParam<PagerCase> {};
void PrintTo(const PagerCase& c, std::ostream* out) { *out << c.title; }

TEST_P(PagerTest, PagesThroughTheGreenPanel) {
    const PagerCase& c = GetParam();
    SCOPED_TRACE(c.title);
    Fixtures files;
    files.Write("text.txt", c.bytes);
    TmuxPane pane(files.Command());
    TypeName(pane, "text.txt");
    ASSERT_TRUE(Shows(pane.WaitFor([](const CapturedScreen& s) { return s.Text(6).find(FileviewQuestion) == 0; }),
                      Area{1, 6, 33, 6, 0x17}, {FileviewQuestion}));
    pane.Keys({"t"});
    for (size_t wait = 0; wait < c.waits.size(); ++wait) {
        const std::vector<std::string>& rows = c.waits[wait];
        const int cursorRow = rows.size() < 20 ? static_cast<int>(rows.size()) + 1 : 20;
        const CapturedScreen screen = pane.WaitFor(
            [&](const CapturedScreen& s) { return Shows(s, TextPanel, rows) && CursorAt(s, 40, cursorRow); });
        ASSERT_TRUE(Shows(screen, TextPanel, rows)) << "wait " << wait + 1;
        ASSERT_TRUE(CursorAt(screen, 40, cursorRow)) << "wait " << wait + 1 << "\n" << screen.Dump();
        EXPECT_EQ(screen.Text(7, 1, 28), "s puslapis - klavišas Enter.");
        if (wait == 0 && !c.typedAtFirstWait.empty()) {
            pane.Literal(c.typedAtFirstWait);
            const int end = 40 + static_cast<int>(c.typedAtFirstWait.size());
            const CapturedScreen echoed = pane.WaitFor([&](const CapturedScreen& s) { return CursorAt(s, end, 20); });
            EXPECT_EQ(echoed.Text(20, 40, end - 1), c.typedAtFirstWait) << echoed.Dump();
            EXPECT_TRUE(echoed.AllAttribute(20, 40, 80, 0x27));
        }
        pane.Keys({"Enter"});
    }
    ExpectFileviewClearedEnd(pane);
}

INSTANTIATE_TEST_SUITE_P(Files, PagerTest, testing::ValuesIn(PagerCases), TitleName<PagerCase>);

}  // namespace

// Every way out of zorvik and fileview, end to end in a tmux pane: keys,
// signals from outside, the pane killed under the program, a stop and a
// resize in the middle. Whatever the way, the terminal must be left as it
// was found: the same settings, the cursor shown, autowrap on, the colours
// plain for whatever is printed next; and the exit status must tell the way.
// Each run is made several times in a row, as a fault here is often a race.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "e2e_screens.h"

namespace {

constexpr int Rounds = 3;

// The program's working directory, with the file fileview is shown.
class Fixtures : public FixtureDirectory {
public:
    Fixtures() : FixtureDirectory("faults_e2e") {
        Write("text.txt", "first line\r\nsecond\r\nthe third line\r\n");
    }
};

// Where the program is when the fault comes: each of its waits.
enum class Stage {
    ZorvikPrompt,      // the start screen's "press Enter"
    ZorvikWindows,     // the key loop in window 3
    FileviewName,      // the name prompt
    FileviewQuestion,  // the t/n question after the report
    FileviewPage,      // the wait for Enter after a page
};

// What the screen shows once the program waits at `stage`.
bool AtStage(const CapturedScreen& s, Stage stage) {
    switch (stage) {
        case Stage::ZorvikPrompt:
            return s.Text(3, 2, 28) == ZorvikPrompt && CursorAt(s, 2, 4);
        case Stage::ZorvikWindows:
            return s.Text(19, 28, 42) == "Aktyvus langas." && CursorAt(s, 34, 22);
        case Stage::FileviewName:
            return s.Text(2, 1, 25) == FileviewHint && CursorAt(s, 1, 3);
        case Stage::FileviewQuestion:
            return s.Text(6, 1, 33) == FileviewQuestion && CursorAt(s, 34, 6);
        case Stage::FileviewPage:
            return s.Text(3, 40, 53) == "the third line" && CursorAt(s, 40, 4);
    }
    return false;
}

bool IsZorvik(Stage stage) { return stage == Stage::ZorvikPrompt || stage == Stage::ZorvikWindows; }

// Starts the program, its standard streams redirected as `redirection`
// says in the shell's words, and takes it to `stage`, each wait seen on the
// screen before the next key goes in.
std::unique_ptr<TmuxPane> StartAt(const Fixtures& files, Stage stage, bool asJob,
                                  const std::string& environment = "", const std::string& redirection = "") {
    const std::string command = files.Command(IsZorvik(stage) ? ZORVIK : FILEVIEW, redirection);
    auto pane = std::make_unique<TmuxPane>(asJob ? ForegroundJob(command) : command, 80, 25, environment);
    const std::vector<std::pair<Stage, std::vector<std::string>>> steps =
        IsZorvik(stage) ? std::vector<std::pair<Stage, std::vector<std::string>>>{{Stage::ZorvikPrompt, {"Enter"}},
                                                                                 {Stage::ZorvikWindows, {}}}
                        : std::vector<std::pair<Stage, std::vector<std::string>>>{
                              {Stage::FileviewName, {"text.txt", "Enter"}},
                              {Stage::FileviewQuestion, {"t"}},
                              {Stage::FileviewPage, {}}};
    for (const auto& step : steps) {
        const Stage at = step.first;
        const CapturedScreen screen = pane->WaitFor([&](const CapturedScreen& s) { return AtStage(s, at); });
        EXPECT_TRUE(AtStage(screen, at)) << screen.Dump();
        if (at == stage) break;
        pane->Keys(step.second);
    }
    return pane;
}

// The key that ends the program normally from the key loop or a page wait
// (the file fits one page).
const char* NormalEnd(Stage stage) { return IsZorvik(stage) ? "F10" : "Enter"; }

// What a shell prints next lands in plain colours, and the terminal's modes
// are the ones it had: cursor shown, autowrap on. Checked with a character
// written to the pane's terminal at the cursor.
void ExpectPlainTerminal(const TmuxPane& pane) {
    const CapturedScreen before = pane.Capture();
    EXPECT_TRUE(before.cursorVisible);
    EXPECT_EQ(pane.Tmux("display -p -t main '#{wrap_flag}'"), "1\n");
    pane.WriteToTerminal("*");
    const int column = before.cursorColumn;
    const int row = before.cursorRow;
    const CapturedScreen after =
        pane.WaitFor([&](const CapturedScreen& s) { return s.At(column, row).glyph == "*"; });
    const CapturedCell& marker = after.At(column, row);
    ASSERT_EQ(marker.glyph, "*") << after.Dump();
    EXPECT_EQ(marker.foreground, -1);
    EXPECT_EQ(marker.background, -1);
    EXPECT_FALSE(marker.blink);
}

// Whether the screen shows `report` at the start of a row, and no other
// run-time report; `report` "": none at all.
testing::AssertionResult ShowsReport(const CapturedScreen& screen, const std::string& report) {
    bool shown = false;
    for (int row = 1; row <= screen.rows; ++row) {
        const std::string text = screen.Text(row);
        if (text.find("Runtime error") == std::string::npos) continue;
        if (report.empty() || text.rfind(report, 0) != 0) {
            return testing::AssertionFailure() << "row " << row << " shows a report\n" << screen.Dump();
        }
        shown = true;
    }
    if (report.empty() || shown) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "no \"" << report << "\"\n" << screen.Dump();
}

// The end of every run that the program itself ends.
void ExpectEnd(const TmuxPane& pane, int status) {
    ASSERT_EQ(pane.WaitExit(), status) << pane.Capture().Dump();
    EXPECT_FALSE(pane.SettingsBefore().empty());
    EXPECT_EQ(pane.SettingsBefore(), pane.SettingsAfter());
    ExpectPlainTerminal(pane);
}

// ---- keys and signals -------------------------------------------------------

struct EndCase {
    const char* title;
    Stage stage;
    std::vector<std::string> keys;  // typed at the stage
    int signal;                     // then sent at once, unless 0
    int status;  // as the shell reports it: 128 + the signal for a signal's own end
    const char* redirection = "";  // of the program's standard streams, in the shell's words
    const char* report = nullptr;  // the run-time report the screen shows at the end; "": none; null: not looked at
};

// Keys enough to keep zorvik writing and scrolling window 3 for a while, so
// that a signal is likely to come in the middle of a screen update.
const std::string Burst(3000, 'w');

const EndCase EndCases[] = {
    {"F10 ends zorvik", Stage::ZorvikWindows, {"F10"}, 0, 0},
    {"n ends fileview", Stage::FileviewQuestion, {"n"}, 0, 0},
    {"Ctrl-C at zorvik's prompt", Stage::ZorvikPrompt, {"C-c"}, 0, 255},
    {"Ctrl-C in zorvik's key loop", Stage::ZorvikWindows, {"C-c"}, 0, 255},
    {"Ctrl-C at fileview's name prompt", Stage::FileviewName, {"C-c"}, 0, 255},
    {"Ctrl-C at fileview's question", Stage::FileviewQuestion, {"C-c"}, 0, 255},
    {"Ctrl-C at fileview's page wait", Stage::FileviewPage, {"C-c"}, 0, 255},
    // An empty name: the lines of the standard input are typed in the panel.
    {"Ctrl-C while fileview reads typed lines", Stage::FileviewName, {"Enter", "typed", "C-c"}, 0, 255},
    {"a missing file: run-time error 2", Stage::FileviewName, {"missing.txt", "Enter"}, 0, 2, "",
     "Runtime error 002 at 0001:0003."},
    // A closed standard stream stays closed: the terminal never takes its
    // number. The empty name reads the standard input, which is no handle;
    // a report to a closed standard output is lost, and only the status tells.
    {"a closed standard input read: run-time error 6 at the count's read", Stage::FileviewName, {"Enter"}, 0, 6,
     "<&-", "Runtime error 006 at 0001:0006."},
    {"a report to a closed standard output is lost", Stage::FileviewName, {"missing.txt", "Enter"}, 0, 2, ">&-", ""},
    {"every standard stream closed", Stage::FileviewName, {"Enter"}, 0, 6, "<&- >&- 2>&-", ""},
    {"SIGTERM in zorvik", Stage::ZorvikWindows, {}, SIGTERM, 128 + SIGTERM},
    {"SIGTERM in fileview", Stage::FileviewPage, {}, SIGTERM, 128 + SIGTERM},
    {"SIGTERM amid a burst of output", Stage::ZorvikWindows, {Burst}, SIGTERM, 128 + SIGTERM},
    {"SIGQUIT in zorvik", Stage::ZorvikWindows, {}, SIGQUIT, 128 + SIGQUIT},
    {"SIGQUIT in fileview", Stage::FileviewPage, {}, SIGQUIT, 128 + SIGQUIT},
    // The terminal went away: a failed read of the keyboard, 150 + 11.
    {"SIGHUP in zorvik", Stage::ZorvikWindows, {}, SIGHUP, 161},
    {"SIGHUP in fileview", Stage::FileviewQuestion, {}, SIGHUP, 161},
    {"SIGHUP amid a burst of output", Stage::ZorvikWindows, {Burst}, SIGHUP, 161},
    {"SIGSEGV from outside in zorvik", Stage::ZorvikWindows, {}, SIGSEGV, 128 + SIGSEGV},
    {"SIGSEGV from outside in fileview", Stage::FileviewPage, {}, SIGSEGV, 128 + SIGSEGV},
};

class WayOutTest : public testing::TestWithParam<EndCase> {};
void PrintTo(const EndCase& c, std::ostream* out) { *out << c.title; }

TEST_P(WayOutTest, StatusTellsTheWayOutAndTheTerminalIsAsItWas) {
    const EndCase& c = GetParam();
    Fixtures files;
    for (int round = 1; round <= Rounds; ++round) {
        SCOPED_TRACE(testing::Message() << c.title << ", round " << round);
        const std::unique_ptr<TmuxPane> pane = StartAt(files, c.stage, false, "", c.redirection);
        if (!c.keys.empty()) pane->Keys(c.keys);
        const int pid = pane->ProgramPid();
        if (c.signal != 0) {
            ASSERT_EQ(kill(pid, c.signal), 0);
        }
        // A hang-up ends the program at once: it must not go on or spin.
        if (c.signal == SIGHUP) {
            EXPECT_TRUE(Within(std::chrono::seconds(1), [&] { return ProcessEnded(pid); }));
        }
        if (c.report != nullptr) {
            ASSERT_EQ(pane->WaitExit(), c.status) << pane->Capture().Dump();
            EXPECT_TRUE(ShowsReport(pane->Capture(), c.report));
        }
        ExpectEnd(*pane, c.status);
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, WayOutTest, testing::ValuesIn(EndCases), TitleName<EndCase>);

// ---- the pane killed under the program ---------------------------------------

struct KilledPaneCase {
    const char* title;
    Stage stage;
    bool asJob;  // run as a shell's job, in a process group of its own
};

const KilledPaneCase KilledPaneCases[] = {
    {"zorvik in the pane's own group", Stage::ZorvikWindows, false},
    {"zorvik as a job", Stage::ZorvikWindows, true},
    {"fileview in the pane's own group", Stage::FileviewPage, false},
    {"fileview as a job", Stage::FileviewName, true},
};

class KilledPaneTest : public testing::TestWithParam<KilledPaneCase> {};
void PrintTo(const KilledPaneCase& c, std::ostream* out) { *out << c.title; }

TEST_P(KilledPaneTest, ProgramIsGoneWithinASecond) {
    const KilledPaneCase& c = GetParam();
    Fixtures files;
    for (int round = 1; round <= Rounds; ++round) {
        SCOPED_TRACE(testing::Message() << c.title << ", round " << round);
        const std::unique_ptr<TmuxPane> pane = StartAt(files, c.stage, c.asJob, NoLeakCheckAtExit);
        const int pid = pane->ProgramPid();
        ASSERT_GT(pid, 0);
        ASSERT_FALSE(ProcessEnded(pid));
        pane->KillPane();
        EXPECT_TRUE(Within(std::chrono::seconds(1), [&] { return ProcessEnded(pid); }))
            << "state " << ProcessState(pid);
        if (!ProcessEnded(pid)) kill(pid, SIGKILL);
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, KilledPaneTest, testing::ValuesIn(KilledPaneCases),
                         TitleName<KilledPaneCase>);

// ---- a stop and a resize in the middle -------------------------------------

class InterruptionTest : public testing::TestWithParam<Stage> {};
void PrintTo(Stage stage, std::ostream* out) { *out << (IsZorvik(stage) ? "zorvik" : "fileview"); }

// While stopped the program has restored the terminal; what the shell
// prints meanwhile is wiped by the repaint when it is continued, and the
// keys work as before.
TEST_P(InterruptionTest, StopAndContinueGiveTheTerminalBackAndRepaint) {
    const Stage stage = GetParam();
    Fixtures files;
    for (int round = 1; round <= Rounds; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        const std::unique_ptr<TmuxPane> pane = StartAt(files, stage, true);
        const int pid = pane->ProgramPid();
        const CapturedScreen before = pane->Capture();
        ASSERT_EQ(kill(pid, SIGTSTP), 0);
        ASSERT_TRUE(Within(std::chrono::seconds(5), [&] { return ProcessState(pid) == 'T'; }))
            << "state " << ProcessState(pid);
        EXPECT_EQ(pane->TerminalSettings(), pane->SettingsBefore());
        ExpectPlainTerminal(*pane);
        pane->WriteToTerminal("\x1b[2J\x1b[Hthe shell wrote here\r\n");
        ASSERT_EQ(kill(pid, SIGCONT), 0);
        const CapturedScreen back = pane->WaitFor([&](const CapturedScreen& s) { return SameScreen(s, before); });
        EXPECT_TRUE(SameScreen(back, before)) << "before\n" << before.Dump() << "after\n" << back.Dump();
        EXPECT_NE(pane->TerminalSettings(), pane->SettingsBefore());
        pane->Keys({NormalEnd(stage)});
        ExpectEnd(*pane, 0);
    }
}

// At 60 x 20 the terminal shows the top-left of the screen above the size
// notice, at 80 x 25 the whole of it again, as it was.
TEST_P(InterruptionTest, ResizeDownAndBackShowsTheWholeScreenAgain) {
    const Stage stage = GetParam();
    Fixtures files;
    for (int round = 1; round <= Rounds; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        const std::unique_ptr<TmuxPane> pane = StartAt(files, stage, false);
        const CapturedScreen before = pane->Capture();
        pane->Resize(60, 20);
        const CapturedScreen small = pane->WaitFor([&](const CapturedScreen& s) {
            return s.columns == 60 && s.rows == 20 && SameCells(s, before, 60, 19) && ShowsSizeNotice(s);
        });
        EXPECT_TRUE(small.columns == 60 && SameCells(small, before, 60, 19)) << small.Dump();
        EXPECT_TRUE(ShowsSizeNotice(small));
        pane->Resize(80, 25);
        const CapturedScreen back = pane->WaitFor([&](const CapturedScreen& s) { return SameScreen(s, before); });
        EXPECT_TRUE(SameScreen(back, before)) << "before\n" << before.Dump() << "after\n" << back.Dump();
        pane->Keys({NormalEnd(stage)});
        ExpectEnd(*pane, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, InterruptionTest, testing::Values(Stage::ZorvikWindows, Stage::FileviewPage),
                         [](const testing::TestParamInfo<Stage>& info) {
                             return std::string(IsZorvik(info.param) ? "zorvik_key_loop" : "fileview_page_wait");
                         });

// ---- every other signal whose default action ends the process ---------------

struct FatalSignal {
    std::string name;
    int number;
};

// Besides SIGINT and SIGHUP (the break and the terminal going away, above),
// SIGKILL (it cannot be caught) and SIGPIPE (ignored, so that a write to a
// closed pipe fails as an error instead): each ends the program by that same
// signal, the terminal restored first.
std::vector<FatalSignal> FatalSignals() {
    std::vector<FatalSignal> signals{
        {"SIGTERM", SIGTERM},      // the request to end
        {"SIGQUIT", SIGQUIT},      // quit, sent from outside (Ctrl-\ is a key here)
        {"SIGILL", SIGILL},        // the crash signals, sent from outside
        {"SIGTRAP", SIGTRAP},
        {"SIGABRT", SIGABRT},
        {"SIGBUS", SIGBUS},
        {"SIGFPE", SIGFPE},
        {"SIGSEGV", SIGSEGV},
        {"SIGSYS", SIGSYS},        // a bad system call
        {"SIGUSR1", SIGUSR1},      // a program's own signals; these have no use here
        {"SIGUSR2", SIGUSR2},
        {"SIGALRM", SIGALRM},      // timers the programs never set
        {"SIGVTALRM", SIGVTALRM},
        {"SIGPROF", SIGPROF},
        {"SIGXCPU", SIGXCPU},      // a limit on processor time passed
        {"SIGXFSZ", SIGXFSZ},      // a limit on file size passed
        {"SIGIO", SIGIO},          // input possible on a descriptor set to signal it
        {"SIGPWR", SIGPWR},        // the power is failing
        {"SIGSTKFLT", SIGSTKFLT},  // a coprocessor stack fault, never raised by the kernel now
    };
    for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) {
        const int offset = number - SIGRTMIN;
        signals.push_back({offset == 0 ? "SIGRTMIN" : "SIGRTMIN+" + std::to_string(offset), number});
    }
    return signals;
}

class FatalSignalTest : public testing::TestWithParam<FatalSignal> {};
void PrintTo(const FatalSignal& s, std::ostream* out) { *out << s.name; }

TEST_P(FatalSignalTest, TerminalRestoredAndEndedByThatSignal) {
    const FatalSignal& s = GetParam();
    Fixtures files;
    for (int round = 1; round <= Rounds; ++round) {
        SCOPED_TRACE(testing::Message() << s.name << ", round " << round);
        const std::unique_ptr<TmuxPane> pane = StartAt(files, Stage::ZorvikWindows, false);
        ASSERT_EQ(kill(pane->ProgramPid(), s.number), 0);
        ExpectEnd(*pane, 128 + s.number);
    }
}

INSTANTIATE_TEST_SUITE_P(AtZorviksKeyLoop, FatalSignalTest, testing::ValuesIn(FatalSignals()),
                         [](const testing::TestParamInfo<FatalSignal>& info) { return TestName(info.param.name); });

}  // namespace

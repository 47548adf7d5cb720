// The terminal modes a program takes and restores (autowrap, xterm's Alt
// mode, the cursor colour), byte by byte: on a scripted terminal, for the
// choice the terminal's type makes, and on a pseudo-terminal of the test's
// own for every way out, the signal handlers' among them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "console.h"
#include "scripted_terminal.h"
#include "terminal.h"
#include "terminal_modes.h"
#include "tmux_pane.h"

namespace {

// The set-up at the start: the terminal's own Alt mode kept, then plain
// colours, autowrap off, Alt as ESC, the cursor light grey, the screen
// cleared.
const std::string TakenAtStart = "\x1b[?1036s" "\x1b[0m\x1b[?7l\x1b[?1036h\x1b]12;rgb:aa/aa/aa\a" "\x1b[H\x1b[2J";
// After a resize or a stop: the same, but the Alt mode the terminal had is
// not kept again (that would keep ours).
const std::string TakenAgain = "\x1b[0m\x1b[?7l\x1b[?1036h\x1b]12;rgb:aa/aa/aa\a" "\x1b[H\x1b[2J";
// The restore: each mode back, in the order of the set-up, the cursor shown.
const std::string Restore = "\x1b[0m\x1b[?7h\x1b[?1036r\x1b]112\a" "\x1b[?25h";
// From a signal handler: an update cut short ended first, the cursor put
// back where the last update left it after.
const std::string HandlerEnd = "\x1b[?2026l";

size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}


// ---- on a scripted terminal ---------------------------------------------------

class ModesTest : public testing::Test {
protected:
    // A 60 x 18 terminal, "row 18" written on the screen's row 18 and
    // zorvik's cursor in window 3 (column 34, row 22), presented once.
    void ShowOnA60By18Terminal() {
        terminal.columns = 60;
        terminal.rows = 18;
        AttachConsole(terminal);
        MoveCursor(1, 18);
        WriteText(Bytes("row 18"));
        MoveCursor(34, 22);
        PresentScreen();
    }

    ScriptedTerminal terminal;
};

TEST_F(ModesTest, SetUpTakesTheModesAndKeepsTheTerminalsOwnAltModeFirst) {
    AttachConsole(terminal);
    EXPECT_EQ(terminal.sent, TakenAtStart);
}

TEST_F(ModesTest, RepaintTakesThemAgainWithoutKeepingOursAsTheTerminalsOwn) {
    AttachConsole(terminal);
    PresentScreen();
    terminal.sent.clear();
    ReportTerminalEvent(TerminalEvent::Repaint);
    PresentScreen();
    EXPECT_EQ(terminal.sent.rfind(TakenAgain, 0), 0u);
    EXPECT_EQ(Count(terminal.sent, "\x1b[?1036s"), 0u);
}

TEST_F(ModesTest, RestoreReturnsEveryModeAfterTheLastPicture) {
    AttachConsole(terminal);
    WriteText(Bytes("last"));
    PresentScreen();
    terminal.sent.clear();
    LeaveTerminal();
    EXPECT_EQ(terminal.sent, Restore);
}

// A 60 x 18 terminal with zorvik's cursor in window 3 (column 34, row 22):
// the notice on row 18 over the screen's row, the cursor hidden; at 80 x 25
// the screen's row 18 is painted and the cursor shown again.
TEST_F(ModesTest, SmallTerminalShowsTheNoticeAndHidesTheCursorUntilItGrows) {
    ShowOnA60By18Terminal();
    EXPECT_NE(terminal.sent.find("\x1b[18H\x1b[0;7mneeds 80 \xC3\x97 25; this terminal is 60 \xC3\x97 18" +
                                 std::string(60 - 39, ' ')),
              std::string::npos);
    EXPECT_EQ(terminal.sent.find("row 18"), std::string::npos) << "row 18 lies under the notice";
    EXPECT_TRUE(EndsWith(terminal.sent, "\x1b[?2026l"));
    EXPECT_NE(terminal.sent.find("\x1b[?25l"), std::string::npos);
    EXPECT_EQ(terminal.sent.find("\x1b[?25h"), std::string::npos) << "the cursor shown";

    terminal.sent.clear();
    terminal.columns = 80;
    terminal.rows = 25;
    ReportTerminalEvent(TerminalEvent::Repaint);
    PresentScreen();
    EXPECT_EQ(terminal.sent.rfind(TakenAgain, 0), 0u);
    EXPECT_NE(terminal.sent.find("row 18"), std::string::npos);
    EXPECT_EQ(terminal.sent.find("needs 80"), std::string::npos);
    EXPECT_TRUE(EndsWith(terminal.sent, "\x1b[22;34H\x1b[?25h\x1b[?2026l"));
}

// The picture left on a small terminal: its notice taken down, the screen's
// row painted there, the cursor shown on the nearest cell, then the restore.
TEST_F(ModesTest, LeavingASmallTerminalTakesTheNoticeDown) {
    ShowOnA60By18Terminal();
    terminal.sent.clear();
    LeaveTerminal();
    EXPECT_EQ(terminal.sent.rfind("\x1b[18H\x1b[0;37;40mrow 18", 0), 0u) << terminal.sent;
    EXPECT_TRUE(EndsWith(terminal.sent, "\x1b[18;34H\x1b[?25h" + Restore)) << terminal.sent;
}

// ---- the cursor colour as the terminal allows ----------------------------------

struct ColouringCase {
    const char* term;
    const char* colourFgBg;
    bool taken;
    int rxvtColour;
};

TEST(CursorColouring, RxvtIsGivenItsForegroundBackOrLeftAlone) {
    const ColouringCase cases[] = {
        {"xterm", nullptr, true, -1},                         // OSC 112 restores it
        {"xterm-256color", "15;0", true, -1},                 // COLORFGBG says nothing of others
        {nullptr, nullptr, true, -1},
        {"rxvt-unicode-256color", "0;default;15", true, 0},  // stock urxvt: black on white
        {"rxvt-unicode", "15;default;0", true, 15},
        {"rxvt", "7;0", true, 7},
        {"rxvt-unicode", "0", true, 0},
        {"rxvt-unicode-256color", "default;default;0", false, -1},  // a foreground of no palette colour
        {"rxvt-unicode", nullptr, false, -1},                       // nothing said
        {"rxvt-unicode", "", false, -1},
        {"rxvt-unicode", "16;0", false, -1},
        {"rxvt-unicode", "123;0", false, -1},
        {"rxvt-unicode", "1x;0", false, -1},
    };
    for (const ColouringCase& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.term ? c.term : "(no TERM)") << " "
                                        << (c.colourFgBg ? c.colourFgBg : "(no COLORFGBG)"));
        const CursorColouring colouring = ChooseCursorColouring(c.term, c.colourFgBg);
        EXPECT_EQ(colouring.taken, c.taken);
        EXPECT_EQ(colouring.rxvtColour, c.rxvtColour);
    }
}

std::string SetUpOf(const CursorColouring& colouring, bool first) {
    const SetUpBytes bytes = MakeSetUp(colouring, first);
    return std::string(reinterpret_cast<const char*>(bytes.bytes), bytes.length);
}

std::string RestoreOf(const CursorColouring& colouring, bool g0Switches = false) {
    const RestoreBytes bytes = MakeRestore(colouring, g0Switches);
    return std::string(reinterpret_cast<const char*>(bytes.bytes), bytes.length);
}

TEST(CursorColouring, SetUpAndRestoreOfEachColouring) {
    EXPECT_EQ(SetUpOf(StandardCursorColouring, true), TakenAtStart);
    EXPECT_EQ(SetUpOf(StandardCursorColouring, false), TakenAgain);
    EXPECT_EQ(RestoreOf(StandardCursorColouring), Restore);
    const CursorColouring rxvt{true, 15};
    EXPECT_EQ(SetUpOf(rxvt, true), TakenAtStart);
    EXPECT_EQ(RestoreOf(rxvt), "\x1b[0m\x1b[?7h\x1b[?1036r\x1b]112\a\x1b]12;15\a\x1b[?25h");
    const CursorColouring untouched{false, -1};
    EXPECT_EQ(SetUpOf(untouched, true), "\x1b[?1036s\x1b[0m\x1b[?7l\x1b[?1036h\x1b[H\x1b[2J");
    EXPECT_EQ(RestoreOf(untouched), "\x1b[0m\x1b[?7h\x1b[?1036r\x1b[?25h");
    // A character set whose glyphs switch G0 gets ASCII back in it first.
    EXPECT_EQ(RestoreOf(StandardCursorColouring, true), "\x1b(B" + Restore);
    EXPECT_EQ(RestoreOf(rxvt, true), "\x1b(B\x1b[0m\x1b[?7h\x1b[?1036r\x1b]112\a\x1b]12;15\a\x1b[?25h");
}

// ---- every way out, on a pseudo-terminal ---------------------------------------

// The console on a pseudo-terminal of its own, as a program runs it: the
// controlling terminal, with standard output on it too, in the locale
// `locale`. It writes "ready", then reads keys: q ends it, e is a run-time
// error 2, Ctrl-C the break.
class PtyProgram {
public:
    PtyProgram(const char* term, const char* colourFgBg, const char* locale = "C.UTF-8") {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
        struct winsize size{25, 80, 0, 0};
        ioctl(master_, TIOCSWINSZ, &size);
        const std::string terminal = ptsname(master_);
        std::fflush(nullptr);
        child_ = fork();
        if (child_ == 0) Run(terminal, term, colourFgBg, locale);
        fcntl(master_, F_SETFL, O_NONBLOCK);
    }
    ~PtyProgram() {
        if (child_ > 0 && !ended_) {
            kill(child_, SIGKILL);
            waitpid(child_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
    }
    PtyProgram(const PtyProgram&) = delete;
    PtyProgram& operator=(const PtyProgram&) = delete;

    // Reads until "ready" has come and the program waits for a key, its
    // last update done.
    bool ReadUntilWaiting() {
        if (!ReadUntil("ready")) return false;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (ProcessState(child_) != 'S') {
            if (std::chrono::steady_clock::now() > end) return false;
            ReadSome();
        }
        return true;
    }

    // Reads until `part` has come after `from`; false when 10 s pass first.
    bool ReadUntil(const std::string& part, size_t from = 0) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (output.find(part, from) == std::string::npos) {
            if (std::chrono::steady_clock::now() > end || !ReadSome()) return false;
        }
        return true;
    }

    void Type(const std::string& bytes) const {
        if (write(master_, bytes.data(), bytes.size()) < 0) ADD_FAILURE() << "the keys were not typed";
    }

    void Signal(int signal) const { kill(child_, signal); }

    // Waits for the program to end, reading what it writes meanwhile.
    int Wait() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        int status = -1;
        while (waitpid(child_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > end) return -1;
            ReadSome();
        }
        ended_ = true;
        while (ReadSome()) {
        }
        return status;
    }

    pid_t Pid() const { return child_; }

    std::string output;  // everything the program wrote so far

private:
    [[noreturn]] static void Run(const std::string& terminal, const char* term, const char* colourFgBg,
                                 const char* locale) {
        setsid();
        const int tty = open(terminal.c_str(), O_RDWR);  // the controlling terminal from here on
        if (tty < 0) _exit(100);
        dup2(tty, STDOUT_FILENO);
        const struct rlimit noCore{0, 0};  // SIGQUIT and SIGSEGV leave no core file behind
        setrlimit(RLIMIT_CORE, &noCore);
        if (term != nullptr) setenv("TERM", term, 1);
        if (colourFgBg != nullptr) setenv("COLORFGBG", colourFgBg, 1);
        unsetenv("COLORTERM");
        setenv("LC_ALL", locale, 1);
        StartConsole("terminal_modes_test");
        WriteText(Bytes("ready"));
        for (;;) {
            const uint8_t key = GetKey();
            if (key == 'q') EndProgram(0);
            if (key == 'e') RuntimeError(DosError::FileNotFound, Location::KeyboardRead);
        }
    }

    // Takes what has come within 20 ms; false when nothing more will.
    bool ReadSome() {
        struct pollfd wait{master_, POLLIN, 0};
        if (poll(&wait, 1, 20) < 0) return false;
        char buffer[4096];
        const ssize_t got = read(master_, buffer, sizeof buffer);
        if (got > 0) output.append(buffer, static_cast<size_t>(got));
        return got > 0 || (got < 0 && errno == EAGAIN);
    }

    int master_ = -1;
    pid_t child_ = -1;
    bool ended_ = false;
};

struct WayOut {
    const char* title;
    std::string keys;  // typed, or
    int signal;        // sent
    bool exited;       // an exit, not an end by the signal
    int status;        // the exit status or the signal
};

const WayOut WaysOut[] = {
    {"normal end", "q", 0, true, 0},
    {"the break", "\x03", 0, true, 255},
    {"run-time error", "e", 0, true, 2},
    {"SIGTERM", "", SIGTERM, false, SIGTERM},
    {"SIGQUIT", "", SIGQUIT, false, SIGQUIT},
    {"SIGSEGV", "", SIGSEGV, false, SIGSEGV},
};

class WayOutTest : public testing::TestWithParam<WayOut> {};
void PrintTo(const WayOut& way, std::ostream* out) { *out << way.title; }

// Whichever way the program ends, the restore is the last thing sent;
// from a handler it ends an update cut short first and puts the cursor back
// after "ready", where the last update left it.
TEST_P(WayOutTest, EveryModeIsRestoredLast) {
    const WayOut& way = GetParam();
    PtyProgram program("xterm", nullptr);
    ASSERT_TRUE(program.ReadUntilWaiting()) << program.output;
    EXPECT_EQ(program.output.rfind(TakenAtStart, 0), 0u);
    const size_t ready = program.output.size();
    if (way.signal != 0) program.Signal(way.signal);
    program.Type(way.keys);
    const int status = program.Wait();
    if (way.exited) {
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == way.status) << status;
        EXPECT_TRUE(EndsWith(program.output, Restore)) << program.output.substr(ready);
    } else {
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == way.status) << status;
        EXPECT_TRUE(EndsWith(program.output, HandlerEnd + Restore + "\x1b[1;6H"))
            << program.output.substr(ready);
    }
    EXPECT_EQ(Count(program.output, "\x1b[?1036s"), 1u);
}

INSTANTIATE_TEST_SUITE_P(Ways, WayOutTest, testing::ValuesIn(WaysOut),
                         [](const testing::TestParamInfo<WayOut>& info) {
                             std::string name;
                             for (const char c : std::string(info.param.title)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

// A stop restores the modes before the program stops; going on takes them
// again, without keeping ours as the terminal's own. (A session leader's
// own group is orphaned, so the kernel may drop the stop itself: the
// handler restores and takes again all the same.)
TEST(StopTest, StopGivesTheModesBackAndContinueTakesThemAgain) {
    PtyProgram program("xterm", nullptr);
    ASSERT_TRUE(program.ReadUntilWaiting()) << program.output;
    const size_t ready = program.output.size();
    program.Signal(SIGTSTP);
    ASSERT_TRUE(program.ReadUntil(HandlerEnd + Restore, ready)) << program.output.substr(ready);
    const size_t restored = program.output.find(HandlerEnd + Restore, ready);
    char state = 'T';
    for (int tries = 0; tries < 100 && state == 'T'; ++tries) {
        program.Signal(SIGCONT);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        state = ProcessState(program.Pid());
    }
    ASSERT_TRUE(program.ReadUntil(TakenAgain + "\x1b[?2026h", restored)) << program.output.substr(ready);
    EXPECT_EQ(Count(program.output, "\x1b[?1036s"), 1u);
    program.Type("q");
    const int status = program.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(EndsWith(program.output, Restore));
}

// In the C locale's ASCII the frames are drawn in the line-drawing set, so
// every way out puts G0 back to ASCII before the rest of the restore, the
// signal handlers' too; in UTF-8 G0 is never touched.
TEST(CharacterSetTest, RestorePutsAsciiBackInG0OutsideUtf8) {
    struct Case {
        const char* locale;
        const char* keys;
        int signal;
        std::string end;
    };
    const Case cases[] = {
        {"C", "q", 0, "\x1b(B" + Restore},
        {"C", "", SIGTERM, HandlerEnd + "\x1b(B" + Restore + "\x1b[1;6H"},
        {"C.UTF-8", "q", 0, Restore},
        {"C.UTF-8", "", SIGTERM, HandlerEnd + Restore + "\x1b[1;6H"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + (c.signal != 0 ? " SIGTERM" : " q"));
        PtyProgram program("xterm", nullptr, c.locale);
        ASSERT_TRUE(program.ReadUntilWaiting()) << program.output;
        const size_t ready = program.output.size();
        if (c.signal != 0) program.Signal(c.signal);
        program.Type(c.keys);
        program.Wait();
        EXPECT_TRUE(EndsWith(program.output, c.end)) << program.output.substr(ready);
        if (std::string(c.locale) == "C.UTF-8") {
            EXPECT_EQ(Count(program.output, "\x1b("), 0u) << "G0 switched in UTF-8";
        }
    }
}

// rxvt, which ignores OSC 112, gets its foreground back as its cursor
// colour; where it does not say its foreground, the colour is not taken.
TEST(RxvtTest, CursorColourIsRestoredAsTheForegroundOrNotTaken) {
    {
        PtyProgram program("rxvt-unicode-256color", "0;default;15");
        ASSERT_TRUE(program.ReadUntilWaiting()) << program.output;
        EXPECT_EQ(program.output.rfind(TakenAtStart, 0), 0u);
        program.Signal(SIGTERM);
        program.Wait();
        EXPECT_TRUE(EndsWith(program.output, "\x1b]112\a\x1b]12;0\a\x1b[?25h\x1b[1;6H"));
    }
    {
        PtyProgram program("rxvt-unicode-256color", "default;default;0");
        ASSERT_TRUE(program.ReadUntilWaiting()) << program.output;
        program.Type("q");
        program.Wait();
        EXPECT_EQ(program.output.find("\x1b]"), std::string::npos) << "an OSC string was sent";
        EXPECT_TRUE(EndsWith(program.output, "\x1b[?1036r\x1b[?25h"));
    }
}

}  // namespace

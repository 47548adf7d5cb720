// Terminals that fail the programs without the usual signs, end to end on a
// pseudo-terminal of the test's own: one that stops reading (a frozen
// emulator, a stalled ssh: its buffer fills and every write would wait), and
// one that goes away while the session leader, ignoring its hang-up, lives
// on, so that the kernel's SIGHUP reaches no one else. Whatever the program
// was doing, it must end within a second, as the table of ways out in
// docs/reliability.md says, never waiting or spinning; and the terminal gets
// its settings back.
// A tmux pane can show neither fault: tmux always reads its panes, and the
// shell leading a pane's session dies of the hang-up, whose SIGHUP the kernel
// then sends on to the program; so these runs hold the master side themselves.
// Each run is made several times in a row, as a fault here is often a race.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tmux_pane.h"

namespace {

constexpr int Rounds = 3;
using std::chrono::milliseconds;
using std::chrono::seconds;
using Clock = std::chrono::steady_clock;

// The terminal settings as stty -g would print them, for comparing and for
// failure messages.
std::string SettingsText(const termios& t) {
    std::ostringstream text;
    text << std::hex << t.c_iflag << ':' << t.c_oflag << ':' << t.c_cflag << ':' << t.c_lflag;
    for (cc_t c : t.c_cc) text << ':' << static_cast<int>(c);
    return text.str();
}

// How a wait status reads in docs/reliability.md's terms.
std::string EndText(int status) {
    if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) {
        const char* name = sigabbrev_np(WTERMSIG(status));
        return "killed by " + (name != nullptr ? "SIG" + std::string(name) : "signal " + std::to_string(WTERMSIG(status)));
    }
    return "status " + std::to_string(status);
}

// Processor time the process has used, in clock ticks (a hundredth of a
// second); -1 when it is gone.
long CpuTicks(int pid) {
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t name = stat.rfind(')');
    if (name == std::string::npos) return -1;
    std::istringstream fields(stat.substr(name + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int n = 3; n <= 15 && fields >> field; ++n) {
        if (n == 14) utime = std::atol(field.c_str());
        if (n == 15) stime = std::atol(field.c_str());
    }
    return utime + stime;
}

// The process's place in the kernel while it sleeps, for failure messages.
std::string WaitChannel(int pid) { return ReadFile("/proc/" + std::to_string(pid) + "/wchan"); }

// The child's side of the start: the slave as its controlling terminal and
// standard streams, signals as a fresh login would have them, no core file,
// the program's directory and locale.
void BecomeTerminalSession(int slave, const std::string& directory) {
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    for (int stream = 0; stream <= 2; ++stream) dup2(slave, stream);
    if (slave > 2) close(slave);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int number = 1; number < NSIG; ++number) std::signal(number, SIG_DFL);
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    if (chdir(directory.c_str()) != 0) _exit(126);
    setenv("LANG", "C.UTF-8", 1);
    unsetenv("LC_ALL");
    unsetenv("COLORTERM");
}

[[noreturn]] void Exec(const std::string& program) {
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
}

// A program on a pseudo-terminal of 80 x 25 whose master side the test holds.
// The master is read only when the test asks for it, so a terminal that stops
// reading is simply the test not reading; closing it takes the terminal away.
class PtyProgram {
public:
    // Starts `program` in `directory`. With `survivingLeader` a session leader
    // that ignores SIGHUP (as `sh -c 'trap "" HUP; program; sleep 1'` does)
    // runs it as its child and waits for it, reporting its wait status.
    PtyProgram(const std::string& program, const std::string& directory, bool survivingLeader) {
        winsize size{};
        size.ws_col = 80;
        size.ws_row = 25;
        if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty failed");
        tcgetattr(slave_, &before_);
        // No other program the test starts may hold the terminal open.
        fcntl(master_, F_SETFD, FD_CLOEXEC);
        fcntl(slave_, F_SETFD, FD_CLOEXEC);
        int report[2];
        if (pipe2(report, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        child_ = fork();
        if (child_ == 0) {
            close(master_);
            close(report[0]);
            BecomeTerminalSession(slave_, directory);
            if (survivingLeader) LeadSession(program, report[1]);
            Exec(program);
        }
        close(report[1]);
        report_ = report[0];
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
        program_ = survivingLeader ? ReadNumber() : child_;
    }

    // Whatever is left of the session goes: its process group is the
    // child's, whose pid stays reserved until it is reaped here.
    ~PtyProgram() {
        if (!reaped_) kill(-child_, SIGKILL);
        CloseMaster();
        close(slave_);
        if (!reaped_) waitpid(child_, nullptr, 0);
        close(report_);
    }

    PtyProgram(const PtyProgram&) = delete;
    PtyProgram& operator=(const PtyProgram&) = delete;

    int Pid() const { return program_; }
    const termios& SettingsBefore() const { return before_; }

    // The terminal's settings now (the master reports the slave's).
    termios Settings() const {
        termios now{};
        tcgetattr(master_, &now);
        return now;
    }

    // Reads what the program sends until `text` has come.
    bool ReadUntil(const std::string& text, milliseconds limit = seconds(10)) {
        const auto end = Clock::now() + limit;
        while (output_.find(text) == std::string::npos) {
            if (Clock::now() >= end) return false;
            pollfd ready{master_, POLLIN, 0};
            if (poll(&ready, 1, 20) > 0) {
                char bytes[4096];
                const ssize_t got = read(master_, bytes, sizeof bytes);
                if (got > 0) output_.append(bytes, static_cast<size_t>(got));
                if (got < 0 && errno != EAGAIN && errno != EINTR) return false;
            }
        }
        return true;
    }

    // Types `bytes` as keys, all of them.
    void Type(const std::string& bytes) {
        size_t sent = 0;
        const auto end = Clock::now() + seconds(10);
        while (sent < bytes.size() && Clock::now() < end) {
            const ssize_t done = write(master_, bytes.data() + sent, bytes.size() - sent);
            if (done > 0) sent += static_cast<size_t>(done);
            else std::this_thread::sleep_for(milliseconds(5));
        }
    }

    // Types `key` over and over, reading nothing, until the terminal has taken
    // all the output it can hold: the program's next write finds no room.
    // False if that never happens.
    bool StallWith(char key, milliseconds limit) {
        const std::string keys(256, key);
        const auto end = Clock::now() + limit;
        auto fullSince = Clock::time_point::max();
        while (Clock::now() < end) {
            if (write(master_, keys.data(), keys.size()) < 0 && errno != EAGAIN) return false;
            pollfd room{slave_, POLLOUT, 0};
            if (poll(&room, 1, 0) > 0) {
                fullSince = Clock::time_point::max();
                continue;
            }
            if (fullSince == Clock::time_point::max()) fullSince = Clock::now();
            if (Clock::now() - fullSince > milliseconds(300)) return true;
            std::this_thread::sleep_for(milliseconds(5));
        }
        return false;
    }

    // Whether output the program sent waits unread on the terminal.
    bool OutputUnread() const {
        pollfd ready{master_, POLLIN, 0};
        return poll(&ready, 1, 0) > 0 && (ready.revents & POLLIN) != 0;
    }

    // The terminal goes away: the master is closed, as an emulator that
    // dies or an ssh connection that drops closes it.
    void CloseMaster() {
        if (master_ >= 0) close(master_);
        master_ = -1;
    }

    // The program's wait status once it has ended, -1 on time-out.
    int WaitStatus(milliseconds limit = seconds(10)) {
        if (child_ == program_) {
            int status = 0;
            const bool ended = Within(limit, [&] { return waitpid(child_, &status, WNOHANG) == child_; });
            reaped_ = ended;
            return ended ? status : -1;
        }
        pollfd ready{report_, POLLIN, 0};
        return poll(&ready, 1, static_cast<int>(limit.count())) > 0 ? ReadNumber() : -1;
    }

private:
    // The surviving session leader: runs the program as its child, tells the
    // test its pid and then its wait status, and stays until it has ended.
    [[noreturn]] static void LeadSession(const std::string& program, int report) {
        std::signal(SIGHUP, SIG_IGN);
        const pid_t runner = fork();
        if (runner == 0) Exec(program);
        WriteNumber(report, runner);
        int status = 0;
        while (waitpid(runner, &status, 0) < 0 && errno == EINTR) {
        }
        WriteNumber(report, status);
        _exit(0);
    }

    static void WriteNumber(int descriptor, int number) {
        if (write(descriptor, &number, sizeof number) != sizeof number) _exit(125);
    }

    int ReadNumber() const {
        int number = -1;
        if (read(report_, &number, sizeof number) != sizeof number) return -1;
        return number;
    }

    int master_ = -1;
    int slave_ = -1;      // kept open to see whether the terminal has room for output
    pid_t child_ = -1;    // the program, or the session leader that runs it
    pid_t program_ = -1;
    int report_ = -1;     // the leader's reports: the program's pid, then its status
    bool reaped_ = false;
    termios before_{};
    std::string output_;  // what the program sent, as far as it was read
};

// The program's working directory: the file the pager shows, a named pipe.
class Fixtures : public FixtureDirectory {
public:
    Fixtures() : FixtureDirectory("lost_terminal") {
        Write("text.txt", "first line\r\nsecond\r\nthe third line\r\n");
        if (mkfifo(Path("pipe").c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
    }
};

// One step of the way to a wait: what the screen must have shown, then the
// keys typed.
struct Step {
    const char* shown;
    const char* keys;
};

// Takes the program through `steps`, each shown text read before its keys go in.
void TakeSteps(PtyProgram& program, const std::vector<Step>& steps) {
    for (const Step& step : steps) {
        ASSERT_TRUE(program.ReadUntil(step.shown)) << "never showed " << step.shown;
        program.Type(step.keys);
    }
}

// ---- a terminal that stops reading -------------------------------------------

struct StallCase {
    const char* title;
    int signal;
    int status;  // as waitpid reports it
};

const StallCase StallCases[] = {
    {"SIGTERM", SIGTERM, SIGTERM},  // ended by the signal itself
    {"SIGINT", SIGINT, 255 << 8},   // the break: exit status 255
    {"SIGQUIT", SIGQUIT, SIGQUIT},  // ended by the signal itself
    {"SIGHUP", SIGHUP, 161 << 8},   // the terminal went away: 161
};

class StalledTerminalTest : public testing::TestWithParam<StallCase> {};
void PrintTo(const StallCase& c, std::ostream* out) { *out << c.title; }

// zorvik rings the bell for every Ctrl-G, and so writes to the terminal for
// every key, until the terminal's buffer is full; then the signal comes.
TEST_P(StalledTerminalTest, SignalEndsTheProgramWithinASecond) {
    const StallCase& c = GetParam();
    Fixtures files;
    for (int round = 1; round <= Rounds; ++round) {
        SCOPED_TRACE(testing::Message() << c.title << ", round " << round);
        PtyProgram zorvik(ZORVIK, files.Path(""), false);
        TakeSteps(zorvik, {{"Paspauskite", "\r"}, {"Aktyvus", ""}});
        ASSERT_TRUE(zorvik.StallWith('\x07', seconds(5))) << "the terminal never filled";
        ASSERT_TRUE(zorvik.OutputUnread());
        const int pid = zorvik.Pid();
        ASSERT_EQ(kill(pid, c.signal), 0);
        EXPECT_TRUE(Within(seconds(1), [&] { return ProcessEnded(pid); }))
            << "still there a second later, state " << ProcessState(pid) << " in " << WaitChannel(pid);
        if (!ProcessEnded(pid)) kill(pid, SIGKILL);
        const int status = zorvik.WaitStatus();
        EXPECT_EQ(EndText(status), EndText(c.status));
        EXPECT_EQ(SettingsText(zorvik.Settings()), SettingsText(zorvik.SettingsBefore()));
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, StalledTerminalTest, testing::ValuesIn(StallCases),
                         [](const testing::TestParamInfo<StallCase>& info) { return std::string(info.param.title); });

// ---- a terminal gone, the session leader still there -------------------------

struct OrphanCase {
    const char* title;
    const char* program;
    std::vector<Step> steps;  // to the wait
    bool busy;                // the program works (uses the processor) meanwhile
};

const OrphanCase OrphanCases[] = {
    {"fileview_counting_dev_zero", FILEVIEW, {{"nurodyti", "/dev/zero\r"}}, true},
    {"fileview_opening_a_pipe_without_writer", FILEVIEW, {{"nurodyti", "pipe"}, {"pipe", "\r"}}, false},
    {"zorvik_key_wait", ZORVIK, {{"Paspauskite", "\r"}, {"Aktyvus", ""}}, false},
    {"fileview_page_wait", FILEVIEW, {{"nurodyti", "text.txt\r"}, {"(t/n)", "t"}, {"third", ""}}, false},
};

class OrphanedTest : public testing::TestWithParam<OrphanCase> {};
void PrintTo(const OrphanCase& c, std::ostream* out) { *out << c.title; }

// The terminal goes away while the program waits or works; no hang-up signal
// reaches it. It must see the loss itself, end as for a hang-up (161), and
// not use the processor while it waits.
TEST_P(OrphanedTest, GoneWithinASecondWithoutSpinning) {
    const OrphanCase& c = GetParam();
    Fixtures files;
    for (int round = 1; round <= Rounds; ++round) {
        SCOPED_TRACE(testing::Message() << c.title << ", round " << round);
        PtyProgram program(c.program, files.Path(""), true);
        const int pid = program.Pid();
        ASSERT_GT(pid, 0);
        TakeSteps(program, c.steps);
        // Well into the wait (or the work) before the terminal goes.
        std::this_thread::sleep_for(milliseconds(300));
        ASSERT_FALSE(ProcessEnded(pid));
        program.CloseMaster();
        const long ticksBefore = CpuTicks(pid);
        long ticksLast = ticksBefore;
        const bool ended = Within(seconds(1), [&] {
            const long now = CpuTicks(pid);
            if (now >= 0) ticksLast = now;
            return ProcessEnded(pid);
        });
        if (!ended) {
            const long ticksAtSecond = CpuTicks(pid);
            std::this_thread::sleep_for(seconds(1));
            ADD_FAILURE() << "still there a second later, state " << ProcessState(pid) << " in "
                          << WaitChannel(pid) << ", using " << CpuTicks(pid) - ticksAtSecond
                          << " ticks of processor time a second";
            kill(pid, SIGKILL);
        }
        if (!c.busy) {
            EXPECT_LE(ticksLast - ticksBefore, 5) << "processor time used while waiting for nothing";
        }
        const int status = program.WaitStatus();
        if (ended) {
            EXPECT_EQ(EndText(status), "exit 161");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Waits, OrphanedTest, testing::ValuesIn(OrphanCases),
                         [](const testing::TestParamInfo<OrphanCase>& info) { return std::string(info.param.title); });

}  // namespace

// The signal handlers, the record they restore the terminal from, and the
// watch's timer. A handler makes async-signal-safe calls only, and touches
// nothing but the record (which it reads) and the caught flags (which it
// sets).
#include "signals.h"

#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <initializer_list>

#include "byte_buffer.h"
#include "escape_sequences.h"

namespace {

// How often the watch looks at the terminal while the program reads a file.
constexpr long WatchPeriodNs = 500L * 1000 * 1000;

// What a handler sends: the end of a synchronised update that may be half
// sent, the restore, and CSI r ; c H to where the last update left the
// cursor.
using HandlerBytes = ByteBuffer<SequenceLength(ReleasePicture) + RestoreBytesMax + CursorAddressMax>;

// Everything the handlers read. The settings are set once, when the
// terminal is taken; the bytes after every update, into the pair's other
// half, which then becomes the one in use: a handler that interrupts the
// refresh sends the half that is whole.
struct HandlerRecord {
    volatile sig_atomic_t taken;   // a terminal is taken: `fd` is its descriptor
    int fd;
    struct termios saved;          // its settings as found: restored on every way out
    struct termios raw;            // the program's: taken again after a stop
    bool alarmIgnored;             // SIGALRM was ignored at the start: one not from the watch still is
    HandlerBytes restore[2];
    volatile sig_atomic_t inUse;   // the index of the half the handlers send
};

// What the handlers caught, for the program to act on.
struct CaughtSignals {
    volatile sig_atomic_t breakPressed;  // SIGINT
    volatile sig_atomic_t hungUp;        // SIGHUP
    volatile sig_atomic_t pictureLost;   // SIGWINCH, or the continue after a stop
    volatile sig_atomic_t watchTick;     // the watch's half second has passed
};

struct WatchTimer {
    bool made;     // the timer exists
    bool wanted;   // a file is being read
    bool running;  // the timer is armed: wanted, or not stopped yet
    timer_t timer;
};

HandlerRecord Record{};
CaughtSignals Caught{};
WatchTimer Watch{};

// ---- restoring the terminal from a handler ------------------------------------

// One write that cannot block (the terminal is non-blocking): a terminal
// that does not read gets what room it has, and its settings all the same.
void RestoreFromHandler() {
    if (!Record.taken) return;
    const sig_atomic_t half = Record.inUse;
    std::atomic_signal_fence(std::memory_order_acquire);
    const HandlerBytes& bytes = Record.restore[half];
    if (write(Record.fd, bytes.bytes, bytes.length) < 0) {
        // Nothing more can be done for a terminal that takes no bytes.
    }
    tcsetattr(Record.fd, TCSANOW, &Record.saved);
}

void TakeTerminalAgain() {
    if (Record.taken) tcsetattr(Record.fd, TCSANOW, &Record.raw);
    Caught.pictureLost = 1;
}

// Ends the process by `signal` itself, its default action let in at once:
// the other signals that end it stay held back, so that this one is the end.
void EndBySignal(int signal) {
    std::signal(signal, SIG_DFL);
    raise(signal);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
}

void OnFatalSignal(int signal) {
    RestoreFromHandler();
    EndBySignal(signal);
}

// SIGALRM: the watch's tick, or, from anywhere else, an end like the others.
void OnAlarm(int signal, siginfo_t* info, void*) {
    if (info->si_code == SI_TIMER) {
        Caught.watchTick = 1;
    } else if (!Record.alarmIgnored) {
        OnFatalSignal(signal);
    }
}

void OnBreak(int) { Caught.breakPressed = 1; }
void OnResize(int) { Caught.pictureLost = 1; }
void OnHangUp(int) { Caught.hungUp = 1; }

void Install(int signal, void (*handler)(int)) {
    struct sigaction action{};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a wait must end so the event is seen
    sigaction(signal, &action, nullptr);
}

// Restores the terminal before the program stops, and takes it again (raw
// mode, a full repaint) when it is continued.
void OnStop(int) {
    const int savedErrno = errno;
    RestoreFromHandler();
    std::signal(SIGTSTP, SIG_DFL);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    raise(SIGTSTP);
    Install(SIGTSTP, OnStop);
    TakeTerminalAgain();
    errno = savedErrno;
}

void OnContinue(int) {
    const int savedErrno = errno;
    TakeTerminalAgain();
    errno = savedErrno;
}

// ---- installing the handlers ---------------------------------------------------

// Every signal whose default action ends the process, besides the real-time
// ones; but SIGINT and SIGHUP, which the terminal reports as events,
// SIGALRM (the watch's, see OnAlarm), SIGKILL (it cannot be caught) and
// SIGPIPE (ignored, so that a write to a closed pipe fails instead).
constexpr int FatalSignals[] = {
    SIGTERM,    // the request to end
    SIGQUIT,    // quit, from outside: Ctrl-\ is a key here
    SIGILL,     // an illegal instruction
    SIGTRAP,    // a trace or breakpoint trap
    SIGABRT,    // abort()
    SIGBUS,     // a bad memory access
    SIGFPE,     // an arithmetic fault
    SIGSEGV,    // an invalid memory reference
    SIGSYS,     // a bad system call
    SIGUSR1,    // a program's own signals: these programs have no use for them
    SIGUSR2,
    SIGVTALRM,  // timers these programs never set
    SIGPROF,
    SIGXCPU,    // the limit on processor time passed
    SIGXFSZ,    // the limit on file size passed
    SIGIO,      // input possible on a descriptor set to signal it
    SIGPWR,     // the power is failing
#ifdef SIGSTKFLT
    SIGSTKFLT,  // a coprocessor stack fault
#endif
};

// What a handler of a fatal signal holds back while it restores the
// terminal: every other fatal signal, so that only one restore runs.
sigset_t FatalSignalSet() {
    sigset_t signals;
    sigemptyset(&signals);
    for (int fatal : FatalSignals) sigaddset(&signals, fatal);
    for (int fatal = SIGRTMIN; fatal <= SIGRTMAX; ++fatal) sigaddset(&signals, fatal);
    sigaddset(&signals, SIGALRM);
    return signals;
}

bool IgnoredAtStart(int signal) {
    struct sigaction found{};
    return sigaction(signal, nullptr, &found) == 0 && found.sa_handler == SIG_IGN;
}

void InstallFatal(int signal) {
    if (IgnoredAtStart(signal)) return;
    struct sigaction action{};
    action.sa_handler = OnFatalSignal;
    action.sa_mask = FatalSignalSet();
    action.sa_flags = 0;
    sigaction(signal, &action, nullptr);
}

void InstallAlarm() {
    Record.alarmIgnored = IgnoredAtStart(SIGALRM);
    struct sigaction action{};
    action.sa_sigaction = OnAlarm;
    action.sa_mask = FatalSignalSet();
    action.sa_flags = SA_SIGINFO;  // no SA_RESTART: the tick is to cut waits short
    sigaction(SIGALRM, &action, nullptr);
}

// ---- the watch -----------------------------------------------------------------

// The watch's timer: SIGALRM every half second while it is armed.
bool MakeWatch() {
    if (Watch.made) return true;
    struct sigevent tick{};
    tick.sigev_notify = SIGEV_SIGNAL;
    tick.sigev_signo = SIGALRM;
    Watch.made = timer_create(CLOCK_MONOTONIC, &tick, &Watch.timer) == 0;
    return Watch.made;
}

void RunWatch(bool running) {
    if (Watch.running == running || !MakeWatch()) return;
    struct itimerspec period{};
    if (running) period.it_value.tv_nsec = period.it_interval.tv_nsec = WatchPeriodNs;
    timer_settime(Watch.timer, 0, &period, nullptr);
    Watch.running = running;
}

bool Take(volatile sig_atomic_t& flag) {
    if (flag == 0) return false;
    flag = 0;
    return true;
}

void Move(volatile sig_atomic_t& flag, EventQueue& events, Event event) {
    if (Take(flag)) PostEvent(events, event);
}

}  // namespace

void InstallSignalHandlers(int fd, const struct termios& saved, const struct termios& raw) {
    Record.fd = fd;
    Record.taken = 1;
    Record.saved = saved;
    Record.raw = raw;
    Install(SIGINT, OnBreak);
    Install(SIGWINCH, OnResize);
    Install(SIGHUP, OnHangUp);
    Install(SIGTSTP, OnStop);
    Install(SIGCONT, OnContinue);
    for (int fatal : FatalSignals) InstallFatal(fatal);
    for (int fatal = SIGRTMIN; fatal <= SIGRTMAX; ++fatal) InstallFatal(fatal);
    InstallAlarm();
    std::signal(SIGPIPE, SIG_IGN);
}

void ForgetSignalTerminal() { Record.taken = 0; }

void RefreshHandlerRecord(const CursorColouring& colouring, bool g0Switches, int cursorColumn, int cursorRow) {
    const sig_atomic_t next = 1 - Record.inUse;
    HandlerBytes& bytes = Record.restore[next];
    bytes.length = 0;
    AppendString(bytes, ReleasePicture);
    AppendBytes(bytes, MakeRestore(colouring, g0Switches).View());
    uint8_t address[CursorAddressMax];
    const size_t length = WriteCursorAddress(cursorColumn, cursorRow, address);
    AppendBytes(bytes, ByteView{address, length});
    std::atomic_signal_fence(std::memory_order_release);
    Record.inUse = next;
}

void TakeCaughtSignals(EventQueue& events) {
    Move(Caught.breakPressed, events, Event::Break);
    Move(Caught.hungUp, events, Event::HangUp);
    Move(Caught.pictureLost, events, Event::PictureLost);
}

sigset_t EventSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    for (int signal : {SIGINT, SIGHUP, SIGWINCH, SIGTSTP, SIGCONT}) sigaddset(&signals, signal);
    return signals;
}

void WantWatch(bool wanted) {
    Watch.wanted = wanted;
    if (wanted) RunWatch(true);
}

void StopUnwantedWatch() {
    if (!Watch.wanted) RunWatch(false);
}

void StopWatch() {
    Watch.wanted = false;
    RunWatch(false);
}

bool TakeWatchTick() { return Take(Caught.watchTick); }

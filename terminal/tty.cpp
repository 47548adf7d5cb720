// The controlling terminal (/dev/tty) in raw mode, and the signals that
// concern it.
//
// Standard input and output stay the program's own, so that a redirected
// file or a pipe works as it did on the PC; the screen and the keyboard are
// always the terminal itself. Only the interrupt key keeps its terminal
// meaning (it raises SIGINT, the break); every other key arrives as a byte.
//
// The terminal is opened non-blocking, so that no write can hold the
// program: every wait for it is a ppoll that lets the signals in, and a
// handler's give-back takes what room there is and no more.
#include "tty.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <initializer_list>

#include "escape_sequences.h"
#include "byte_buffer.h"

namespace {

// How long the writes at the end may wait for the terminal, all together:
// any terminal that reads at all takes the last update in this time, and an
// end this quick is not taken for a hang.
constexpr int LastWritesMs = 300;
// How often the watch looks at the terminal during long work.
constexpr long WatchPeriodNs = 500L * 1000 * 1000;
constexpr long NanosecondsPerSecond = 1000L * 1000 * 1000;

struct TtyState {
    int fd = -1;                         // our own open file description of /dev/tty, non-blocking
    struct termios saved;                // the settings found: given back on every way out
    struct termios raw;                  // ours: taken again after a stop
    volatile sig_atomic_t cursorColumn;  // where the last update left the cursor, for the handlers
    volatile sig_atomic_t cursorRow;
    volatile sig_atomic_t g0Switches;    // the updates may leave G0 in line drawing, for the handlers
    CursorColouring colouring;           // how the handlers give the cursor colour back
    SignalFlags signals;                 // what the handlers report
    bool alarmIgnored;                   // SIGALRM was ignored at the start: one not from the watch still is
    bool watchMade;                      // the watch's timer exists
    bool watchWanted;                    // long work runs
    bool watchRunning;                   // the timer is armed: wanted, or not stopped yet
    timer_t watch;
    bool lastWrites;                     // the program is ending: writes wait until `lastWritesBy` at most
    struct timespec lastWritesBy;
};

TtyState Tty{};

class TtyPort final : public TerminalPort {
public:
    ReadStatus Read(uint8_t* buffer, size_t capacity, int timeoutMs, size_t& received) override;
    WriteStatus Write(const uint8_t* bytes, size_t length) override;
    void Size(int& columns, int& rows) override;
    void DropInput() override { tcflush(Tty.fd, TCIFLUSH); }
};

TtyPort Port;

// The signals whose handlers only leave a flag for the console to act on.
sigset_t FlagSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    for (int flagged : {SIGINT, SIGHUP, SIGWINCH, SIGTSTP, SIGCONT}) sigaddset(&signals, flagged);
    return signals;
}

// ---- the watch during long work ----------------------------------------------

// The watch's timer: SIGALRM every half second while it is armed.
bool MakeWatch() {
    if (Tty.watchMade) return true;
    struct sigevent tick{};
    tick.sigev_notify = SIGEV_SIGNAL;
    tick.sigev_signo = SIGALRM;
    Tty.watchMade = timer_create(CLOCK_MONOTONIC, &tick, &Tty.watch) == 0;
    return Tty.watchMade;
}

void RunWatch(bool running) {
    if (Tty.watchRunning == running || !MakeWatch()) return;
    struct itimerspec period{};
    if (running) period.it_value.tv_nsec = period.it_interval.tv_nsec = WatchPeriodNs;
    timer_settime(Tty.watch, 0, &period, nullptr);
    Tty.watchRunning = running;
}

// The watch no longer wanted stops when the terminal's own wait for keys
// begins, which sees a hang-up by itself.
void StopUnwantedWatch() {
    if (!Tty.watchWanted) RunWatch(false);
}

// ---- waiting for the terminal ------------------------------------------------

// A key wait ends for any event; a write only for those that end the
// program, and for none once the last writes have begun.
bool KeyWaitFlagRaised() { return Tty.signals.breakPressed || Tty.signals.hungUp || Tty.signals.repaint; }
bool WriteFlagRaised() { return !Tty.lastWrites && (Tty.signals.breakPressed || Tty.signals.hungUp); }

enum class TtyWait : uint8_t {
    Ready,        // the terminal has bytes, or room, or hung up with nothing left
    TimedOut,
    Interrupted,  // a signal came, or a flag of `flagRaised` was up already
    Failed,       // the wait itself failed
};

// Waits for the terminal to be ready for `events`, or for a signal. The flag
// signals are held back from the look at the flags until the wait, which
// lets them in: one that came after the console last looked (while a
// screen update was being written, say) ends the wait instead of lying
// unseen until the next key.
TtyWait WaitTerminal(short events, const struct timespec* limit, bool (*flagRaised)()) {
    const sigset_t flagSignals = FlagSignals();
    sigset_t allowed;
    sigprocmask(SIG_BLOCK, &flagSignals, &allowed);
    struct pollfd wait{Tty.fd, events, 0};
    int ready = -1;
    errno = EINTR;
    if (!flagRaised()) ready = ppoll(&wait, 1, limit, &allowed);
    const int waitErrno = errno;
    sigprocmask(SIG_SETMASK, &allowed, nullptr);
    if (ready > 0) return TtyWait::Ready;
    if (ready == 0) return TtyWait::TimedOut;
    return waitErrno == EINTR ? TtyWait::Interrupted : TtyWait::Failed;
}

struct timespec Milliseconds(int ms) { return timespec{ms / 1000, ms % 1000 * 1000000L}; }

ReadStatus TtyPort::Read(uint8_t* buffer, size_t capacity, int timeoutMs, size_t& received) {
    received = 0;
    if (timeoutMs < 0) StopUnwantedWatch();
    const struct timespec limit = Milliseconds(timeoutMs);
    switch (WaitTerminal(POLLIN, timeoutMs < 0 ? nullptr : &limit, KeyWaitFlagRaised)) {
        case TtyWait::Ready: break;
        case TtyWait::TimedOut: return ReadStatus::TimedOut;
        case TtyWait::Interrupted: return ReadStatus::Interrupted;
        case TtyWait::Failed: return ReadStatus::Gone;
    }
    if (capacity == 0) return ReadStatus::TimedOut;
    const ssize_t got = read(Tty.fd, buffer, capacity);
    if (got > 0) {
        received = static_cast<size_t>(got);
        return ReadStatus::Bytes;
    }
    if (got < 0 && errno == EINTR) return ReadStatus::Interrupted;
    if (got < 0 && errno == EAGAIN) return ReadStatus::TimedOut;
    return ReadStatus::Gone;
}

// The time left for the last writes; false when it is up.
bool LastWritesTimeLeft(struct timespec& left) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    left.tv_sec = Tty.lastWritesBy.tv_sec - now.tv_sec;
    left.tv_nsec = Tty.lastWritesBy.tv_nsec - now.tv_nsec;
    if (left.tv_nsec < 0) {
        left.tv_nsec += NanosecondsPerSecond;
        --left.tv_sec;
    }
    return left.tv_sec >= 0 && (left.tv_sec > 0 || left.tv_nsec > 0);
}

// Waits until the terminal has room for more. Any signal ends the wait, so
// the caller looks at the flags again; a terminal that hung up is ready, and
// the write then fails.
TtyWait WaitForRoom() {
    struct timespec left;
    if (Tty.lastWrites && !LastWritesTimeLeft(left)) return TtyWait::TimedOut;
    return WaitTerminal(POLLOUT, Tty.lastWrites ? &left : nullptr, WriteFlagRaised);
}

WriteStatus TtyPort::Write(const uint8_t* bytes, size_t length) {
    struct timespec left;
    while (length > 0) {
        if (Tty.lastWrites && !LastWritesTimeLeft(left)) return WriteStatus::Gone;
        const ssize_t done = write(Tty.fd, bytes, length);
        if (done > 0) {
            bytes += done;
            length -= static_cast<size_t>(done);
            continue;
        }
        if (done < 0 && errno != EAGAIN && errno != EINTR) return WriteStatus::Gone;
        const TtyWait wait = WaitForRoom();
        if (wait == TtyWait::TimedOut || wait == TtyWait::Failed) return WriteStatus::Gone;
        if (wait == TtyWait::Interrupted && WriteFlagRaised()) return WriteStatus::Interrupted;
    }
    return WriteStatus::Written;
}

void TtyPort::Size(int& columns, int& rows) {
    struct winsize size{};
    if (ioctl(Tty.fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        columns = size.ws_col;
        rows = size.ws_row;
    }
}

// No echo, no line editing, no flow control, no translation of CR or NL,
// no output processing; the interrupt key alone raises its signal.
struct termios MakeRaw(const struct termios& original) {
    struct termios raw = original;
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
    raw.c_iflag |= BRKINT;
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
    raw.c_lflag |= ISIG;
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VQUIT] = _POSIX_VDISABLE;
    raw.c_cc[VSUSP] = _POSIX_VDISABLE;
    raw.c_cc[VLNEXT] = _POSIX_VDISABLE;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    return raw;
}

// --- signal handlers: async-signal-safe calls only -------------------------

using HandlerBytes = ByteBuffer<SequenceLength(ReleasePicture) + RestoreBytesMax + SequenceLength(Csi) +
                                 2 * DecimalDigitsMax + 2>;

// Ends a synchronised update that may be half sent, then the give-back (G0
// in ASCII where it may have been switched, plain colours, autowrap on, the
// modes given back, the cursor shown) and the cursor where the last update
// left it; then the saved settings.
void GiveBackFromHandler() {
    HandlerBytes out;
    AppendString(out, ReleasePicture);
    AppendBytes(out, MakeRestore(Tty.colouring, Tty.g0Switches != 0).View());
    AppendString(out, Csi);
    AppendDecimal(out, static_cast<uint64_t>(Tty.cursorRow) + 1);
    AppendByte(out, ParameterSeparator);
    AppendDecimal(out, static_cast<uint64_t>(Tty.cursorColumn) + 1);
    AppendByte(out, CursorAddressFinal);
    // One write that cannot block: a terminal that does not read gets what
    // room it has, and its settings all the same.
    if (write(Tty.fd, out.bytes, out.length) < 0) {
        // Nothing more can be done for a terminal that takes no bytes.
    }
    tcsetattr(Tty.fd, TCSANOW, &Tty.saved);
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
    GiveBackFromHandler();
    EndBySignal(signal);
}

// SIGALRM: the watch's tick, or, from anywhere else, an end like the others.
void OnAlarm(int signal, siginfo_t* info, void*) {
    if (info->si_code == SI_TIMER) {
        Tty.signals.lookAround = 1;
    } else if (!Tty.alarmIgnored) {
        OnFatalSignal(signal);
    }
}

void OnBreak(int) { Tty.signals.breakPressed = 1; }
void OnResize(int) { Tty.signals.repaint = 1; }
void OnHangUp(int) { Tty.signals.hungUp = 1; }

void OnStop(int);

void Install(int signal, void (*handler)(int)) {
    struct sigaction action{};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a wait must end so the flag is seen
    sigaction(signal, &action, nullptr);
}

// Gives the terminal back before the program stops, and takes it again
// (raw mode, a full repaint) when it is continued.
void OnStop(int) {
    const int savedErrno = errno;
    GiveBackFromHandler();
    std::signal(SIGTSTP, SIG_DFL);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    raise(SIGTSTP);
    Install(SIGTSTP, OnStop);
    tcsetattr(Tty.fd, TCSANOW, &Tty.raw);
    Tty.signals.repaint = 1;
    errno = savedErrno;
}

void OnContinue(int) {
    const int savedErrno = errno;
    tcsetattr(Tty.fd, TCSANOW, &Tty.raw);
    Tty.signals.repaint = 1;
    errno = savedErrno;
}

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

// What a handler of a fatal signal holds back while it gives the terminal
// back: every other fatal signal, so that only one give-back runs.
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

// A fatal signal the program was started with ignored (nohup, say) stays
// ignored.
void InstallFatal(int signal) {
    if (IgnoredAtStart(signal)) return;
    struct sigaction action{};
    action.sa_handler = OnFatalSignal;
    action.sa_mask = FatalSignalSet();
    action.sa_flags = 0;
    sigaction(signal, &action, nullptr);
}

void InstallAlarm() {
    Tty.alarmIgnored = IgnoredAtStart(SIGALRM);
    struct sigaction action{};
    action.sa_sigaction = OnAlarm;
    action.sa_mask = FatalSignalSet();
    action.sa_flags = SA_SIGINFO;  // no SA_RESTART: the tick is to cut waits short
    sigaction(SIGALRM, &action, nullptr);
}

void InstallHandlers() {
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


// Closes the terminal again after it could not be taken; `error` keeps the
// errno of what failed.
TerminalPort* Refuse(TtyRefusal why, TtyRefusal& refusal, int& error) {
    error = errno;
    refusal = why;
    if (Tty.fd >= 0) close(Tty.fd);
    Tty.fd = -1;
    return nullptr;
}

// The output already on its way is sent in the settings it was written for.
// A signal may come while they wait for it to drain; after a break or a
// hang-up they wait no more, for a terminal that does not read.
int EnterRawMode() {
    int result;
    do {
        const int when = Tty.signals.breakPressed || Tty.signals.hungUp ? TCSANOW : TCSADRAIN;
        result = tcsetattr(Tty.fd, when, &Tty.raw);
    } while (result != 0 && errno == EINTR);
    return result;
}

}  // namespace

SignalFlags& Signals() { return Tty.signals; }

TerminalPort* OpenTty(TtyRefusal& refusal, int& error) {
    // O_NONBLOCK belongs to this open of the terminal alone: the standard
    // input and output the program was given stay as they were.
    Tty.fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (Tty.fd < 0 || tcgetattr(Tty.fd, &Tty.saved) != 0) return Refuse(TtyRefusal::NoTerminal, refusal, error);
    Tty.raw = MakeRaw(Tty.saved);
    InstallHandlers();
    if (EnterRawMode() != 0) return Refuse(TtyRefusal::NoRawMode, refusal, error);
    return &Port;
}

void RestoreTtySettings() {
    // TCSANOW: waiting for the output to drain would wait for ever on a
    // terminal that does not read.
    if (Tty.fd >= 0) tcsetattr(Tty.fd, TCSANOW, &Tty.saved);
}

void LimitLastWrites() {
    if (Tty.lastWrites) return;
    clock_gettime(CLOCK_MONOTONIC, &Tty.lastWritesBy);
    const struct timespec allowed = Milliseconds(LastWritesMs);
    Tty.lastWritesBy.tv_sec += allowed.tv_sec;
    Tty.lastWritesBy.tv_nsec += allowed.tv_nsec;
    if (Tty.lastWritesBy.tv_nsec >= NanosecondsPerSecond) {
        Tty.lastWritesBy.tv_nsec -= NanosecondsPerSecond;
        ++Tty.lastWritesBy.tv_sec;
    }
    Tty.lastWrites = true;
}

void WatchTty(bool on) {
    if (Tty.fd < 0) return;
    Tty.watchWanted = on;
    if (on) RunWatch(true);
}

void StopTtyWatch() {
    Tty.watchWanted = false;
    RunWatch(false);
}

bool TtyStillThere() {
    struct pollfd look{Tty.fd, 0, 0};
    return Tty.fd < 0 || poll(&look, 1, 0) <= 0 || (look.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0;
}

void RememberCursorColouring(const CursorColouring& colouring) { Tty.colouring = colouring; }

void RememberG0Switches(bool switches) { Tty.g0Switches = switches ? 1 : 0; }

void RememberCursor(int column, int row) {
    Tty.cursorColumn = column < 0 ? 0 : column;
    Tty.cursorRow = row < 0 ? 0 : row;
}

// The controlling terminal (/dev/tty) in raw mode, and the signals that
// concern it.
//
// Standard input and output stay the program's own, so that a redirected
// file or a pipe works as it did on the PC; the screen and the keyboard are
// always the terminal itself. Only the interrupt key keeps its terminal
// meaning (it raises SIGINT, the break); every other key arrives as a byte.
#include "tty.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <initializer_list>

#include "escape_sequences.h"
#include "text.h"

namespace {

struct TtyState {
    int fd = -1;
    struct termios saved;                // the settings found: given back on every way out
    struct termios raw;                  // ours: taken again after a stop
    volatile sig_atomic_t cursorColumn;  // where the last update left the cursor, for the handlers
    volatile sig_atomic_t cursorRow;
    volatile sig_atomic_t g0Switches;    // the updates may leave G0 in line drawing, for the handlers
    SignalFlags signals;                 // what the handlers report
};

TtyState Tty{};

class TtyPort final : public TerminalPort {
public:
    ReadStatus Read(uint8_t* buffer, size_t capacity, int timeoutMs, size_t& received) override;
    bool Write(const uint8_t* bytes, size_t length) override;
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

bool FlagRaised() { return Tty.signals.breakPressed || Tty.signals.hungUp || Tty.signals.repaint; }

// Waits for the terminal, or for one of the flag signals. They are held back
// from the look at the flags until the wait, which lets them in: one that
// came after the console last looked (while a screen update was being
// written, say) ends the wait instead of lying unseen until the next key.
int WaitReadable(int timeoutMs) {
    const sigset_t flagSignals = FlagSignals();
    sigset_t allowed;
    sigprocmask(SIG_BLOCK, &flagSignals, &allowed);
    struct pollfd wait{Tty.fd, POLLIN, 0};
    struct timespec limit{timeoutMs / 1000, timeoutMs % 1000 * 1000000L};
    int ready = -1;
    errno = EINTR;
    if (!FlagRaised()) ready = ppoll(&wait, 1, timeoutMs < 0 ? nullptr : &limit, &allowed);
    const int waitErrno = errno;
    sigprocmask(SIG_SETMASK, &allowed, nullptr);
    errno = waitErrno;
    return ready;
}

ReadStatus TtyPort::Read(uint8_t* buffer, size_t capacity, int timeoutMs, size_t& received) {
    received = 0;
    const int ready = WaitReadable(timeoutMs);
    if (ready < 0) return errno == EINTR ? ReadStatus::Interrupted : ReadStatus::Gone;
    if (ready == 0) return ReadStatus::TimedOut;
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

bool TtyPort::Write(const uint8_t* bytes, size_t length) {
    while (length > 0) {
        const ssize_t done = write(Tty.fd, bytes, length);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        bytes += done;
        length -= static_cast<size_t>(done);
    }
    return true;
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

struct HandlerBytes {
    uint8_t bytes[SequenceLength(HandlerGiveBack) + SequenceLength(G0GiveBack) + SequenceLength(Csi) +
                  2 * DecimalDigitsMax + 2];
    size_t length;
};

void Put(HandlerBytes& out, const char* sequence) {
    while (*sequence != '\0') out.bytes[out.length++] = static_cast<uint8_t>(*sequence++);
}

// G0 in ASCII where it may have been switched, ends a synchronised update
// that may be half sent, plain colours, autowrap on, cursor shown where the
// last update left it; then the saved settings.
void GiveBackFromHandler() {
    HandlerBytes out{};
    if (Tty.g0Switches) {
        for (const char* sequence : G0GiveBack) Put(out, sequence);
    }
    for (const char* sequence : HandlerGiveBack) Put(out, sequence);
    Put(out, Csi);
    out.length += WriteDecimal(static_cast<uint64_t>(Tty.cursorRow) + 1, out.bytes + out.length);
    out.bytes[out.length++] = ParameterSeparator;
    out.length += WriteDecimal(static_cast<uint64_t>(Tty.cursorColumn) + 1, out.bytes + out.length);
    out.bytes[out.length++] = CursorAddressFinal;
    if (write(Tty.fd, out.bytes, out.length) < 0) {
        // Nothing more can be done for a terminal that takes no bytes.
    }
    tcsetattr(Tty.fd, TCSANOW, &Tty.saved);
}

void OnFatalSignal(int signal) {
    GiveBackFromHandler();
    std::signal(signal, SIG_DFL);
    raise(signal);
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

void InstallHandlers() {
    Install(SIGINT, OnBreak);
    Install(SIGWINCH, OnResize);
    Install(SIGHUP, OnHangUp);
    Install(SIGTSTP, OnStop);
    Install(SIGCONT, OnContinue);
    for (int fatal : {SIGTERM, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) Install(fatal, OnFatalSignal);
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

// A signal may come while the settings wait for output to drain.
int EnterRawMode() {
    int result;
    do {
        result = tcsetattr(Tty.fd, TCSADRAIN, &Tty.raw);
    } while (result != 0 && errno == EINTR);
    return result;
}

}  // namespace

SignalFlags& Signals() { return Tty.signals; }

TerminalPort* OpenTty(TtyRefusal& refusal, int& error) {
    Tty.fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (Tty.fd < 0 || tcgetattr(Tty.fd, &Tty.saved) != 0) return Refuse(TtyRefusal::NoTerminal, refusal, error);
    Tty.raw = MakeRaw(Tty.saved);
    InstallHandlers();
    if (EnterRawMode() != 0) return Refuse(TtyRefusal::NoRawMode, refusal, error);
    return &Port;
}

void RestoreTtySettings() {
    if (Tty.fd >= 0) tcsetattr(Tty.fd, TCSADRAIN, &Tty.saved);
}

void RememberG0Switches(bool switches) { Tty.g0Switches = switches ? 1 : 0; }

void RememberCursor(int column, int row) {
    Tty.cursorColumn = column < 0 ? 0 : column;
    Tty.cursorRow = row < 0 ? 0 : row;
}

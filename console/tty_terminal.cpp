// The controlling terminal (/dev/tty) in raw mode.
//
// Standard input and output stay the program's own, so that a redirected
// file or a pipe works as it did on the PC; the screen and the keyboard are
// always the terminal itself. Only the interrupt key keeps its terminal
// meaning (it raises SIGINT, the break); every other key arrives as a byte.
#include "tty_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <cstring>

#include "console.h"
#include "console_state.h"
#include "signals.h"
#include "terminal_port.h"

namespace {

int TtyFd = -1;
struct termios SavedSettings;
struct termios RawSettings;
volatile sig_atomic_t CursorColumn = 0;
volatile sig_atomic_t CursorRow = 0;

class TtyPort final : public TerminalPort {
public:
    ReadStatus Read(uint8_t* buffer, size_t capacity, int timeoutMs, size_t& received) override;
    bool Write(const uint8_t* bytes, size_t length) override;
    void Size(int& columns, int& rows) override;
    void DropInput() override { tcflush(TtyFd, TCIFLUSH); }
};

TtyPort Port;

// The signals whose handlers only leave a flag for the console to act on.
sigset_t FlagSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    for (int flagged : {SIGINT, SIGHUP, SIGWINCH, SIGTSTP, SIGCONT}) sigaddset(&signals, flagged);
    return signals;
}

bool FlagRaised() { return Pending.breakPressed || Pending.hungUp || Pending.resized || Pending.repaint; }

// Waits for the terminal, or for one of the flag signals. They are held back
// from the look at the flags until the wait, which lets them in: one that
// came after the console last looked (while a screen update was being
// written, say) ends the wait instead of lying unseen until the next key.
int WaitReadable(int timeoutMs) {
    const sigset_t flagSignals = FlagSignals();
    sigset_t allowed;
    sigprocmask(SIG_BLOCK, &flagSignals, &allowed);
    struct pollfd wait{TtyFd, POLLIN, 0};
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
    const ssize_t got = read(TtyFd, buffer, capacity);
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
        const ssize_t done = write(TtyFd, bytes, length);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        bytes += done;
        length -= static_cast<size_t>(done);
    }
    return true;
}

void TtyPort::Size(int& columns, int& rows) {
    struct winsize size{};
    if (ioctl(TtyFd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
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

void AppendNumber(char* out, size_t& length, int value) {
    char digits[12];
    size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0 && count < sizeof digits);
    while (count > 0) out[length++] = digits[--count];
}

// Ends a synchronised update that may be half sent, plain colours, autowrap
// on, cursor shown where the last update left it; then the saved settings.
void GiveBackFromHandler() {
    char bytes[64];
    size_t length = 0;
    const char* fixed = "\x1b[?2026l\x1b[0m\x1b[?7h\x1b[?25h\x1b[";
    for (const char* p = fixed; *p != '\0'; ++p) bytes[length++] = *p;
    AppendNumber(bytes, length, static_cast<int>(CursorRow) + 1);
    bytes[length++] = ';';
    AppendNumber(bytes, length, static_cast<int>(CursorColumn) + 1);
    bytes[length++] = 'H';
    if (write(TtyFd, bytes, length) < 0) {
        // Nothing more can be done for a terminal that takes no bytes.
    }
    tcsetattr(TtyFd, TCSANOW, &SavedSettings);
}

void OnFatalSignal(int signal) {
    GiveBackFromHandler();
    std::signal(signal, SIG_DFL);
    raise(signal);
}

void OnBreak(int) { Pending.breakPressed = 1; }
void OnResize(int) { Pending.resized = 1; }
void OnHangUp(int) { Pending.hungUp = 1; }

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
    tcsetattr(TtyFd, TCSANOW, &RawSettings);
    Pending.repaint = 1;
    errno = savedErrno;
}

void OnContinue(int) {
    const int savedErrno = errno;
    tcsetattr(TtyFd, TCSANOW, &RawSettings);
    Pending.repaint = 1;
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

bool TrueColourWanted() {
    const char* colourTerm = std::getenv("COLORTERM");
    return colourTerm != nullptr && (std::strcmp(colourTerm, "truecolor") == 0 || std::strcmp(colourTerm, "24bit") == 0);
}

}  // namespace

void StartConsole(const char* programName) {
    TtyFd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (TtyFd < 0 || tcgetattr(TtyFd, &SavedSettings) != 0) {
        std::fprintf(stderr, "%s: needs a terminal, and /dev/tty cannot be opened\n", programName);
        std::exit(1);
    }
    RawSettings = MakeRaw(SavedSettings);
    InstallHandlers();
    tcsetattr(TtyFd, TCSADRAIN, &RawSettings);
    ResetConsoleState();
    StandardOutputIsScreen = IsConsoleTerminal(STDOUT_FILENO);
    StartPresenter(Port, TrueColourWanted());
}

void RestoreTtySettings() {
    if (TtyFd >= 0) tcsetattr(TtyFd, TCSADRAIN, &SavedSettings);
}

void RememberCursor(int column, int row) {
    CursorColumn = column < 0 ? 0 : column;
    CursorRow = row < 0 ? 0 : row;
}

bool IsConsoleTerminal(int fd) {
    // A descriptor opened from /dev/tty reports that node, not the terminal
    // behind it, so compare sessions: our controlling terminal is the one
    // whose session is ours.
    return TtyFd >= 0 && isatty(fd) && tcgetsid(fd) == getsid(0);
}

// The controlling terminal as a port: open, raw mode, size, reads and
// writes, each wait a ppoll that the events end.
#include "tty_device.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "monotonic_clock.h"
#include "signals.h"

namespace {

// How long the writes at the end may wait for the terminal, all together:
// any terminal that reads at all takes the last update in this time, and an
// end this quick is not taken for a hang.
constexpr int64_t LastWritesNs = 300 * NanosecondsPerMillisecond;

// Opens `path` on a descriptor above the standard streams. With one of
// them closed, open would give the terminal its number: the program's own
// reads of standard input, or its writes to standard output, would reach
// the terminal. They stay closed, and fail as they would anywhere.
int OpenAboveStandardStreams(const char* path, int flags) {
    const int fd = open(path, flags);
    if (fd < 0 || fd > STDERR_FILENO) return fd;
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    const int error = errno;
    close(fd);
    errno = error;
    return moved;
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

// ---- waiting for the terminal ------------------------------------------------

bool BreakOrHangUp(EventQueue& events) {
    TakeCaughtSignals(events);
    return EventWaiting(events, Event::Break) || EventWaiting(events, Event::HangUp);
}

// A key wait ends for any event; a write only for those that end the
// program, and for none once the last writes have begun.
enum class WaitFor : uint8_t { Keys, Room };

bool WaitEnds(EventQueue& events, WaitFor what, bool lastWrites) {
    if (what == WaitFor::Room) return !lastWrites && BreakOrHangUp(events);
    return BreakOrHangUp(events) || EventWaiting(events, Event::PictureLost) ||
           EventWaiting(events, Event::WriteCutShort);
}

enum class TtyWait : uint8_t {
    Ready,        // the terminal has bytes, or room, or hung up with nothing left
    TimedOut,
    Interrupted,  // a signal came, or an event that ends the wait was there already
    Failed,       // the wait itself failed
};

// Waits for the terminal to be ready, or for a signal. The signals of the
// events are held back from the look at the events until the wait, which
// lets them in: one that came after the program last looked (while a
// screen update was being written, say) ends the wait instead of lying
// unseen until the next key.
TtyWait WaitTerminal(int fd, WaitFor what, const struct timespec* limit, EventQueue& events, bool lastWrites) {
    const sigset_t eventSignals = EventSignals();
    sigset_t allowed;
    sigprocmask(SIG_BLOCK, &eventSignals, &allowed);
    struct pollfd wait{fd, static_cast<short>(what == WaitFor::Keys ? POLLIN : POLLOUT), 0};
    int ready = -1;
    errno = EINTR;
    if (!WaitEnds(events, what, lastWrites)) ready = ppoll(&wait, 1, limit, &allowed);
    const int waitErrno = errno;
    sigprocmask(SIG_SETMASK, &allowed, nullptr);
    if (ready > 0) return TtyWait::Ready;
    if (ready == 0) return TtyWait::TimedOut;
    return waitErrno == EINTR ? TtyWait::Interrupted : TtyWait::Failed;
}

// The time left until `by`, on the monotonic clock; false when it is up.
bool TimeLeft(int64_t by, struct timespec& left) {
    const int64_t rest = by - MonotonicNanoseconds();
    if (rest <= 0) return false;
    left = TimespecOf(rest);
    return true;
}

}  // namespace

bool TtyPort::Open(EventQueue& events, TtyRefusal& refusal, int& error) {
    events_ = &events;
    // O_NONBLOCK belongs to this open of the terminal alone: the standard
    // input and output the program was given stay as they were.
    fd_ = OpenAboveStandardStreams("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    refusal = TtyRefusal::NoTerminal;
    if (fd_ >= 0 && tcgetattr(fd_, &saved_) == 0) {
        raw_ = MakeRaw(saved_);
        InstallSignalHandlers(fd_, saved_, raw_);
        // The output already on its way is sent in the settings it was
        // written for. A signal may come while they wait for it to drain;
        // after a break or a hang-up they wait no more, for a terminal that
        // does not read.
        int result;
        do {
            result = tcsetattr(fd_, BreakOrHangUp(events) ? TCSANOW : TCSADRAIN, &raw_);
        } while (result != 0 && errno == EINTR);
        if (result == 0) return true;
        refusal = TtyRefusal::NoRawMode;
        ForgetSignalTerminal();
    }
    error = errno;
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    return false;
}

ReadStatus TtyPort::Read(uint8_t* buffer, size_t capacity, int timeoutMs, size_t& received) {
    received = 0;
    // The watch no longer wanted stops when a wait for keys that may be
    // long begins: that wait sees a hang-up by itself.
    if (timeoutMs < 0) StopUnwantedWatch();
    const struct timespec limit = TimespecOf(int64_t{timeoutMs} * NanosecondsPerMillisecond);
    switch (WaitTerminal(fd_, WaitFor::Keys, timeoutMs < 0 ? nullptr : &limit, *events_, lastWrites_)) {
        case TtyWait::Ready: break;
        case TtyWait::TimedOut: return ReadStatus::TimedOut;
        case TtyWait::Interrupted: return ReadStatus::Interrupted;
        case TtyWait::Failed: return ReadStatus::Gone;
    }
    if (capacity == 0) return ReadStatus::TimedOut;
    const ssize_t got = read(fd_, buffer, capacity);
    if (got > 0) {
        received = static_cast<size_t>(got);
        return ReadStatus::Bytes;
    }
    if (got < 0 && errno == EINTR) return ReadStatus::Interrupted;
    if (got < 0 && errno == EAGAIN) return ReadStatus::TimedOut;
    return ReadStatus::Gone;
}

// Between the bytes, a wait until the terminal has room for more. Any
// signal ends the wait, so that the events are looked at again; a terminal
// that hung up is ready, and the write then fails.
WriteStatus TtyPort::Write(const uint8_t* bytes, size_t length) {
    struct timespec left;
    while (length > 0) {
        if (lastWrites_ && !TimeLeft(lastWritesBy_, left)) return WriteStatus::Gone;
        const ssize_t done = write(fd_, bytes, length);
        if (done > 0) {
            bytes += done;
            length -= static_cast<size_t>(done);
            continue;
        }
        if (done < 0 && errno != EAGAIN && errno != EINTR) return WriteStatus::Gone;
        if (lastWrites_ && !TimeLeft(lastWritesBy_, left)) return WriteStatus::Gone;
        const TtyWait wait = WaitTerminal(fd_, WaitFor::Room, lastWrites_ ? &left : nullptr, *events_, lastWrites_);
        if (wait == TtyWait::TimedOut || wait == TtyWait::Failed) return WriteStatus::Gone;
        if (wait == TtyWait::Interrupted && WaitEnds(*events_, WaitFor::Room, lastWrites_)) {
            return WriteStatus::Interrupted;
        }
    }
    return WriteStatus::Written;
}

void TtyPort::Size(int& columns, int& rows) {
    struct winsize size{};
    if (ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        columns = size.ws_col;
        rows = size.ws_row;
    }
}

void TtyPort::DropInput() { tcflush(fd_, TCIFLUSH); }

void TtyPort::RestoreSettings() {
    // TCSANOW: waiting for the output to drain would wait for ever on a
    // terminal that does not read.
    if (fd_ >= 0) tcsetattr(fd_, TCSANOW, &saved_);
}

void TtyPort::LimitLastWrites() {
    if (lastWrites_) return;
    lastWritesBy_ = MonotonicNanoseconds() + LastWritesNs;
    lastWrites_ = true;
}

bool TtyPort::StillThere() const {
    struct pollfd look{fd_, 0, 0};
    return fd_ < 0 || poll(&look, 1, 0) <= 0 || (look.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0;
}

/*
 * Starts a program on a new pseudo-terminal and drives it from one thread, with no reader in the
 * background. StartPty fills the session, the calls that send, read and wait share it, and
 * ClosePty ends it. Sending and waiting also read, through the same ReadSome, so output is counted
 * whichever call happens to take it in. Times are taken on a steady clock, so a change of the
 * system's time does not disturb them.
 */
#include "pty_session.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace {

using Clock = std::chrono::steady_clock;

// How much of what came is kept for marker searches.
constexpr size_t RecentKept = 64 * 1024;

// Reads what is there within `waitMs`; returns the bytes read, 0 on
// time-out, -1 when the program's side is closed.
ssize_t ReadSome(PtySession& session, int waitMs) {
    struct pollfd ready{session.master, POLLIN, 0};
    const int got = poll(&ready, 1, waitMs);
    if (got < 0) return errno == EINTR ? 0 : -1;
    if (got == 0) return 0;
    char buffer[16 * 1024];
    const ssize_t n = read(session.master, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) return 0;
    if (n <= 0) return -1;  // EIO: the program closed its terminal
    session.received += static_cast<size_t>(n);
    session.recent.append(buffer, static_cast<size_t>(n));
    if (session.transcript != nullptr) session.transcript->append(buffer, static_cast<size_t>(n));
    // Only the search window is cut, from its front; the count and the transcript keep everything.
    if (session.recent.size() > RecentKept) session.recent.erase(0, session.recent.size() - RecentKept);
    return n;
}

// Rounds toward zero, so under a millisecond left becomes 0, which ends the loop in
// ReadUntilQuiet.
int Milliseconds(Clock::duration d) {
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

}  // namespace

bool StartPty(PtySession& session, const char* const* argv, int columns, int rows,
              const char* const* environment) {
    struct winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    const pid_t child = forkpty(&session.master, nullptr, nullptr, &size);
    if (child < 0) return false;
    if (child == 0) {
        // putenv keeps the pointer itself, which is enough here because execvp follows at once in
        // the same child.
        for (const char* const* e = environment; e != nullptr && *e != nullptr; ++e) putenv(const_cast<char*>(*e));
        execvp(argv[0], const_cast<char* const*>(argv));
        // Reached only when execvp fails. StartPty has still returned true in the parent, so the
        // failure shows as status 127 from WaitPtyExit. _exit leaves the stdio buffers copied from
        // the parent unflushed.
        _exit(127);
    }
    session.child = child;
    session.received = 0;
    session.recent.clear();
    return true;
}

bool SendPty(PtySession& session, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        struct pollfd ends{session.master, POLLIN | POLLOUT, 0};
        if (poll(&ends, 1, 1000) < 0 && errno != EINTR) return false;
        if (ends.revents & POLLIN) {
            if (ReadSome(session, 0) < 0) return false;
        }
        if (ends.revents & POLLOUT) {
            // A write may take only part of the keys; `sent` moves on by what was taken and the
            // loop offers the rest.
            const ssize_t n = write(session.master, bytes.data() + sent, bytes.size() - sent);
            if (n < 0 && errno != EINTR && errno != EAGAIN) return false;
            if (n > 0) sent += static_cast<size_t>(n);
        }
        if (ends.revents & (POLLERR | POLLHUP)) return false;
    }
    return true;
}

PtyOutput ReadUntilQuiet(PtySession& session, std::chrono::milliseconds quiet, const std::string& marker,
                         std::chrono::milliseconds limit) {
    const Clock::time_point start = Clock::now();
    const Clock::time_point end = start + limit;
    const size_t before = session.received;
    PtyOutput output;
    Clock::time_point last = start;
    while (Clock::now() < end) {
        // The nearer of two deadlines: with `quiet` 200 ms, the last byte 50 ms ago and 1 s of
        // `limit` left, it waits 150 ms.
        const int wait = std::min(Milliseconds(quiet - (Clock::now() - last)), Milliseconds(end - Clock::now()));
        if (wait <= 0) break;
        const ssize_t n = ReadSome(session, wait);
        if (n < 0) break;
        if (n == 0) continue;
        last = Clock::now();
        // Only what came during this call counts; `recent` ends with it.
        const size_t fresh = session.received - before;
        // With 5000 bytes kept and 300 of them fresh, the search starts at 4700. A marker split
        // between two reads of this call is still found.
        const size_t from = session.recent.size() > fresh ? session.recent.size() - fresh : 0;
        if (!marker.empty() && session.recent.find(marker, from) != std::string::npos) {
            output.markerSeen = true;
            break;
        }
    }
    output.bytes = session.received - before;
    // Measured to the last byte, so the silence waited out afterwards is not in it.
    output.seconds = std::chrono::duration<double>(last - start).count();
    return output;
}

int WaitPtyExit(PtySession& session, std::chrono::milliseconds limit, rusage* usage) {
    const Clock::time_point end = Clock::now() + limit;
    int status = 0;
    rusage ignored;
    while (Clock::now() < end) {
        const pid_t done = wait4(session.child, &status, WNOHANG, usage != nullptr ? usage : &ignored);
        if (done == session.child) {
            // The child is reaped now and its pid may be reused, so ClosePty must not signal it.
            session.child = -1;
            if (WIFEXITED(status)) return WEXITSTATUS(status);
            if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
            return -1;
        }
        // Keeps the program from blocking on a full terminal, and spaces the checks by up to 10
        // ms.
        ReadSome(session, 10);
    }
    return -1;
}

void ClosePty(PtySession& session) {
    if (session.child > 0) {
        kill(session.child, SIGKILL);
        waitpid(session.child, nullptr, 0);
        session.child = -1;
    }
    if (session.master >= 0) close(session.master);
    session.master = -1;
}

// fileview's long file reads with their progress line, end to end on a
// pseudo-terminal: what the line costs the count, and what it costs the
// terminal line.
//
// The count: fileview counting /dev/zero, which never ends, its read rate
// (the bytes its reads took, from /proc/<pid>/io) in the second before the
// line shows against the three seconds after, when it changes four times a
// second; beside it the copy floor, the same 1 MiB reads of /dev/zero in this
// process and nothing else. The bytes: fileview reading a pipe fed ten lines
// every tenth of a second, the bytes of the line's first draw and of each
// change after it.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench_clock.h"
#include "pty_session.h"

namespace {

using namespace std::chrono_literals;

constexpr int Runs = 5;
constexpr size_t BlockSize = size_t{1} << 20;
constexpr double GiB = 1024.0 * 1024 * 1024;

// The bytes a process's reads have taken so far; -1 when it is gone.
long long BytesRead(pid_t pid) {
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    std::string name;
    long long value = -1;
    while (io >> name >> value) {
        if (name == "rchar:") return value;
    }
    return -1;
}

// Reads the terminal for `seconds`, however busy it is.
void ReadFor(PtySession& session, double seconds) {
    ReadUntilQuiet(session, 60s, "", std::chrono::milliseconds(static_cast<long>(seconds * 1000)));
}

// GiB a second that fileview's reads take between two moments of its count.
struct CountRates {
    double withoutLine;  // from 0.1 s to 0.9 s: the line not up yet
    double withLine;     // from 1.5 s to 4.5 s
};

bool WaitForPrompt(PtySession& session) {
    return ReadUntilQuiet(session, 10s, "Zorvik", 10s).markerSeen && (ReadUntilQuiet(session, 200ms), true);
}

bool CountZero(CountRates& rates) {
    PtySession session;
    const char* const argv[] = {FILEVIEW, nullptr};
    if (!StartPty(session, argv) || !WaitForPrompt(session) || !SendPty(session, "/dev/zero\r")) return false;
    const double start = Now();
    auto rateBetween = [&](double from, double to) {
        ReadFor(session, from - (Now() - start));
        const long long before = BytesRead(session.child);
        const double at = Now();
        ReadFor(session, to - (Now() - start));
        return static_cast<double>(BytesRead(session.child) - before) / (Now() - at) / GiB;
    };
    rates.withoutLine = rateBetween(0.1, 0.9);
    rates.withLine = rateBetween(1.5, 4.5);
    SendPty(session, "\x03");
    const bool broken = WaitPtyExit(session) == 255;
    ClosePty(session);
    return broken;
}

double CopyFloor() {
    static char buffer[BlockSize];
    const int zero = open("/dev/zero", O_RDONLY);
    if (zero < 0) return 0;
    long long bytes = 0;
    const double start = Now();
    while (Now() - start < 1.0) bytes += read(zero, buffer, sizeof buffer);
    const double seconds = Now() - start;
    close(zero);
    return static_cast<double>(bytes) / seconds / GiB;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The progress line's bytes on a slow pipe: its first draw, and each change.
struct LineBytes {
    size_t first = 0;
    std::vector<size_t> changes;
};

bool MeasureLineBytes(LineBytes& measured) {
    const std::string command =
        "line=$(printf '%0100d' 0); for i in $(seq 1 50); do for j in 1 2 3 4 5 6 7 8 9 10; do "
        "printf '%s\\r\\n' \"$line\"; done; sleep 0.1; done | " FILEVIEW;
    const char* const argv[] = {"sh", "-c", command.c_str(), nullptr};
    PtySession session;
    if (!StartPty(session, argv) || !WaitForPrompt(session)) return false;
    session.recent.clear();
    if (!SendPty(session, "\r") || !ReadUntilQuiet(session, 10s, "Faile", 20s).markerSeen) return false;
    // The line's changes are what came before the update of the report,
    // which holds the picture while it takes the line down.
    const std::string work = session.recent.substr(0, session.recent.find("\x1b[?2026h"));
    std::vector<size_t> starts;
    for (size_t at = work.find("\x1b[25"); at != std::string::npos; at = work.find("\x1b[25", at + 1)) {
        starts.push_back(at);
    }
    SendPty(session, "n");
    WaitPtyExit(session);
    ClosePty(session);
    if (starts.size() < 3) return false;
    measured.first = starts[1];  // from the first byte on: the cursor hidden, then the row
    for (size_t n = 1; n < starts.size(); ++n) {
        measured.changes.push_back((n + 1 < starts.size() ? starts[n + 1] : work.size()) - starts[n]);
    }
    return true;
}

}  // namespace

int main() {
    std::vector<double> without;
    std::vector<double> with;
    std::vector<double> ratios;
    for (int run = 0; run < Runs; ++run) {
        CountRates rates{};
        if (!CountZero(rates)) {
            std::fprintf(stderr, "fileview did not count /dev/zero and end on Ctrl-C with 255\n");
            return 1;
        }
        without.push_back(rates.withoutLine);
        with.push_back(rates.withLine);
        ratios.push_back(rates.withLine / rates.withoutLine);
    }
    const double floor = CopyFloor();
    std::printf("fileview counting /dev/zero, its reads in GiB a second, median of %d runs:\n", Runs);
    std::printf("  before the progress line shows (0.1-0.9 s)   %6.2f\n", Median(without));
    std::printf("  with the line changing 4 times a second      %6.2f   (%.3f of the rate before it, range %.3f-%.3f)\n",
                Median(with), Median(ratios), *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()));
    std::printf("  the copy floor (1 MiB reads, nothing else)   %6.2f\n", floor);
    LineBytes line;
    if (!MeasureLineBytes(line)) {
        std::fprintf(stderr, "fileview showed no progress line on a slow pipe\n");
        return 1;
    }
    double total = 0;
    for (size_t bytes : line.changes) total += static_cast<double>(bytes);
    std::printf("\nthe progress line on a pipe fed 10 KiB a second, bytes sent:\n");
    std::printf("  its first draw (the cursor hidden, the whole row)   %zu\n", line.first);
    std::printf("  each change after it: %zu changes, %.1f bytes on average (%zu-%zu)\n", line.changes.size(),
                total / static_cast<double>(line.changes.size()),
                *std::min_element(line.changes.begin(), line.changes.end()),
                *std::max_element(line.changes.begin(), line.changes.end()));
    return 0;
}

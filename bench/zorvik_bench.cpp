// What zorvik costs the terminal line: bytes sent for one typed character,
// one scroll of window 3, one F9 redraw, and the time and bytes for a paste
// of 10,000 characters, against a full paint of the start-up screen; with
// 16 colours and with 24-bit colour.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pty_session.h"

namespace {

using namespace std::chrono_literals;

constexpr auto Quiet = 150ms;       // the program has answered when nothing came for this long
const std::string F9 = "\x1b[20~";
const std::string F10 = "\x1b[21~";
constexpr int PasteLength = 10000;
constexpr int PasteRuns = 5;

// The terminal's colour forms: the 16 standard colours, or the exact PC
// palette in 24-bit colour.
struct ColourMode {
    const char* name;
    const char* const* environment;
};

const char* const TrueColour[] = {"COLORTERM=truecolor", nullptr};

const ColourMode Modes[] = {
    {"16 colours", nullptr},       // COLORTERM unset
    {"24-bit colour", TrueColour},  // COLORTERM=truecolor
};

// zorvik at its window stage on a fresh 80 x 25 terminal; the bytes of the
// start-up screen, a full paint, in `fullPaint`.
bool StartAtWindowStage(PtySession& session, const ColourMode& mode, size_t& fullPaint) {
    const char* const argv[] = {ZORVIK, nullptr};
    if (!StartPty(session, argv, 80, 25, mode.environment)) return false;
    fullPaint = ReadUntilQuiet(session, 300ms).bytes;
    if (!SendPty(session, "\r")) return false;
    ReadUntilQuiet(session, 300ms);
    return true;
}

size_t BytesFor(PtySession& session, const std::string& keys) {
    if (!SendPty(session, keys)) return 0;
    return ReadUntilQuiet(session, Quiet).bytes;
}

void Stop(PtySession& session) {
    SendPty(session, F10);
    if (WaitPtyExit(session) != 0) std::fprintf(stderr, "zorvik did not end with status 0 on F10\n");
    ClosePty(session);
}

// The same text a typist might paste: words of letters, digits and blanks.
std::string PasteText() {
    std::string text;
    for (int n = 0; n < PasteLength; ++n) text += n % 7 == 6 ? ' ' : static_cast<char>('a' + n % 26);
    return text;
}

struct PasteRun {
    double seconds;
    size_t bytes;
};

// From the first byte of the paste sent to the last byte of the screen
// update received.
PasteRun Paste(PtySession& session) {
    const auto start = std::chrono::steady_clock::now();
    const size_t before = session.received;
    SendPty(session, PasteText());
    const double sending = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const PtyOutput rest = ReadUntilQuiet(session, 300ms);
    return PasteRun{sending + rest.seconds, session.received - before};
}

// Measures one colour mode and prints its figures; false when zorvik could
// not be run.
bool Measure(const ColourMode& mode) {
    PtySession session;
    size_t fullPaint = 0;
    if (!StartAtWindowStage(session, mode, fullPaint)) return false;
    // The cursor stands at (7, 4) of window 3's 23-column interior: 16
    // characters fill the row, the 17th takes the last cell and scrolls.
    std::vector<size_t> typed;
    for (int n = 0; n < 16; ++n) typed.push_back(BytesFor(session, std::string(1, static_cast<char>('a' + n))));
    const size_t scroll = BytesFor(session, "q");
    const size_t redraw = BytesFor(session, F9);
    Stop(session);

    std::vector<PasteRun> pastes;
    for (int run = 0; run < PasteRuns; ++run) {
        size_t ignored = 0;
        if (!StartAtWindowStage(session, mode, ignored)) return false;
        pastes.push_back(Paste(session));
        Stop(session);
    }
    std::sort(typed.begin(), typed.end());
    std::sort(pastes.begin(), pastes.end(), [](const PasteRun& a, const PasteRun& b) { return a.seconds < b.seconds; });
    const PasteRun& median = pastes[pastes.size() / 2];

    std::printf("zorvik on an 80 x 25 pseudo-terminal, %s\n", mode.name);
    std::printf("  start-up screen, a full paint:       %6zu bytes\n", fullPaint);
    std::printf("  one typed character:                 %6zu bytes (median of %zu, %zu to %zu)\n",
                typed[typed.size() / 2], typed.size(), typed.front(), typed.back());
    std::printf("  one scroll of window 3:              %6zu bytes\n", scroll);
    std::printf("  one F9 redraw of window 3's frame:   %6zu bytes\n", redraw);
    std::printf("  paste of %d characters:           %6zu bytes, %.2f ms (median of %d runs, %.2f to %.2f ms)\n",
                PasteLength, median.bytes, median.seconds * 1000, PasteRuns, pastes.front().seconds * 1000,
                pastes.back().seconds * 1000);
    return true;
}

}  // namespace

int main() {
    unsetenv("COLORTERM");
    for (const ColourMode& mode : Modes) {
        if (!Measure(mode)) {
            std::fprintf(stderr, "cannot start %s on a pseudo-terminal\n", ZORVIK);
            return 1;
        }
    }
    return 0;
}

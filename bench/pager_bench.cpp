// Paging through a 100,000-line file with fileview on a pseudo-terminal, the
// Enter keys fed as fast as the program reads them: how long the whole file
// takes and how many bytes the screen updates send to the terminal, with 16
// colours and with 24-bit colour. Best of three runs each.
//
// Two ways of feeding: each Enter sent the moment a page has come in full
// (every page reaches the terminal), and all of them typed ahead at once
// (the console updates the screen only when it has to wait for a key, so
// the pages typed past are never sent).
//
// The file is made from a fixed seed in a directory of the benchmark's own in
// $TMPDIR (or /tmp), removed with it at the end however the run ends;
// fileview runs in that directory, so that the typed name is short.
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "pty_session.h"
#include "scratch_files.h"

namespace {

using namespace std::chrono_literals;

constexpr int FileLines = 100000;
constexpr int PageLines = 19;                                    // fileview's page
constexpr int Pages = (FileLines + PageLines - 1) / PageLines;   // one Enter after each
constexpr int LongestLine = 72;                                  // lines of 0-72 characters
constexpr int Runs = 3;
constexpr const char* FileName = "fileview_pager.txt";          // typed as the name: at most 20

struct ColourMode {
    const char* title;
    const char* environment[2];  // added to the program's environment
};

constexpr ColourMode ColourModes[] = {
    {"16 colours", {nullptr, nullptr}},                  // the standard SGR colours
    {"24-bit colour", {"COLORTERM=truecolor", nullptr}},  // the exact palette
};

enum class Feeding : uint8_t { AfterEachPage, TypedAhead };

// The last bytes of a large screen update: the picture released.
constexpr const char* UpdateEnd = "\x1b[?2026l";

struct Run {
    double seconds;
    size_t bytes;
};

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "pager_bench: %s\n", what);
    std::exit(1);
}

double Now() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// A small fixed-seed generator: the same file on every machine.
uint64_t NextRandom(uint64_t& state) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
}

// Printable lines of random length ended by CR LF.
size_t Generate(const char* path) {
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) Fail("cannot create the text file");
    uint64_t state = 0x9E3779B97F4A7C15ull;
    size_t bytes = 0;
    for (int line = 0; line < FileLines; ++line) {
        const int length = static_cast<int>(NextRandom(state) % (LongestLine + 1));
        for (int n = 0; n < length; ++n) std::fputc(0x20 + static_cast<int>(NextRandom(state) % 0x5F), file);
        std::fputs("\r\n", file);
        bytes += static_cast<size_t>(length) + 2;
    }
    if (std::fclose(file) != 0) Fail("cannot write the text file");
    return bytes;
}

// Waits for the end of the screen update that the last key brought.
void AwaitPage(PtySession& session) {
    session.recent.clear();  // only what comes from now on is searched
    if (!ReadUntilQuiet(session, 10s, UpdateEnd).markerSeen) Fail("a page came without the end of its update");
}

void FeedEnters(PtySession& session, Feeding feeding) {
    if (feeding == Feeding::TypedAhead) {
        if (!SendPty(session, "t" + std::string(Pages, '\r'))) Fail("cannot type the Enter keys");
        return;
    }
    if (!SendPty(session, "t")) Fail("cannot answer the question");
    for (int page = 0; page < Pages; ++page) {
        AwaitPage(session);
        if (!SendPty(session, "\r")) Fail("cannot type Enter");
    }
}

// One run: the name typed, the question answered with t, then the Enter
// keys; timed from the answer to the program's end.
Run PageThrough(const ColourMode& mode, Feeding feeding) {
    PtySession session;
    const char* argv[] = {FILEVIEW, nullptr};
    if (!StartPty(session, argv, 80, 25, mode.environment)) Fail("cannot start fileview");
    if (!ReadUntilQuiet(session, 5s, "Zorvik").markerSeen) Fail("no name prompt");
    if (!SendPty(session, std::string(FileName) + "\r")) Fail("cannot type the name");
    if (!ReadUntilQuiet(session, 10s, "(t/n)").markerSeen) Fail("no question after the count");
    const size_t before = session.received;
    const double start = Now();
    FeedEnters(session, feeding);
    const int status = WaitPtyExit(session, 120s);
    const Run run{Now() - start, session.received - before};
    ClosePty(session);
    if (status != 0) Fail("fileview did not end with status 0 after the last page");
    return run;
}

}  // namespace

int main() {
    const char* path = ScratchFile(FileName);
    if (chdir(scratch::Directory) != 0) Fail("cannot enter the benchmark's directory");
    unsetenv("COLORTERM");  // the 16-colour run must not inherit 24-bit colour
    const size_t fileBytes = Generate(path);
    std::printf("paging %d lines (%zu bytes) in %d pages of %d, Enter fed as fast as read\n", FileLines, fileBytes,
                Pages, PageLines);
    for (const Feeding feeding : {Feeding::AfterEachPage, Feeding::TypedAhead}) {
        std::printf(feeding == Feeding::AfterEachPage ? " each Enter once its page has come:\n"
                                                      : " every Enter typed ahead at once:\n");
        for (const ColourMode& mode : ColourModes) {
            Run best{1e30, 0};
            for (int n = 0; n < Runs; ++n) {
                const Run run = PageThrough(mode, feeding);
                if (run.seconds < best.seconds) best = run;
            }
            std::printf("  %-14s %7.3f s  %7.0f pages/s  %10zu bytes sent  %7.1f bytes/page  %5.2f x the file\n",
                        mode.title, best.seconds, Pages / best.seconds, best.bytes,
                        static_cast<double>(best.bytes) / Pages, static_cast<double>(best.bytes) / fileBytes);
        }
    }
    return 0;
}

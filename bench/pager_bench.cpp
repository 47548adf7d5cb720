// Paging through a 100,000-line file with fileview on a pseudo-terminal,
// against `less -E` paging the same file 19 lines a page in the same run:
// how long the pages after the first take, and how many bytes go to the
// terminal for a page. The programs take turns, run after run, and each
// figure is the median of the runs.
//
// Two ways of feeding the keys, timed from the moment the first page has
// arrived to the program's end:
// - typed ahead: every key sent at once; a program may skip showing the
//   pages it is asked to pass (fileview updates the screen only when it has
//   to wait for a key);
// - after each page: each key sent once the page before it has arrived in
//   full, so that every page reaches the terminal: a user reading as fast as
//   the terminal shows.
//
// fileview runs on 80 x 25 (its text panel shows 19 lines a page, each
// ended by Enter, and one more Enter ends it); less on 80 x 20 (19 lines and
// its prompt; Space shows the next 19 lines, and -E ends it on reaching the
// end of the file). A page has arrived when the end of its screen update has:
// for fileview the release of the synchronised update ("ESC [ ? 2026 l"),
// which ends every update that changes more than a row of cells, as each page
// of this file does; for less its prompt, a colon (set with -Ps so that the
// first page has it too) and the erasure of the rest of that row (TERM=xterm:
// "ESC [ K"). Neither can occur in the file's text. The pages are counted:
// a run that sees one page more or less fails.
//
// The file is made from a fixed seed in a directory of the benchmark's own in
// $TMPDIR (or /tmp), removed with it at the end however the run ends; the
// programs run in that directory, so that the typed name is short.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "bench_clock.h"
#include "pty_session.h"
#include "scratch_files.h"

namespace {

using namespace std::chrono_literals;

constexpr int FileLines = 100000;
constexpr int PageLines = 19;                                    // a page of either program
constexpr int Pages = (FileLines + PageLines - 1) / PageLines;   // the first and 5,263 more
constexpr int LongestLine = 72;                                  // lines of 0-72 characters
constexpr int Runs = 7;
constexpr const char* FileName = "fileview_pager.txt";          // typed as the name: at most 20

enum class Feeding : uint8_t { TypedAhead, AfterEachPage };

// One program as it pages: how it is started, on what terminal, which key
// shows the next page, how many of them it takes to the end, and the bytes
// that end a page.
struct Pager {
    const char* title;
    const char* const* argv;
    const char* const* environment;  // added to the inherited one
    int rows;
    char nextKey;
    int keys;  // from the first page to the program's end
    const char* pageEnd;
};

const char* const FileviewArgv[] = {FILEVIEW, nullptr};
const char* const LessArgv[] = {"less", "-E", "-Ps:", FileName, nullptr};
const char* const TrueColour[] = {"COLORTERM=truecolor", nullptr};

const Pager Pagers[] = {
    // the pages, then one Enter to end
    {"fileview", FileviewArgv, nullptr, 25, '\r', Pages, "\x1b[?2026l"},
    // the same with the exact palette: a few bytes more a page
    {"fileview 24-bit", FileviewArgv, TrueColour, 25, '\r', Pages, "\x1b[?2026l"},
    // the last Space shows the last page and ends it
    {"less -E", LessArgv, nullptr, PageLines + 1, ' ', Pages - 1, ":\x1b[K"},
};
constexpr int PagerCount = sizeof Pagers / sizeof Pagers[0];
constexpr int Peer = PagerCount - 1;  // what the ratios are taken against

struct Run {
    double seconds;
    size_t bytes;  // from the first key of the paging (less: its start) to the end
};

[[noreturn]] void Fail(const Pager& pager, const char* what) {
    std::fflush(stdout);  // what came before, first
    std::fprintf(stderr, "pager_bench: %s: %s\n", pager.title, what);
    std::exit(1);
}

// Printable lines of random length ended by CR LF.
size_t Generate(const char* path) {
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        std::perror("pager_bench: cannot create the text file");
        std::exit(1);
    }
    uint64_t state = 0x9E3779B97F4A7C15ull;
    size_t bytes = 0;
    for (int line = 0; line < FileLines; ++line) {
        const int length = static_cast<int>(NextRandom(state) % (LongestLine + 1));
        for (int n = 0; n < length; ++n) std::fputc(0x20 + static_cast<int>(NextRandom(state) % 0x5F), file);
        std::fputs("\r\n", file);
        bytes += static_cast<size_t>(length) + 2;
    }
    if (std::fclose(file) != 0) {
        std::perror("pager_bench: cannot write the text file");
        std::exit(1);
    }
    return bytes;
}

// Waits for the end of the page that the last key brought.
void AwaitPage(PtySession& session, const Pager& pager) {
    session.recent.clear();  // only what comes from now on is searched
    if (!ReadUntilQuiet(session, 10s, pager.pageEnd).markerSeen) Fail(pager, "a page did not arrive in full");
}

// The program at its first page; `before` is where the paging's bytes start.
void StartPaging(PtySession& session, const Pager& pager, size_t& before) {
    if (!StartPty(session, pager.argv, 80, pager.rows, pager.environment)) Fail(pager, "cannot start");
    before = 0;
    if (pager.nextKey == '\r') {  // fileview: the name, then t at the question
        if (!ReadUntilQuiet(session, 5s, "Zorvik").markerSeen) Fail(pager, "no name prompt");
        if (!SendPty(session, std::string(FileName) + "\r")) Fail(pager, "cannot type the name");
        if (!ReadUntilQuiet(session, 10s, "(t/n)").markerSeen) Fail(pager, "no question after the count");
        before = session.received;
        if (!SendPty(session, "t")) Fail(pager, "cannot answer the question");
    }
    session.recent.clear();
    if (!ReadUntilQuiet(session, 10s, pager.pageEnd).markerSeen) {
        Fail(pager, WaitPtyExit(session, 1s) == 127 ? "cannot be run (is it installed?)" : "no first page");
    }
}

void FeedKeys(PtySession& session, const Pager& pager, Feeding feeding) {
    if (feeding == Feeding::TypedAhead) {
        if (!SendPty(session, std::string(static_cast<size_t>(pager.keys), pager.nextKey))) {
            Fail(pager, "cannot type the keys");
        }
        return;
    }
    const std::string key(1, pager.nextKey);
    for (int sent = 1; sent <= pager.keys; ++sent) {
        if (!SendPty(session, key)) Fail(pager, "cannot type a key");
        if (sent < pager.keys) AwaitPage(session, pager);  // the last key ends the program
    }
}

Run PageThrough(const Pager& pager, Feeding feeding) {
    PtySession session;
    size_t before = 0;
    StartPaging(session, pager, before);
    const double start = Now();
    FeedKeys(session, pager, feeding);
    const int status = WaitPtyExit(session, 120s);
    const Run run{Now() - start, session.received - before};
    ClosePty(session);
    if (status != 0) Fail(pager, "did not end with status 0 after the last page");
    return run;
}

double Median(double* values, int count) {
    std::sort(values, values + count);
    return count % 2 == 1 ? values[count / 2] : (values[count / 2 - 1] + values[count / 2]) / 2;
}

struct Results {
    double seconds[PagerCount][Runs];
    double bytes[PagerCount][Runs];
    double ratio[PagerCount][Runs];  // to the peer's time in the same run
};

void Measure(Feeding feeding, Results& results) {
    for (int run = 0; run < Runs; ++run) {
        for (int turn = 0; turn < PagerCount; ++turn) {
            const int index = (run + turn) % PagerCount;  // each takes each place in the order
            const Run measured = PageThrough(Pagers[index], feeding);
            results.seconds[index][run] = measured.seconds;
            results.bytes[index][run] = static_cast<double>(measured.bytes);
        }
        for (int index = 0; index < PagerCount; ++index) {
            results.ratio[index][run] = results.seconds[index][run] / results.seconds[Peer][run];
        }
    }
}

void Report(Feeding feeding, Results& results) {
    std::printf(feeding == Feeding::TypedAhead ? "\nevery key typed ahead at once:\n"
                                               : "\neach key sent once its page has arrived:\n");
    std::printf("  %-16s %9s %10s %14s %16s\n", "program", "time", "pages/s", "bytes/page", "time / less");
    for (int index = 0; index < PagerCount; ++index) {
        const double seconds = Median(results.seconds[index], Runs);
        const double bytes = Median(results.bytes[index], Runs);
        char ratio[48] = "";
        if (index != Peer) {
            double* ratios = results.ratio[index];
            const double median = Median(ratios, Runs);  // sorts them
            std::snprintf(ratio, sizeof ratio, "%.2f (%.2f-%.2f)", median, ratios[0], ratios[Runs - 1]);
        }
        std::printf("  %-16s %8.3fs %10.0f %14.1f %16s\n", Pagers[index].title, seconds, (Pages - 1) / seconds,
                    bytes / Pages, ratio);
    }
}

}  // namespace

int main() {
    const char* path = ScratchFile(FileName);
    if (chdir(scratch::Directory) != 0) {
        std::perror("pager_bench: cannot enter the benchmark's directory");
        return 1;
    }
    // The same terminal for both, and nothing of the user's own settings:
    // no 24-bit colour unless asked, no input filter or options for less,
    // no history file written.
    setenv("TERM", "xterm", 1);
    setenv("LESSHISTFILE", "-", 1);
    for (const char* name : {"COLORTERM", "LESS", "LESSOPEN", "LESSCLOSE"}) unsetenv(name);
    const size_t fileBytes = Generate(path);
    std::printf("paging %d lines (%zu bytes) in %d pages of %d; median of %d runs, the programs in turn;\n"
                "time from the first page to the end; time / less: the median of the runs' ratios (range)\n",
                FileLines, fileBytes, Pages, PageLines, Runs);
    for (const Feeding feeding : {Feeding::TypedAhead, Feeding::AfterEachPage}) {
        Results results;
        Measure(feeding, results);
        Report(feeding, results);
    }
    return 0;
}

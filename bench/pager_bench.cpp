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
// Then fileview's bytes a page against the floor, on three files of the same
// number of lines: the one above, lines of 80 characters (each takes two rows
// of the panel, 41 and 39 characters), and lines of 0-72 characters a quarter
// of them tabs and control bytes (shown as glyphs of three bytes in UTF-8).
// The floor is taken from the screens themselves: what the program sent is
// played on a terminal of the benchmark's own, the screen is taken at the
// question and at the end of each update, and for each row of the text panel
// that differs from one to the next the floor is the cheaper cursor move (to
// the panel's first column or to the row's first changed cell), the row's
// text from there in UTF-8, and an erase to the end of the row (CSI K, three
// bytes) where the old row's text was longer.
//
// The files are made from fixed seeds in a directory of the benchmark's own in
// $TMPDIR (or /tmp), removed with it at the end however the run ends; the
// programs run in that directory, so that the typed name is short. They run
// in the C.UTF-8 locale, whatever the user's.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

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

// The text panel, zero-based: columns 39-79 of rows 0-19.
constexpr int PanelLeft = 39;
constexpr int PanelRight = 80;
constexpr int PanelRows = 20;
constexpr int TerminalColumns = 80;
constexpr int TerminalRows = 25;

// The shapes of file the bytes are measured on.
enum class Shape : uint8_t { Ordinary, EightyColumns, ControlGlyphs };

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

// The control bytes the console shows as glyphs: all but the bell,
// backspace, LF and CR, which it acts on, and SUB, which ends a text file.
constexpr char ControlGlyphBytes[] = "\x01\x02\x03\x04\x05\x06\x09\x0B\x0C\x0E\x0F\x10\x11\x12\x13\x14\x15\x16"
                                     "\x17\x18\x19\x1B\x1C\x1D\x1E\x1F\x7F";

// One byte of a line: printable, or in lines of control glyphs a quarter of
// the time a tab or another control byte.
int LineByte(uint64_t& state, Shape shape) {
    if (shape == Shape::ControlGlyphs && NextRandom(state) % 4 == 0) {
        return ControlGlyphBytes[NextRandom(state) % (sizeof ControlGlyphBytes - 1)];
    }
    return 0x20 + static_cast<int>(NextRandom(state) % 0x5F);
}

// Lines of the shape's length ended by CR LF.
size_t Generate(const char* path, Shape shape) {
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        std::perror("pager_bench: cannot create the text file");
        std::exit(1);
    }
    uint64_t state = 0x9E3779B97F4A7C15ull;
    size_t bytes = 0;
    for (int line = 0; line < FileLines; ++line) {
        const int length = shape == Shape::EightyColumns ? TerminalColumns
                                                         : static_cast<int>(NextRandom(state) % (LongestLine + 1));
        for (int n = 0; n < length; ++n) std::fputc(LineByte(state, shape), file);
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

// Pages to the end; with a `transcript`, every byte the program sent goes
// into it, and `pagingStart` receives where the paging's bytes start in it.
Run PageThrough(const Pager& pager, Feeding feeding, std::string* transcript = nullptr, size_t* pagingStart = nullptr) {
    PtySession session;
    session.transcript = transcript;
    size_t before = 0;
    StartPaging(session, pager, before);
    if (pagingStart != nullptr) *pagingStart = before;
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

// ---- the floor, from the screens ----------------------------------------------

// A terminal of the benchmark's own, 80 x 25, that keeps each cell's
// character as its UTF-8 bytes: it plays what fileview sends (cursor
// addresses and moves, CR, the erase, the clear; colours, modes and OSC
// strings change no character) and nothing else needs to be known.
struct ModelTerminal {
    std::string cells[TerminalRows][TerminalColumns];
    int column = 0;
    int row = 0;
};

// (A fill rather than a copy of a literal: GCC 12 at -O3 warns of an
// overlap in copying one that cannot happen.)
void BlankCell(std::string& cell) { cell.assign(1, ' '); }

void ClearModel(ModelTerminal& terminal) {
    for (auto& cells : terminal.cells) {
        for (std::string& cell : cells) BlankCell(cell);
    }
}

// Plays the control sequence of `parameters` and `final` (private ones,
// after '?', only set modes).
void PlaySequence(ModelTerminal& terminal, const std::vector<int>& parameters, bool isPrivate, char final) {
    if (isPrivate) return;
    const int first = parameters.empty() || parameters[0] <= 0 ? 1 : parameters[0];
    if (final == 'H') {
        terminal.row = std::clamp(first - 1, 0, TerminalRows - 1);
        const int column = parameters.size() > 1 && parameters[1] > 0 ? parameters[1] : 1;
        terminal.column = std::clamp(column - 1, 0, TerminalColumns - 1);
    } else if (final == 'C') {
        terminal.column = std::min(terminal.column + first, TerminalColumns - 1);
    } else if (final == 'K') {
        for (int column = terminal.column; column < TerminalColumns; ++column) {
            BlankCell(terminal.cells[terminal.row][column]);
        }
    } else if (final == 'J') {
        ClearModel(terminal);
    }
}

// Plays the bytes [from, to) of `bytes`, which start at a sequence's or a
// character's start.
void PlayModel(ModelTerminal& terminal, const std::string& bytes, size_t from, size_t to) {
    size_t at = from;
    while (at < to) {
        const auto byte = static_cast<unsigned char>(bytes[at]);
        if (byte == 0x1B && at + 1 < to && bytes[at + 1] == '[') {
            at += 2;
            const bool isPrivate = at < to && bytes[at] == '?';
            if (isPrivate) ++at;
            std::vector<int> parameters{0};
            for (; at < to && ((bytes[at] >= '0' && bytes[at] <= '9') || bytes[at] == ';'); ++at) {
                if (bytes[at] == ';') {
                    parameters.push_back(0);
                } else {
                    parameters.back() = parameters.back() * 10 + (bytes[at] - '0');
                }
            }
            if (at < to) PlaySequence(terminal, parameters, isPrivate, bytes[at++]);
        } else if (byte == 0x1B && at + 1 < to && bytes[at + 1] == ']') {
            at = std::min(bytes.find('\a', at), to) + 1;  // OSC strings end with BEL
        } else if (byte == 0x1B) {
            at += 3;  // ESC ( 0 or ESC ( B
        } else if (byte == '\r') {
            terminal.column = 0;
            ++at;
        } else if (byte < 0x20) {
            ++at;  // BEL
        } else {
            const size_t length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
            terminal.cells[terminal.row][terminal.column] = bytes.substr(at, length);
            if (terminal.column < TerminalColumns - 1) ++terminal.column;  // autowrap is off
            at += length;
        }
    }
}

// The bytes of the shortest cursor address of a zero-based cell.
size_t AddressBytes(int column, int row) {
    const size_t rowDigits = row + 1 >= 10 ? 2 : 1;
    const size_t columnDigits = column + 1 >= 10 ? 2 : 1;
    if (column == 0 && row == 0) return 3;
    return 3 + rowDigits + (column == 0 ? 0 : 1 + columnDigits);
}

// Where the text of a panel row ends: after its last cell that is not blank.
int TextEnd(const std::string* cells) {
    int end = PanelRight;
    while (end > PanelLeft && cells[end - 1] == " ") --end;
    return end;
}

size_t TextBytes(const std::string* cells, int from, int to) {
    size_t bytes = 0;
    for (int column = from; column < to; ++column) bytes += cells[column].size();
    return bytes;
}

// The floor of bringing the panel from `old` to `now`.
size_t FloorBytes(const ModelTerminal& old, const ModelTerminal& now) {
    constexpr size_t EraseBytes = 3;  // CSI K
    size_t floor = 0;
    for (int row = 0; row < PanelRows; ++row) {
        const std::string* was = old.cells[row];
        const std::string* is = now.cells[row];
        int changed = PanelLeft;
        while (changed < PanelRight && was[changed] == is[changed]) ++changed;
        if (changed == PanelRight) continue;
        const int end = TextEnd(is);
        const size_t fromLeft = AddressBytes(PanelLeft, row) + TextBytes(is, PanelLeft, end);
        const size_t fromChange = AddressBytes(changed, row) + TextBytes(is, changed, std::max(end, changed));
        floor += std::min(fromLeft, fromChange) + (TextEnd(was) > std::max(end, changed) ? EraseBytes : 0);
    }
    return floor;
}

// The floor of the paging whose bytes are `transcript` from `start` on: the
// screen at `start`, then at the end of each update and at the end.
size_t PagingFloor(const std::string& transcript, size_t start) {
    static ModelTerminal shown;  // large: kept out of the stack
    static ModelTerminal before;
    ClearModel(shown);
    PlayModel(shown, transcript, 0, start);
    const std::string pageEnd = "\x1b[?2026l";
    size_t floor = 0;
    for (size_t at = start; at < transcript.size();) {
        const size_t found = transcript.find(pageEnd, at);
        const size_t end = found == std::string::npos ? transcript.size() : found + pageEnd.size();
        before = shown;
        PlayModel(shown, transcript, at, end);
        floor += FloorBytes(before, shown);
        at = end;
    }
    return floor;
}

struct Shaped {
    const char* title;
    Shape shape;
};

const Shaped Shapes[] = {
    {"lines of 0-72 characters (above)", Shape::Ordinary},
    {"lines of 80 characters", Shape::EightyColumns},
    {"lines of 0-72, tabs and control glyphs", Shape::ControlGlyphs},
};

// fileview's bytes a page, each key after its page, against the floor.
void ReportFloor(const char* path) {
    std::printf("\nbytes a page against the floor, each key sent once its page has arrived:\n");
    std::printf("  %-40s %-16s %12s %12s %8s\n", "file", "program", "bytes/page", "floor/page", "ratio");
    for (const Shaped& shaped : Shapes) {
        Generate(path, shaped.shape);
        for (int index = 0; index < Peer; ++index) {
            std::string transcript;
            size_t start = 0;
            const Run run = PageThrough(Pagers[index], Feeding::AfterEachPage, &transcript, &start);
            const size_t floor = PagingFloor(transcript, start);
            std::printf("  %-40s %-16s %12.1f %12.1f %8.3f\n", index == 0 ? shaped.title : "", Pagers[index].title,
                        static_cast<double>(run.bytes) / Pages, static_cast<double>(floor) / Pages,
                        static_cast<double>(run.bytes) / static_cast<double>(floor));
        }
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
    setenv("LC_ALL", "C.UTF-8", 1);
    for (const char* name : {"COLORTERM", "LESS", "LESSOPEN", "LESSCLOSE"}) unsetenv(name);
    const size_t fileBytes = Generate(path, Shape::Ordinary);
    std::printf("paging %d lines (%zu bytes) in %d pages of %d; median of %d runs, the programs in turn;\n"
                "time from the first page to the end; time / less: the median of the runs' ratios (range)\n",
                FileLines, fileBytes, Pages, PageLines, Runs);
    for (const Feeding feeding : {Feeding::TypedAhead, Feeding::AfterEachPage}) {
        Results results;
        Measure(feeding, results);
        Report(feeding, results);
    }
    ReportFloor(path);
    return 0;
}

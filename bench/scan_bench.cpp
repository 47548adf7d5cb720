// The count's own cost, without a terminal or a process start: the reader
// counting a generated file of each kind count_bench uses (the same bytes,
// 64 MiB of them), in the page cache, several times over; the best time a
// GiB and what it counted. Times move with the machine's load; the
// instructions do not, so that under callgrind, collecting in the count
// alone, this measures a change to the scan exactly:
//
//   valgrind --tool=callgrind --toggle-collect='CountTextLines*'
//            --callgrind-out-file=/dev/null build/bench/scan_bench short 64 1
//
// (one command line)
//
// Arguments: the kind (ordinary, short, inblock, long, cr, nocr; all when
// none), the size in MiB (64), the number of counts (5), and `read` to read
// the file line by line instead, as the pager does (under callgrind:
// --toggle-collect='ReadEveryLine*'). LINE_SCAN_KERNEL names the scan kernel
// (avx2, sse2, words or portable) when the best one is not wanted.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "bench_clock.h"
#include "scan_kernels.h"
#include "scratch_files.h"
#include "text_file.h"

namespace {

constexpr uint64_t MiB = uint64_t{1} << 20;
constexpr double GiB = double(uint64_t{1} << 30);

enum class Layout : uint8_t { CrLfLines, LfLines, AllCr };

struct Kind {
    const char* name;
    Layout layout;
    uint32_t shortestLine;
    uint32_t longestLine;
};

// count_bench's files, in its order.
constexpr Kind Kinds[] = {
    {"ordinary", Layout::CrLfLines, 0, 120},  // CR LF lines of 0-120 bytes
    {"short", Layout::CrLfLines, 0, 4},       // very short lines
    {"inblock", Layout::CrLfLines, 0, 61},    // no line reaches a 64-byte block
    {"long", Layout::CrLfLines, 200, 2000},   // long lines
    {"cr", Layout::AllCr, 0, 0},              // every byte a CR
    {"nocr", Layout::LfLines, 0, 120},        // LF lines: no CR at all
};

uint8_t Chunk[MiB];
TextFile File;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "scan_bench: %s\n", what);
    std::exit(1);
}

void Flush(int descriptor, size_t& filled) {
    if (write(descriptor, Chunk, filled) != static_cast<ssize_t>(filled)) Fail("cannot write the file");
    filled = 0;
}

// The first `size` bytes of count_bench's file of this kind.
void Generate(const char* path, const Kind& kind, uint64_t size) {
    const int descriptor = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (descriptor < 0) Fail("cannot create the file");
    uint64_t state = 0x9E3779B97F4A7C15ull;
    const uint64_t spread = kind.longestLine - kind.shortestLine + 1;
    size_t filled = 0;
    uint64_t total = 0;
    const auto put = [&](uint8_t byte) {
        if (total == size) return;
        Chunk[filled++] = byte;
        ++total;
        if (filled == sizeof Chunk) Flush(descriptor, filled);
    };
    while (total < size) {
        if (kind.layout == Layout::AllCr) {
            put('\r');
            continue;
        }
        const uint64_t length = kind.shortestLine + NextRandom(state) % spread;
        for (uint64_t n = 0; n < length; ++n) put(static_cast<uint8_t>(0x20 + NextRandom(state) % 0x5F));
        if (kind.layout == Layout::CrLfLines) put('\r');
        put('\n');
    }
    Flush(descriptor, filled);
    close(descriptor);
}

// Reads the file once, so that it is in the page cache.
void Warm(const char* path) {
    const int descriptor = open(path, O_RDONLY);
    if (descriptor < 0) Fail("cannot open the file");
    while (read(descriptor, Chunk, sizeof Chunk) > 0) {
    }
    close(descriptor);
}

bool NoTypedLines(uint8_t*, size_t, size_t&) { return false; }
void NothingToCheck() {}
bool NotKeyboard() { return false; }
void NoWatch() {}
// The scratch file's name is plain ASCII: the same bytes in any locale.
size_t NameAsItIs(ByteView name, char* out, size_t capacity) {
    const size_t length = name.length < capacity ? name.length : capacity - 1;
    std::memcpy(out, name.data, length);
    out[length] = '\0';
    return length;
}
constexpr ReaderHooks Hooks{NoTypedLines, NothingToCheck, NotKeyboard, NoWatch, NoWatch, NameAsItIs};

// The kernel LINE_SCAN_KERNEL names, chosen; else the best one.
const char* ChooseKernel() {
    const char* wanted = std::getenv("LINE_SCAN_KERNEL");
    if (wanted != nullptr && *wanted == '\0') wanted = nullptr;
    for (const NamedKernel& named : NamedKernels) {
        if (wanted == nullptr ? named.kernel == BestScanKernel() : std::strcmp(wanted, named.name) == 0) {
            if (!UseScanKernel(named.kernel)) Fail("this build or this processor has no such kernel");
            return named.name;
        }
    }
    Fail("LINE_SCAN_KERNEL is avx2, sse2, words or portable");
}

// Reads the open file line by line to its end, as the pager reads it.
[[gnu::noinline]] void ReadEveryLine(uint64_t& lines, uint16_t& longest) {
    lines = 0;
    longest = 0;
    for (;;) {
        bool atEnd = false;
        if (TextEndOfFile(File, atEnd) != DosError::None) Fail("cannot read the file");
        if (atEnd) return;
        Text<255> line;
        if (ReadTextLine(File, line) != DosError::None) Fail("cannot read the file");
        ++lines;
        if (line.length > longest) longest = static_cast<uint16_t>(line.length);
    }
}

// Counts the file, or reads it line by line, `runs` times: the best time.
double Count(const char* path, int runs, bool lineByLine, uint64_t& lines, uint16_t& longest) {
    const ByteView name{reinterpret_cast<const uint8_t*>(path), std::strlen(path)};
    double best = 1e30;
    for (int run = 0; run < runs; ++run) {
        Text<255> last;
        if (OpenTextFile(File, name, Hooks) != DosError::None) Fail("cannot open the file");
        const double start = Now();
        if (lineByLine) {
            ReadEveryLine(lines, longest);
        } else if (CountTextLines(File, lines, longest, last) != DosError::None) {
            Fail("cannot read the file");
        }
        const double seconds = Now() - start;
        if (CloseTextFile(File) != DosError::None) Fail("cannot close the file");
        if (seconds < best) best = seconds;
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    const char* only = argc > 1 && std::strcmp(argv[1], "all") != 0 ? argv[1] : nullptr;
    const uint64_t size = (argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 64) * MiB;
    const int runs = argc > 3 ? std::atoi(argv[3]) : 5;
    const bool lineByLine = argc > 4 && std::strcmp(argv[4], "read") == 0;
    if (size == 0 || runs < 1) Fail("usage: scan_bench [kind [MiB [counts]]]");
    const char* path = ScratchFile("scan.txt");
    const char* kernel = ChooseKernel();
    std::printf("the reader %s %llu MiB, best of %d, with the %s scan kernel\n",
                lineByLine ? "reading line by line" : "counting", static_cast<unsigned long long>(size / MiB), runs,
                kernel);
    bool found = false;
    for (const Kind& kind : Kinds) {
        if (only != nullptr && std::strcmp(only, kind.name) != 0) continue;
        found = true;
        Generate(path, kind, size);
        uint64_t lines = 0;
        uint16_t longest = 0;
        Warm(path);
        const double seconds = Count(path, runs, lineByLine, lines, longest);
        std::printf("  %-9s %6.3f s/GiB  %12llu lines, the longest %u\n", kind.name,
                    seconds * GiB / static_cast<double>(size), static_cast<unsigned long long>(lines), longest);
    }
    if (!found) Fail("no such kind: ordinary, short, inblock, long, cr or nocr");
    return 0;
}

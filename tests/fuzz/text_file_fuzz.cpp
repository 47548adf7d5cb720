// Any file bytes, arriving in any pieces: reading them line by line gives
// the same lines as reading them in one piece with the portable scan (the
// plain one, the rule itself), and the bulk count agrees with both,
// whichever scan kernel reads the pieces.
// The pieces come through a packet socket as standard input, where every
// read returns exactly one piece.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "terminal.h"
#include "text_file.h"

namespace {

struct Lines {
    std::vector<std::string> lines;
    uint64_t count = 0;
    uint16_t longest = 0;
    std::string last;
};

// Makes the pieces the standard input of this process.
void FeedStandardInput(const uint8_t* data, size_t size, const std::vector<size_t>& pieces) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends) != 0) std::abort();
    size_t at = 0;
    for (size_t piece : pieces) {
        if (piece > size - at) piece = size - at;
        if (piece > 0 && write(ends[1], data + at, piece) != static_cast<ssize_t>(piece)) std::abort();
        at += piece;
    }
    if (at < size && write(ends[1], data + at, size - at) != static_cast<ssize_t>(size - at)) std::abort();
    close(ends[1]);
    dup2(ends[0], STDIN_FILENO);
    close(ends[0]);
}

// The standard input is a socket, never the terminal: nothing is typed, and
// nothing interrupts; the one name, /dev/null, is itself.
bool NoTypedLines(uint8_t*, size_t, size_t&) { std::abort(); }
void NothingToCheck() {}
void NothingToWatch() {}
bool NeverKeyboard() { return false; }
constexpr ReaderHooks Hooks{NoTypedLines, NothingToCheck, NeverKeyboard, NothingToWatch, NothingToWatch,
                            FileNameInCharacterSet};

void Expect(DosError result) {
    if (result != DosError::None) std::abort();
}

// Each reading starts the standard input afresh, as a new file variable
// would: a disk file opened in between makes the reader forget where the
// standard input stood. (A new variable each run would zero its 1 MiB
// buffer, which costs more than the reading; what the buffer held before
// does not matter.)
TextFile& FreshFile() {
    static TextFile* const file = new TextFile;
    const uint8_t null[] = "/dev/null";
    Expect(OpenTextFile(*file, ByteView{null, sizeof null - 1}, Hooks));
    return *file;
}

Lines ReadLineByLine() {
    TextFile& file = FreshFile();
    Lines result;
    Expect(OpenTextFile(file, ByteView{}, Hooks));
    for (;;) {
        bool atEnd = false;
        Expect(TextEndOfFile(file, atEnd));
        if (atEnd) break;
        Text<255> line;
        Expect(ReadTextLine(file, line));
        result.lines.emplace_back(reinterpret_cast<const char*>(line.chars), line.length);
        if (line.length > result.longest) result.longest = line.length;
        result.last = result.lines.back();
    }
    result.count = result.lines.size();
    return result;
}

Lines CountInBulk() {
    TextFile& file = FreshFile();
    Lines result;
    Text<255> last;
    Expect(OpenTextFile(file, ByteView{}, Hooks));
    Expect(CountTextLines(file, result.count, result.longest, last));
    result.last.assign(reinterpret_cast<const char*>(last.chars), last.length);
    return result;
}

// The kernels that read the pieces.
constexpr ScanKernel Kernels[] = {ScanKernel::Portable, ScanKernel::Words, ScanKernel::Sse2, ScanKernel::Avx2};

}  // namespace

// The first byte says how many piece sizes follow (its low four bits) and
// which kernel reads them (the rest, when this processor runs that kernel);
// then the file's bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 60000) return 0;
    const size_t pieceCount = data[0] % 16;
    const ScanKernel kernel = Kernels[(data[0] >> 4) % std::size(Kernels)];
    if (size < 1 + pieceCount) return 0;
    std::vector<size_t> pieces;
    for (size_t i = 0; i < pieceCount; ++i) pieces.push_back(data[1 + i] * 3u);
    const uint8_t* bytes = data + 1 + pieceCount;
    const size_t length = size - 1 - pieceCount;

    if (!UseScanKernel(kernel)) return 0;  // not in this build, or not run by this processor
    if (!UseScanKernel(ScanKernel::Portable)) std::abort();
    FeedStandardInput(bytes, length, {});
    const Lines whole = ReadLineByLine();
    if (!UseScanKernel(kernel)) std::abort();
    FeedStandardInput(bytes, length, pieces);
    const Lines split = ReadLineByLine();
    FeedStandardInput(bytes, length, pieces);
    const Lines bulk = CountInBulk();

    if (split.lines != whole.lines) std::abort();
    if (bulk.count != whole.count || bulk.longest != whole.longest || bulk.last != whole.last) std::abort();
    return 0;
}

// Any file bytes, arriving in any pieces: reading them line by line gives
// the same lines as reading them in one piece, and the bulk count agrees
// with both. The pieces come through a packet socket as standard input,
// where every read returns exactly one piece.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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

// Each reading starts from a new file variable. Zeroing its 1 MiB buffer
// every run would cost more than the reading; what the buffer held before
// does not matter, so only the fields in front of it are set afresh.
TextFile& FreshFile() {
    static TextFile* const pristine = new TextFile;
    static TextFile* const file = new TextFile;
    std::memcpy(static_cast<void*>(file), pristine, offsetof(TextFile, bytes));
    return *file;
}

Lines ReadLineByLine() {
    TextFile& file = FreshFile();
    Lines result;
    if (OpenTextFile(file, ByteView{}) != 0) std::abort();
    for (;;) {
        bool atEnd = false;
        if (TextEndOfFile(file, atEnd) != 0) std::abort();
        if (atEnd) break;
        Text<255> line;
        if (ReadTextLine(file, line) != 0) std::abort();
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
    if (OpenTextFile(file, ByteView{}) != 0) std::abort();
    if (CountTextLines(file, result.count, result.longest, last) != 0) std::abort();
    result.last.assign(reinterpret_cast<const char*>(last.chars), last.length);
    return result;
}

}  // namespace

// The first byte says how many piece sizes follow; then the file's bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 60000) return 0;
    const size_t pieceCount = data[0] % 16;
    if (size < 1 + pieceCount) return 0;
    std::vector<size_t> pieces;
    for (size_t i = 0; i < pieceCount; ++i) pieces.push_back(data[1 + i] * 3u);
    const uint8_t* bytes = data + 1 + pieceCount;
    const size_t length = size - 1 - pieceCount;

    FeedStandardInput(bytes, length, {});
    const Lines whole = ReadLineByLine();
    FeedStandardInput(bytes, length, pieces);
    const Lines split = ReadLineByLine();
    FeedStandardInput(bytes, length, pieces);
    const Lines bulk = CountInBulk();

    if (split.lines != whole.lines) std::abort();
    if (bulk.count != whole.count || bulk.longest != whole.longest || bulk.last != whole.last) std::abort();
    return 0;
}

// Text file reading: large block reads into the file's one buffer, and a
// vectorised scan that finds the CRs 64 bytes at a time, so that a line costs
// a few instructions wherever it lies. The SUB that ends a file is looked for
// once per buffer, and the scan stops there.
#include "text_file.h"

#include <bit>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "codepage775.h"
#include "console.h"
#include "runtime_error.h"

#if defined(__AVX2__) || defined(__SSE2__)
#include <immintrin.h>
#endif

namespace {

constexpr uint8_t CarriageReturn = 0x0D;
constexpr uint8_t LineFeed = 0x0A;
constexpr uint8_t EndOfText = 0x1A;  // SUB

constexpr uint8_t ErrorPathNotFound = 3;
constexpr uint8_t ErrorAccessDenied = 5;
constexpr uint8_t ErrorInvalidName = 123;

constexpr size_t ScanBlock = 64;
static_assert(TextCarrySize % ScanBlock == 0 && TextBlockSize % ScanBlock == 0,
              "scan blocks tile the buffer's block exactly");
static_assert(TextCarrySize >= TextLineMax, "the carry room holds a kept line");

// Each code page 775 byte becomes at most 3 bytes of UTF-8.
constexpr size_t PathCapacity = 3 * 255 + 1;

// ---- the scan ---------------------------------------------------------------

// One bit for each CR in the 64 bytes at `block` (64-byte aligned), bit n for
// block[n].
#if defined(__AVX2__)
uint64_t CarriageReturnMask(const uint8_t* block) {
    const __m256i cr = _mm256_set1_epi8(static_cast<char>(CarriageReturn));
    const __m256i* lanes = reinterpret_cast<const __m256i*>(block);
    const uint32_t low = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_load_si256(lanes), cr)));
    const uint32_t high = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_load_si256(lanes + 1), cr)));
    return low | uint64_t{high} << 32;
}
#elif defined(__SSE2__)
uint64_t CarriageReturnMask(const uint8_t* block) {
    const __m128i cr = _mm_set1_epi8(static_cast<char>(CarriageReturn));
    const __m128i* lanes = reinterpret_cast<const __m128i*>(block);
    uint64_t mask = 0;
    for (int lane = 0; lane < 4; ++lane) {
        const auto bits = static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_load_si128(lanes + lane), cr)));
        mask |= uint64_t{bits} << (16 * lane);
    }
    return mask;
}
#else
// Eight bytes at a time in a word: a byte equal to CR becomes 80h, every
// other byte 00h (exact, no carries between bytes), and the eight flags are
// then gathered into one byte by a multiplication.
uint64_t CarriageReturnMask(const uint8_t* block) {
    constexpr uint64_t Low7 = 0x7F7F7F7F7F7F7F7Full;
    constexpr uint64_t Pattern = 0x0D0D0D0D0D0D0D0Dull;
    uint64_t mask = 0;
    for (int word = 0; word < 8; ++word) {
        uint64_t bytes;
        std::memcpy(&bytes, block + 8 * word, 8);
        if constexpr (std::endian::native == std::endian::big) bytes = __builtin_bswap64(bytes);
        const uint64_t diff = bytes ^ Pattern;
        const uint64_t zero = ~(((diff & Low7) + Low7) | diff | Low7);
        mask |= (((zero >> 7) * 0x0102040810204080ull) >> 56) << (8 * word);
    }
    return mask;
}
#endif

// The index of the first CR at or after `next` and before `limit`, or `limit`.
// The CR found is taken off the mask: the caller always consumes it.
inline size_t FindCarriageReturn(TextFile& file) {
    uint64_t mask = file.scanMask;
    size_t base = file.scanBase;
    while (mask == 0) {
        base += ScanBlock;
        if (base >= file.limit) {
            file.scanBase = base - ScanBlock;
            file.scanMask = 0;
            return file.limit;
        }
        mask = CarriageReturnMask(file.bytes + base);
    }
    const size_t found = base + static_cast<size_t>(std::countr_zero(mask));
    file.scanBase = base;
    file.scanMask = mask & (mask - 1);
    return found < file.limit ? found : file.limit;
}

// ---- filling the buffer -----------------------------------------------------

// Waits until a descriptor someone made non-blocking has bytes again.
void WaitReadable(int descriptor) {
    pollfd poll_fd{descriptor, POLLIN, 0};
    poll(&poll_fd, 1, -1);
}

uint8_t ReadErrorCode(int errnoValue) {
    return errnoValue == EIO ? ErrorDeviceRead : DosErrorCode(errnoValue);
}

// One read of up to a block from a disk file or the standard input.
uint8_t ReadBlock(TextFile& file) {
    for (;;) {
        const ssize_t got = read(file.descriptor, file.bytes + TextCarrySize, TextBlockSize);
        if (got > 0) {
            file.end = TextCarrySize + static_cast<size_t>(got);
            return 0;
        }
        if (got == 0) {
            file.sourceEnded = true;
            return 0;
        }
        if (errno == EINTR) {
            CheckBreak();
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            WaitReadable(file.descriptor);
        } else {
            return ReadErrorCode(errno);
        }
    }
}

// One line typed in the panel becomes the line's bytes and CR LF; the end of
// the input becomes a SUB, which stays there for good.
void TypeLine(TextFile& file) {
    uint8_t* const start = file.bytes + TextCarrySize;
    size_t length = 0;
    const bool entered = ReadTypedLine(start, TextBlockSize - 2, length);
    if (entered) {
        start[length++] = CarriageReturn;
        start[length++] = LineFeed;
    } else {
        start[length++] = EndOfText;
    }
    file.end = TextCarrySize + length;
}

// Brings in the next bytes once every byte in the buffer is consumed. The kept
// bytes of the last line move just before the new block, so that a line read
// on across the refill, or the last line counted, is still whole.
uint8_t Refill(TextFile& file) {
    const size_t kept = file.lineLength < TextLineMax ? static_cast<size_t>(file.lineLength) : TextLineMax;
    std::memmove(file.bytes + TextCarrySize - kept, file.bytes + file.lineStart, kept);
    file.lineStart = TextCarrySize - kept;
    file.next = file.end = file.limit = TextCarrySize;
    file.scanBase = TextCarrySize - ScanBlock;
    file.scanMask = 0;
    CheckBreak();
    if (file.source == TextSource::Keyboard) {
        TypeLine(file);
    } else if (const uint8_t error = ReadBlock(file)) {
        return error;
    }
    const void* sub = std::memchr(file.bytes + TextCarrySize, EndOfText, file.end - TextCarrySize);
    file.limit = sub ? static_cast<size_t>(static_cast<const uint8_t*>(sub) - file.bytes) : file.end;
    return 0;
}

// Makes a byte available at `next` unless the file is at its end, taking the
// LF that may belong to a CR that ended the previous buffer.
uint8_t Settle(TextFile& file) {
    for (;;) {
        if (file.next < file.limit) {
            if (!file.pendingLf) return 0;
            file.pendingLf = false;
            if (file.bytes[file.next] == LineFeed) ++file.next;
        } else if (file.limit < file.end || file.sourceEnded) {
            return 0;
        } else if (const uint8_t error = Refill(file)) {
            return error;
        }
    }
}

// ---- lines ------------------------------------------------------------------

inline uint8_t AtEnd(TextFile& file, bool& atEnd) {
    if (file.pendingLf || file.next >= file.limit) {
        if (const uint8_t error = Settle(file)) return error;
    }
    atEnd = file.next >= file.limit;
    return 0;
}

// Consumes the CR at `cr` and a LF right after it.
inline void EndLineAt(TextFile& file, size_t cr) {
    file.next = cr + 1;
    if (file.next < file.end) {
        if (file.bytes[file.next] == LineFeed) ++file.next;
    } else {
        file.pendingLf = true;
    }
}

// Reads the next line: its kept bytes are at `lineStart`, its full length in
// `lineLength`. The one place where lines are cut, for reading and counting.
inline uint8_t NextLine(TextFile& file) {
    if (file.pendingLf || file.next >= file.limit) {
        if (const uint8_t error = Settle(file)) return error;
    }
    file.lineStart = file.next;
    file.lineLength = 0;
    for (;;) {
        const size_t from = file.next;
        const size_t cr = FindCarriageReturn(file);
        file.lineLength += cr - from;
        if (cr < file.limit) {
            EndLineAt(file, cr);
            return 0;
        }
        file.next = cr;
        if (file.limit < file.end || file.sourceEnded) return 0;
        if (const uint8_t error = Refill(file)) return error;
    }
}

inline uint16_t KeptLength(const TextFile& file) {
    return static_cast<uint16_t>(file.lineLength < TextLineMax ? file.lineLength : TextLineMax);
}

ByteView LastLine(const TextFile& file) {
    return ByteView{file.bytes + file.lineStart, KeptLength(file)};
}

// ---- opening ----------------------------------------------------------------

void StartReading(TextFile& file, TextSource source, int descriptor) {
    file.source = source;
    file.descriptor = descriptor;
    file.open = true;
    file.sourceEnded = false;
    file.pendingLf = false;
    file.next = file.end = file.limit = file.lineStart = TextCarrySize;
    file.scanBase = TextCarrySize - ScanBlock;
    file.scanMask = 0;
    file.lineLength = 0;
}

// The standard input is the keyboard when it is this session's own terminal.
bool InputIsTerminal() {
    return isatty(0) && tcgetsid(0) == getsid(0);
}

// Closes the disk file if one is open; the standard input stays open.
uint8_t Release(TextFile& file) {
    const bool disk = file.open && file.source == TextSource::DiskFile;
    file.open = false;
    if (disk && close(file.descriptor) != 0 && errno != EINTR) return DosErrorCode(errno);
    return 0;
}

// ENOENT names the file when its directory is there, the path otherwise.
bool DirectoryMissing(const char* path) {
    const char* slash = std::strrchr(path, '/');
    if (slash == nullptr) return false;
    char directory[PathCapacity];
    const size_t length = slash == path ? 1 : static_cast<size_t>(slash - path);
    std::memcpy(directory, path, length);
    directory[length] = '\0';
    struct stat status;
    return stat(directory, &status) != 0 || !S_ISDIR(status.st_mode);
}

uint8_t OpenErrorCode(int errnoValue, const char* path) {
    if (errnoValue == ENOENT && DirectoryMissing(path)) return ErrorPathNotFound;
    return DosErrorCode(errnoValue);
}

// Opens without O_NONBLOCK, so that a named pipe waits for its writer; a
// break ends the wait.
int OpenForReading(const char* path) {
    for (;;) {
        const int descriptor = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
        if (descriptor >= 0 || errno != EINTR) return descriptor;
        CheckBreak();
    }
}

uint8_t OpenDiskFile(TextFile& file) {
    char path[PathCapacity];
    Cp775ToUtf8(file.name.View(), path, sizeof path);
    const int descriptor = OpenForReading(path);
    if (descriptor < 0) return OpenErrorCode(errno, path);
    struct stat status;
    if (fstat(descriptor, &status) != 0) {
        const int error = errno;
        close(descriptor);
        return DosErrorCode(error);
    }
    if (S_ISDIR(status.st_mode)) {
        close(descriptor);
        return ErrorAccessDenied;
    }
    if (S_ISREG(status.st_mode)) posix_fadvise(descriptor, 0, 0, POSIX_FADV_SEQUENTIAL);
    StartReading(file, TextSource::DiskFile, descriptor);
    return 0;
}

uint8_t OpenStandardInput(TextFile& file) {
    if (file.source == TextSource::StandardInput || file.source == TextSource::Keyboard) {
        file.open = true;
        return 0;
    }
    if (const uint8_t error = Release(file)) return error;
    StartReading(file, InputIsTerminal() ? TextSource::Keyboard : TextSource::StandardInput, 0);
    return 0;
}

}  // namespace

uint8_t OpenTextFile(TextFile& file, ByteView cp775Name) {
    if (cp775Name.length > TextLineMax) return ErrorInvalidName;
    AssignText(file.name, cp775Name);
    return ReopenTextFile(file);
}

uint8_t ReopenTextFile(TextFile& file) {
    if (file.name.length == 0) return OpenStandardInput(file);
    if (const uint8_t error = Release(file)) return error;
    return OpenDiskFile(file);
}

uint8_t ReadTextLine(TextFile& file, Text<255>& line) {
    if (!file.open) return ErrorInvalidHandle;
    if (const uint8_t error = NextLine(file)) return error;
    AssignText(line, LastLine(file));
    return 0;
}

uint8_t TextEndOfFile(TextFile& file, bool& atEnd) {
    if (!file.open) return ErrorInvalidHandle;
    return AtEnd(file, atEnd);
}

uint8_t CloseTextFile(TextFile& file) {
    if (!file.open) return ErrorInvalidHandle;
    return Release(file);
}

uint8_t CountTextLines(TextFile& file, uint64_t& lines, uint16_t& longest, Text<255>& lastLine) {
    if (!file.open) return ErrorInvalidHandle;
    lines = 0;
    longest = 0;
    for (;;) {
        bool atEnd = false;
        if (const uint8_t error = AtEnd(file, atEnd)) return error;
        if (atEnd) break;
        if (const uint8_t error = NextLine(file)) return error;
        ++lines;
        if (KeptLength(file) > longest) longest = KeptLength(file);
    }
    if (lines > 0) AssignText(lastLine, LastLine(file));
    return 0;
}

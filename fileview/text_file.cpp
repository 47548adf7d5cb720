// Text file reading: block reads of up to 1 MiB into the file's one buffer,
// and a vectorised scan that finds the CRs 64 bytes at a time and cuts the
// lines at the positions it finds. The same scan looks for the SUB that ends
// a file, and stops there. Reading a line and counting them all go through
// the same scan (TakeLines): counting is reading without copying.
#include "text_file.h"

#include <bit>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "console.h"
#include "runtime_error.h"
#include "terminal.h"

#if defined(__AVX2__) || defined(__SSE2__)
#include <immintrin.h>
#endif

namespace {

constexpr uint8_t CarriageReturn = 0x0D;
constexpr uint8_t LineFeed = 0x0A;
constexpr uint8_t EndOfText = 0x1A;  // SUB

constexpr uint8_t ErrorFileNotFound = 2;
constexpr uint8_t ErrorPathNotFound = 3;
constexpr uint8_t ErrorAccessDenied = 5;
constexpr uint8_t ErrorInvalidName = 123;

constexpr size_t ScanBlock = 64;
static_assert(TextCarrySize % ScanBlock == 0 && TextBlockSize % ScanBlock == 0,
              "scan blocks tile the buffer's block exactly");
static_assert(TextCarrySize >= TextLineMax, "the carry room holds a kept line");

// Each code page 775 byte becomes at most 3 bytes of UTF-8, or 1 of another
// character set.
constexpr size_t PathCapacity = 3 * 255 + 1;

// ---- the scan ---------------------------------------------------------------

// One bit for each byte equal to `value` in the 64 bytes at `block` (64-byte
// aligned), bit n for block[n].
#if defined(__AVX2__)
inline uint64_t ByteMask(const uint8_t* block, uint8_t value) {
    const __m256i wanted = _mm256_set1_epi8(static_cast<char>(value));
    const __m256i* lanes = reinterpret_cast<const __m256i*>(block);
    const auto low = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_load_si256(lanes), wanted)));
    const auto high =
        static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_load_si256(lanes + 1), wanted)));
    return low | uint64_t{high} << 32;
}
#elif defined(__SSE2__)
inline uint64_t LaneMask(const __m128i* lane, __m128i wanted) {
    return static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_load_si128(lane), wanted)));
}

inline uint64_t ByteMask(const uint8_t* block, uint8_t value) {
    const __m128i wanted = _mm_set1_epi8(static_cast<char>(value));
    const __m128i* lanes = reinterpret_cast<const __m128i*>(block);
    return LaneMask(lanes, wanted) | LaneMask(lanes + 1, wanted) << 16 | LaneMask(lanes + 2, wanted) << 32 |
           LaneMask(lanes + 3, wanted) << 48;
}
#else
// Eight bytes at a time in a word: a byte equal to `value` becomes 80h and
// every other byte 00h (exactly: no carry crosses a byte), then the eight
// flags are gathered into one byte by a multiplication.
inline uint64_t ByteMask(const uint8_t* block, uint8_t value) {
    constexpr uint64_t Low7 = 0x7F7F7F7F7F7F7F7Full;
    const uint64_t pattern = 0x0101010101010101ull * value;
    uint64_t mask = 0;
    for (int word = 0; word < 8; ++word) {
        uint64_t bytes;
        std::memcpy(&bytes, block + 8 * word, 8);
        if constexpr (std::endian::native == std::endian::big) bytes = __builtin_bswap64(bytes);
        const uint64_t diff = bytes ^ pattern;
        const uint64_t equal = ~(((diff & Low7) + Low7) | diff | Low7);
        mask |= (((equal >> 7) * 0x0102040810204080ull) >> 56) << (8 * word);
    }
    return mask;
}
#endif

// Whether one of the 64 bytes at `block` (64-byte aligned) is `value`.
#if defined(__AVX2__)
inline bool HasByte(const uint8_t* block, uint8_t value) {
    const __m256i wanted = _mm256_set1_epi8(static_cast<char>(value));
    const __m256i* lanes = reinterpret_cast<const __m256i*>(block);
    const __m256i equal = _mm256_or_si256(_mm256_cmpeq_epi8(_mm256_load_si256(lanes), wanted),
                                          _mm256_cmpeq_epi8(_mm256_load_si256(lanes + 1), wanted));
    return _mm256_testz_si256(equal, equal) == 0;
}
#else
inline bool HasByte(const uint8_t* block, uint8_t value) {
    return ByteMask(block, value) != 0;
}
#endif

#if defined(__POPCNT__)
inline unsigned CountBits(uint64_t bits) {
    return static_cast<unsigned>(std::popcount(bits));
}
#else
// Without the instruction the library would make a call of it.
inline unsigned CountBits(uint64_t bits) {
    bits -= (bits >> 1) & 0x5555555555555555ull;
    bits = (bits & 0x3333333333333333ull) + ((bits >> 2) & 0x3333333333333333ull);
    bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<unsigned>((bits * 0x0101010101010101ull) >> 56);
}
#endif

// Whether `bits` holds a run of at least `length` (1 to 64) ones.
bool HasRun(uint64_t bits, unsigned length) {
    unsigned run = 1;
    while (run * 2 <= length) {
        bits &= bits >> run;
        run *= 2;
    }
    if (length > run) bits &= bits >> (length - run);
    return bits != 0;
}

// ---- lines ------------------------------------------------------------------

struct LineTally {
    uint64_t lines = 0;
    uint16_t longest = 0;  // kept length: at most 255
};

inline uint16_t Kept(int64_t length) {
    return static_cast<uint16_t>(length < static_cast<int64_t>(TextLineMax) ? length : TextLineMax);
}

// Lines that begin and end inside one block are at most 62 bytes long: they
// matter only while no longer line has been seen.
constexpr uint16_t InnerLineMax = ScanBlock - 2;

// The longest of the lines that begin after a CR of `crs` and end at the next.
uint16_t LongestInnerLine(const uint8_t* block, uint64_t crs) {
    uint16_t longest = 0;
    unsigned cr = static_cast<unsigned>(std::countr_zero(crs));
    for (crs &= crs - 1; crs != 0; crs &= crs - 1) {
        const unsigned next = static_cast<unsigned>(std::countr_zero(crs));
        const unsigned start = cr + 1 + (block[cr + 1] == LineFeed);
        if (next - start > longest) longest = static_cast<uint16_t>(next - start);
        cr = next;
    }
    return longest;
}

// Whether a line inside the block (between its first and its last CR) is
// longer than `longest`: a run of more than `longest` bytes that are neither a
// CR nor the LF taken with one.
bool LongerInnerLine(const uint8_t* block, uint64_t crs, uint16_t longest) {
    const unsigned first = static_cast<unsigned>(std::countr_zero(crs));
    const unsigned last = 63 - static_cast<unsigned>(std::countl_zero(crs));
    const uint64_t inside = ((uint64_t{1} << last) - 1) & ~((uint64_t{2} << first) - 1);
    const uint64_t taken = crs | (ByteMask(block, LineFeed) & crs << 1);
    return HasRun(~taken & inside, longest + 1u);
}

// Where the first SUB of the block at `base` is.
size_t SubAt(const TextFile& file, size_t base) {
    return base + static_cast<size_t>(std::countr_zero(ByteMask(file.bytes + base, EndOfText)));
}

// Where the scan stands, in locals while it runs.
struct ScanState {
    size_t base;       // the 64-byte block being scanned
    uint64_t from;     // the bits of that block at or after `next`
    size_t limit;      // the first SUB found, else the end of the buffer's bytes
    int64_t lineBase;  // the line being read begins here
    size_t lastCr;
    uint64_t lines;
    int64_t longest;
};

// The longest of the lines between two taken bytes of a block (a CR, or the
// LF taken with one): the bytes between consecutive ones of `taken`.
int64_t LongestBetween(uint64_t taken) {
    int64_t longest = 0;
    unsigned previous = static_cast<unsigned>(std::countr_zero(taken));
    for (taken &= taken - 1; taken != 0; taken &= taken - 1) {
        const unsigned next = static_cast<unsigned>(std::countr_zero(taken));
        if (next - previous - 1 > longest) longest = next - previous - 1;
        previous = next;
    }
    return longest;
}

// How many times a run is doubled in testing for a run of `length` (1 to
// 64) ones: the test then takes one more step, by the rest.
constexpr unsigned Doublings(unsigned length) {
    return static_cast<unsigned>(std::bit_width(length)) - 1;
}

// HasRun for a length of 2^Steps + rest ones, with its shifts known.
template <unsigned Steps>
bool HasRunOf(uint64_t bits, unsigned rest) {
    for (unsigned step = 0; step < Steps; ++step) bits &= bits >> (1u << step);
    return (bits & bits >> rest) != 0;
}

// Whole blocks while the longest line seen is short enough for a longer one
// to fit inside a block, and its length + 1 takes `Steps` doublings. Each
// block's CRs and the LFs taken with them (the bytes that are in no line)
// are found at once, so that the lines are the runs of the other bytes; `run`
// is the length of the line that runs on into the next block. A line longer
// than the longest, rare once some lines have been seen, is what sends a
// block to the exact measure; a block with a SUB ends the loop, its limit
// found.
template <unsigned Steps>
void TakeShortLineBlocks(const TextFile& file, ScanState& scan) {
    size_t base = scan.base;
    const uint64_t linesBefore = scan.lines;
    uint64_t lines = scan.lines;
    int64_t longest = scan.longest;
    unsigned rest = static_cast<unsigned>(longest + 1) - (1u << Steps);
    // The CR before the block may take an LF at its start.
    uint64_t crBefore = scan.lineBase > static_cast<int64_t>(base) ? 1 : 0;
    int64_t run = crBefore != 0 ? 0 : static_cast<int64_t>(base) - scan.lineBase;
    for (; base + ScanBlock <= scan.limit && longest < InnerLineMax && rest < (1u << Steps); base += ScanBlock) {
        const uint64_t crs = ByteMask(file.bytes + base, CarriageReturn);
        const uint64_t taken = crs | (ByteMask(file.bytes + base, LineFeed) & (crs << 1 | crBefore));
        const bool ended = HasByte(file.bytes + base, EndOfText);
        const int64_t first = run + std::countr_zero(taken);
        if (ended | ((taken != 0) & ((first > longest) | HasRunOf<Steps>(~taken, rest)))) [[unlikely]] {
            if (ended) {
                scan.limit = SubAt(file, base);
                break;
            }
            const int64_t between = LongestBetween(taken);
            if (first > longest) longest = Kept(first);
            if (between > longest) longest = between;
            rest = static_cast<unsigned>(longest + 1) - (1u << Steps);
        }
        crBefore = crs >> 63;
        lines += CountBits(crs);
        run = taken != 0 ? std::countl_zero(taken) : first;
    }
    scan.lineBase = static_cast<int64_t>(base) - run;
    if (crBefore != 0 && file.bytes[base] == LineFeed) scan.lineBase = static_cast<int64_t>(base) + 1;
    if (lines > linesBefore) {
        const size_t lastTaken = base - static_cast<size_t>(run) - 1;
        scan.lastCr = file.bytes[lastTaken] == CarriageReturn ? lastTaken : lastTaken - 1;
    }
    scan.base = base;
    scan.lines = lines;
    scan.longest = longest;
}

// The exact length of a line that the whole-block scan may have overrated by
// the LF after the CR before it: the line ends at `cr`, and `run` bytes came
// between that CR and the block; `sinceStart` tells whether that CR was found
// in this scan, or whether the line began at `lineBase`.
int64_t LineEndingAt(const TextFile& file, size_t cr, size_t base, int64_t run, bool sinceStart, int64_t lineBase) {
    if (!sinceStart) return static_cast<int64_t>(cr) - lineBase;
    const size_t after = base - static_cast<size_t>(run);
    return static_cast<int64_t>(cr - after) - (file.bytes[after] == LineFeed);
}

// Whole blocks, once the longest line seen is longer than any line inside one
// block: then only the first line ending in each block can be a longer one.
// `run` counts the bytes since the last CR, an LF after it included, so that
// a block costs a few instructions; the rare line that may be longer than the
// longest is then measured exactly. A block with a SUB ends the loop.
void TakeLongLineBlocks(const TextFile& file, ScanState& scan) {
    size_t base = scan.base;
    const uint64_t linesBefore = scan.lines;
    uint64_t lines = scan.lines;
    int64_t longest = scan.longest;
    int64_t run = static_cast<int64_t>(base) - scan.lineBase;
    for (; base + ScanBlock <= scan.limit; base += ScanBlock) {
        const uint64_t crs = ByteMask(file.bytes + base, CarriageReturn);
        const bool ended = HasByte(file.bytes + base, EndOfText);
        const int64_t first = run + std::countr_zero(crs);
        if (ended | ((first > longest) & (crs != 0))) [[unlikely]] {
            if (ended) {
                scan.limit = SubAt(file, base);
                break;
            }
            const size_t cr = base + static_cast<size_t>(std::countr_zero(crs));
            const int64_t length = LineEndingAt(file, cr, base, run, lines > linesBefore, scan.lineBase);
            if (length > longest) longest = Kept(length);
        }
        lines += CountBits(crs);
        const int64_t tail = std::countl_zero(crs);  // 64 without a CR
        run = crs != 0 ? tail : run + tail;
    }
    if (lines > linesBefore) {
        scan.lastCr = base - static_cast<size_t>(run) - 1;
        scan.lineBase = static_cast<int64_t>(scan.lastCr + 1 + (file.bytes[scan.lastCr + 1] == LineFeed));
    }
    scan.base = base;
    scan.lines = lines;
    scan.longest = longest;
}

// Whole blocks, for counting: while a line inside a block can still be the
// longest, the form that sees every line, by the number of doublings its
// run test takes; after that the one that looks only at the first line
// ending in each block.
void TakeWholeBlocks(const TextFile& file, ScanState& scan) {
    while (scan.longest < InnerLineMax && scan.base + ScanBlock <= scan.limit) {
        switch (Doublings(scan.longest + 1u)) {
            case 0: TakeShortLineBlocks<0>(file, scan); break;
            case 1: TakeShortLineBlocks<1>(file, scan); break;
            case 2: TakeShortLineBlocks<2>(file, scan); break;
            case 3: TakeShortLineBlocks<3>(file, scan); break;
            case 4: TakeShortLineBlocks<4>(file, scan); break;
            default: TakeShortLineBlocks<5>(file, scan); break;
        }
    }
    if (scan.longest >= InnerLineMax) TakeLongLineBlocks(file, scan);
}

// The bits of the first `count` bytes of a block.
inline uint64_t BitsBelow(size_t count) {
    return count < ScanBlock ? (uint64_t{1} << count) - 1 : ~uint64_t{0};
}

// One block, or the part of it from `next` to `limit`: a SUB there becomes
// the limit; takes the CRs before it, or only the first one; false when it
// has none. The bytes past the end are left from an earlier read.
template <bool OneLine>
bool TakeBlock(const TextFile& file, ScanState& scan) {
    const uint8_t* block = file.bytes + scan.base;
    const uint64_t inside = scan.from & BitsBelow(scan.limit - scan.base);
    scan.from = ~uint64_t{0};
    const uint64_t subs = ByteMask(block, EndOfText) & inside;
    uint64_t crs = ByteMask(block, CarriageReturn) & inside;
    if (subs != 0) {
        const size_t sub = static_cast<size_t>(std::countr_zero(subs));
        scan.limit = scan.base + sub;
        crs &= BitsBelow(sub);
    }
    if (crs == 0) return false;
    if constexpr (OneLine) crs &= ~crs + 1;
    scan.lines += CountBits(crs);
    const size_t first = scan.base + static_cast<size_t>(std::countr_zero(crs));
    const uint16_t firstLength = Kept(static_cast<int64_t>(first) - scan.lineBase);
    if (firstLength > scan.longest) scan.longest = firstLength;
    if (!OneLine && scan.longest < InnerLineMax && (crs & (crs - 1)) != 0 &&
        LongerInnerLine(block, crs, static_cast<uint16_t>(scan.longest))) {
        const uint16_t inner = LongestInnerLine(block, crs);
        if (inner > scan.longest) scan.longest = inner;
    }
    scan.lastCr = scan.base + 63 - static_cast<size_t>(std::countl_zero(crs));
    scan.lineBase = static_cast<int64_t>(scan.lastCr + 1 + (file.bytes[scan.lastCr + 1] == LineFeed));
    return true;
}

// The scan: takes the CRs in [next, limit), or only the first one, tallying
// the lines they end; the limit comes closer when a SUB is found. The bytes
// before `next` hold no SUB. After each CR the line being read begins past it
// and the LF taken with it.
template <bool OneLine>
void ScanBuffer(TextFile& file, LineTally& tally) {
    const size_t start = file.next & ~(ScanBlock - 1);
    const uint64_t from = ~uint64_t{0} << (file.next - start);
    ScanState scan{start, from, file.limit, file.lineBase, file.lastCr, tally.lines, tally.longest};
    bool found = false;
    while (!found && scan.base < scan.limit) {
        if (!OneLine && scan.from == ~uint64_t{0}) {
            TakeWholeBlocks(file, scan);
            if (scan.base >= scan.limit) break;
        }
        found = TakeBlock<OneLine>(file, scan) && OneLine;
        scan.base += ScanBlock;
    }
    file.limit = scan.limit;
    file.next = found ? scan.lastCr + 1 : scan.limit;
    // A line begun after a CR of this buffer has all its bytes here; before
    // that, its kept bytes may be in the carry room.
    if (scan.lastCr != file.lastCr) file.lineStart = static_cast<size_t>(scan.lineBase);
    file.lineBase = scan.lineBase;
    file.lastCr = scan.lastCr;
    tally.lines = scan.lines;
    tally.longest = static_cast<uint16_t>(scan.longest);
}

struct LineSpan {
    size_t start;     // index of the kept bytes
    uint64_t length;  // full length
};

// The last line read: the one ending at lastCr begins after the CR before it,
// or with the first line of the buffer.
LineSpan LastLineRead(const TextFile& file) {
    if (file.lastCr == 0) return LineSpan{file.lastStart, file.lastLength};
    const void* found = memrchr(file.bytes + file.firstStart, CarriageReturn, file.lastCr - file.firstStart);
    if (found == nullptr) {
        return LineSpan{file.firstStart, static_cast<uint64_t>(static_cast<int64_t>(file.lastCr) - file.firstBase)};
    }
    const size_t cr = static_cast<size_t>(static_cast<const uint8_t*>(found) - file.bytes);
    const size_t start = cr + 1 + (file.bytes[cr + 1] == LineFeed);
    return LineSpan{start, file.lastCr - start};
}

ByteView KeptBytes(const TextFile& file, LineSpan span) {
    return ByteView{file.bytes + span.start, Kept(static_cast<int64_t>(span.length))};
}

// A last line without CR, ended by a SUB or by the end of the source.
void TakeFinalLine(TextFile& file, LineTally& tally) {
    const int64_t length = static_cast<int64_t>(file.limit) - file.lineBase;
    if (length <= 0) return;
    ++tally.lines;
    if (Kept(length) > tally.longest) tally.longest = Kept(length);
    file.lastCr = 0;
    file.lastStart = file.lineStart;
    file.lastLength = static_cast<uint64_t>(length);
    file.lineStart = file.limit;
    file.lineBase = static_cast<int64_t>(file.limit);
}

// ---- filling the buffer -----------------------------------------------------

// Waits until a descriptor someone made non-blocking has bytes again; a
// break ends the wait.
void WaitReadable(int descriptor) {
    pollfd poll_fd{descriptor, POLLIN, 0};
    if (poll(&poll_fd, 1, -1) < 0 && errno == EINTR) CheckBreak();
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

// Keeps across a refill the kept bytes of the line being read, or, when no
// byte of it is in yet, those of the last line read: they go just before
// the new block, the line being read then running on into it.
void Carry(TextFile& file) {
    const bool lineBegun = file.lineBase < static_cast<int64_t>(file.end);
    const LineSpan span = lineBegun
                              ? LineSpan{file.lineStart, static_cast<uint64_t>(static_cast<int64_t>(file.end) - file.lineBase)}
                              : LastLineRead(file);
    const size_t kept = Kept(static_cast<int64_t>(span.length));
    std::memmove(file.bytes + TextCarrySize - kept, file.bytes + span.start, kept);
    if (lineBegun) {
        file.lineStart = TextCarrySize - kept;
        file.lineBase = static_cast<int64_t>(TextCarrySize) - static_cast<int64_t>(span.length);
    } else {
        file.lastStart = TextCarrySize - kept;
        file.lastLength = span.length;
        file.lineStart = TextCarrySize;
        file.lineBase = TextCarrySize;
    }
    file.lastCr = 0;
}

// Brings in the next bytes once the scan has passed every byte in the buffer.
uint8_t Refill(TextFile& file) {
    const bool crEndedBuffer = file.lastCr != 0 && file.lastCr + 1 == file.end;
    Carry(file);
    file.next = file.end = file.limit = TextCarrySize;
    CheckBreak();
    if (file.source == TextSource::Keyboard) {
        TypeLine(file);
    } else if (const uint8_t error = ReadBlock(file)) {
        return error;
    }
    file.bytes[file.end] = 0;  // the LF test after a CR at the end reads this
    file.limit = file.end;     // until the scan finds a SUB
    if (crEndedBuffer && file.end > TextCarrySize && file.bytes[TextCarrySize] == LineFeed) {
        file.next = file.lineStart = TextCarrySize + 1;
        file.lineBase = TextCarrySize + 1;
    }
    file.firstStart = file.lineStart;
    file.firstBase = file.lineBase;
    return 0;
}

// Reads lines until the end of the file, or only the next one, as "while not
// end of file: read a line" does. The one place where lines are cut, for
// reading and for counting alike.
template <bool OneLine>
uint8_t TakeLines(TextFile& file, LineTally& tally) {
    for (;;) {
        ScanBuffer<OneLine>(file, tally);
        if (OneLine && tally.lines == 1) return 0;
        if (file.limit < file.end || file.sourceEnded) {
            TakeFinalLine(file, tally);
            return 0;
        }
        if (const uint8_t error = Refill(file)) return error;
    }
}

// Whether the line being read has a byte: one carried from the last buffer,
// or one here that is not a SUB; the scan may not have come to that SUB yet.
bool LineHasByte(TextFile& file) {
    if (file.lineBase >= static_cast<int64_t>(file.limit)) return false;
    if (file.lineBase < static_cast<int64_t>(TextCarrySize)) return true;
    const size_t start = static_cast<size_t>(file.lineBase);
    if (file.bytes[start] != EndOfText) return true;
    file.limit = start;
    return false;
}

uint8_t AtEnd(TextFile& file, bool& atEnd) {
    for (;;) {
        if (LineHasByte(file)) {
            atEnd = false;
            return 0;
        }
        if (file.limit < file.end || file.sourceEnded) {
            atEnd = true;
            return 0;
        }
        if (const uint8_t error = Refill(file)) return error;
    }
}

// ---- opening ----------------------------------------------------------------

void StartReading(TextFile& file, TextSource source, int descriptor) {
    file.source = source;
    file.descriptor = descriptor;
    file.open = true;
    file.sourceEnded = false;
    file.next = file.end = file.limit = TextCarrySize;
    file.lineStart = file.firstStart = file.lastStart = TextCarrySize;
    file.lineBase = file.firstBase = TextCarrySize;
    file.lastCr = 0;
    file.lastLength = 0;
}

// The standard input is the keyboard when it is this session's own terminal.
bool InputIsTerminal() {
    return IsThisTerminal(STDIN_FILENO);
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

// A name with a character the locale's set lacks names nothing: that
// file, or the directory when a '/' comes after it, is not there.
uint8_t UnnamableError(ByteView name, size_t lacking) {
    const void* slash = std::memchr(name.data + lacking, '/', name.length - lacking);
    return slash != nullptr ? ErrorPathNotFound : ErrorFileNotFound;
}

uint8_t OpenDiskFile(TextFile& file) {
    char path[PathCapacity];
    const ByteView name = file.name.View();
    const size_t lacking = FileNameInCharacterSet(name, path, sizeof path);
    if (lacking < name.length) return UnnamableError(name, lacking);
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
    // A file read from the disk is read from start to end: the system may read further ahead.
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
    LineTally tally;
    if (const uint8_t error = TakeLines<true>(file, tally)) return error;
    if (tally.lines == 0) {
        line.length = 0;
    } else {
        AssignText(line, KeptBytes(file, LastLineRead(file)));
    }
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
    LineTally tally;
    const uint8_t error = TakeLines<false>(file, tally);
    lines = tally.lines;
    longest = tally.longest;
    if (error == 0 && tally.lines > 0) AssignText(lastLine, KeptBytes(file, LastLineRead(file)));
    return error;
}

// The line scan: finds the lines of text bytes in memory, counting them and
// measuring the longest, or taking only the next one.
//
// A line is the bytes up to, not including, the next CR (0Dh); the LF (0Ah)
// right after a CR goes with it, any other LF is a byte of the line. A SUB
// (1Ah) ends the text: the scan stops there and leaves it. Only the first
// LineKeptMax bytes of a line are kept, so that is the longest length there
// is.
//
// The bytes are scanned in place, in whole 64-byte blocks: `bytes` is 64-byte
// aligned, the blocks that hold the text are readable, and so is the byte
// after the text, which must not be an LF (the bytes between the end of the
// text and the end of its block may hold anything). Indexes are into `bytes`.
//
// The scan has a kernel for each kind of processor; the best one that this
// processor runs is chosen at the first scan.
#pragma once

#include <cstddef>
#include <cstdint>

// Longest line kept; a longer line counts as this long.
inline constexpr size_t LineKeptMax = 255;
// The scan's step, and the alignment of the bytes it reads.
inline constexpr size_t ScanBlockSize = 64;

// Where a scan stands in the text.
struct LineScan {
    size_t next;       // the bytes before this are scanned and hold no SUB
    size_t limit;      // the end of the text, or the first SUB once the scan has found it
    int64_t lineBase;  // where the line being read begins; below `next`, maybe below 0, when it began earlier
    size_t lastCr;     // the CR that ended the last line taken; unchanged while none is
};

// Lines taken, and the longest kept length among them.
struct LineTally {
    uint64_t lines = 0;
    uint16_t longest = 0;  // at most LineKeptMax
};

// Takes every line that a CR in [next, limit) ends, up to the first SUB:
// afterwards `next` is the limit and the line being read is the one that
// runs on from the last CR to the limit.
void ScanAllLines(const uint8_t* bytes, LineScan& scan, LineTally& tally);

// Takes the line that the first CR in [next, limit) ends, if there is one
// before a SUB: `next` is then just past that CR. Without one it is as
// ScanAllLines.
void ScanNextLine(const uint8_t* bytes, LineScan& scan, LineTally& tally);

// Ends the text: the line being read, when it has a byte, is a last line
// without CR. Gives its full length (0 without one); it is then taken.
uint64_t ScanFinalLine(LineScan& scan, LineTally& tally);

enum class ScanKernel : uint8_t {
    Portable,  // plain C++, a byte at a time, as the rule reads: every processor
    Words,     // plain C++, eight bytes at a time in a 64-bit word: every processor
    Sse2,      // 16-byte compares: every x86-64 processor
    Avx2,      // 32-byte compares and the bit-count instructions (lzcnt, tzcnt, popcnt)
};

// The best kernel this build has and this processor runs: the one the
// scans use unless a test has chosen another.
ScanKernel BestScanKernel();

// For tests: makes every later scan use `kernel`. False, and nothing
// changed, when this build has no such form or this processor cannot run it.
[[nodiscard]] bool UseScanKernel(ScanKernel kernel);

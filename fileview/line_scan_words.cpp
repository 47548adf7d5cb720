// The line scan eight bytes at a time in a 64-bit word, in plain C++: for
// every processor, and the one chosen where no vector kernel is built or
// runs. It takes several times fewer instructions a byte than the plain
// scan.
#include <bit>
#include <cstring>

#include "line_scan_blocks.h"

namespace {

constexpr uint8_t CarriageReturn = 0x0D;
constexpr uint8_t LineFeed = 0x0A;
constexpr uint8_t EndOfText = 0x1A;  // SUB
constexpr uint64_t Ones = 0x0101010101010101ull;  // 01h in each byte
constexpr uint64_t Low7 = 0x7F7F7F7F7F7F7F7Full;  // the low seven bits of each byte
constexpr uint64_t High = Ones << 7;              // the top bit of each byte

// The multiplier that gathers the top bits of a word's bytes, each moved to
// the bottom of its byte, into the top byte, byte n to bit 56 + n: each
// product lands on a bit of its own, so that nothing carries. On a
// big-endian processor the first byte in memory is the highest of the word,
// and the multiplier with the powers of two the other way round puts it
// at bit 56 all the same.
constexpr uint64_t Gather = std::endian::native == std::endian::big ? 0x8040201008040201ull : 0x0102040810204080ull;

struct Words {
    static uint64_t Word(const uint8_t* bytes) {
        uint64_t word;
        std::memcpy(&word, bytes, sizeof word);
        return word;
    }

    // A byte equal to `value` becomes 80h and every other byte 00h: the low
    // seven bits plus 7Fh reach the top bit unless they are all zero, and
    // cannot carry into the next byte; then the eight flags are gathered
    // into one byte.
    static uint64_t ByteMask(const uint8_t* block, uint8_t value) {
        const uint64_t pattern = Ones * value;
        uint64_t mask = 0;
#pragma GCC unroll 8
        for (size_t word = 0; word < ScanBlockSize / 8; ++word) {
            const uint64_t diff = Word(block + 8 * word) ^ pattern;
            const uint64_t equal = ~(((diff & Low7) + Low7) | diff | Low7);
            mask |= (((equal >> 7) * Gather) >> 56) << (8 * word);
        }
        return mask;
    }

    // From the masks of each block's CRs and LFs, the byte before the group
    // read on its own.
    static int64_t TakenInGroup(const uint8_t* group, uint64_t (&taken)[GroupBlocks], bool& endOfText) {
        endOfText = HasByte(group, EndOfText);
        uint64_t crBefore = group[-1] == CarriageReturn ? 1 : 0;
        int64_t count = 0;
        for (size_t block = 0; block < GroupBlocks; ++block) {
            const uint8_t* at = group + block * ScanBlockSize;
            const uint64_t crs = ByteMask(at, CarriageReturn);
            taken[block] = crs | (ByteMask(at, LineFeed) & (crs << 1 | crBefore));
            crBefore = crs >> 63;
            count += CountBits(crs);
        }
        return count;
    }

    // Each block's CRs; a CR whose byte after is no LF (the byte after each
    // block read on its own) stops the group, as a SUB among the bytes
    // after its first does.
    static void CrsInCrLfGroup(const uint8_t* group, uint64_t (&crs)[GroupBlocks], bool& notCrLf) {
        notCrLf = HasByte(group + 1, EndOfText);
        for (size_t block = 0; block < GroupBlocks; ++block) {
            const uint8_t* at = group + block * ScanBlockSize;
            const uint64_t lfAfter = ByteMask(at, LineFeed) >> 1 | uint64_t{at[ScanBlockSize] == LineFeed} << 63;
            crs[block] = ByteMask(at, CarriageReturn);
            notCrLf |= (crs[block] & ~lfAfter) != 0;
        }
    }

    // The masks of its blocks, counted.
    static int64_t CountInGroup(const uint8_t* group, uint8_t value) {
        int64_t count = 0;
        for (size_t block = 0; block < GroupBlocks; ++block) {
            count += CountBits(ByteMask(group + block * ScanBlockSize, value));
        }
        return count;
    }

    // The CRs of each block of the group, and whether it has a SUB.
    static void CrsInGroup(const uint8_t* group, uint64_t (&crs)[GroupBlocks], bool& endOfText) {
        for (size_t block = 0; block < GroupBlocks; ++block) {
            crs[block] = ByteMask(group + block * ScanBlockSize, CarriageReturn);
        }
        endOfText = HasByte(group, EndOfText);
    }

    // A word minus 01h in each byte borrows into the top bit of a byte that
    // is zero, and sets no top bit that the word had clear unless some byte
    // is zero: whether some byte is zero, not which, which is all a group's
    // test needs. (The words are read one by one: the bytes may begin
    // anywhere.)
    static bool HasByte(const uint8_t* group, uint8_t value) {
        const uint64_t pattern = Ones * value;
        uint64_t zeroBytes = 0;
#pragma GCC unroll 32
        for (size_t word = 0; word < ScanGroupSize / 8; ++word) {
            const uint64_t diff = Word(group + 8 * word) ^ pattern;
            zeroBytes |= (diff - Ones) & ~diff;
        }
        return (zeroBytes & High) != 0;
    }

    static bool AllSetIn(const GroupMasks& masks, uint64_t bits) {
        return (masks[0] & masks[1] & masks[2] & masks[3] & bits) == bits;
    }

    // The bit scans leave no bit undefined; the compilers drop the test
    // where the instruction gives 64 for it, and elsewhere choose without a
    // branch. (As <bit> does; its templates, not inlined in a build without
    // optimisation, would be code shared with other files.)
    static int64_t TrailingZeros(uint64_t bits) { return bits == 0 ? 64 : __builtin_ctzll(bits); }
    static int64_t LeadingZeros(uint64_t bits) { return bits == 0 ? 64 : __builtin_clzll(bits); }
    static int64_t CountBits(uint64_t bits) { return __builtin_popcountll(bits); }
};

}  // namespace

const LineScanKernel WordsLineScan{BlockScan<Words>::ScanAllLines, BlockScan<Words>::ScanNextLine};

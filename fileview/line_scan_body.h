// The scan itself, written once for every form of it. Each kernel file
// defines, for its processor, before including this:
//
//   uint64_t ByteMask(const uint8_t* block, uint8_t value);
//       one bit for each byte equal to `value` in the 64 bytes at `block`
//       (64-byte aligned), bit n for block[n];
//   bool HasByte(const uint8_t* block, uint8_t value);
//       whether one of those 64 bytes is `value`;
//
// and then builds its entry points from ScanBuffer. Everything here has
// internal linkage and calls no out-of-line library code, so that each
// kernel file keeps its own copy, compiled with its own instructions: a
// copy shared by the linker could be the one built for a newer processor.
#pragma once

#include <cstddef>
#include <cstdint>

#include "line_scan.h"

namespace {

constexpr uint8_t CarriageReturn = 0x0D;
constexpr uint8_t LineFeed = 0x0A;
constexpr uint8_t EndOfText = 0x1A;  // SUB

constexpr size_t ScanBlock = ScanBlockSize;
static_assert(ScanBlock == 64, "a block's bytes are the bits of one 64-bit mask");

// The count of zero bits below the lowest one bit (above the highest), 64
// for none: one instruction where the processor has it.
inline int TrailingZeros(uint64_t bits) {
    return bits == 0 ? 64 : __builtin_ctzll(bits);
}

inline int LeadingZeros(uint64_t bits) {
    return bits == 0 ? 64 : __builtin_clzll(bits);
}

#if defined(__POPCNT__)
inline unsigned CountBits(uint64_t bits) {
    return static_cast<unsigned>(__builtin_popcountll(bits));
}
#else
// Without the instruction the compiler would make a library call of it.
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

inline uint16_t Kept(int64_t length) {
    return static_cast<uint16_t>(length < static_cast<int64_t>(LineKeptMax) ? length : LineKeptMax);
}

// Lines that begin and end inside one block are at most 62 bytes long: they
// matter only while no longer line has been seen.
constexpr uint16_t InnerLineMax = ScanBlock - 2;

// The longest of the lines that begin after a CR of `crs` and end at the next.
uint16_t LongestInnerLine(const uint8_t* block, uint64_t crs) {
    uint16_t longest = 0;
    unsigned cr = static_cast<unsigned>(TrailingZeros(crs));
    for (crs &= crs - 1; crs != 0; crs &= crs - 1) {
        const unsigned next = static_cast<unsigned>(TrailingZeros(crs));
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
    const unsigned first = static_cast<unsigned>(TrailingZeros(crs));
    const unsigned last = 63 - static_cast<unsigned>(LeadingZeros(crs));
    const uint64_t inside = ((uint64_t{1} << last) - 1) & ~((uint64_t{2} << first) - 1);
    const uint64_t taken = crs | (ByteMask(block, LineFeed) & crs << 1);
    return HasRun(~taken & inside, longest + 1u);
}

// Where the first SUB of the block at `base` is.
size_t SubAt(const uint8_t* bytes, size_t base) {
    return base + static_cast<size_t>(TrailingZeros(ByteMask(bytes + base, EndOfText)));
}

// Where the scan stands, in locals while it runs.
struct ScanState {
    size_t base;       // the 64-byte block being scanned
    uint64_t from;     // the bits of that block at or after `next`
    size_t limit;      // the first SUB found, else the end of the text
    int64_t lineBase;  // the line being read begins here
    size_t lastCr;
    uint64_t lines;
    int64_t longest;
};

// The longest of the lines between two taken bytes of a block (a CR, or the
// LF taken with one): the bytes between consecutive ones of `taken`.
int64_t LongestBetween(uint64_t taken) {
    int64_t longest = 0;
    unsigned previous = static_cast<unsigned>(TrailingZeros(taken));
    for (taken &= taken - 1; taken != 0; taken &= taken - 1) {
        const unsigned next = static_cast<unsigned>(TrailingZeros(taken));
        if (next - previous - 1 > longest) longest = next - previous - 1;
        previous = next;
    }
    return longest;
}

// How many times a run is doubled in testing for a run of `length` (1 to
// 64) ones: the test then takes one more step, by the rest.
inline unsigned Doublings(unsigned length) {
    return static_cast<unsigned>(63 - LeadingZeros(length));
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
void TakeShortLineBlocks(const uint8_t* bytes, ScanState& scan) {
    size_t base = scan.base;
    const uint64_t linesBefore = scan.lines;
    uint64_t lines = scan.lines;
    int64_t longest = scan.longest;
    unsigned rest = static_cast<unsigned>(longest + 1) - (1u << Steps);
    // The CR before the block may take an LF at its start.
    uint64_t crBefore = scan.lineBase > static_cast<int64_t>(base) ? 1 : 0;
    int64_t run = crBefore != 0 ? 0 : static_cast<int64_t>(base) - scan.lineBase;
    for (; base + ScanBlock <= scan.limit && longest < InnerLineMax && rest < (1u << Steps); base += ScanBlock) {
        const uint64_t crs = ByteMask(bytes + base, CarriageReturn);
        const uint64_t taken = crs | (ByteMask(bytes + base, LineFeed) & (crs << 1 | crBefore));
        const bool ended = HasByte(bytes + base, EndOfText);
        const int64_t first = run + TrailingZeros(taken);
        if (ended | ((taken != 0) & ((first > longest) | HasRunOf<Steps>(~taken, rest)))) [[unlikely]] {
            if (ended) {
                scan.limit = SubAt(bytes, base);
                break;
            }
            const int64_t between = LongestBetween(taken);
            if (first > longest) longest = Kept(first);
            if (between > longest) longest = between;
            rest = static_cast<unsigned>(longest + 1) - (1u << Steps);
        }
        crBefore = crs >> 63;
        lines += CountBits(crs);
        run = taken != 0 ? LeadingZeros(taken) : first;
    }
    scan.lineBase = static_cast<int64_t>(base) - run;
    if (crBefore != 0 && bytes[base] == LineFeed) scan.lineBase = static_cast<int64_t>(base) + 1;
    if (lines > linesBefore) {
        const size_t lastTaken = base - static_cast<size_t>(run) - 1;
        scan.lastCr = bytes[lastTaken] == CarriageReturn ? lastTaken : lastTaken - 1;
    }
    scan.base = base;
    scan.lines = lines;
    scan.longest = longest;
}

// The exact length of a line that the whole-block scan may have overrated by
// the LF after the CR before it: the line ends at `cr`, and `run` bytes came
// between that CR and the block; `sinceStart` tells whether that CR was found
// in this scan, or whether the line began at `lineBase`.
int64_t LineEndingAt(const uint8_t* bytes, size_t cr, size_t base, int64_t run, bool sinceStart, int64_t lineBase) {
    if (!sinceStart) return static_cast<int64_t>(cr) - lineBase;
    const size_t after = base - static_cast<size_t>(run);
    return static_cast<int64_t>(cr - after) - (bytes[after] == LineFeed);
}

// Whole blocks, once the longest line seen is longer than any line inside one
// block: then only the first line ending in each block can be a longer one.
// `run` counts the bytes since the last CR, an LF after it included, so that
// a block costs a few instructions; the rare line that may be longer than the
// longest is then measured exactly. A block with a SUB ends the loop.
void TakeLongLineBlocks(const uint8_t* bytes, ScanState& scan) {
    size_t base = scan.base;
    const uint64_t linesBefore = scan.lines;
    uint64_t lines = scan.lines;
    int64_t longest = scan.longest;
    int64_t run = static_cast<int64_t>(base) - scan.lineBase;
    for (; base + ScanBlock <= scan.limit; base += ScanBlock) {
        const uint64_t crs = ByteMask(bytes + base, CarriageReturn);
        const bool ended = HasByte(bytes + base, EndOfText);
        const int64_t first = run + TrailingZeros(crs);
        if (ended | ((first > longest) & (crs != 0))) [[unlikely]] {
            if (ended) {
                scan.limit = SubAt(bytes, base);
                break;
            }
            const size_t cr = base + static_cast<size_t>(TrailingZeros(crs));
            const int64_t length = LineEndingAt(bytes, cr, base, run, lines > linesBefore, scan.lineBase);
            if (length > longest) longest = Kept(length);
        }
        lines += CountBits(crs);
        const int64_t tail = LeadingZeros(crs);  // 64 without a CR
        run = crs != 0 ? tail : run + tail;
    }
    if (lines > linesBefore) {
        scan.lastCr = base - static_cast<size_t>(run) - 1;
        scan.lineBase = static_cast<int64_t>(scan.lastCr + 1 + (bytes[scan.lastCr + 1] == LineFeed));
    }
    scan.base = base;
    scan.lines = lines;
    scan.longest = longest;
}

// Whole blocks, for counting: while a line inside a block can still be the
// longest, the form that sees every line, by the number of doublings its
// run test takes; after that the one that looks only at the first line
// ending in each block.
void TakeWholeBlocks(const uint8_t* bytes, ScanState& scan) {
    while (scan.longest < InnerLineMax && scan.base + ScanBlock <= scan.limit) {
        switch (Doublings(static_cast<unsigned>(scan.longest) + 1u)) {
            case 0: TakeShortLineBlocks<0>(bytes, scan); break;
            case 1: TakeShortLineBlocks<1>(bytes, scan); break;
            case 2: TakeShortLineBlocks<2>(bytes, scan); break;
            case 3: TakeShortLineBlocks<3>(bytes, scan); break;
            case 4: TakeShortLineBlocks<4>(bytes, scan); break;
            default: TakeShortLineBlocks<5>(bytes, scan); break;
        }
    }
    if (scan.longest >= InnerLineMax) TakeLongLineBlocks(bytes, scan);
}

// The bits of the first `count` bytes of a block.
inline uint64_t BitsBelow(size_t count) {
    return count < ScanBlock ? (uint64_t{1} << count) - 1 : ~uint64_t{0};
}

// One block, or the part of it from `next` to `limit`: a SUB there becomes
// the limit; takes the CRs before it, or only the first one; false when it
// has none. The bytes past the end are left from an earlier read.
template <bool OneLine>
bool TakeBlock(const uint8_t* bytes, ScanState& scan) {
    const uint8_t* block = bytes + scan.base;
    const uint64_t inside = scan.from & BitsBelow(scan.limit - scan.base);
    scan.from = ~uint64_t{0};
    const uint64_t subs = ByteMask(block, EndOfText) & inside;
    uint64_t crs = ByteMask(block, CarriageReturn) & inside;
    if (subs != 0) {
        const size_t sub = static_cast<size_t>(TrailingZeros(subs));
        scan.limit = scan.base + sub;
        crs &= BitsBelow(sub);
    }
    if (crs == 0) return false;
    if constexpr (OneLine) crs &= ~crs + 1;
    scan.lines += CountBits(crs);
    const size_t first = scan.base + static_cast<size_t>(TrailingZeros(crs));
    const uint16_t firstLength = Kept(static_cast<int64_t>(first) - scan.lineBase);
    if (firstLength > scan.longest) scan.longest = firstLength;
    if (!OneLine && scan.longest < InnerLineMax && (crs & (crs - 1)) != 0 &&
        LongerInnerLine(block, crs, static_cast<uint16_t>(scan.longest))) {
        const uint16_t inner = LongestInnerLine(block, crs);
        if (inner > scan.longest) scan.longest = inner;
    }
    scan.lastCr = scan.base + 63 - static_cast<size_t>(LeadingZeros(crs));
    scan.lineBase = static_cast<int64_t>(scan.lastCr + 1 + (bytes[scan.lastCr + 1] == LineFeed));
    return true;
}

// The scan: takes the CRs in [next, limit), or only the first one, tallying
// the lines they end; the limit comes closer when a SUB is found. The bytes
// before `next` hold no SUB. After each CR the line being read begins past it
// and the LF taken with it.
template <bool OneLine>
void ScanBuffer(const uint8_t* bytes, LineScan& position, LineTally& tally) {
    const size_t start = position.next & ~(ScanBlock - 1);
    const uint64_t from = ~uint64_t{0} << (position.next - start);
    ScanState scan{start, from, position.limit, position.lineBase, position.lastCr, tally.lines, tally.longest};
    bool found = false;
    while (!found && scan.base < scan.limit) {
        if (!OneLine && scan.from == ~uint64_t{0}) {
            TakeWholeBlocks(bytes, scan);
            if (scan.base >= scan.limit) break;
        }
        found = TakeBlock<OneLine>(bytes, scan) && OneLine;
        scan.base += ScanBlock;
    }
    position.limit = scan.limit;
    position.next = found ? scan.lastCr + 1 : scan.limit;
    position.lineBase = scan.lineBase;
    position.lastCr = scan.lastCr;
    tally.lines = scan.lines;
    tally.longest = static_cast<uint16_t>(scan.longest);
}

}  // namespace

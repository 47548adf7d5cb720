// The scan itself, written once for every form of it. Each kernel file
// defines, for its processor, before including this:
//
//   uint64_t ByteMask(const uint8_t* block, uint8_t value);
//       one bit for each byte equal to `value` in the 64 bytes at `block`
//       (64-byte aligned), bit n for block[n];
//   bool HasByte(const uint8_t* group, uint8_t value);
//       whether one of the ScanGroupSize bytes at `group` (64-byte
//       aligned) is `value`;
//   bool AllBitsSet(const GroupMasks& masks);
//       whether every bit of every mask is 1;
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
// for none: one instruction where the processor has it. Its own builtin
// there, so that the compiler does not branch on a zero that the
// instruction handles itself.
#if defined(__BMI__)
inline int64_t TrailingZeros(uint64_t bits) {
    return static_cast<int64_t>(__builtin_ia32_tzcnt_u64(bits));
}
#else
inline int64_t TrailingZeros(uint64_t bits) {
    return bits == 0 ? 64 : __builtin_ctzll(bits);
}
#endif

#if defined(__LZCNT__)
inline int64_t LeadingZeros(uint64_t bits) {
    return static_cast<int64_t>(__builtin_ia32_lzcnt_u64(bits));
}
#else
inline int64_t LeadingZeros(uint64_t bits) {
    return bits == 0 ? 64 : __builtin_clzll(bits);
}
#endif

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

// The whole-block forms of the scan take a group of blocks at a time: one
// test for a SUB in all of them, and one branch on whether a line in them
// may be longer than the longest. A group with a SUB, and the blocks after
// the last whole group, are left to the exact form, a block at a time.
constexpr size_t GroupBlocks = ScanGroupSize / ScanBlock;
static_assert(GroupBlocks * ScanBlock == ScanGroupSize, "a group is whole blocks");

// Whether the group at `base` is whole before the limit and has no SUB.
inline bool CleanGroupAt(const uint8_t* bytes, size_t base, size_t limit) {
    return base + ScanGroupSize <= limit && !HasByte(bytes + base, EndOfText);
}

// Once the line being read has this many bytes since the CR before it (an
// LF taken with that CR included), it is kept as LineKeptMax, however it
// ends.
constexpr int64_t KeptMaxReached = LineKeptMax + 1;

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

// ---- short lines: every line of a block may be the longest ------------------

// What the short-line form carries from one block to the next: the length of
// the line that runs on into it, and whether the byte before it is a CR.
struct ShortLineCarry {
    int64_t run;
    uint64_t crBefore;  // 1 or 0
};

// The bytes of a block that are in no line: its CRs, and the LFs taken with
// them; the lines are the runs of the other bytes.
inline uint64_t TakenBytes(const uint8_t* block, uint64_t crs, const ShortLineCarry& carry) {
    return crs | (ByteMask(block, LineFeed) & (crs << 1 | carry.crBefore));
}

// The exact longest of the lines that end in a group, and the carry past it,
// for the rare group where the quick test finds one that may be longer than
// `longest`.
int64_t LongestInShortLineGroup(const uint8_t* bytes, size_t base, ShortLineCarry& carry, int64_t longest) {
    for (size_t block = base; block < base + ScanGroupSize; block += ScanBlock) {
        const uint64_t crs = ByteMask(bytes + block, CarriageReturn);
        const uint64_t taken = TakenBytes(bytes + block, crs, carry);
        const int64_t first = carry.run + TrailingZeros(taken);
        if (taken != 0) {
            const int64_t between = LongestBetween(taken);
            if (Kept(first) > longest) longest = Kept(first);
            if (between > longest) longest = between;
        }
        carry = ShortLineCarry{taken != 0 ? LeadingZeros(taken) : first, crs >> 63};
    }
    return longest;
}

static_assert(sizeof(GroupMasks) == GroupBlocks * sizeof(uint64_t), "a group's masks are a lane each");
static_assert(GroupBlocks == 4, "a group's masks are four lanes");

// For each block, the mask of the block before it: for the first, the last
// of `before`.
inline void MasksBefore(const GroupMasks& masks, const GroupMasks& before, GroupMasks& result) {
    result = __builtin_shufflevector(before, masks, 3, 4, 5, 6);
}

// Whether no run of bytes outside `taken` that ends in the group is longer
// than 2^Steps + rest - 1 (rest below 2^Steps), counting the bytes of a run
// in the block before (`takenBefore`, each block's): whether every bit has a
// taken bit among it and that many bits below it. Each doubling takes the
// bits below a block from the one before, and the top bits it takes there
// depend on that block alone.
template <unsigned Steps>
bool RunsAtMost(const GroupMasks& taken, const GroupMasks& takenBefore, unsigned rest) {
    GroupMasks within = taken;
    GroupMasks withinBefore = takenBefore;
    for (unsigned step = 0; step < Steps; ++step) {
        const unsigned shift = 1u << step;
        within |= within << shift | withinBefore >> (64 - shift);
        withinBefore |= withinBefore << shift;
    }
    // Without a doubling every byte must be taken, and the rest is 0. The
    // bits from before come in two shifts, none for a rest of 0.
    if constexpr (Steps > 0) within |= within << rest | withinBefore >> 1 >> (63 - rest);
    return AllBitsSet(within);
}

// A block before the first as the short-line form needs it: its last CR,
// which may take an LF, and its last taken byte, where the line being read
// began (none within the block for a line of 64 bytes or more).
inline void BlockBefore(const ShortLineCarry& carry, GroupMasks& crs, GroupMasks& taken) {
    crs = GroupMasks{0, 0, 0, carry.crBefore << 63};
    taken = GroupMasks{0, 0, 0, carry.run < 64 ? (uint64_t{1} << 63) >> carry.run : 0};
}

// The carry past a group that passed the test: a taken byte lies among the
// last bytes of its last block, so the line that runs on is short.
inline ShortLineCarry CarryPast(const GroupMasks& crs, const GroupMasks& taken) {
    return ShortLineCarry{LeadingZeros(taken[3]), crs[3] >> 63};
}

// Whole groups while the longest line seen is short enough for a longer one
// to fit inside a block, and its length + 1 takes `Steps` doublings. The
// quick test looks at a group's four blocks at once: whether a run of more
// bytes than the longest lies outside the taken ones, in a block or across
// the edge from the one before. A group that fails is measured exactly
// (rare, once some lines have been seen), and so is the next while the line
// that runs on into it is longer than the longest (the test saw it as it
// began); a new longest ends the loop, so that the form for it is chosen, as
// does a line that reaches LineKeptMax.
template <unsigned Steps>
[[gnu::noinline]] void TakeShortLineBlocks(const uint8_t* bytes, ScanState& scan) {
    size_t base = scan.base;
    const uint64_t linesBefore = scan.lines;
    uint64_t lines = scan.lines;
    const int64_t longest = scan.longest;
    const unsigned rest = static_cast<unsigned>(longest + 1) - (1u << Steps);
    // The CR before the block may take an LF at its start.
    const uint64_t crBefore = scan.lineBase > static_cast<int64_t>(base) ? 1 : 0;
    ShortLineCarry carry{crBefore != 0 ? 0 : static_cast<int64_t>(base) - scan.lineBase, crBefore};
    GroupMasks crsBefore;
    GroupMasks takenBefore;
    BlockBefore(carry, crsBefore, takenBefore);
    bool carryInMasks = false;  // the carry is the last group's, which its last block's masks say
    bool measure = carry.run > longest;
    for (; CleanGroupAt(bytes, base, scan.limit); base += ScanGroupSize) {
        uint64_t cr[GroupBlocks];
        uint64_t lf[GroupBlocks];
#pragma GCC unroll 16
        for (size_t block = 0; block < GroupBlocks; ++block) {
            cr[block] = ByteMask(bytes + base + block * ScanBlock, CarriageReturn);
            lf[block] = ByteMask(bytes + base + block * ScanBlock, LineFeed);
            lines += CountBits(cr[block]);
        }
        const GroupMasks crs{cr[0], cr[1], cr[2], cr[3]};
        const GroupMasks lfs{lf[0], lf[1], lf[2], lf[3]};
        GroupMasks crsPrevious;
        MasksBefore(crs, crsBefore, crsPrevious);
        const GroupMasks taken = crs | (lfs & (crs << 1 | crsPrevious >> 63));
        GroupMasks takenPrevious;
        MasksBefore(taken, takenBefore, takenPrevious);
        if (!measure && RunsAtMost<Steps>(taken, takenPrevious, rest)) [[likely]] {
            crsBefore = crs;
            takenBefore = taken;
            carryInMasks = true;
            continue;
        }
        if (carryInMasks) carry = CarryPast(crsBefore, takenBefore);
        carryInMasks = false;
        scan.longest = LongestInShortLineGroup(bytes, base, carry, longest);
        if (scan.longest != longest || carry.run >= KeptMaxReached) {
            base += ScanGroupSize;
            break;
        }
        measure = carry.run > longest;
        BlockBefore(carry, crsBefore, takenBefore);
    }
    if (carryInMasks) carry = CarryPast(crsBefore, takenBefore);
    scan.lineBase = static_cast<int64_t>(base) - carry.run;
    if (carry.crBefore != 0 && bytes[base] == LineFeed) scan.lineBase = static_cast<int64_t>(base) + 1;
    if (lines > linesBefore) {
        const size_t lastTaken = base - static_cast<size_t>(carry.run) - 1;
        scan.lastCr = bytes[lastTaken] == CarriageReturn ? lastTaken : lastTaken - 1;
    }
    scan.base = base;
    scan.lines = lines;
}

// ---- long lines: only the first line ending in a block may be the longest --

// The exact length of a line that the whole-block scan may have overrated by
// the LF after the CR before it: the line ends at `cr`, and `run` bytes came
// between that CR and the block; `sinceStart` tells whether that CR was found
// in this scan, or whether the line began at `lineBase`.
int64_t LineEndingAt(const uint8_t* bytes, size_t cr, size_t base, int64_t run, bool sinceStart, int64_t lineBase) {
    if (!sinceStart) return static_cast<int64_t>(cr) - lineBase;
    const size_t after = base - static_cast<size_t>(run);
    return static_cast<int64_t>(cr - after) - (bytes[after] == LineFeed);
}

// The bytes since the last CR after a block with the CRs `crs`, when `run`
// came before it. Without a branch: whether a block has a CR is what a
// processor cannot foretell in ordinary text.
inline int64_t RunPast(uint64_t crs, int64_t run) {
    const int64_t tail = LeadingZeros(crs);  // 64 without a CR
    return tail + (crs == 0 ? run : 0);
}

// The exact longest of the lines that end first in the blocks of a group, for
// the rare group where the quick test finds one that may be longer.
int64_t LongestInLongLineGroup(const uint8_t* bytes, size_t base, int64_t run, bool crSeen, int64_t lineBase,
                               int64_t longest) {
    for (size_t block = base; block < base + ScanGroupSize; block += ScanBlock) {
        const uint64_t crs = ByteMask(bytes + block, CarriageReturn);
        if (crs != 0 && run + TrailingZeros(crs) > longest) {
            const size_t cr = block + static_cast<size_t>(TrailingZeros(crs));
            const int64_t length = LineEndingAt(bytes, cr, block, run, crSeen, lineBase);
            if (length > longest) longest = Kept(length);
        }
        crSeen |= crs != 0;
        run = RunPast(crs, run);
    }
    return longest;
}

// Whole groups, once the longest line seen is longer than any line inside one
// block: then only the first line ending in each block can be a longer one.
// `run` counts the bytes since the last CR, an LF after it included, so that
// a block costs a few instructions; the quick test of a group takes the
// longest of those first lines (a block without a CR counts the line running
// on, which fails the test only when that line is about as long as the
// longest already). A group that fails is measured exactly; the loop ends
// when the longest, or the line being read, reaches LineKeptMax.
[[gnu::noinline]] void TakeLongLineBlocks(const uint8_t* bytes, ScanState& scan) {
    size_t base = scan.base;
    const uint64_t linesBefore = scan.lines;
    uint64_t lines = scan.lines;
    int64_t longest = scan.longest;
    int64_t run = static_cast<int64_t>(base) - scan.lineBase;
    for (; CleanGroupAt(bytes, base, scan.limit); base += ScanGroupSize) {
        int64_t next = run;
        int64_t firstMax = INT64_MIN;
#pragma GCC unroll 16
        for (size_t block = base; block < base + ScanGroupSize; block += ScanBlock) {
            const uint64_t crs = ByteMask(bytes + block, CarriageReturn);
            const int64_t first = next + TrailingZeros(crs);
            firstMax = first > firstMax ? first : firstMax;
            lines += CountBits(crs);
            next = RunPast(crs, next);
        }
        if (firstMax > longest) [[unlikely]] {
            // Until a CR is found, the run is all the line being read.
            const bool crSeen = run != static_cast<int64_t>(base) - scan.lineBase;
            longest = LongestInLongLineGroup(bytes, base, run, crSeen, scan.lineBase, longest);
            if (longest >= static_cast<int64_t>(LineKeptMax) || next >= KeptMaxReached) {
                run = next;
                base += ScanGroupSize;
                break;
            }
        }
        run = next;
    }
    if (lines > linesBefore) {
        scan.lastCr = base - static_cast<size_t>(run) - 1;
        scan.lineBase = static_cast<int64_t>(scan.lastCr + 1 + (bytes[scan.lastCr + 1] == LineFeed));
    }
    scan.base = base;
    scan.lines = lines;
    scan.longest = longest;
}

// ---- counting only: every line from here on is kept as LineKeptMax --------

// The last CR before the block at `to`, in blocks that hold one.
size_t LastCrBefore(const uint8_t* bytes, size_t to) {
    size_t block = to - ScanBlock;
    uint64_t crs = ByteMask(bytes + block, CarriageReturn);
    while (crs == 0) {
        block -= ScanBlock;
        crs = ByteMask(bytes + block, CarriageReturn);
    }
    return block + 63 - static_cast<size_t>(LeadingZeros(crs));
}

// Whole groups once the longest is LineKeptMax, or the line being read has
// reached it so that the longest will be that when the line ends: only the
// CRs are counted, and the last one is found at the end.
[[gnu::noinline]] void TakeCountOnlyBlocks(const uint8_t* bytes, ScanState& scan) {
    size_t base = scan.base;
    uint64_t lines = 0;
    for (; CleanGroupAt(bytes, base, scan.limit); base += ScanGroupSize) {
#pragma GCC unroll 16
        for (size_t block = base; block < base + ScanGroupSize; block += ScanBlock) {
            lines += CountBits(ByteMask(bytes + block, CarriageReturn));
        }
    }
    if (lines != 0) {
        scan.longest = LineKeptMax;
        scan.lastCr = LastCrBefore(bytes, base);
        scan.lineBase = static_cast<int64_t>(scan.lastCr + 1 + (bytes[scan.lastCr + 1] == LineFeed));
    }
    scan.base = base;
    scan.lines += lines;
}

// Whole groups, for counting, in the cheapest form that still finds the
// longest line: while a line inside a block can still be the longest, the
// form that sees every line, by the number of doublings its run test takes;
// then the one that looks only at the first line ending in each block; and
// once every further line is kept as LineKeptMax, the count alone. Each form
// returns when another fits better, or at a group it leaves to the exact
// form. The forms are functions of their own, never inlined here, so that
// the compiler keeps each loop's values in registers.
void TakeWholeBlocks(const uint8_t* bytes, ScanState& scan) {
    for (;;) {
        const size_t before = scan.base;
        if (scan.longest >= static_cast<int64_t>(LineKeptMax) ||
            static_cast<int64_t>(scan.base) - scan.lineBase >= static_cast<int64_t>(LineKeptMax)) {
            TakeCountOnlyBlocks(bytes, scan);
        } else if (scan.longest >= InnerLineMax) {
            TakeLongLineBlocks(bytes, scan);
        } else {
            switch (Doublings(static_cast<unsigned>(scan.longest) + 1u)) {
                case 0: TakeShortLineBlocks<0>(bytes, scan); break;
                case 1: TakeShortLineBlocks<1>(bytes, scan); break;
                case 2: TakeShortLineBlocks<2>(bytes, scan); break;
                case 3: TakeShortLineBlocks<3>(bytes, scan); break;
                case 4: TakeShortLineBlocks<4>(bytes, scan); break;
                default: TakeShortLineBlocks<5>(bytes, scan); break;
            }
        }
        if (scan.base == before) return;  // a SUB in the next group, or no whole group left
    }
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

// The line scan in 64-byte blocks, written once over a kernel's primitives:
// the compares and bit counts its processor has. A kernel file declares its
// primitives in an anonymous namespace and takes the entry points of
// BlockScan<its primitives>. Every function here is then of that file alone
// (a template given a type of an anonymous namespace has internal linkage),
// compiled with that file's instructions: a copy shared by the linker could
// be the one built for a newer processor.
//
// The whole-text scan takes whole groups of blocks before the limit without
// a SUB, from the second block of the bytes on (a block's bytes in no line
// are found with the byte before it); the plain scan takes the bytes before
// the first of those groups, and everything from the first group that is not
// whole or has a SUB. The
// one-line scan finds the next CR or SUB a block at a time, and the plain
// scan takes it.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>

#include "line_scan_kernels.h"

// A group: the blocks scanned at once, with one test for a SUB in all of
// them and one branch on whether a line in them may be longer than the
// longest.
inline constexpr size_t GroupBlocks = 4;
inline constexpr size_t ScanGroupSize = GroupBlocks * ScanBlockSize;

// The 64-bit masks of a group's blocks side by side, lowest first, in the
// compiler's vector type: worked on at once, in the widest registers that a
// kernel's processor has. (Passed by reference: a vector passed by value
// would be passed differently with and without the 32-byte registers.)
using GroupMasks [[gnu::vector_size(GroupBlocks * sizeof(uint64_t))]] = uint64_t;

// What a kernel gives the scan.
template <typename P>
concept ScanPrimitives = requires(const uint8_t* bytes, uint8_t value, uint64_t bits, const GroupMasks& masks,
                                  uint64_t (&blockMasks)[GroupBlocks], bool& endOfText) {
    // One bit for each of the 64 bytes at `bytes` (64-byte aligned) that is
    // `value`, bit n for bytes[n].
    { P::ByteMask(bytes, value) } -> std::same_as<uint64_t>;
    // For each block of the group at `bytes` (64-byte aligned), one bit for
    // each of its bytes that is in no line: a CR, or an LF right after a CR,
    // bytes[-1] included; whether the group has a SUB; and how many CRs it
    // has.
    { P::TakenInGroup(bytes, blockMasks, endOfText) } -> std::same_as<int64_t>;
    // How many of the ScanGroupSize bytes at `bytes` (64-byte aligned) are
    // `value`.
    { P::CountInGroup(bytes, value) } -> std::same_as<int64_t>;
    // The CRs of each block of the group at `bytes` (64-byte aligned), as
    // ByteMask gives them, and whether the group has a SUB.
    { P::CrsInGroup(bytes, blockMasks, endOfText) } -> std::same_as<void>;
    // The same CRs, and whether a SUB or a CR that no LF follows is among
    // the bytes after each of the group's: from its second byte to the
    // byte after it. (The group's first byte is the group before's last,
    // and a form tests it where it begins.)
    { P::CrsInCrLfGroup(bytes, blockMasks, endOfText) } -> std::same_as<void>;
    // Whether one of the ScanGroupSize bytes at `bytes` (64-byte aligned) is
    // `value`.
    { P::HasByte(bytes, value) } -> std::same_as<bool>;
    // Whether every mask has every bit of `bits` set.
    { P::AllSetIn(masks, bits) } -> std::same_as<bool>;
    // The zero bits below the lowest one bit, above the highest one bit, and
    // the one bits: 64, 64 and 0 for no bit, without a branch.
    { P::TrailingZeros(bits) } -> std::same_as<int64_t>;
    { P::LeadingZeros(bits) } -> std::same_as<int64_t>;
    { P::CountBits(bits) } -> std::same_as<int64_t>;
};

template <ScanPrimitives P>
class BlockScan {
public:
    // As ScanAllLines (line_scan.h).
    static void ScanAllLines(const uint8_t* bytes, LineScan& scan, LineTally& tally) {
        const size_t aligned = (scan.next + ScanBlockSize - 1) & ~(ScanBlockSize - 1);
        const size_t firstBlock = aligned < Block ? Block : aligned;
        PlainScan(bytes, firstBlock < scan.limit ? firstBlock : scan.limit, false, scan, tally);
        if (scan.next == firstBlock) {
            State state{scan.next, scan.limit, scan.lineBase, scan.lastCr, tally.lines, tally.longest, scan.next};
            TakeWholeGroups(bytes, state);
            scan.next = state.base;
            scan.lineBase = state.lineBase;
            scan.lastCr = state.lastCr;
            tally.lines = state.lines;
            tally.longest = static_cast<uint16_t>(state.longest);
        }
        PlainScan(bytes, scan.limit, false, scan, tally);
    }

    // As ScanNextLine (line_scan.h): the bytes passed before the next CR or
    // SUB are no CR and no SUB, to the plain scan as to this.
    static void ScanNextLine(const uint8_t* bytes, LineScan& scan, LineTally& tally) {
        size_t base = scan.next & ~(Block - 1);
        uint64_t from = ~uint64_t{0} << (scan.next - base);
        for (; base < scan.limit; base += Block, from = ~uint64_t{0}) {
            const uint64_t inside = scan.limit - base < Block ? (uint64_t{1} << (scan.limit - base)) - 1 : ~uint64_t{0};
            const uint64_t stops =
                (P::ByteMask(bytes + base, CarriageReturn) | P::ByteMask(bytes + base, EndOfText)) & from & inside;
            if (stops != 0) {
                scan.next = base + static_cast<size_t>(P::TrailingZeros(stops));
                PlainScan(bytes, scan.next + 1, true, scan, tally);
                return;
            }
        }
        scan.next = scan.limit;
    }

private:
    static constexpr uint8_t CarriageReturn = 0x0D;
    static constexpr uint8_t LineFeed = 0x0A;
    static constexpr uint8_t EndOfText = 0x1A;  // SUB
    static constexpr size_t Block = ScanBlockSize;
    static_assert(Block == 64, "a block's bytes are the bits of one 64-bit mask");
    static_assert(sizeof(GroupMasks) == GroupBlocks * sizeof(uint64_t), "a group's masks are a lane each");

    // Lines that begin and end inside one block are at most 62 bytes long,
    // and one is that long only when the block's taken bytes are its first
    // and last; a line of 64 bytes or more leaves a block without one.
    static constexpr int64_t InnerLineMax = Block - 2;
    static constexpr uint64_t InnerLineMaxTaken = uint64_t{1} | uint64_t{1} << 63;
    static constexpr int64_t BlockLineMax = Block - 1;
    // Once the line being read has this many bytes since the CR before it
    // (an LF taken with that CR included), it is kept as LineKeptMax,
    // however it ends.
    static constexpr int64_t KeptMaxReached = LineKeptMax + 1;
    // The doublings of the run test for the longest line inside a block.
    static constexpr unsigned MaxDoublings = 5;

    // Where the scan stands, in locals while it runs.
    struct State {
        size_t base;  // the next group
        size_t limit;
        int64_t lineBase;  // the line being read begins here
        size_t lastCr;
        uint64_t lines;
        int64_t longest;
        size_t crLfFrom;  // the CR LF forms may take the groups from here on
    };

    static int64_t Kept(int64_t length) {
        return length < static_cast<int64_t>(LineKeptMax) ? length : static_cast<int64_t>(LineKeptMax);
    }

    // Whether the group at `base` is whole before the limit and has no SUB.
    static bool CleanGroupAt(const uint8_t* bytes, size_t base, size_t limit) {
        return base + ScanGroupSize <= limit && !P::HasByte(bytes + base, EndOfText);
    }

    // Where the line after the CR at `cr` begins: past the LF taken with it.
    static int64_t LineAfter(const uint8_t* bytes, size_t cr) {
        return static_cast<int64_t>(cr + 1 + (bytes[cr + 1] == LineFeed));
    }

    // Whole groups, in the cheapest form that still finds the longest line:
    // while a line inside a block can still be the longest, the forms that
    // see every line (by the number of doublings their run test takes); then
    // the one that looks only at the first line ending in each block; and
    // once every further line is kept as LineKeptMax, the count alone. Each
    // form returns when another fits better, or at a group that is not
    // whole or has a SUB. The forms are never inlined here, so that the
    // compiler keeps each loop's values in registers.
    static void TakeWholeGroups(const uint8_t* bytes, State& scan) {
        for (;;) {
            const size_t before = scan.base;
            if (scan.longest >= static_cast<int64_t>(LineKeptMax) ||
                static_cast<int64_t>(scan.base) - scan.lineBase >= static_cast<int64_t>(LineKeptMax)) {
                TakeCountOnlyGroups(bytes, scan);
            } else if (scan.longest > BlockLineMax) {
                TakeLongLineGroups(bytes, scan);
            } else {
                TakeLinesInBlocks(bytes, scan);
            }
            if (scan.base == before) return;  // a SUB in the next group, or no whole group left
        }
    }

    // While every line seen fits in a block: the CR LF forms, as far as
    // they can take the groups. A group they cannot take goes to the forms
    // that see every LF: that group alone where a line in it may be longer
    // than the longest, the next CrLfRetry bytes where it has a SUB or a CR
    // without LF (a text of lines ended by CR alone would otherwise be read
    // twice). Those forms stop there, and the CR LF forms go on.
    static void TakeLinesInBlocks(const uint8_t* bytes, State& scan) {
        if (scan.base >= scan.crLfFrom) {
            if (scan.longest >= InnerLineMax - 1) {
                TakeCrLfBlockLineGroups(bytes, scan);
            } else {
                WithDoublings<1>(Doublings(scan.longest + 2),
                                 [&]<unsigned Steps>() { TakeCrLfShortLineGroups<Steps>(bytes, scan); });
            }
            if (scan.base >= scan.crLfFrom) return;  // no whole group left
        }
        const size_t limit = scan.limit;
        if (scan.crLfFrom < limit) scan.limit = scan.crLfFrom;
        if (scan.longest >= InnerLineMax) {
            TakeBlockLineGroups<false>(bytes, scan);
        } else if (scan.longest == InnerLineMax - 1) {
            TakeBlockLineGroups<true>(bytes, scan);
        } else {
            WithDoublings<0>(Doublings(scan.longest + 1),
                             [&]<unsigned Steps>() { TakeShortLineGroups<Steps>(bytes, scan); });
        }
        scan.limit = limit;
    }

    // Runs `take`'s instance for `steps` doublings, `Steps` at the least
    // and MaxDoublings at the most: a short-line form has one for each.
    template <unsigned Steps, typename Take>
    static void WithDoublings(unsigned steps, Take take) {
        if constexpr (Steps < MaxDoublings) {
            if (steps > Steps) return WithDoublings<Steps + 1>(steps, take);
        }
        take.template operator()<Steps>();
    }

    // ---- the bytes in no line ------------------------------------------------

    // The short-line form and the next one see a block as its taken bytes, those
    // in no line (the CRs, and the LF that each CR takes), the lines being
    // the runs of the other bytes, and the line being read as the bytes
    // since the last taken one (its run).

    // The run of the line being read at `base`, where a form begins: 0 when
    // the LF there goes with a CR taken before.
    static int64_t RunAt(size_t base, int64_t lineBase) {
        return lineBase > static_cast<int64_t>(base) ? 0 : static_cast<int64_t>(base) - lineBase;
    }

    // The taken bytes of a block before the first, made from the run: the
    // byte before the line being read, none for a line of 64 bytes or more.
    static uint64_t TakenBefore(int64_t run) { return run < 64 ? (uint64_t{1} << 63) >> run : 0; }

    // The first block of a form's run is told by the scan whether the LF at
    // its start goes with a CR before (the byte before may not be the
    // text's): the bit of that byte, kept or cleared, and set.
    struct FirstByte {
        uint64_t keep;
        uint64_t taken;
    };

    static FirstByte FirstByteAt(const uint8_t* bytes, size_t base, int64_t lineBase) {
        const bool taken = bytes[base] == CarriageReturn || lineBase == static_cast<int64_t>(base) + 1;
        return FirstByte{~uint64_t{1}, taken ? uint64_t{1} : 0};
    }

    // Takes the group at `base` unless it has a SUB (false then): its taken
    // bytes, block by block, the first one's bit as `firstByte` says (the
    // first group of a run alone; it is spent then), and its CRs counted
    // into `lines`. (Always inlined, as the kernels' own part: a call for
    // each group would cost more than the group's work.)
    [[gnu::always_inline]] static bool TakeGroup(const uint8_t* bytes, size_t base, FirstByte& firstByte,
                                                 uint64_t (&taken)[GroupBlocks], uint64_t& lines) {
        bool endOfText = false;
        const int64_t crs = P::TakenInGroup(bytes + base, taken, endOfText);
        if (endOfText) return false;
        taken[0] = (taken[0] & firstByte.keep) | firstByte.taken;
        firstByte = FirstByte{~uint64_t{0}, 0};
        lines += static_cast<uint64_t>(crs);
        return true;
    }

    // Where the scan stands after a form has taken the groups up to `base`,
    // `run` bytes of the line being read before it; `tookLines`, whether it
    // took a CR.
    static void StandAt(const uint8_t* bytes, size_t base, int64_t run, bool tookLines, State& scan) {
        const size_t lastTaken = base - static_cast<size_t>(run) - 1;
        scan.lineBase = static_cast<int64_t>(base) - run;
        if (run == 0 && bytes[lastTaken] == CarriageReturn && bytes[base] == LineFeed) {
            scan.lineBase = static_cast<int64_t>(base) + 1;
        }
        if (tookLines) scan.lastCr = bytes[lastTaken] == CarriageReturn ? lastTaken : lastTaken - 1;
        scan.base = base;
    }

    // The exact longest of `longest` and the lines that end in a group with
    // the taken bytes `taken`; `run` is brought past the group.
    static int64_t MeasureTakenGroup(const uint64_t (&taken)[GroupBlocks], int64_t& run, int64_t longest) {
        for (const uint64_t block : taken) {
            if (block != 0) {
                if (Kept(run + P::TrailingZeros(block)) > longest) longest = Kept(run + P::TrailingZeros(block));
                if (LongestBetween(block) > longest) longest = LongestBetween(block);
            }
            run = RunPast(block, run);
        }
        return longest;
    }

    // The longest of the lines between consecutive taken bytes of a block.
    static int64_t LongestBetween(uint64_t taken) {
        int64_t longest = 0;
        int64_t previous = P::TrailingZeros(taken);
        for (taken &= taken - 1; taken != 0; taken &= taken - 1) {
            const int64_t next = P::TrailingZeros(taken);
            if (next - previous - 1 > longest) longest = next - previous - 1;
            previous = next;
        }
        return longest;
    }

    // ---- short lines: every line of a block may be the longest --------------

    // Whether a run is longer than the longest is tested with shifts and ORs
    // on all four blocks' masks at once; a group that fails is measured
    // line by line.

    // How many times a run is doubled in testing for a run of `length` (1 to
    // 64) bytes: the test then takes one more step, by the rest.
    static unsigned Doublings(int64_t length) {
        return static_cast<unsigned>(63 - P::LeadingZeros(static_cast<uint64_t>(length)));
    }

    // The quick test: whether no run of bytes outside `taken` that ends in
    // the group is longer than 2^Steps + rest - 1 (rest below 2^Steps), the
    // run into the first block counting the bytes since the last taken one
    // of `takenBefore`, the block before's. Inside a block: every bit from
    // that many on has a taken bit among it and that many bits below it,
    // bit i of `within` made to say whether a taken bit lies in
    // [i - 2^step + 1, i], for step = 0, 1, ... by an OR of it shifted, all
    // four blocks at once. Across the edge into each block: the bits past
    // the block before's last taken one and those before its own first, a
    // few bit scans in the other registers, beside the shifts. A block
    // without a taken bit fails that, so no run reaches further back.
    template <unsigned Steps>
    [[gnu::always_inline]] static bool RunsAtMost(const uint64_t (&taken)[GroupBlocks], uint64_t takenBefore,
                                                  unsigned rest) {
        GroupMasks within{taken[0], taken[1], taken[2], taken[3]};
#pragma GCC unroll 8
        for (unsigned step = 0; step < Steps; ++step) within |= within << (1u << step);
        // Without a doubling the longest is 0: every byte must be taken, and
        // the rest is 0.
        if constexpr (Steps > 0) within |= within << rest;
        const int64_t most = (int64_t{1} << Steps) + rest - 1;
        int64_t spare = most - P::LeadingZeros(takenBefore) - P::TrailingZeros(taken[0]);
#pragma GCC unroll 16
        for (size_t block = 1; block < GroupBlocks; ++block) {
            spare |= most - P::LeadingZeros(taken[block - 1]) - P::TrailingZeros(taken[block]);
        }
        return P::AllSetIn(within, ~uint64_t{0} << most) & (spare >= 0);
    }

    // Whole groups while the longest line seen is short enough for a longer
    // one to fit inside a block, and its length + 1 takes `Steps` doublings.
    // A group passes the quick test, or is measured: rarely, once some lines
    // have been seen. A group after one that was measured is measured too
    // while the line that runs on into it is longer than the longest (the
    // quick test needs the masks of the block before, and that line began
    // further back). A new longest ends the loop, so that the form for it is
    // chosen, and so does a line that reaches LineKeptMax.
    template <unsigned Steps>
    [[gnu::noinline]] static void TakeShortLineGroups(const uint8_t* bytes, State& scan) {
        size_t base = scan.base;
        const uint64_t linesBefore = scan.lines;
        uint64_t lines = scan.lines;
        const int64_t longest = scan.longest;
        const unsigned rest = static_cast<unsigned>(longest + 1) - (1u << Steps);
        int64_t run = RunAt(base, scan.lineBase);
        FirstByte firstByte = FirstByteAt(bytes, base, scan.lineBase);
        uint64_t takenBefore = TakenBefore(run);  // the block before's, or made from the run
        bool runInMasks = false;  // the run is in takenBefore, not yet in `run`
        bool measure = run > longest;
        for (; base + ScanGroupSize <= scan.limit; base += ScanGroupSize) {
            // Every line empty and ended by a CR alone: every byte is taken,
            // with no LF to look for.
            if (Steps == 0 && !measure &&
                P::CountInGroup(bytes + base, CarriageReturn) == static_cast<int64_t>(ScanGroupSize)) {
                lines += ScanGroupSize;
                takenBefore = ~uint64_t{0};
                runInMasks = true;
                firstByte = FirstByte{~uint64_t{0}, 0};
                continue;
            }
            uint64_t mask[GroupBlocks];
            if (!TakeGroup(bytes, base, firstByte, mask, lines)) break;
            if (!measure && RunsAtMost<Steps>(mask, takenBefore, rest)) [[likely]] {
                takenBefore = mask[GroupBlocks - 1];
                runInMasks = true;
                continue;
            }
            if (runInMasks) run = P::LeadingZeros(takenBefore);
            runInMasks = false;
            scan.longest = MeasureTakenGroup(mask, run, longest);
            if (scan.longest != longest || run >= KeptMaxReached) {
                base += ScanGroupSize;
                break;
            }
            measure = run > longest;
            takenBefore = TakenBefore(run);
        }
        if (base == scan.base) return;
        if (runInMasks) run = P::LeadingZeros(takenBefore);
        StandAt(bytes, base, run, lines > linesBefore, scan);
        scan.lines = lines;
    }

    // ---- lines up to a block long: the longest is 61 to 63 ------------------

    // Whole groups while the longest line seen is 61 to 63 bytes long: then a
    // longer line inside a block is the one line of 62 that fills a block
    // but its first and last bytes (watched for, `WatchInnerLines`, while
    // the longest is 61), and a longer line that runs into a block is the
    // first to end there. That line is the run past the block before's last
    // taken byte and the bytes before this block's first: a few bit scans,
    // each block's apart from the rest, for a block without a taken byte
    // makes the test fail. A group that fails is measured exactly; the loop
    // ends when the longest changes, or the line being read is already
    // longer.
    template <bool WatchInnerLines>
    [[gnu::noinline]] static void TakeBlockLineGroups(const uint8_t* bytes, State& scan) {
        size_t base = scan.base;
        const uint64_t linesBefore = scan.lines;
        uint64_t lines = scan.lines;
        const int64_t longest = scan.longest;
        int64_t run = RunAt(base, scan.lineBase);
        uint64_t before = TakenBefore(run);
        FirstByte firstByte = FirstByteAt(bytes, base, scan.lineBase);
        for (; base + ScanGroupSize <= scan.limit; base += ScanGroupSize) {
            uint64_t taken[GroupBlocks];
            if (!TakeGroup(bytes, base, firstByte, taken, lines)) break;
            int64_t firstMax = P::LeadingZeros(before) + P::TrailingZeros(taken[0]);
            bool innerLine = WatchInnerLines && taken[0] == InnerLineMaxTaken;
#pragma GCC unroll 16
            for (size_t block = 1; block < GroupBlocks; ++block) {
                const int64_t first = P::LeadingZeros(taken[block - 1]) + P::TrailingZeros(taken[block]);
                firstMax = first > firstMax ? first : firstMax;
                if (WatchInnerLines) innerLine |= taken[block] == InnerLineMaxTaken;
            }
            if (firstMax > longest || innerLine) [[unlikely]] {
                scan.longest = MeasureTakenGroup(taken, run, longest);
                if (scan.longest != longest || run > longest) {
                    base += ScanGroupSize;
                    break;
                }
            }
            // A group that passes, or is measured without a longer line,
            // has a taken byte in its last block.
            before = taken[GroupBlocks - 1];
            run = P::LeadingZeros(before);
        }
        if (base == scan.base) return;
        StandAt(bytes, base, run, lines > linesBefore, scan);
        scan.lines = lines;
    }

    // ---- CR LF text: every CR followed by its LF ----------------------------

    // Where every CR of a group has its LF after it, the runs of bytes that
    // are no CR are each line with the LF before it, and the CR masks alone
    // test them: no line is longer than the longest while no run is longer
    // by more than its LF. That is fewer compares than the taken bytes, and
    // the CRs are counted from the masks. The line being read at the start
    // counts as having its LF; if it has none, it is taken one byte longer
    // than it is, which may only send a group to the forms that see every
    // LF. A group that has a SUB, a CR without LF, or a line that may be
    // longer than the longest is left to those forms, and the form returns.

    static constexpr size_t CrLfRetry = size_t{1} << 16;

    // The run of the line being read at `base` where a CR LF form begins, as
    // if its LF were there.
    static int64_t CrLfRunAt(size_t base, int64_t lineBase) { return RunAt(base, lineBase) + 1; }

    // Whether a CR LF form may begin at `base`: not where the line being
    // read there, `run` bytes with its LF, is already longer than the
    // longest, or the group's first byte, which no CR LF test of a group
    // before has seen, is a SUB. Else the group is left to the other forms.
    static bool CrLfFormBeginsAt(const uint8_t* bytes, size_t base, int64_t run, State& scan) {
        if (run <= scan.longest + 1 && bytes[base] != EndOfText) return true;
        scan.crLfFrom = base + ScanGroupSize;
        return false;
    }

    // The CRs of the group at `base`; false, and the group left to the other
    // forms from `crLfFrom`, where it has a SUB or a CR without LF.
    [[gnu::always_inline]] static bool TakeCrLfGroup(const uint8_t* bytes, size_t base, uint64_t (&crs)[GroupBlocks],
                                                     State& scan) {
        bool notCrLf = false;
        P::CrsInCrLfGroup(bytes + base, crs, notCrLf);
        if (notCrLf) [[unlikely]] scan.crLfFrom = base + CrLfRetry;
        return !notCrLf;
    }

    static int64_t CrsOf(const uint64_t (&crs)[GroupBlocks]) {
        return P::CountBits(crs[0]) + P::CountBits(crs[1]) + P::CountBits(crs[2]) + P::CountBits(crs[3]);
    }

    // Where the scan stands after a CR LF form has taken the groups up to
    // `base`, and `lines` in them; every CR there has its LF.
    static void StandAfterCrLfGroups(const uint8_t* bytes, size_t base, uint64_t lines, State& scan) {
        if (lines != 0) {
            scan.lastCr = LastCrBefore(bytes, base);
            scan.lineBase = LineAfter(bytes, scan.lastCr);
        }
        scan.base = base;
        scan.lines += lines;
    }

    // As TakeShortLineGroups, on the CR masks: the run test by `Steps`
    // doublings for the longest + 2 bytes (the line, its LF and the CR).
    template <unsigned Steps>
    [[gnu::noinline]] static void TakeCrLfShortLineGroups(const uint8_t* bytes, State& scan) {
        size_t base = scan.base;
        const unsigned rest = static_cast<unsigned>(scan.longest + 2) - (1u << Steps);
        const int64_t run = CrLfRunAt(base, scan.lineBase);
        if (!CrLfFormBeginsAt(bytes, base, run, scan)) return;
        uint64_t crsBefore = TakenBefore(run);  // the block before's, or made from the run
        uint64_t lines = 0;
        for (; base + ScanGroupSize <= scan.limit; base += ScanGroupSize) {
            uint64_t crs[GroupBlocks];
            if (!TakeCrLfGroup(bytes, base, crs, scan)) break;
            if (!RunsAtMost<Steps>(crs, crsBefore, rest)) [[unlikely]] {
                scan.crLfFrom = base + ScanGroupSize;
                break;
            }
            lines += static_cast<uint64_t>(CrsOf(crs));
            crsBefore = crs[GroupBlocks - 1];
        }
        StandAfterCrLfGroups(bytes, base, lines, scan);
    }

    // As TakeBlockLineGroups, on the CR masks: with every CR's LF inside
    // the lines' runs, no line inside a block is longer than 61 bytes, and
    // the first line ending in each block is all there is to test.
    [[gnu::noinline]] static void TakeCrLfBlockLineGroups(const uint8_t* bytes, State& scan) {
        size_t base = scan.base;
        const int64_t most = scan.longest + 1;  // the longest and its LF
        const int64_t run = CrLfRunAt(base, scan.lineBase);
        if (!CrLfFormBeginsAt(bytes, base, run, scan)) return;
        uint64_t before = TakenBefore(run);
        uint64_t lines = 0;
        for (; base + ScanGroupSize <= scan.limit; base += ScanGroupSize) {
            uint64_t crs[GroupBlocks];
            if (!TakeCrLfGroup(bytes, base, crs, scan)) break;
            int64_t firstMax = P::LeadingZeros(before) + P::TrailingZeros(crs[0]);
#pragma GCC unroll 16
            for (size_t block = 1; block < GroupBlocks; ++block) {
                const int64_t first = P::LeadingZeros(crs[block - 1]) + P::TrailingZeros(crs[block]);
                firstMax = first > firstMax ? first : firstMax;
            }
            if (firstMax > most) [[unlikely]] {
                scan.crLfFrom = base + ScanGroupSize;
                break;
            }
            lines += static_cast<uint64_t>(CrsOf(crs));
            before = crs[GroupBlocks - 1];
        }
        StandAfterCrLfGroups(bytes, base, lines, scan);
    }

    // ---- long lines: only the first line ending in a block may be the longest

    // The bytes since the last CR after a block with the CRs `crs`, when
    // `run` came before it. Without a branch: whether a block has a CR is
    // what a processor cannot foretell in ordinary text.
    static int64_t RunPast(uint64_t crs, int64_t run) { return P::LeadingZeros(crs) + (crs == 0 ? run : 0); }

    // The exact length of a line that the long-line form may have overrated
    // by the LF after the CR before it: the line ends at `cr`, and `run`
    // bytes came between that CR and the block at `base`; `crSeen` tells
    // whether that CR was found in this form, or whether the line began at
    // `lineBase`.
    static int64_t LineEndingAt(const uint8_t* bytes, size_t cr, size_t base, int64_t run, bool crSeen,
                                int64_t lineBase) {
        if (!crSeen) return static_cast<int64_t>(cr) - lineBase;
        const size_t after = base - static_cast<size_t>(run);
        return static_cast<int64_t>(cr - after) - (bytes[after] == LineFeed);
    }

    // The exact longest of `longest` and the lines that end first in the
    // blocks of the group at `base`, whose CRs are `groupCrs`.
    static int64_t MeasureLongLineGroup(const uint8_t* bytes, size_t base, const uint64_t (&groupCrs)[GroupBlocks],
                                        int64_t run, bool crSeen, int64_t lineBase, int64_t longest) {
        for (size_t block = base; block < base + ScanGroupSize; block += Block) {
            const uint64_t crs = groupCrs[(block - base) / Block];
            if (crs != 0 && run + P::TrailingZeros(crs) > longest) {
                const size_t cr = block + static_cast<size_t>(P::TrailingZeros(crs));
                const int64_t length = LineEndingAt(bytes, cr, block, run, crSeen, lineBase);
                if (length > longest) longest = Kept(length);
            }
            crSeen |= crs != 0;
            run = RunPast(crs, run);
        }
        return longest;
    }

    // Whole groups, once the longest line seen is longer than any line
    // inside one block: then only the first line ending in each block can be
    // a longer one. `run` counts the bytes since the last CR, an LF after it
    // included, so that a block costs a few instructions; the quick test of
    // a group takes the longest of those first lines (a block without a CR
    // counts the line running on, which fails the test only when that line
    // is about as long as the longest already). A group that fails is
    // measured exactly; the loop ends when the longest, or the line being
    // read, reaches LineKeptMax.
    [[gnu::noinline]] static void TakeLongLineGroups(const uint8_t* bytes, State& scan) {
        size_t base = scan.base;
        const uint64_t linesBefore = scan.lines;
        uint64_t lines = scan.lines;
        int64_t longest = scan.longest;
        int64_t run = static_cast<int64_t>(base) - scan.lineBase;
        for (; base + ScanGroupSize <= scan.limit; base += ScanGroupSize) {
            uint64_t groupCrs[GroupBlocks];
            bool endOfText = false;
            P::CrsInGroup(bytes + base, groupCrs, endOfText);
            if (endOfText) break;
            int64_t next = run;
            int64_t firstMax = INT64_MIN;
#pragma GCC unroll 16
            for (const uint64_t crs : groupCrs) {
                const int64_t first = next + P::TrailingZeros(crs);
                firstMax = first > firstMax ? first : firstMax;
                lines += static_cast<uint64_t>(P::CountBits(crs));
                next = RunPast(crs, next);
            }
            if (firstMax > longest) [[unlikely]] {
                // Until a CR is found, the run is all the line being read.
                const bool crSeen = run != static_cast<int64_t>(base) - scan.lineBase;
                longest = MeasureLongLineGroup(bytes, base, groupCrs, run, crSeen, scan.lineBase, longest);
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
            scan.lineBase = LineAfter(bytes, scan.lastCr);
        }
        scan.base = base;
        scan.lines = lines;
        scan.longest = longest;
    }

    // ---- counting only: every line from here on is kept as LineKeptMax ------

    // The last CR before the block at `to`, in blocks that hold one.
    static size_t LastCrBefore(const uint8_t* bytes, size_t to) {
        size_t block = to - Block;
        uint64_t crs = P::ByteMask(bytes + block, CarriageReturn);
        while (crs == 0) {
            block -= Block;
            crs = P::ByteMask(bytes + block, CarriageReturn);
        }
        return block + 63 - static_cast<size_t>(P::LeadingZeros(crs));
    }

    // Whole groups once the longest is LineKeptMax, or the line being read
    // has reached it so that the longest will be that when the line ends:
    // only the CRs are counted, and the last one is found at the end.
    [[gnu::noinline]] static void TakeCountOnlyGroups(const uint8_t* bytes, State& scan) {
        size_t base = scan.base;
        uint64_t lines = 0;
        for (; CleanGroupAt(bytes, base, scan.limit); base += ScanGroupSize) {
#pragma GCC unroll 16
            for (size_t block = base; block < base + ScanGroupSize; block += Block) {
                lines += static_cast<uint64_t>(P::CountBits(P::ByteMask(bytes + block, CarriageReturn)));
            }
        }
        if (lines != 0) {
            scan.longest = LineKeptMax;
            scan.lastCr = LastCrBefore(bytes, base);
            scan.lineBase = LineAfter(bytes, scan.lastCr);
        }
        scan.base = base;
        scan.lines += lines;
    }
};

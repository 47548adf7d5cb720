// The line scan on bytes in memory: a table of texts, each scanned by every
// kernel, starting at every kind of place in a scan block, between bytes
// that are not the text's (CRs and SUBs before it and after it, which the
// scan must not take). Each text is scanned whole, a line at a time, and a
// few lines at a time then whole, as the pager and the count do. Every
// kernel's scan, of a line or of the rest of a text, must also end where the
// plain scan (the portable kernel, the rule itself) ends from the same
// place, with the same tally.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "line_scan.h"
#include "line_scan_kernels.h"
#include "scan_kernels.h"

void PrintTo(const NamedKernel& kernel, std::ostream* out) {
    *out << kernel.name;
}

namespace {

constexpr char Sub = 0x1A;

// A fixed run of printable bytes without CR, LF or SUB.
std::string Pattern(size_t length) {
    std::string text;
    uint32_t state = 2024;
    for (size_t n = 0; n < length; ++n) {
        state = state * 1103515245u + 12345u;
        text += static_cast<char>(0x20 + (state >> 16) % 0x5F);
    }
    return text;
}

std::string Repeat(const std::string& text, size_t times) {
    std::string repeated;
    for (size_t n = 0; n < times; ++n) repeated += text;
    return repeated;
}

struct ScanCase {
    std::string what;
    std::string text;
    std::vector<uint64_t> lines;  // the full length of each line that a CR ends
    uint64_t finalLine;           // the length of the line left at the end, without CR; 0: none
    uint64_t carried = 0;         // bytes of the first line that came before the text
};

// Lines of the given lengths, each ended by CR LF, or by CR alone every
// `crAloneEvery` lines.
ScanCase LinesOf(const std::string& what, const std::vector<uint64_t>& lengths, size_t crAloneEvery = 0) {
    ScanCase c{what, "", lengths, 0};
    const std::string line = Pattern(*std::max_element(lengths.begin(), lengths.end()));
    for (size_t n = 0; n < lengths.size(); ++n) {
        const bool crAlone = crAloneEvery != 0 && n % crAloneEvery == 0;
        c.text += line.substr(0, lengths[n]) + (crAlone ? "\r" : "\r\n");
    }
    return c;
}

std::vector<uint64_t> Ascending(uint64_t from, uint64_t to) {
    std::vector<uint64_t> lengths;
    for (uint64_t length = from; length <= to; ++length) lengths.push_back(length);
    return lengths;
}

std::vector<uint64_t> Descending(uint64_t from, uint64_t to) {
    std::vector<uint64_t> lengths = Ascending(from, to);
    std::reverse(lengths.begin(), lengths.end());
    return lengths;
}

// Lengths drawn from 0 to `longest` by a fixed-seed generator.
std::vector<uint64_t> Random(size_t count, uint64_t longest) {
    std::vector<uint64_t> lengths;
    uint64_t state = 0x9E3779B97F4A7C15ull;
    for (size_t n = 0; n < count; ++n) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        lengths.push_back(state % (longest + 1));
    }
    return lengths;
}

// Short lines with each length where the run test takes one doubling more
// or one less, with empty lines between them.
std::vector<uint64_t> DoublingEdges() {
    std::vector<uint64_t> lengths;
    for (uint64_t length : {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 61, 62, 63}) {
        lengths.insert(lengths.end(), {0, length, 1});
    }
    return lengths;
}

// `times` lines of `length`, then `moreTimes` of `moreLength`.
std::vector<uint64_t> Lines(size_t times, uint64_t length, size_t moreTimes, uint64_t moreLength) {
    std::vector<uint64_t> lengths(times, length);
    lengths.insert(lengths.end(), moreTimes, moreLength);
    return lengths;
}

// `times` lines of `length`, one of `other`, and `times` more of `length`.
std::vector<uint64_t> OneAmong(size_t times, uint64_t length, uint64_t other) {
    std::vector<uint64_t> lengths = Lines(times, length, 1, other);
    lengths.insert(lengths.end(), times, length);
    return lengths;
}

// The longest line only one byte longer than all the others, so that only
// an exact run test finds it where it lies inside a block.
ScanCase OneLonger(uint64_t length) {
    std::vector<uint64_t> lengths = Lines(12, length, 1, length + 1);
    lengths.insert(lengths.end(), 12, length);
    return LinesOf("one line of " + std::to_string(length + 1) + " among lines of " + std::to_string(length), lengths,
                   5);
}

ScanCase WithText(ScanCase c, const std::string& after, uint64_t finalLine) {
    c.text += after;
    c.finalLine = finalLine;
    return c;
}

// Lines whose CRs each fall on the last byte of a block where the text
// begins a block, the LF after each the first byte of the next: a first line
// of `first` bytes, then lines of 62.
ScanCase CrsAtBlockEnds(const std::string& what, uint64_t first, size_t count) {
    std::vector<uint64_t> lengths{first};
    lengths.insert(lengths.end(), count, 62);
    return LinesOf(what, lengths);
}

// Empty lines ended by CR alone, `before` of them, then `inner`, then more.
ScanCase EmptyLinesAround(const std::string& what, const std::string& inner, std::vector<uint64_t> innerLines,
                          size_t before = 300) {
    ScanCase c{what, std::string(before, '\r') + inner + std::string(500, '\r'), std::vector<uint64_t>(before, 0), 0};
    c.lines.insert(c.lines.end(), innerLines.begin(), innerLines.end());
    c.lines.insert(c.lines.end(), 500, 0);
    return c;
}

// Short lines, and among them lines each one byte longer than any before,
// each across the edge at one of `edges`: it begins one byte before. The
// whole-block scan takes four blocks at a time from where it starts, so that
// an edge 256 bytes on from its start is a group's, and it starts at the
// first whole block: where the text begins a block, 1 byte into one or 31,
// the text's bytes at 0, 63 and 33 are a block's first. The short lines end
// in CR LF, and are padded to each edge with lines ended by CR alone, or,
// `crLfOnly`, by CR LF too. Or: a first line of `first` bytes, and the
// longer ones beginning `lead` bytes before each edge.
ScanCase LongerLinesAcross(const std::string& what, const std::vector<size_t>& edges, bool crLfOnly = false,
                           uint64_t first = 2, size_t lead = 1) {
    ScanCase c{what, "", {}, 0};
    const auto put = [&](const std::string& line, uint64_t length) {
        c.text += line;
        c.lines.push_back(length);
    };
    if (first > 2) put(Pattern(first) + "\r\n", first);
    const auto fillTo = [&](size_t at) {
        while (c.text.size() + (crLfOnly ? 5 : 4) <= at) put("ab\r\n", 2);
        if (!crLfOnly) {
            while (c.text.size() < at) put("\r", 0);
            return;
        }
        if (at - c.text.size() == 4) put("ab\r\n", 2);
        if (at - c.text.size() == 3) put("a\r\n", 1);
        if (at - c.text.size() == 2) put("\r\n", 0);
    };
    uint64_t length = std::max<uint64_t>(first, 2);
    for (const size_t edge : edges) {
        fillTo(edge - lead);
        ++length;
        put(Pattern(length) + "\r\n", length);
    }
    fillTo(c.text.size() + 300);
    return c;
}

// After a SUB: bytes the scan must never take.
const std::string Trash = std::string(1, Sub) + "\r\n" + Pattern(70) + "\r\r\n";
// The same, where only the SUB tells them from the lines before it.
const std::string CrLfLinesAfterSub = std::string(1, Sub) + Repeat("a\r\n", 100);

const ScanCase Cases[] = {
    {"no bytes", "", {}, 0},
    {"one CR", "\r", {0}, 0},
    {"CR LF", "\r\n", {0}, 0},
    {"a line without CR", "abc", {}, 3},
    {"LF alone is a byte of the line", "a\nb\n\nc", {}, 6},
    {"CR CR LF: the second CR ends an empty line", "a\r\r\nb", {1, 0}, 1},
    {"only the first LF after a CR goes with it", "a\r\n\nb", {1}, 2},
    {"SUB ends the text", "ab" + Trash, {}, 2},
    {"SUB right after a CR", "a\r" + Trash, {1}, 0},
    {"SUB first", Trash, {}, 0},
    {"bytes next to CR, LF and SUB in value are line bytes",
     std::string("\x8D\x8A\x9A\x0C\x0E\x19\x1B\x00\xFF\x7F\r\n\x80", 13), {10}, 1},
    {"CR last in a block (where the text begins a block), its LF first in the next",
     Pattern(63) + "\r\n" + Repeat("ab\r\n", 40), Lines(1, 63, 40, 2), 0},
    LinesOf("lengths 0 to 70, CR LF", Ascending(0, 70)),
    LinesOf("lengths 70 down to 0, CR LF", Descending(0, 70)),
    LinesOf("lengths 0 to 70, some ended by CR alone", Ascending(0, 70), 3),
    LinesOf("lines of 61, 62, 63, 64 and 65 bytes", {61, 62, 63, 64, 65, 62, 63}),
    LinesOf("short lines at the edges of the run test", DoublingEdges(), 4),
    OneLonger(0),
    OneLonger(1),
    OneLonger(2),
    OneLonger(3),
    OneLonger(4),
    OneLonger(7),
    OneLonger(8),
    OneLonger(15),
    OneLonger(16),
    OneLonger(30),
    OneLonger(31),
    OneLonger(32),
    OneLonger(60),
    OneLonger(61),
    LinesOf("a longer line late among short ones", [] {
        std::vector<uint64_t> lengths = Lines(40, 2, 1, 50);
        lengths.insert(lengths.end(), 20, 2);
        lengths.push_back(51);
        return lengths;
    }()),
    LinesOf("lines longer than a block, then short ones", {100, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 300, 0, 1}),
    LinesOf("lines over 255 bytes", {300, 256, 255, 254, 1000, 0}, 2),
    LinesOf("random lines of 0 to 120 bytes", Random(300, 120), 5),
    LinesOf("random lines of 0 to 4 bytes", Random(400, 4), 7),
    WithText(LinesOf("SUB after blocks of short lines", std::vector<uint64_t>(30, 3)), "x" + Trash, 1),
    WithText(LinesOf("SUB after blocks of lines up to a block long", std::vector<uint64_t>(20, 61)), "x" + Trash, 1),
    WithText(LinesOf("SUB after blocks of long lines", {100, 150, 70}), Pattern(150) + Trash, 150),
    WithText(LinesOf("SUB far inside a line", {5}), Pattern(280) + Trash, 280),
    WithText(LinesOf("a last line without CR after long lines", {200, 90}), Pattern(77), 77),
    // Counting alone once the longest is 255, or a line has passed it.
    LinesOf("lines of 254, 255 and 256 bytes among short ones",
            [] {
                std::vector<uint64_t> lengths{3, 254, 3, 255, 3, 256};
                lengths.insert(lengths.end(), 200, 3);
                return lengths;
            }(),
            3),
    LinesOf("a line of 600 bytes, then short ones", Lines(2, 2, 1, 600), 0),
    LinesOf("a line of 600 bytes among short ones", OneAmong(150, 3, 600)),
    CrsAtBlockEnds("CRs at the ends of blocks, once the longest is 255", 319, 20),
    CrsAtBlockEnds("CRs at the ends of blocks, among long lines", 127, 20),
    WithText(LinesOf("SUB after the longest has reached 255", Lines(1, 300, 100, 5)), Pattern(20) + Trash, 20),
    WithText(LinesOf("SUB well after the longest has reached 255", Lines(1, 300, 40, 2)), Pattern(130) + Trash, 130),
    WithText(LinesOf("SUB in a line that has passed 255 bytes", Lines(30, 2, 0, 0)), Pattern(700) + Trash, 700),
    // Every line empty, then one that is not.
    EmptyLinesAround("empty lines, one CR LF among them", "\r\n", {0}),
    EmptyLinesAround("empty lines, one of one byte among them", "x\r", {1}),
    EmptyLinesAround("empty lines, an LF after the CR of one", "\n", {}),
    EmptyLinesAround("empty lines, two LFs after one of them", "\n\n\r", {1}),
    // The whole-block scan tests four blocks at a time from where it starts:
    // its first group of them ends 255 bytes (the text at the start of a
    // block) or 318 (one byte into one) into the text.
    EmptyLinesAround("empty lines, one of one byte ending a group of blocks", "x\r", {1}, 255),
    EmptyLinesAround("empty lines, one of one byte ending a group of blocks, later", "x\r", {1}, 318),
    LongerLinesAcross("short lines, longer ones across the edges of blocks and of groups of them",
                      {448, 768, 1087, 1313, 1600 + 63, 2000 + 33}),
    LongerLinesAcross("CR LF lines, longer ones across the edges of blocks and of groups of them",
                      {448, 768, 1087, 1313, 1600 + 63, 2000 + 33}, true),
    // Where the text begins a block, the whole-block scan's groups begin
    // 256 bytes apart from its first byte.
    LongerLinesAcross("CR LF lines, longer ones well across the edges of groups of blocks", {512, 1024, 1536}, true,
                      10, 6),
    LongerLinesAcross("CR LF lines up to a block long, longer ones well across the edges of groups of blocks",
                      {512, 1024}, true, 61, 40),
    // Lines that are CR LF but for one CR alone, which the line after it
    // has no LF to begin with.
    {"a CR alone last in a block, a line one byte longer after it",
     Repeat("ab\r\n", 63) + "a\r\n" + "\r" + "abc\r\n" + Repeat("ab\r\n", 100), [] {
         std::vector<uint64_t> lengths = Lines(63, 2, 1, 1);
         lengths.insert(lengths.end(), {0, 3});
         lengths.insert(lengths.end(), 100, 2);
         return lengths;
     }(),
     0},
    {"a first line of one byte, then empty CR LF lines", "a\r\n" + Repeat("\r\n", 300), Lines(1, 1, 300, 0), 0},
    // A SUB first in a group where the forms for CR LF lines begin: after a
    // line read alone (the whole-block scan then starts at the next
    // block), and where they take up again 64 KiB after a CR alone.
    {"CR LF lines, a SUB first in the block after them",
     Pattern(8) + "\r\n" + Repeat("ab\r\n", 13) + "\r\n" + CrLfLinesAfterSub, [] {
         std::vector<uint64_t> lengths = Lines(1, 8, 13, 2);
         lengths.push_back(0);
         return lengths;
     }(),
     0},
    [] {
        // The CR alone lies in the first group, which begins the text.
        ScanCase c{"a CR alone, then CR LF lines up to a SUB 64 KiB after the group of it", Repeat("ab\r\n", 25) + "\r",
                   Lines(25, 2, 1, 0), 0};
        while (c.text.size() + 4 < 65536) {
            c.text += "ab\r\n";
            c.lines.push_back(2);
        }
        c.text += "a\r\n";
        c.lines.push_back(1);
        c.text += CrLfLinesAfterSub;
        return c;
    }(),
    // Short lines, and one longer only by an LF that no CR takes.
    {"short lines, one with an LF inside", Repeat("ab\r\n", 100) + "a\nb\r\n" + Repeat("ab\r\n", 100),
     OneAmong(100, 2, 3), 0},
    {"short lines, one with an LF first", Repeat("ab\r\n", 100) + "\nab\r" + Repeat("ab\r\n", 100),
     OneAmong(100, 2, 3), 0},
    // The byte before the text is a CR that no scan took: the LF after it is
    // the first byte of a line.
    {"an LF first, after a CR that is not the text's", "\n" + Repeat("ab\r\n", 100), Lines(1, 3, 99, 2), 0},
    OneLonger(100),
    OneLonger(200),
    OneLonger(254),
    {"a line begun long before the text", "abc\r\nx", {303}, 1, 300},
    {"a line begun a little before the text", Repeat("ab\r\n", 40), Lines(1, 12, 39, 2), 0, 10},
    {"a line begun before the text, without CR", "abc", {}, 23, 20},
};

void PrintTo(const ScanCase& c, std::ostream* out) {
    *out << c.what;
}

uint16_t KeptLength(uint64_t length) {
    return static_cast<uint16_t>(std::min<uint64_t>(length, LineKeptMax));
}

uint16_t Longest(const ScanCase& c) {
    uint16_t longest = KeptLength(c.finalLine);
    for (uint64_t length : c.lines) longest = std::max(longest, KeptLength(length));
    return longest;
}

// The text lies at `offset` in a buffer of whole blocks, the bytes around it
// CRs and SUBs, never an LF right after it.
struct Placed {
    std::vector<uint8_t> memory;
    uint8_t* bytes;
    size_t offset;
    size_t end;    // past the text
    size_t limit;  // the first SUB, else the end
};

Placed Place(const std::string& text, size_t shift) {
    Placed placed;
    placed.memory.resize(text.size() + 6 * ScanBlockSize);
    const auto address = reinterpret_cast<uintptr_t>(placed.memory.data());
    placed.bytes = placed.memory.data() + (ScanBlockSize - address % ScanBlockSize) % ScanBlockSize;
    for (size_t n = 0; n + ScanBlockSize < placed.memory.size(); ++n) placed.bytes[n] = n % 3 == 0 ? Sub : '\r';
    placed.offset = 2 * ScanBlockSize + shift;
    std::memcpy(placed.bytes + placed.offset, text.data(), text.size());
    placed.end = placed.offset + text.size();
    placed.limit = placed.offset + std::min(text.find(Sub), text.size());
    return placed;
}

// The kernel under test ended where the plain scan did, with the same tally.
void ExpectAsPlain(const LineScan& scan, const LineTally& tally, const LineScan& plain, const LineTally& plainTally) {
    EXPECT_EQ(scan.next, plain.next) << "as the plain scan";
    EXPECT_EQ(scan.limit, plain.limit) << "as the plain scan";
    EXPECT_EQ(scan.lineBase, plain.lineBase) << "as the plain scan";
    EXPECT_EQ(scan.lastCr, plain.lastCr) << "as the plain scan";
    EXPECT_EQ(tally.lines, plainTally.lines) << "as the plain scan";
    EXPECT_EQ(tally.longest, plainTally.longest) << "as the plain scan";
}

// ScanAllLines with the kernel under test, held to the plain scan from the
// same place.
void ScanRest(const Placed& placed, LineScan& scan, LineTally& tally) {
    LineScan plain = scan;
    LineTally plainTally = tally;
    PortableLineScan.scanAllLines(placed.bytes, plain, plainTally);
    ScanAllLines(placed.bytes, scan, tally);
    ExpectAsPlain(scan, tally, plain, plainTally);
}

// ScanNextLine with the kernel under test, held to the plain scan.
void ScanOne(const Placed& placed, LineScan& scan, LineTally& tally) {
    LineScan plain = scan;
    LineTally plainTally = tally;
    PortableLineScan.scanNextLine(placed.bytes, plain, plainTally);
    ScanNextLine(placed.bytes, scan, tally);
    ExpectAsPlain(scan, tally, plain, plainTally);
}

LineScan Start(const Placed& placed, const ScanCase& c) {
    return LineScan{placed.offset, placed.end, static_cast<int64_t>(placed.offset) - static_cast<int64_t>(c.carried),
                    0};
}

// Where a text begins in its block: at its start, just after, in the
// middle, at its last byte.
constexpr size_t Shifts[] = {0, 1, 31, 63};

class LineScanTest : public ::testing::TestWithParam<std::tuple<NamedKernel, ScanCase>> {
protected:
    void SetUp() override {
        const NamedKernel& kernel = std::get<0>(GetParam());
        if (!UseScanKernel(kernel.kernel)) {
            GTEST_SKIP() << "this build or this processor has no " << kernel.name << " kernel";
        }
    }
    const ScanCase& Case() const { return std::get<1>(GetParam()); }

    // Runs `check` on the case's text placed at each of the shifts, up to
    // the first that fails.
    template <typename Check>
    void AtEachShift(Check check) const {
        for (const size_t shift : Shifts) {
            SCOPED_TRACE("the text begins " + std::to_string(shift) + " bytes into a block");
            check(Place(Case().text, shift));
            if (HasFailure()) return;
        }
    }
};

TEST_P(LineScanTest, WholeTextCountsAndMeasuresEveryLine) {
    const ScanCase& c = Case();
    AtEachShift([&](const Placed& placed) {
        LineScan scan = Start(placed, c);
        LineTally tally;
        ScanRest(placed, scan, tally);
        EXPECT_EQ(tally.lines, c.lines.size());
        EXPECT_EQ(scan.limit, placed.limit) << "the first SUB, else the end";
        EXPECT_EQ(scan.next, scan.limit);
        EXPECT_EQ(ScanFinalLine(scan, tally), c.finalLine) << "where the line after the last CR begins";
        EXPECT_EQ(tally.longest, Longest(c));
        EXPECT_EQ(tally.lines, c.lines.size() + (c.finalLine > 0));
        EXPECT_EQ(ScanFinalLine(scan, tally), 0u) << "the final line is taken once";
    });
}

TEST_P(LineScanTest, OneLineAtATimeFindsEachEnd) {
    const ScanCase& c = Case();
    AtEachShift([&](const Placed& placed) {
        LineScan scan = Start(placed, c);
        LineTally tally;
        for (size_t n = 0; n < c.lines.size(); ++n) {
            SCOPED_TRACE("line " + std::to_string(n));
            const int64_t lineBase = scan.lineBase;
            ScanOne(placed, scan, tally);
            ASSERT_EQ(tally.lines, n + 1);
            ASSERT_EQ(placed.bytes[scan.lastCr], '\r');
            EXPECT_EQ(static_cast<int64_t>(scan.lastCr) - lineBase, static_cast<int64_t>(c.lines[n]));
            EXPECT_EQ(scan.next, scan.lastCr + 1);
        }
        ScanOne(placed, scan, tally);
        EXPECT_EQ(tally.lines, c.lines.size()) << "no line after the last CR";
        EXPECT_EQ(scan.next, placed.limit);
        EXPECT_EQ(ScanFinalLine(scan, tally), c.finalLine);
    });
}

// Some lines read one at a time, then the rest counted: the same lines,
// the same longest, the same last CR and the same line left at the end.
TEST_P(LineScanTest, SomeLinesThenTheRestAgree) {
    const ScanCase& c = Case();
    AtEachShift([&](const Placed& placed) {
        LineScan whole = Start(placed, c);
        LineTally wholeTally;
        ScanRest(placed, whole, wholeTally);
        // In a text of many lines, the first thousand and every thousandth
        // after them.
        for (size_t first = 1; first <= c.lines.size(); first += first < 1000 ? 1 : 1000) {
            SCOPED_TRACE(std::to_string(first) + " lines first");
            LineScan scan = Start(placed, c);
            LineTally tally;
            for (size_t n = 0; n < first; ++n) ScanOne(placed, scan, tally);
            ScanRest(placed, scan, tally);
            ASSERT_EQ(tally.lines, c.lines.size());
            EXPECT_EQ(tally.longest, wholeTally.longest);
            EXPECT_EQ(scan.lastCr, whole.lastCr);
            EXPECT_EQ(scan.lineBase, whole.lineBase);
            EXPECT_EQ(scan.limit, placed.limit);
            EXPECT_EQ(ScanFinalLine(scan, tally), c.finalLine);
            if (HasFailure()) return;
        }
    });
}

INSTANTIATE_TEST_SUITE_P(
    Table, LineScanTest, ::testing::Combine(::testing::ValuesIn(NamedKernels), ::testing::ValuesIn(Cases)),
    [](const ::testing::TestParamInfo<LineScanTest::ParamType>& info) {
        return std::string(std::get<0>(info.param).name) + "_Case" + std::to_string(info.index % std::size(Cases));
    });

// The best kernel is one this processor runs, and no better one runs.
TEST(LineScanKernels, TheBestIsTheBestThatRunsHere) {
    EXPECT_TRUE(UseScanKernel(ScanKernel::Portable)) << "the portable kernel runs everywhere";
    const ScanKernel best = BestScanKernel();
    for (const NamedKernel& named : NamedKernels) {  // best first
        if (named.kernel == best) {
            EXPECT_TRUE(UseScanKernel(best)) << named.name;
            return;
        }
        EXPECT_FALSE(UseScanKernel(named.kernel)) << named.name << " runs here, better than the best";
    }
    FAIL() << "the best kernel has no name";
}

// The run on an emulated processor says which kernel it must get.
TEST(LineScanKernels, TheExpectedKernelIsChosen) {
    const char* expected = std::getenv("EXPECTED_SCAN_KERNEL");
    if (expected == nullptr) GTEST_SKIP() << "EXPECTED_SCAN_KERNEL is set by the run on an emulated processor";
    const auto named = std::find_if(std::begin(NamedKernels), std::end(NamedKernels),
                                    [&](const NamedKernel& k) { return k.kernel == BestScanKernel(); });
    ASSERT_NE(named, std::end(NamedKernels));
    EXPECT_STREQ(named->name, expected);
}

}  // namespace

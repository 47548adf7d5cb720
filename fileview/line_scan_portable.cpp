// The plain scan, a byte at a time: the rule itself, in plain C++ for every
// processor. It is the portable kernel, and it takes the edges of a text
// for the others; the tests and the fuzzer hold the other kernels to it.
#include "line_scan_kernels.h"

namespace {

constexpr uint8_t CarriageReturn = 0x0D;
constexpr uint8_t LineFeed = 0x0A;
constexpr uint8_t EndOfText = 0x1A;  // SUB

}  // namespace

void PlainScan(const uint8_t* bytes, size_t to, bool oneLine, LineScan& scan, LineTally& tally) {
    for (size_t at = scan.next; at < to; ++at) {
        if (bytes[at] == EndOfText) {
            scan.limit = scan.next = at;
            return;
        }
        if (bytes[at] != CarriageReturn) continue;
        const int64_t length = static_cast<int64_t>(at) - scan.lineBase;
        const auto kept = static_cast<uint16_t>(length < static_cast<int64_t>(LineKeptMax) ? length : LineKeptMax);
        ++tally.lines;
        if (kept > tally.longest) tally.longest = kept;
        scan.lastCr = at;
        // The LF right after the CR goes with it; the loop passes it as a byte
        // of no line, for it is neither a CR nor a SUB.
        scan.lineBase = static_cast<int64_t>(at + 1 + (bytes[at + 1] == LineFeed));
        if (oneLine) {
            scan.next = at + 1;
            return;
        }
    }
    scan.next = to;
}

namespace {

void PlainScanAllLines(const uint8_t* bytes, LineScan& scan, LineTally& tally) {
    PlainScan(bytes, scan.limit, false, scan, tally);
}

void PlainScanNextLine(const uint8_t* bytes, LineScan& scan, LineTally& tally) {
    PlainScan(bytes, scan.limit, true, scan, tally);
}

}  // namespace

const LineScanKernel PortableLineScan{PlainScanAllLines, PlainScanNextLine};

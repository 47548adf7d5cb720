// The line scan's kernels, among which line_scan.cpp chooses. The plain scan
// (line_scan_portable.cpp) is the rule itself; the other kernels find the
// lines a block at a time (line_scan_blocks.h), with their processor's
// vector compares or with 64-bit words in plain C++, each in a file of its
// own with its instructions allowed in that file alone, and leave the edges
// of a text to the plain scan.
#pragma once

#include <cstddef>
#include <cstdint>

#include "line_scan.h"

// A byte at a time: takes the lines that the CRs in [next, to) end (`to` at
// most the limit), or only the first one when `oneLine`; afterwards `next`
// is `to`, or just past the CR of that one line. A SUB before `to` becomes
// the limit and `next`.
void PlainScan(const uint8_t* bytes, size_t to, bool oneLine, LineScan& scan, LineTally& tally);

struct LineScanKernel {
    void (*scanAllLines)(const uint8_t* bytes, LineScan& scan, LineTally& tally);
    void (*scanNextLine)(const uint8_t* bytes, LineScan& scan, LineTally& tally);
};

extern const LineScanKernel PortableLineScan;
extern const LineScanKernel WordsLineScan;
extern const LineScanKernel Sse2LineScan;  // x86-64 only, as the next
extern const LineScanKernel Avx2LineScan;

// The line scan's kernels: each is built in a file of its own from
// line_scan_body.h, with its processor's instructions allowed in that file
// alone; line_scan.cpp chooses among them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "line_scan.h"

// The bytes the whole-block scan tests for a SUB at once: four blocks.
inline constexpr size_t ScanGroupSize = 4 * ScanBlockSize;

struct LineScanKernel {
    void (*scanAllLines)(const uint8_t* bytes, LineScan& scan, LineTally& tally);
    void (*scanNextLine)(const uint8_t* bytes, LineScan& scan, LineTally& tally);
};

extern const LineScanKernel PortableLineScan;
extern const LineScanKernel Sse2LineScan;  // x86-64 only, as the next
extern const LineScanKernel Avx2LineScan;

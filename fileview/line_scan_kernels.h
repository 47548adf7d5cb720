// The line scan's kernels: each is built in a file of its own from
// line_scan_body.h, with its processor's instructions allowed in that file
// alone; line_scan.cpp chooses among them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "line_scan.h"

// The bytes the whole-block scan tests for a SUB at once: four blocks.
inline constexpr size_t ScanGroupSize = 4 * ScanBlockSize;

// The 64-bit masks of a group's blocks side by side, lowest first, in the
// compiler's vector type: worked on at once, in the widest registers that a
// kernel's processor has. (Passed by reference: a vector passed by value
// would be passed differently with and without the 32-byte registers.)
using GroupMasks [[gnu::vector_size(ScanGroupSize / ScanBlockSize * sizeof(uint64_t))]] = uint64_t;

struct LineScanKernel {
    void (*scanAllLines)(const uint8_t* bytes, LineScan& scan, LineTally& tally);
    void (*scanNextLine)(const uint8_t* bytes, LineScan& scan, LineTally& tally);
};

extern const LineScanKernel PortableLineScan;
extern const LineScanKernel Sse2LineScan;  // x86-64 only, as the next
extern const LineScanKernel Avx2LineScan;

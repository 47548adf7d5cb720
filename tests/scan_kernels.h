// The line scan's kernels by name, for the tests that run over each of them.
#pragma once

#include "line_scan.h"

struct NamedKernel {
    ScanKernel kernel;
    const char* name;
};

inline constexpr NamedKernel NamedKernels[] = {
    {ScanKernel::Avx2, "avx2"},
    {ScanKernel::Sse2, "sse2"},
    {ScanKernel::Words, "words"},
    {ScanKernel::Portable, "portable"},
};

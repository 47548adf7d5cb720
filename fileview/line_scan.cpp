// The line scan's entry points, and the choice of its kernel: the best one
// this processor runs, found from the processor's own feature bits when the
// first scan is made, so that one program runs on every processor of its
// kind and each uses what it has.
#include "line_scan.h"

#include <iterator>

#include "line_scan_kernels.h"

#if defined(LINE_SCAN_X86_KERNELS)
#include <cpuid.h>
#endif

namespace {

struct KernelRow {
    ScanKernel kernel;
    const LineScanKernel& code;
    bool (*runsHere)();  // whether this processor runs it
};

bool EveryProcessor() {
    return true;
}

#if defined(LINE_SCAN_X86_KERNELS)
// The compilers' feature test knows no LZCNT (clang's): the processor says
// it in extended leaf 80000001h.
bool HasLzcnt() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    return __get_cpuid(0x80000001u, &eax, &ebx, &ecx, &edx) != 0 && (ecx & bit_LZCNT) != 0;
}

// AVX2 counts only when the system saves the 32-byte registers too, which
// the feature test checks.
bool RunsAvx2Kernel() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
           __builtin_cpu_supports("popcnt") && HasLzcnt();
}
#endif

// Best first.
const KernelRow Kernels[] = {
#if defined(LINE_SCAN_X86_KERNELS)
    {ScanKernel::Avx2, Avx2LineScan, RunsAvx2Kernel},  // Haswell, Excavator and later
    {ScanKernel::Sse2, Sse2LineScan, EveryProcessor},  // every x86-64
#endif
    // Where no vector kernel is built or runs: any other processor, and a
    // build without vector instructions.
    {ScanKernel::Words, WordsLineScan, EveryProcessor},
    // The rule itself, slower than the words: chosen by the tests alone.
    {ScanKernel::Portable, PortableLineScan, EveryProcessor},
};

const KernelRow& BestRow() {
    for (const KernelRow& row : Kernels) {
        if (row.runsHere()) return row;
    }
    return Kernels[std::size(Kernels) - 1];  // never: the last one runs everywhere
}

const KernelRow* Active = nullptr;  // chosen at the first scan

const KernelRow& ActiveRow() {
    if (Active == nullptr) Active = &BestRow();
    return *Active;
}

}  // namespace

void ScanAllLines(const uint8_t* bytes, LineScan& scan, LineTally& tally) {
    ActiveRow().code.scanAllLines(bytes, scan, tally);
}

void ScanNextLine(const uint8_t* bytes, LineScan& scan, LineTally& tally) {
    ActiveRow().code.scanNextLine(bytes, scan, tally);
}

uint64_t ScanFinalLine(LineScan& scan, LineTally& tally) {
    const int64_t length = static_cast<int64_t>(scan.limit) - scan.lineBase;
    if (length <= 0) return 0;
    ++tally.lines;
    const auto kept = static_cast<uint16_t>(length < static_cast<int64_t>(LineKeptMax) ? length : LineKeptMax);
    if (kept > tally.longest) tally.longest = kept;
    scan.lineBase = static_cast<int64_t>(scan.limit);
    return static_cast<uint64_t>(length);
}

ScanKernel BestScanKernel() {
    return BestRow().kernel;
}

bool UseScanKernel(ScanKernel kernel) {
    for (const KernelRow& row : Kernels) {
        if (row.kernel == kernel && row.runsHere()) {
            Active = &row;
            return true;
        }
    }
    return false;
}

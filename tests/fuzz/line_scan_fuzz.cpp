// Any bytes, placed anywhere in a block: each kernel's scan of every line,
// and of the next line, ends where the plain scan (the portable kernel, the
// rule itself) ends, with the same tally, from the start of the text and
// from after each of its first lines; also with a line begun before the
// text, as after a refill of the reader's buffer.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include "line_scan.h"
#include "line_scan_kernels.h"

namespace {

constexpr ScanKernel Kernels[] = {ScanKernel::Words, ScanKernel::Sse2, ScanKernel::Avx2};

bool Same(const LineScan& a, const LineTally& aTally, const LineScan& b, const LineTally& bTally) {
    return a.next == b.next && a.limit == b.limit && a.lineBase == b.lineBase && a.lastCr == b.lastCr &&
           aTally.lines == bTally.lines && aTally.longest == bTally.longest;
}

// The rest of the text scanned from where `scan` stands, by the kernel and
// by the plain scan; then the next line, the same way, which moves `scan`.
void ExpectSameRestAndNext(const uint8_t* bytes, LineScan& scan, LineTally& tally) {
    LineScan plain = scan;
    LineTally plainTally = tally;
    PortableLineScan.scanAllLines(bytes, plain, plainTally);
    LineScan rest = scan;
    LineTally restTally = tally;
    ScanAllLines(bytes, rest, restTally);
    if (!Same(rest, restTally, plain, plainTally)) std::abort();
    plain = scan;
    plainTally = tally;
    PortableLineScan.scanNextLine(bytes, plain, plainTally);
    ScanNextLine(bytes, scan, tally);
    if (!Same(scan, tally, plain, plainTally)) std::abort();
}

}  // namespace

// The first byte says which kernel; the second where in a block the text
// begins (its low six bits) and whether its first line began before it (the
// top bit); then the text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 60000) return 0;
    const ScanKernel kernel = Kernels[data[0] % std::size(Kernels)];
    if (!UseScanKernel(kernel)) return 0;  // not in this build, or not run by this processor
    const size_t offset = ScanBlockSize + (data[1] & 63);
    const int64_t carried = (data[1] & 0x80) != 0 ? 200 : 0;
    const uint8_t* const text = data + 2;
    const size_t length = size - 2;
    // The text between CRs and SUBs, never an LF right after it.
    std::vector<uint8_t> memory(length + 4 * ScanBlockSize);
    const auto address = reinterpret_cast<uintptr_t>(memory.data());
    uint8_t* const bytes = memory.data() + (ScanBlockSize - address % ScanBlockSize) % ScanBlockSize;
    for (size_t n = 0; n + ScanBlockSize < memory.size(); ++n) bytes[n] = n % 2 == 0 ? 0x1A : 0x0D;
    std::memcpy(bytes + offset, text, length);
    const size_t end = offset + length;

    LineScan scan{offset, end, static_cast<int64_t>(offset) - carried, 0};
    LineTally tally;
    for (int line = 0; line < 8 && scan.next < scan.limit; ++line) ExpectSameRestAndNext(bytes, scan, tally);
    ExpectSameRestAndNext(bytes, scan, tally);
    return 0;
}

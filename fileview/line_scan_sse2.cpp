// The line scan with 16-byte compares: SSE2, which every x86-64 processor
// has.
#include <immintrin.h>

#include "line_scan_kernels.h"

namespace {

// Bit i of the result is set when byte i of the lane equals the wanted byte. The load needs a
// 16-byte aligned address.
inline uint64_t LaneMask(const __m128i* lane, __m128i wanted) {
    return static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_load_si128(lane), wanted)));
}

inline uint64_t ByteMask(const uint8_t* block, uint8_t value) {
    const __m128i wanted = _mm_set1_epi8(static_cast<char>(value));
    const __m128i* lanes = reinterpret_cast<const __m128i*>(block);
    // Widened to 64 bits before shifting, each lane lands at 16 times its index: a match at byte
    // 37 is bit 5 of lane 2, so bit 32 + 5.
    return LaneMask(lanes, wanted) | LaneMask(lanes + 1, wanted) << 16 | LaneMask(lanes + 2, wanted) << 32 |
           LaneMask(lanes + 3, wanted) << 48;
}

// Tells whether, not where: the compares are ORed together, so one movemask serves the whole
// group.
inline bool HasByte(const uint8_t* group, uint8_t value) {
    const __m128i wanted = _mm_set1_epi8(static_cast<char>(value));
    const __m128i* lanes = reinterpret_cast<const __m128i*>(group);
    __m128i equal = _mm_cmpeq_epi8(_mm_load_si128(lanes), wanted);
#pragma GCC unroll 16
    for (size_t lane = 1; lane < ScanGroupSize / sizeof(__m128i); ++lane) {
        equal = _mm_or_si128(equal, _mm_cmpeq_epi8(_mm_load_si128(lanes + lane), wanted));
    }
    return _mm_movemask_epi8(equal) != 0;
}

// One clear bit in one of the four masks is enough to make this false.
inline bool AllBitsSet(const GroupMasks& masks) {
    return (masks[0] & masks[1] & masks[2] & masks[3]) == ~uint64_t{0};
}

}  // namespace

#include "line_scan_body.h"

const LineScanKernel Sse2LineScan{ScanBuffer<false>, ScanBuffer<true>};

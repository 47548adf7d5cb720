// The line scan with 16-byte compares: SSE2, which every x86-64 processor
// has.
#include <immintrin.h>

#include "line_scan_blocks.h"

namespace {

struct Sse2 {
    static uint64_t LaneMask(const __m128i* lane, __m128i wanted) {
        return static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_load_si128(lane), wanted)));
    }

    static uint64_t ByteMask(const uint8_t* block, uint8_t value) {
        const __m128i wanted = _mm_set1_epi8(static_cast<char>(value));
        const __m128i* lanes = reinterpret_cast<const __m128i*>(block);
        return LaneMask(lanes, wanted) | LaneMask(lanes + 1, wanted) << 16 | LaneMask(lanes + 2, wanted) << 32 |
               LaneMask(lanes + 3, wanted) << 48;
    }

    static bool HasByte(const uint8_t* group, uint8_t value) {
        const __m128i wanted = _mm_set1_epi8(static_cast<char>(value));
        const __m128i* lanes = reinterpret_cast<const __m128i*>(group);
        __m128i equal = _mm_cmpeq_epi8(_mm_load_si128(lanes), wanted);
#pragma GCC unroll 16
        for (size_t lane = 1; lane < ScanGroupSize / sizeof(__m128i); ++lane) {
            equal = _mm_or_si128(equal, _mm_cmpeq_epi8(_mm_load_si128(lanes + lane), wanted));
        }
        return _mm_movemask_epi8(equal) != 0;
    }

    static bool AllBitsSet(const GroupMasks& masks) {
        return (masks[0] & masks[1] & masks[2] & masks[3]) == ~uint64_t{0};
    }

    // The bit-scan instructions leave their result undefined for no bit.
    static int64_t TrailingZeros(uint64_t bits) { return bits == 0 ? 64 : __builtin_ctzll(bits); }
    static int64_t LeadingZeros(uint64_t bits) { return bits == 0 ? 64 : __builtin_clzll(bits); }

    // Without the POPCNT instruction the compiler would make a library call of it.
    static int64_t CountBits(uint64_t bits) {
        bits -= (bits >> 1) & 0x5555555555555555ull;
        bits = (bits & 0x3333333333333333ull) + ((bits >> 2) & 0x3333333333333333ull);
        bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0Full;
        return static_cast<int64_t>((bits * 0x0101010101010101ull) >> 56);
    }
};

}  // namespace

const LineScanKernel Sse2LineScan{BlockScan<Sse2>::ScanAllLines, BlockScan<Sse2>::ScanNextLine};

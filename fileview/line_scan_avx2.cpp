// The line scan with 32-byte compares and the bit instructions: AVX2, BMI
// (tzcnt, andn), BMI2 (shifts by a count in any register), LZCNT and
// POPCNT, as processors since about 2013 have.
// This file alone is built with them; line_scan.cpp runs it only where the
// processor says it has them all.
#include <immintrin.h>

#include "line_scan_blocks.h"

#if !defined(__AVX2__) || !defined(__BMI__) || !defined(__BMI2__) || !defined(__LZCNT__) || !defined(__POPCNT__)
#error "line_scan_avx2.cpp is built with -mavx2 -mbmi -mbmi2 -mlzcnt -mpopcnt"
#endif

namespace {

struct Avx2 {
    static uint64_t ByteMask(const uint8_t* block, uint8_t value) {
        const __m256i wanted = _mm256_set1_epi8(static_cast<char>(value));
        const __m256i* lanes = reinterpret_cast<const __m256i*>(block);
        const auto low =
            static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_load_si256(lanes), wanted)));
        const auto high =
            static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_load_si256(lanes + 1), wanted)));
        return low | uint64_t{high} << 32;
    }

    static bool HasByte(const uint8_t* group, uint8_t value) {
        const __m256i wanted = _mm256_set1_epi8(static_cast<char>(value));
        const __m256i* lanes = reinterpret_cast<const __m256i*>(group);
        __m256i equal = _mm256_cmpeq_epi8(_mm256_load_si256(lanes), wanted);
#pragma GCC unroll 16
        for (size_t lane = 1; lane < ScanGroupSize / sizeof(__m256i); ++lane) {
            equal = _mm256_or_si256(equal, _mm256_cmpeq_epi8(_mm256_load_si256(lanes + lane), wanted));
        }
        return _mm256_testz_si256(equal, equal) == 0;
    }

    static bool AllBitsSet(const GroupMasks& masks) {
        const __m256i bits = reinterpret_cast<__m256i>(masks);
        return _mm256_testc_si256(bits, _mm256_set1_epi64x(-1)) != 0;
    }

    // The instructions' own builtins, which give 64 for no bit: the compiler
    // then does not branch on a zero.
    static int64_t TrailingZeros(uint64_t bits) { return static_cast<int64_t>(__builtin_ia32_tzcnt_u64(bits)); }
    static int64_t LeadingZeros(uint64_t bits) { return static_cast<int64_t>(__builtin_ia32_lzcnt_u64(bits)); }
    static int64_t CountBits(uint64_t bits) { return __builtin_popcountll(bits); }
};

}  // namespace

const LineScanKernel Avx2LineScan{BlockScan<Avx2>::ScanAllLines, BlockScan<Avx2>::ScanNextLine};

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

constexpr char CarriageReturn = 0x0D;
constexpr char LineFeed = 0x0A;
constexpr char EndOfText = 0x1A;  // SUB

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

    // The masks of each block of the group, `laneMask` making each half's
    // from its 32 bytes (and the address they are at), and whether it found
    // a byte that stops the group (a SUB, or what else its caller stops on),
    // marked in `stops`: the bytes are read once for both. (Always inlined,
    // as what calls it: a call for each group would cost more than the
    // group's work.)
    template <typename LaneMask>
    [[gnu::always_inline]] static bool MaskEachBlock(const uint8_t* group, uint64_t (&masks)[GroupBlocks],
                                                     LaneMask laneMask) {
        __m256i stops = _mm256_setzero_si256();
        const auto lane = [&](const uint8_t* at) {
            const __m256i bytes = _mm256_load_si256(reinterpret_cast<const __m256i*>(at));
            return uint64_t{laneMask(bytes, at, stops)};
        };
#pragma GCC unroll 16
        for (size_t block = 0; block < GroupBlocks; ++block) {
            const uint8_t* at = group + block * ScanBlockSize;
            masks[block] = lane(at) | lane(at + 32) << 32;
        }
        return _mm256_testz_si256(stops, stops) == 0;
    }

    // Its CRs, and its LFs whose byte before (one byte further back, read
    // unaligned) is a CR, as one mask; the CRs also counted in each byte
    // lane (at most 8), summed at the end.
    [[gnu::always_inline]] static int64_t TakenInGroup(const uint8_t* group, uint64_t (&taken)[GroupBlocks],
                                                       bool& endOfText) {
        const __m256i cr = _mm256_set1_epi8(CarriageReturn);
        const __m256i lf = _mm256_set1_epi8(LineFeed);
        __m256i count = _mm256_setzero_si256();
        endOfText = MaskEachBlock(group, taken, [&](__m256i bytes, const uint8_t* at, __m256i& stops) {
            stops = _mm256_or_si256(stops, Subs(bytes));
            const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at - 1));
            const __m256i crs = _mm256_cmpeq_epi8(bytes, cr);
            count = _mm256_sub_epi8(count, crs);
            const __m256i linefeedAfterCr =
                _mm256_and_si256(_mm256_cmpeq_epi8(bytes, lf), _mm256_cmpeq_epi8(before, cr));
            return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(crs, linefeedAfterCr)));
        });
        return Sum(count);
    }

    [[gnu::always_inline]] static void CrsInGroup(const uint8_t* group, uint64_t (&crs)[GroupBlocks],
                                                  bool& endOfText) {
        const __m256i cr = _mm256_set1_epi8(CarriageReturn);
        endOfText = MaskEachBlock(group, crs, [&](__m256i bytes, const uint8_t*, __m256i& stops) {
            stops = _mm256_or_si256(stops, Subs(bytes));
            return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, cr)));
        });
    }

    // Its CRs; the bytes one byte further on (read unaligned) tell both
    // tests that stop the group: each is compared with what it must be
    // after a CR (an LF) or must not be after any other byte (a SUB), and
    // the compares after the CRs are turned over.
    [[gnu::always_inline]] static void CrsInCrLfGroup(const uint8_t* group, uint64_t (&crs)[GroupBlocks],
                                                      bool& notCrLf) {
        const __m256i cr = _mm256_set1_epi8(CarriageReturn);
        const __m256i lf = _mm256_set1_epi8(LineFeed);
        const __m256i sub = _mm256_set1_epi8(EndOfText);
        notCrLf = MaskEachBlock(group, crs, [&](__m256i bytes, const uint8_t* at, __m256i& stops) {
            const __m256i after = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 1));
            const __m256i lineCrs = _mm256_cmpeq_epi8(bytes, cr);
            const __m256i told = _mm256_cmpeq_epi8(after, _mm256_blendv_epi8(sub, lf, lineCrs));
            stops = _mm256_or_si256(stops, _mm256_xor_si256(told, lineCrs));
            return static_cast<uint32_t>(_mm256_movemask_epi8(lineCrs));
        });
    }

    static __m256i Subs(__m256i bytes) { return _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(EndOfText)); }

    // Each byte lane counts its matches (at most 8), and the lanes are
    // summed at the end: no mask leaves the vector registers.
    static int64_t CountInGroup(const uint8_t* group, uint8_t value) {
        const __m256i wanted = _mm256_set1_epi8(static_cast<char>(value));
        const __m256i* lanes = reinterpret_cast<const __m256i*>(group);
        __m256i count = _mm256_setzero_si256();
#pragma GCC unroll 16
        for (size_t lane = 0; lane < ScanGroupSize / sizeof(__m256i); ++lane) {
            count = _mm256_sub_epi8(count, _mm256_cmpeq_epi8(_mm256_load_si256(lanes + lane), wanted));
        }
        return Sum(count);
    }

    // The byte lanes' counts (at most 255 each), summed.
    static int64_t Sum(__m256i counts) {
        const __m256i sums = _mm256_sad_epu8(counts, _mm256_setzero_si256());
        const __m128i pair = _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
        return _mm_cvtsi128_si64(pair) + _mm_extract_epi64(pair, 1);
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

    static bool AllSetIn(const GroupMasks& masks, uint64_t bits) {
        const __m256i lanes = reinterpret_cast<__m256i>(masks);
        return _mm256_testc_si256(lanes, _mm256_set1_epi64x(static_cast<int64_t>(bits))) != 0;
    }

    // The instructions' own builtins, which give 64 for no bit: the compiler
    // then does not branch on a zero.
    static int64_t TrailingZeros(uint64_t bits) { return static_cast<int64_t>(__builtin_ia32_tzcnt_u64(bits)); }
    static int64_t LeadingZeros(uint64_t bits) { return static_cast<int64_t>(__builtin_ia32_lzcnt_u64(bits)); }
    static int64_t CountBits(uint64_t bits) { return __builtin_popcountll(bits); }
};

}  // namespace

const LineScanKernel Avx2LineScan{BlockScan<Avx2>::ScanAllLines, BlockScan<Avx2>::ScanNextLine};

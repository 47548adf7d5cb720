// The line scan with 16-byte compares: SSE2, which every x86-64 processor
// has.
#include <immintrin.h>

#include "line_scan_blocks.h"

namespace {

constexpr char CarriageReturn = 0x0D;
constexpr char LineFeed = 0x0A;
constexpr char EndOfText = 0x1A;  // SUB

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

    // The masks of each block of the group, `laneMask` making each quarter's
    // from its 16 bytes (and the address they are at), and whether it found
    // a byte that stops the group (a SUB, or what else its caller stops on),
    // marked in `stops`: the bytes are read once for both. (Always inlined,
    // as what calls it: a call for each group would cost more than the
    // group's work.)
    template <typename LaneMask>
    [[gnu::always_inline]] static bool MaskEachBlock(const uint8_t* group, uint64_t (&masks)[GroupBlocks],
                                                     LaneMask laneMask) {
        __m128i stops = _mm_setzero_si128();
#pragma GCC unroll 16
        for (size_t block = 0; block < GroupBlocks; ++block) {
            uint64_t mask = 0;
#pragma GCC unroll 4
            for (size_t lane = 0; lane < 4; ++lane) {
                const uint8_t* at = group + block * ScanBlockSize + 16 * lane;
                const __m128i bytes = _mm_load_si128(reinterpret_cast<const __m128i*>(at));
                mask |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(laneMask(bytes, at, stops)))} << (16 * lane);
            }
            masks[block] = mask;
        }
        return _mm_movemask_epi8(stops) != 0;
    }

    // Its CRs, and its LFs whose byte before (one byte further back, read
    // unaligned) is a CR, as one mask; the CRs also counted in each byte
    // lane (at most 16), summed at the end.
    [[gnu::always_inline]] static int64_t TakenInGroup(const uint8_t* group, uint64_t (&taken)[GroupBlocks],
                                                       bool& endOfText) {
        const __m128i cr = _mm_set1_epi8(CarriageReturn);
        const __m128i lf = _mm_set1_epi8(LineFeed);
        __m128i count = _mm_setzero_si128();
        endOfText = MaskEachBlock(group, taken, [&](__m128i bytes, const uint8_t* at, __m128i& stops) {
            stops = _mm_or_si128(stops, Subs(bytes));
            const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at - 1));
            const __m128i crs = _mm_cmpeq_epi8(bytes, cr);
            count = _mm_sub_epi8(count, crs);
            return _mm_or_si128(crs, _mm_and_si128(_mm_cmpeq_epi8(bytes, lf), _mm_cmpeq_epi8(before, cr)));
        });
        return Sum(count);
    }

    [[gnu::always_inline]] static void CrsInGroup(const uint8_t* group, uint64_t (&crs)[GroupBlocks],
                                                  bool& endOfText) {
        const __m128i cr = _mm_set1_epi8(CarriageReturn);
        endOfText = MaskEachBlock(group, crs, [&](__m128i bytes, const uint8_t*, __m128i& stops) {
            stops = _mm_or_si128(stops, Subs(bytes));
            return _mm_cmpeq_epi8(bytes, cr);
        });
    }

    // Its CRs; the bytes one byte further on (read unaligned) tell both
    // tests that stop the group: a SUB, or no LF after a CR.
    [[gnu::always_inline]] static void CrsInCrLfGroup(const uint8_t* group, uint64_t (&crs)[GroupBlocks],
                                                      bool& notCrLf) {
        const __m128i cr = _mm_set1_epi8(CarriageReturn);
        const __m128i lf = _mm_set1_epi8(LineFeed);
        notCrLf = MaskEachBlock(group, crs, [&](__m128i bytes, const uint8_t* at, __m128i& stops) {
            const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 1));
            const __m128i lineCrs = _mm_cmpeq_epi8(bytes, cr);
            const __m128i crWithoutLf = _mm_andnot_si128(_mm_cmpeq_epi8(after, lf), lineCrs);
            stops = _mm_or_si128(stops, _mm_or_si128(Subs(after), crWithoutLf));
            return lineCrs;
        });
    }

    static __m128i Subs(__m128i bytes) { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(EndOfText)); }

    // Each byte lane counts its matches (at most 16), and the lanes are
    // summed at the end.
    static int64_t CountInGroup(const uint8_t* group, uint8_t value) {
        const __m128i wanted = _mm_set1_epi8(static_cast<char>(value));
        const __m128i* lanes = reinterpret_cast<const __m128i*>(group);
        __m128i count = _mm_setzero_si128();
#pragma GCC unroll 16
        for (size_t lane = 0; lane < ScanGroupSize / sizeof(__m128i); ++lane) {
            count = _mm_sub_epi8(count, _mm_cmpeq_epi8(_mm_load_si128(lanes + lane), wanted));
        }
        return Sum(count);
    }

    // The byte lanes' counts (at most 255 each), summed.
    static int64_t Sum(__m128i counts) {
        const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
        return _mm_cvtsi128_si64(sums) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums));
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

    static bool AllSetIn(const GroupMasks& masks, uint64_t bits) {
        return (masks[0] & masks[1] & masks[2] & masks[3] & bits) == bits;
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

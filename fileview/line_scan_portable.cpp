// The line scan in plain C++, for any processor: eight bytes at a time in a
// 64-bit word.
#include <bit>
#include <cstring>

#include "line_scan_kernels.h"

namespace {

// A byte equal to `value` becomes 80h and every other byte 00h (exactly: no
// carry crosses a byte), then the eight flags are gathered into one byte by
// a multiplication.
inline uint64_t ByteMask(const uint8_t* block, uint8_t value) {
    constexpr uint64_t Low7 = 0x7F7F7F7F7F7F7F7Full;
    const uint64_t pattern = 0x0101010101010101ull * value;
    uint64_t mask = 0;
    for (int word = 0; word < 8; ++word) {
        uint64_t bytes;
        std::memcpy(&bytes, block + 8 * word, 8);
        if constexpr (std::endian::native == std::endian::big) bytes = __builtin_bswap64(bytes);
        const uint64_t diff = bytes ^ pattern;
        const uint64_t equal = ~(((diff & Low7) + Low7) | diff | Low7);
        mask |= (((equal >> 7) * 0x0102040810204080ull) >> 56) << (8 * word);
    }
    return mask;
}

// A word minus 01h in each byte borrows into the top bit of a byte that
// was zero: whether some byte of the word is zero, not which.
inline bool HasByte(const uint8_t* group, uint8_t value) {
    constexpr uint64_t Ones = 0x0101010101010101ull;
    const uint64_t pattern = Ones * value;
    uint64_t zeroBytes = 0;
#pragma GCC unroll 32
    for (size_t word = 0; word < ScanGroupSize / 8; ++word) {
        uint64_t bytes;
        std::memcpy(&bytes, group + 8 * word, 8);
        const uint64_t diff = bytes ^ pattern;
        zeroBytes |= (diff - Ones) & ~diff;
    }
    return (zeroBytes & Ones << 7) != 0;
}

inline bool AllBitsSet(const GroupMasks& masks) {
    return (masks[0] & masks[1] & masks[2] & masks[3]) == ~uint64_t{0};
}

}  // namespace

#include "line_scan_body.h"

const LineScanKernel PortableLineScan{ScanBuffer<false>, ScanBuffer<true>};

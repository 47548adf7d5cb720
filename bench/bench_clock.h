// What the benchmarks share: the clock they time with, and the fixed-seed
// generator their files are made from (the same files on every machine).
#pragma once

#include <cstdint>
#include <ctime>

inline double Now() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// xorshift64: small, fast, and the same sequence everywhere.
inline uint64_t NextRandom(uint64_t& state) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
}

// The one clock the terminal side reads: the monotonic one, which a change
// of the date does not move, in nanoseconds; and a span of it as the waits
// take it.
#pragma once

#include <time.h>

#include <cstdint>

inline constexpr int64_t NanosecondsPerSecond = int64_t{1000} * 1000 * 1000;
inline constexpr int64_t NanosecondsPerMillisecond = int64_t{1000} * 1000;

inline int64_t MonotonicNanoseconds() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * NanosecondsPerSecond + now.tv_nsec;
}

// `nanoseconds`, at least 0, as a ppoll timeout.
inline struct timespec TimespecOf(int64_t nanoseconds) {
    return timespec{static_cast<time_t>(nanoseconds / NanosecondsPerSecond),
                    static_cast<long>(nanoseconds % NanosecondsPerSecond)};
}

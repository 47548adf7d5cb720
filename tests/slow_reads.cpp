// For the end-to-end tests, loaded into a program with LD_PRELOAD: reads of
// regular files made as slow as a slow disk's, so that a count of a file of
// known size lasts long enough to be watched, whatever the machine's speed.
// Reads of anything else (the terminal, pipes) are left alone. Set in the
// environment:
//   SLOW_READ_BYTES        the most bytes one read of a regular file gives
//   SLOW_READ_MS           the pause before each such read, in milliseconds
//   SLOW_READ_FAILS_AFTER  when set, reads after that many fail with EIO,
//                          as a disk that goes bad
#include <dlfcn.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

using ReadFunction = ssize_t (*)(int, void*, size_t);

long Setting(const char* name, long otherwise) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::atol(value) : otherwise;
}

// Sleeps the whole pause, whatever signals cut it short: a disk read does
// not end early for a signal either.
void Pause(long milliseconds) {
    struct timespec until;
    clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_sec += milliseconds / 1000;
    until.tv_nsec += milliseconds % 1000 * 1000000L;
    if (until.tv_nsec >= 1000000000L) {
        until.tv_nsec -= 1000000000L;
        ++until.tv_sec;
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

long ReadsDone = 0;

}  // namespace

extern "C" ssize_t read(int descriptor, void* buffer, size_t count) {
    static const auto real = reinterpret_cast<ReadFunction>(dlsym(RTLD_NEXT, "read"));
    struct stat status;
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) return real(descriptor, buffer, count);
    const long failsAfter = Setting("SLOW_READ_FAILS_AFTER", -1);
    if (failsAfter >= 0 && ReadsDone >= failsAfter) {
        errno = EIO;
        return -1;
    }
    ++ReadsDone;
    Pause(Setting("SLOW_READ_MS", 0));
    const auto most = static_cast<size_t>(Setting("SLOW_READ_BYTES", static_cast<long>(count)));
    return real(descriptor, buffer, count < most ? count : most);
}

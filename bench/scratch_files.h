// The files a benchmark generates: made in a directory of its own in $TMPDIR
// (or /tmp) and removed with it when the benchmark ends, whether it ends
// normally, by a failure (exit) or by Ctrl-C or another ending signal, so
// that an interrupted run leaves no gigabyte behind.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

namespace scratch {

constexpr int MostFiles = 4;
inline char Directory[256];
inline char Files[MostFiles][512];
inline volatile sig_atomic_t FileCount = 0;  // the files named so far

// Only unlink and rmdir: safe in a signal handler.
inline void RemoveAll() {
    for (int n = 0; n < FileCount; ++n) unlink(Files[n]);
    if (Directory[0] != '\0') rmdir(Directory);
}

inline void RemoveAndEnd(int signal) {
    RemoveAll();
    ::signal(signal, SIG_DFL);
    raise(signal);
}

}  // namespace scratch

// Makes the directory (once) and returns the path of `name` in it, which is
// removed at the end; exits with a message when the directory cannot be made.
inline const char* ScratchFile(const char* name) {
    using namespace scratch;
    if (Directory[0] == '\0') {
        const char* base = std::getenv("TMPDIR");
        std::snprintf(Directory, sizeof Directory, "%s/bench.XXXXXX", base != nullptr && *base != '\0' ? base : "/tmp");
        if (mkdtemp(Directory) == nullptr) {
            std::perror("cannot make the benchmark's directory");
            std::exit(1);
        }
        std::atexit(RemoveAll);
        for (const int ending : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) signal(ending, RemoveAndEnd);
    }
    if (FileCount == MostFiles) {
        std::fprintf(stderr, "more than %d benchmark files\n", MostFiles);
        std::exit(1);
    }
    std::snprintf(Files[FileCount], sizeof Files[FileCount], "%s/%s", Directory, name);
    const char* path = Files[FileCount];
    FileCount = FileCount + 1;
    return path;
}

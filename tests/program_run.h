// How the end-to-end harnesses run a program in a terminal: the scripts
// around it, which leave its pid, the terminal's settings before and after,
// and its exit status in files of the run's own directory; and the waits,
// for those files and for what a terminal's screen shows.
#pragma once

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

inline void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// In `directory`: cmd.sh runs `command` (exec'd, so that its pid is the
// program's), and run.sh, what the terminal runs, runs `preamble`, then
// cmd.sh between two `stty -g`, then waits, so that the terminal stays open
// for the screen to be read after the program has ended.
inline void WriteProgramScripts(const std::string& directory, const std::string& command,
                                const std::string& preamble) {
    const std::string& d = directory;
    WriteFile(d + "/cmd.sh", command + "\n");
    WriteFile(d + "/run.sh", preamble +
                                 "stty -g > " + d + "/before\n"
                                 "sh -c 'echo $$ > " + d + "/pid; exec sh " + d + "/cmd.sh'\n"
                                 "status=$?\n"
                                 "stty -g > " + d + "/after\n"
                                 "echo $status > " + d + "/status\n"
                                 "exec sleep 100000\n");
}

// Takes a look with `look` until `done` holds for it or `limit` has passed,
// `interval` between looks; returns the last look.
template <typename Look, typename Done>
auto LookUntil(Look look, Done done, std::chrono::milliseconds limit, std::chrono::milliseconds interval) {
    const auto end = std::chrono::steady_clock::now() + limit;
    auto seen = look();
    while (!done(seen) && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(interval);
        seen = look();
    }
    return seen;
}

// Whether the file at `path` came within `limit`. Its writer writes it in one
// go, but not atomically: a short wait after it appears lets that finish.
inline bool WaitForFile(const std::string& path, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (access(path.c_str(), F_OK) != 0) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return true;
}

// What the tests ask of the system around them: whether a tool is on the
// PATH, and a shell command's output and exit status.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

// The tool's file as the PATH finds it, followed through its links; "" when
// absent.
inline std::string FindOnPath(const std::string& tool) {
    const char* path = std::getenv("PATH");
    const std::string folders = path != nullptr ? path : "/usr/bin:/bin";
    for (size_t start = 0; start <= folders.size();) {
        const size_t end = std::min(folders.find(':', start), folders.size());
        const std::string folder = folders.substr(start, end - start);
        const std::filesystem::path candidate = std::filesystem::path(folder.empty() ? "." : folder) / tool;
        if (access(candidate.c_str(), X_OK) == 0) return std::filesystem::canonical(candidate).string();
        start = end + 1;
    }
    return "";
}

inline bool OnPath(const std::string& tool) { return !FindOnPath(tool).empty(); }

struct ShellRun {
    std::string output;  // its standard output
    int status;          // its exit status; -1 when it could not start or did not exit
};

// Runs `command` by the shell; its standard error stays the test's unless
// the command sends it on.
inline ShellRun RunShell(const std::string& command) {
    ShellRun run{"", -1};
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[4096];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.output.append(buffer, got);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

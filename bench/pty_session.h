// Runs a program on a pseudo-terminal of a given size, as a user's terminal
// would: key bytes go in, and what the program sends back is read, counted
// and timed. For benchmarks of what a screen update costs on the line.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <string>

struct PtySession {
    int master = -1;            // our end of the pseudo-terminal
    pid_t child = -1;           // the program
    size_t received = 0;        // bytes the program has sent so far, in all
    std::string recent;         // the last bytes received, for marker searches
    std::string* transcript = nullptr;  // when set, every byte received is added to it
};

// What one read-until-quiet saw.
struct PtyOutput {
    size_t bytes = 0;           // bytes received during the call
    double seconds = 0;         // from the call's start to the last byte received
    bool markerSeen = false;    // the marker, when one was given, came
};

// Starts `argv[0]` (a path, or a name looked up on PATH) with its arguments (null-terminated) on a new terminal of
// `columns` x `rows`, with `environment` entries ("NAME=value", null
// terminated) added to the ones it inherits. Returns false when it cannot.
bool StartPty(PtySession& session, const char* const* argv, int columns = 80, int rows = 25,
              const char* const* environment = nullptr);

// Writes all the bytes as typed keys; what the program sends back meanwhile
// is read and counted, so neither side can block the other.
bool SendPty(PtySession& session, const std::string& bytes);

// Reads until nothing has come for `quiet`, or `marker` (when not empty) has
// appeared in what came, or `limit` has passed.
PtyOutput ReadUntilQuiet(PtySession& session, std::chrono::milliseconds quiet, const std::string& marker = "",
                         std::chrono::milliseconds limit = std::chrono::seconds(30));

// Waits for the program to end, reading what it still sends; its exit
// status, 128 + the signal for a program a signal ended, -1 on time-out.
// `usage`, when given, receives the resources the program used (its peak
// memory among them).
int WaitPtyExit(PtySession& session, std::chrono::milliseconds limit = std::chrono::seconds(10),
                rusage* usage = nullptr);

// Kills a program still running and closes the terminal.
void ClosePty(PtySession& session);

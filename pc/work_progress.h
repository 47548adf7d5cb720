// What a long read of a file has done so far: a record the work keeps up to
// date between its steps (a block read, a line taken; never per byte), for
// whoever shows its progress to read at any moment.
#pragma once

#include <cstdint>

#include "text.h"

enum class WorkStep : uint8_t {
    Opening,           // opening the file `name`
    WaitingForWriter,  // opening `name`, a named pipe that has no writer yet
    Reading,           // reading it: `bytesRead` and `lines` so far
};

// Every field starts as zero, so that a record inside a program's global
// file takes no room in the executable.
struct WorkProgress {
    WorkStep step = WorkStep::Opening;
    ByteView name;            // the file's name as typed, code page 775; empty: standard input
    uint64_t bytesRead = 0;   // since reading began
    uint64_t lines = 0;       // taken since reading began
    bool sizeKnown = false;   // a regular file or a block device
    uint64_t size = 0;        // when known: the bytes from where reading began to the end
};

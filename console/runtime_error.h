// The run-time error report: "Runtime error 002 at 0001:0003." and CR LF on
// standard output, then the error code as exit status.
#pragma once

#include <cstdint>

#include "dos_error.h"

// Where a failure happened: segment names the module, offset the operation.
// The values are fixed so that a user can tell which step failed.
struct ErrorLocation {
    uint16_t segment;
    uint16_t offset;
};

// The programs' own steps add theirs, each module a segment of its own.
namespace Location {
// console, both programs
inline constexpr ErrorLocation KeyboardRead{0x0003, 0x0001};
inline constexpr ErrorLocation ScreenWrite{0x0003, 0x0002};
}  // namespace Location

// Writes the report (through the screen when standard output is this same
// terminal, as plain bytes otherwise) and ends the program with `code`.
[[noreturn]] void RuntimeError(DosError code, ErrorLocation where);

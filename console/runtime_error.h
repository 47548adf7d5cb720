// How the program ends: by itself, or after a failure with the run-time
// error report ("Runtime error 002 at 0001:0003." and CR LF on standard
// output) and the error code as exit status.
#pragma once

#include <cstdint>

#include "dos_error.h"
#include "error_segments.h"

// Where a failure happened: segment names the part of the program, offset
// the operation. The values are fixed so that a user can tell which step
// failed. This project's programs take their segments from the registry in
// error_segments.h; a program of its own numbers its parts with any segment
// but the console's.
struct ErrorLocation {
    uint16_t segment;
    uint16_t offset;
};

// The console's own operations, in both programs; each program lists its
// own steps beside its code.
namespace Location {
inline constexpr ErrorLocation KeyboardRead{ErrorSegmentNumber(ErrorSegment::Console), 0x0001};  // a key read failed
inline constexpr ErrorLocation ScreenWrite{ErrorSegmentNumber(ErrorSegment::Console), 0x0002};   // a write to the terminal failed
inline constexpr ErrorLocation TerminalLost{ErrorSegmentNumber(ErrorSegment::Console), 0x0003};  // it hung up (SIGHUP, or seen while a file is read)
}  // namespace Location

// Writes the report (into the screen's cells when standard output is this
// same terminal, and then nowhere if the terminal is gone; as plain bytes
// otherwise) and ends the program with `code`.
[[noreturn]] void RuntimeError(DosError code, ErrorLocation where);

// Brings the terminal up to date, restores it as it was, and exits with
// `status`, all in a short while even if the terminal does not read. A
// terminal that does not take the screen makes a normal end (0) a failed
// screen write; an end that reports something already (the break, a
// run-time error) keeps its status.
[[noreturn]] void EndProgram(int status);

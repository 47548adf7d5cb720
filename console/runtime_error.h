// How the program ends: by itself, or after a failure with the run-time
// error report ("Runtime error 002 at 0001:0003." and CR LF on standard
// output) and the error code as exit status.
#pragma once

#include <cstdint>

// Where a failure happened: segment names the module, offset the operation.
// The values are fixed so that a user can tell which step failed.
struct ErrorLocation {
    uint16_t segment;
    uint16_t offset;
};

// The console's own operations, in both programs; each program lists its
// own steps beside its code.
namespace Location {
inline constexpr ErrorLocation KeyboardRead{0x0003, 0x0001};  // a key read failed
inline constexpr ErrorLocation ScreenWrite{0x0003, 0x0002};   // a write to the terminal failed
inline constexpr ErrorLocation TerminalLost{0x0003, 0x0003};  // it hung up (SIGHUP, or seen during long work)
}  // namespace Location

inline constexpr uint8_t ErrorDeviceWrite = 160;  // 150 + write fault
inline constexpr uint8_t ErrorDeviceRead = 161;   // 150 + read fault

// The DOS file services' error code for an errno value; never 0.
uint8_t DosErrorCode(int errnoValue);

// Writes the report (into the screen's cells when standard output is this
// same terminal, and then nowhere if the terminal is gone; as plain bytes
// otherwise) and ends the program with `code`.
[[noreturn]] void RuntimeError(uint8_t code, ErrorLocation where);

// Brings the terminal up to date, gives it back as it was, and exits with
// `status`, all in a short while even if the terminal does not read. A
// terminal that does not take the screen makes a normal end (0) a failed
// screen write; an end that reports something already (the break, a
// run-time error) keeps its status.
[[noreturn]] void EndProgram(int status);

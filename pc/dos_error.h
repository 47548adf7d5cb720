// The DOS file services' error codes: what a failed operation reports, and
// the exit status it ends the program with. Every value returned must be
// looked at: a failure is never dropped.
#pragma once

#include <cstdint>

enum class [[nodiscard]] DosError : uint8_t {
    None = 0,                // success
    FileNotFound = 2,        // no file of that name in its directory
    PathNotFound = 3,        // a directory on the way to the file is missing or not a directory
    TooManyOpenFiles = 4,    // no descriptor left, for this process or the system
    AccessDenied = 5,        // refused: permissions, a directory, or any failure without a code of its own
    InvalidHandle = 6,       // the file is not open
    InvalidName = 123,       // a name the file system cannot take, too long say
    DeviceWriteFault = 160,  // 150 + the device's write fault: the terminal took no more output
    DeviceReadFault = 161,   // 150 + the device's read fault: a read failed in the device, or the terminal is gone
};

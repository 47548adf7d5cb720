// errno values as the DOS file services' error codes.
#include <cerrno>
#include <cstdint>

#include "runtime_error.h"

namespace {

struct ErrnoCode {
    int errnoValue;
    uint8_t code;
};

constexpr ErrnoCode ErrnoCodes[] = {
    {ENOENT, 2},          // file not found (a missing directory is told apart by the caller)
    {ENOTDIR, 3},         // path not found: a part of the path is not a directory
    {EMFILE, 4},          // too many open files: this process's limit
    {ENFILE, 4},          // too many open files: the system's limit
    {EACCES, 5},          // access denied: permissions
    {EPERM, 5},           // access denied: the operation is not allowed
    {EISDIR, 5},          // access denied: a directory is not a file to read
    {ENAMETOOLONG, 123},  // invalid name: too long
    {EILSEQ, 123},        // invalid name: the file system cannot store it
};

// What any other failure is: never a success. EIO is not in the table: only
// the caller knows whether a read (161) or a write (160) failed.
constexpr uint8_t OtherFailure = 5;

}  // namespace

uint8_t DosErrorCode(int errnoValue) {
    for (const ErrnoCode& row : ErrnoCodes) {
        if (row.errnoValue == errnoValue) return row.code;
    }
    return OtherFailure;
}

// errno values as the DOS file services' error codes.
#include "file_errors.h"

#include <cerrno>

namespace {

struct ErrnoCode {
    int errnoValue;
    DosError code;
};

constexpr ErrnoCode ErrnoCodes[] = {
    {ENOENT, DosError::FileNotFound},        // the caller tells a missing directory apart
    {ENOTDIR, DosError::PathNotFound},       // a part of the path is not a directory
    {EMFILE, DosError::TooManyOpenFiles},    // this process's limit
    {ENFILE, DosError::TooManyOpenFiles},    // the system's limit
    {EACCES, DosError::AccessDenied},        // permissions
    {EPERM, DosError::AccessDenied},         // the operation is not allowed
    {EISDIR, DosError::AccessDenied},        // a directory is not a file to read
    {ENAMETOOLONG, DosError::InvalidName},   // too long
    {EILSEQ, DosError::InvalidName},         // the file system cannot store it
    {EBADF, DosError::InvalidHandle},        // the descriptor is not open: a standard stream closed
};

// What any other failure is: never a success. EIO is not in the table: only
// the caller knows whether a read or a write failed.
constexpr DosError OtherFailure = DosError::AccessDenied;

}  // namespace

DosError DosErrorFromErrno(int errnoValue) {
    for (const ErrnoCode& row : ErrnoCodes) {
        if (row.errnoValue == errnoValue) return row.code;
    }
    return OtherFailure;
}

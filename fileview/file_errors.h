// The file services' error codes for what the system reports: the one table
// from errno values to DOS codes.
#pragma once

#include "dos_error.h"

// The DOS code for an errno value; never DosError::None. A missing file and
// a missing directory both give ENOENT, and a failed read or write both EIO:
// the caller, who knows which, tells them apart.
[[nodiscard]] DosError DosErrorFromErrno(int errnoValue);

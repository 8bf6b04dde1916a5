// The DOS error number that stands for each of the system's errors.
#pragma once

namespace quelm {

// The DOS error number that stands for a POSIX errno: 162, a general failure,
// for those that DOS has no number for.
int DosErrorFromErrno(int error_number);

}  // namespace quelm

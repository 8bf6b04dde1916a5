// The DOS error number that stands for each of the system's errors.
#pragma once

namespace quelm {

// The DOS error number that stands for a Windows error code (GetLastError),
// most of which are DOS's own: 162, a general failure, for the others.
int DosErrorFromWindowsError(unsigned long error);

}  // namespace quelm

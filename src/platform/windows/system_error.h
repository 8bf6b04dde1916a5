// The system's error codes in the terms the portable code speaks: the errno
// values that its messages name (through strerror), so that a fault reads the
// same on every system.
#pragma once

namespace quelm {

// The errno value nearest to a Windows error code (GetLastError); EIO for
// those that have none.
int ErrnoFromWindowsError(unsigned long error);

}  // namespace quelm

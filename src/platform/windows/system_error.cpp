/*
 * Looks a Windows error code up in a fixed table and gives back the errno value beside it.
 */
#include "platform/windows/system_error.h"

#include <windows.h>

#include <cerrno>

namespace quelm {

namespace {

struct ErrorToErrno {
  DWORD error;
  int error_number;
};

// Each code stands here once, so the order of the rows does not matter. Several codes may share
// one errno: a sharing or lock violation reads as EACCES, just as denied access does.
constexpr ErrorToErrno kErrnos[] = {
    {ERROR_FILE_NOT_FOUND, ENOENT},
    {ERROR_PATH_NOT_FOUND, ENOENT},
    {ERROR_INVALID_NAME, ENOENT},
    {ERROR_BAD_NETPATH, ENOENT},
    {ERROR_DIRECTORY, ENOTDIR},
    {ERROR_TOO_MANY_OPEN_FILES, EMFILE},
    {ERROR_ACCESS_DENIED, EACCES},
    {ERROR_SHARING_VIOLATION, EACCES},
    {ERROR_LOCK_VIOLATION, EACCES},
    {ERROR_PRIVILEGE_NOT_HELD, EPERM},
    {ERROR_FILE_EXISTS, EEXIST},
    {ERROR_ALREADY_EXISTS, EEXIST},
    {ERROR_DISK_FULL, ENOSPC},
    {ERROR_HANDLE_DISK_FULL, ENOSPC},
    {ERROR_WRITE_PROTECT, EROFS},
    {ERROR_NOT_READY, ENXIO},
    {ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG},
    {ERROR_INVALID_HANDLE, EBADF},
    {ERROR_NOT_ENOUGH_MEMORY, ENOMEM},
    {ERROR_OUTOFMEMORY, ENOMEM},
};

}  // namespace

int ErrnoFromWindowsError(unsigned long error) {
  for (const ErrorToErrno& entry : kErrnos) {
    if (entry.error == error) return entry.error_number;
  }
  // ERROR_SUCCESS has no row either, so a code of 0 also comes out as EIO.
  return EIO;
}

}  // namespace quelm

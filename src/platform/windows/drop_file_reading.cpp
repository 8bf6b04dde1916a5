// The drop file's bytes, read from the disk for the parser.
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/drop_file.h"
#include "platform/windows/system_error.h"
#include "platform/windows/wide_text.h"

namespace quelm {

namespace {

// The result is always false, so a caller can fill the message and fail in one statement. EINVAL
// is how ReadDropFile reports a name that IsPlainFile turned down.
bool Refuse(const char* path, int error, char* message, std::size_t size) {
  std::snprintf(message, size, "quelm: cannot read drop file %s: %s", path,
                error == EINVAL ? "not a regular file" : std::strerror(error));
  return false;
}

// A folder, a device or a pipe of the name is no drop file, and reading a
// pipe could hang the start.
bool IsPlainFile(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION information{};
  return GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &information) &&
         (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

bool ReadDropFile(const char* path, DropFacts& facts, char* message, std::size_t size) {
  wchar_t wide[kWidePathLimit];
  if (!Widen(path, wide, kWidePathLimit)) return Refuse(path, ENAMETOOLONG, message, size);
  // Backup semantics let a folder be opened too, so that IsPlainFile refuses it as no regular file
  // instead of the open failing with an access error. Sharing everything lets the read go on
  // beside a program that still has the file open.
  HANDLE file =
      CreateFileW(wide, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return Refuse(path, ErrnoFromWindowsError(GetLastError()), message, size);
  }
  if (!IsPlainFile(file)) {
    CloseHandle(file);
    return Refuse(path, EINVAL, message, size);
  }
  char text[kDropFileLimit];
  std::size_t length = 0;
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file, text + length, static_cast<DWORD>(sizeof text - length), &got, nullptr)) {
      // The error is fetched before CloseHandle, which may overwrite it.
      const DWORD error = GetLastError();
      CloseHandle(file);
      return Refuse(path, ErrnoFromWindowsError(error), message, size);
    }
    if (got == 0) break;
    length += got;
    // A file that exactly fills the buffer is refused as well. Otherwise the next ReadFile would
    // ask for zero bytes, and its empty result would pass for the end of the file.
    if (length == sizeof text) {
      CloseHandle(file);
      std::snprintf(message, size, "quelm: drop file %s is too large", path);
      return false;
    }
  }
  CloseHandle(file);
  return ParseDropFile(path, text, length, facts, message, size);
}

}  // namespace quelm

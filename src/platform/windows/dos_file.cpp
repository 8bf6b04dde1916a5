// The forms' file services over the Windows file calls. Every handle shares
// reading, writing and deleting, as a file opened twice on Unix does, so that
// the backup can be renamed into place and a sysop can read a form while it
// is written; the form's hold on its file is a byte-range lock instead.
#include "platform/dos_file.h"

#include <windows.h>

#include <cerrno>
#include <cstdio>

#include "platform/code_address.h"
#include "platform/windows/dos_errors.h"
#include "platform/windows/system_error.h"
#include "platform/windows/wide_text.h"

namespace quelm {

namespace {

struct ErrorToDos {
  DWORD error;
  int dos_error;
};

// Most of the system's error codes are DOS's own.
constexpr ErrorToDos kDosErrors[] = {
    {ERROR_FILE_NOT_FOUND, kDosFileNotFound},
    {ERROR_PATH_NOT_FOUND, kDosPathNotFound},
    {ERROR_INVALID_NAME, kDosPathNotFound},
    {ERROR_DIRECTORY, kDosPathNotFound},
    {ERROR_FILENAME_EXCED_RANGE, kDosPathNotFound},
    {ERROR_BAD_NETPATH, kDosPathNotFound},
    {ERROR_TOO_MANY_OPEN_FILES, kDosTooManyOpenFiles},
    {ERROR_ACCESS_DENIED, kDosAccessDenied},
    {ERROR_SHARING_VIOLATION, kDosAccessDenied},
    {ERROR_LOCK_VIOLATION, kDosAccessDenied},
    {ERROR_FILE_EXISTS, kDosAccessDenied},
    {ERROR_ALREADY_EXISTS, kDosAccessDenied},
    {ERROR_CANT_ACCESS_FILE, kDosAccessDenied},
    {ERROR_CANT_RESOLVE_FILENAME, kDosAccessDenied},
    {ERROR_DELETE_PENDING, kDosAccessDenied},
    {ERROR_DISK_FULL, kDosDiskFull},
    {ERROR_HANDLE_DISK_FULL, kDosDiskFull},
    {ERROR_FILE_TOO_LARGE, kDosDiskFull},
    {ERROR_WRITE_PROTECT, kDosWriteProtected},
    {ERROR_NOT_READY, kDosDriveNotReady},
    {ERROR_DEV_NOT_EXIST, kDosDriveNotReady},
};

// A lock on one byte far past the end of any form: Windows' locks keep other
// handles from the bytes they cover, so the lock covers none that is written.
constexpr DWORD kLockOffsetHigh = 0x40000000;
// The file systems that cannot lock: there the file is used as it is.
constexpr DWORD kNoLocks[] = {ERROR_NOT_SUPPORTED, ERROR_INVALID_FUNCTION, ERROR_INVALID_PARAMETER};
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kCopyBlock = 4096;
constexpr std::size_t kLongestName = 1024;

// A handle is a multiple of four whose lowest bits the system leaves to the
// program: bit 0 marks one opened for appending, whose every write goes to
// the end.
constexpr int kAppendBit = 1;

HANDLE SystemHandle(DosHandle handle) {
  return LongToHandle(static_cast<int>(handle) & ~3);
}

bool Appends(DosHandle handle) {
  return (static_cast<int>(handle) & kAppendBit) != 0;
}

DosHandle Handed(HANDLE handle, bool appending) {
  return static_cast<DosHandle>(HandleToLong(handle) | (appending ? kAppendBit : 0));
}

DosResult Failure(DWORD error, std::uintptr_t location) {
  return {DosErrorFromWindowsError(error), location};
}

// A symbolic link or a junction: the names that stand for another file.
// Other reparse points (files kept in the cloud, deduplicated ones) are the
// file itself.
bool IsLink(HANDLE handle) {
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag)) return false;
  return (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
         IsReparseTagNameSurrogate(tag.ReparseTag);
}

// Opens the name itself, never what a link of it leads to: a link is closed
// again and refused, as access denied, before anything is written.
HANDLE OpenNoLink(const char* name, DWORD access, DWORD disposition, DWORD& error) {
  wchar_t wide[kWidePathLimit];
  if (!Widen(name, wide, kWidePathLimit)) {
    error = ERROR_FILENAME_EXCED_RANGE;
    return INVALID_HANDLE_VALUE;
  }
  HANDLE handle = CreateFileW(wide, access, kShareAll, nullptr, disposition,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = GetLastError();
    return handle;
  }
  if (IsLink(handle)) {
    CloseHandle(handle);
    error = ERROR_ACCESS_DENIED;
    return INVALID_HANDLE_VALUE;
  }
  return handle;
}

bool SameFile(HANDLE first, HANDLE second) {
  BY_HANDLE_FILE_INFORMATION a{};
  BY_HANDLE_FILE_INFORMATION b{};
  if (!GetFileInformationByHandle(first, &a) || !GetFileInformationByHandle(second, &b)) {
    return false;
  }
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

// Writes at the file's position, or at its end for an appending handle,
// wherever another writer has left it. Storing fewer bytes than asked is a
// full disk.
bool WriteAll(DosHandle handle, const char* bytes, DWORD count, DWORD& error) {
  while (count > 0) {
    OVERLAPPED at_end{};
    at_end.Offset = at_end.OffsetHigh = 0xFFFFFFFF;
    DWORD written = 0;
    if (!WriteFile(SystemHandle(handle), bytes, count, &written,
                   Appends(handle) ? &at_end : nullptr)) {
      error = GetLastError();
      return false;
    }
    if (written == 0) {
      error = ERROR_DISK_FULL;
      return false;
    }
    bytes += written;
    count -= written;
  }
  return true;
}

// Copies every byte of from, read by offset, into to. The copy reads through
// offsets, which move a synchronous handle's position: it is put back.
bool CopyBytes(HANDLE from, HANDLE to, DWORD& error) {
  LARGE_INTEGER position{};
  LARGE_INTEGER none{};
  if (!SetFilePointerEx(from, none, &position, FILE_CURRENT)) {
    error = GetLastError();
    return false;
  }
  char block[kCopyBlock];
  bool whole = true;
  for (std::uint64_t offset = 0; whole;) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    if (!ReadFile(from, block, sizeof block, &got, &at)) {
      error = GetLastError();
      if (error == ERROR_HANDLE_EOF) break;
      whole = false;
    } else if (got == 0) {
      break;
    } else {
      whole = WriteAll(Handed(to, false), block, got, error);
      offset += got;
    }
  }
  SetFilePointerEx(from, position, nullptr, FILE_BEGIN);
  return whole;
}

// Copies the file under the passing name and gives it copy_name, so that the
// name stands for a whole copy or for what it stood for before. The passing
// name is made afresh: a link planted there is removed, never written through.
bool WriteCopy(HANDLE from, const char* copy_name, DWORD& error) {
  char passing[kLongestName];
  wchar_t wide_passing[kWidePathLimit];
  wchar_t wide_copy[kWidePathLimit];
  if (std::snprintf(passing, sizeof passing, "%s~", copy_name) >=
          static_cast<int>(sizeof passing) ||
      !Widen(passing, wide_passing, kWidePathLimit) ||
      !Widen(copy_name, wide_copy, kWidePathLimit)) {
    error = ERROR_FILENAME_EXCED_RANGE;
    return false;
  }
  DeleteFileW(wide_passing);
  HANDLE to = CreateFileW(wide_passing, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (to == INVALID_HANDLE_VALUE) {
    error = GetLastError();
    return false;
  }
  bool whole = CopyBytes(from, to, error);
  if (whole && !FlushFileBuffers(to)) {
    error = GetLastError();
    whole = false;
  }
  CloseHandle(to);
  if (whole &&
      !MoveFileExW(wide_passing, wide_copy, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    error = GetLastError();
    whole = false;
  }
  if (!whole) DeleteFileW(wide_passing);
  return whole;
}

// What the name stands for, following a link or not: a folder, something
// else, or nothing.
enum class Found { kFolder, kOther, kNothing };

Found Examine(const wchar_t* name, DirectoryLink link) {
  if (link == DirectoryLink::kRefused) {
    const DWORD attributes = GetFileAttributesW(name);
    if (attributes == INVALID_FILE_ATTRIBUTES) return Found::kNothing;
    const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                        (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
    return folder ? Found::kFolder : Found::kOther;
  }
  HANDLE handle =
      CreateFileW(name, 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return Found::kNothing;
  BY_HANDLE_FILE_INFORMATION information{};
  const bool folder = GetFileInformationByHandle(handle, &information) &&
                      (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  CloseHandle(handle);
  return folder ? Found::kFolder : Found::kOther;
}

}  // namespace

int DosErrorFromWindowsError(unsigned long error) {
  for (const ErrorToDos& entry : kDosErrors) {
    if (entry.error == error) return entry.dos_error;
  }
  return kDosGeneralFailure;
}

// The services are never inlined, so that the caller's offset is the failing call.

__attribute__((noinline)) DosResult DosOpenOrCreate(const char* name, DosHandle& handle) {
  DWORD error = 0;
  HANDLE opened = OpenNoLink(name, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS, error);
  if (opened == INVALID_HANDLE_VALUE) return Failure(error, QUELM_CALLER_OFFSET());
  handle = Handed(opened, false);
  return {};
}

__attribute__((noinline)) DosResult DosOpenForAppending(const char* name, DosHandle& handle) {
  DWORD error = 0;
  HANDLE opened = OpenNoLink(name, GENERIC_WRITE, OPEN_EXISTING, error);
  if (opened == INVALID_HANDLE_VALUE) return Failure(error, QUELM_CALLER_OFFSET());
  handle = Handed(opened, true);
  return {};
}

__attribute__((noinline)) DosResult DosLock(DosHandle handle) {
  OVERLAPPED lock_byte{};
  lock_byte.OffsetHigh = kLockOffsetHigh;
  if (LockFileEx(SystemHandle(handle), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                 &lock_byte)) {
    return {};
  }
  const DWORD error = GetLastError();
  for (DWORD no_locks : kNoLocks) {
    if (error == no_locks) return {};
  }
  return Failure(error, QUELM_CALLER_OFFSET());
}

__attribute__((noinline)) DosResult DosFollowLock(DosHandle& lock, DosHandle handle) {
  if (SameFile(SystemHandle(lock), SystemHandle(handle))) return {};
  DosResult result = DosLock(handle);
  if (result.failed()) return {result.error, QUELM_CALLER_OFFSET()};
  HANDLE kept = nullptr;
  const HANDLE self = GetCurrentProcess();
  if (!DuplicateHandle(self, SystemHandle(handle), self, &kept, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
    return Failure(GetLastError(), QUELM_CALLER_OFFSET());
  }
  DosClose(lock);
  lock = Handed(kept, false);
  return {};
}

__attribute__((noinline)) DosResult DosSaveCopy(DosHandle handle, const char* copy_name) {
  DWORD error = 0;
  if (!WriteCopy(SystemHandle(handle), copy_name, error)) {
    return Failure(error, QUELM_CALLER_OFFSET());
  }
  return {};
}

__attribute__((noinline)) DosResult DosSeekToEnd(DosHandle handle, std::int64_t& position) {
  LARGE_INTEGER none{};
  LARGE_INTEGER end{};
  if (!SetFilePointerEx(SystemHandle(handle), none, &end, FILE_END)) {
    return Failure(GetLastError(), QUELM_CALLER_OFFSET());
  }
  position = end.QuadPart;
  return {};
}

__attribute__((noinline)) DosResult DosWrite(DosHandle handle, const char* bytes, int count) {
  DWORD error = 0;
  if (!WriteAll(handle, bytes, static_cast<DWORD>(count), error)) {
    return Failure(error, QUELM_CALLER_OFFSET());
  }
  return {};
}

// The position stays where it was, as a truncate leaves it on Unix.
__attribute__((noinline)) DosResult DosTruncate(DosHandle handle, std::int64_t length) {
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = length;
  if (!SetFileInformationByHandle(SystemHandle(handle), FileEndOfFileInfo, &end, sizeof end)) {
    return Failure(GetLastError(), QUELM_CALLER_OFFSET());
  }
  return {};
}

// The lock goes when the handle closes, but the system may take its time over
// that: it is let go first, so that the next form finds the file free at once.
__attribute__((noinline)) DosResult DosClose(DosHandle& handle) {
  const HANDLE closing = SystemHandle(handle);
  handle = DosHandle::kClosed;
  OVERLAPPED lock_byte{};
  lock_byte.OffsetHigh = kLockOffsetHigh;
  UnlockFileEx(closing, 0, 1, 0, &lock_byte);
  if (!CloseHandle(closing)) return Failure(GetLastError(), QUELM_CALLER_OFFSET());
  return {};
}

__attribute__((noinline)) DosResult DosMakeDirectory(const char* name, DirectoryLink link) {
  wchar_t wide[kWidePathLimit];
  if (!Widen(name, wide, kWidePathLimit)) {
    return Failure(ERROR_FILENAME_EXCED_RANGE, QUELM_CALLER_OFFSET());
  }
  if (CreateDirectoryW(wide, nullptr)) return {};
  const DWORD error = GetLastError();
  if (error == ERROR_ALREADY_EXISTS) {
    if (Examine(wide, link) == Found::kFolder) return {};
    return Failure(ERROR_ACCESS_DENIED, QUELM_CALLER_OFFSET());
  }
  return Failure(error, QUELM_CALLER_OFFSET());
}

// Windows has no permission bits to ask: a file that can be made in the
// folder, and is gone again when closed, says that the folder takes files.
int FolderFault(const char* name) {
  wchar_t wide[kWidePathLimit];
  if (!Widen(name, wide, kWidePathLimit)) return ENAMETOOLONG;
  const Found found = Examine(wide, DirectoryLink::kFollowed);
  if (found == Found::kNothing) return ErrnoFromWindowsError(GetLastError());
  if (found == Found::kOther) return ENOTDIR;
  char probe[kLongestName];
  wchar_t wide_probe[kWidePathLimit];
  if (std::snprintf(probe, sizeof probe, "%s/quelm-%lu.tmp", name, GetCurrentProcessId()) >=
          static_cast<int>(sizeof probe) ||
      !Widen(probe, wide_probe, kWidePathLimit)) {
    return ENAMETOOLONG;
  }
  HANDLE handle = CreateFileW(wide_probe, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return ErrnoFromWindowsError(GetLastError());
  CloseHandle(handle);
  return 0;
}

}  // namespace quelm

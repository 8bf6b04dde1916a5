#include "platform/dos_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>

#include "platform/code_address.h"

namespace quelm {

namespace {

struct ErrnoToDos {
  int error_number;
  int dos_error;
};

constexpr ErrnoToDos kDosErrors[] = {
    {ENOENT, kDosFileNotFound},     {ENOTDIR, kDosPathNotFound}, {EMFILE, kDosTooManyOpenFiles},
    {ENFILE, kDosTooManyOpenFiles}, {EACCES, kDosAccessDenied},  {EPERM, kDosAccessDenied},
    {EISDIR, kDosAccessDenied},     {EEXIST, kDosAccessDenied},  {ENOSPC, kDosDiskFull},
    {EFBIG, kDosDiskFull},          {EROFS, kDosWriteProtected}, {ENXIO, kDosDriveNotReady},
    {ENODEV, kDosDriveNotReady},    {ELOOP, kDosAccessDenied},   {ENAMETOOLONG, kDosPathNotFound},
#ifdef ENOMEDIUM
    {ENOMEDIUM, kDosDriveNotReady},
#endif
};

// Neither a FIFO nor a device of the file's name may hang the form, and a
// terminal of that name must not become the controlling one. A link of the
// name could send the answers into any file that the user may write.
constexpr int kOpenFlags = O_NOCTTY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW;
// The file systems that cannot lock: there the file is used as it is.
constexpr int kNoLocks[] = {ENOLCK, EOPNOTSUPP, ENOSYS, EINVAL};
constexpr std::size_t kCopyBlock = 4096;
constexpr std::size_t kLongestName = 1024;
constexpr mode_t kNewFileMode = 0666;

int Descriptor(DosHandle handle) {
  return static_cast<int>(handle);
}

DosResult Failure(int dos_error, std::uintptr_t location) {
  return {dos_error, location};
}

int OpenRetrying(const char* name, int flags) {
  int fd;
  do {
    fd = open(name, flags, kNewFileMode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

bool SameFile(int first, int second) {
  struct stat a;
  struct stat b;
  if (fstat(first, &a) != 0 || fstat(second, &b) != 0) return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A signal can cut a write short without the disk being full, so the rest is
// written again; only a write that stores nothing, or fails, ends it.
bool WriteAll(int fd, const char* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t written = write(fd, bytes, count);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return false;
    if (written == 0) {
      errno = ENOSPC;
      return false;
    }
    bytes += written;
    count -= static_cast<std::size_t>(written);
  }
  return true;
}

// Copies every byte of from into to; false, with errno set, when one fails.
bool CopyBytes(int from, int to) {
  char block[kCopyBlock];
  off_t offset = 0;
  for (;;) {
    const ssize_t got = pread(from, block, sizeof block, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    if (!WriteAll(to, block, static_cast<std::size_t>(got))) return false;
    offset += got;
  }
}

// Copies the file under the passing name and gives it copy_name, so that the
// name stands for a whole copy or for what it stood for before. The passing
// name is made afresh: a link planted there is removed, never written through.
bool WriteCopy(int from, const char* copy_name) {
  char passing[kLongestName];
  if (std::snprintf(passing, sizeof passing, "%s~", copy_name) >=
      static_cast<int>(sizeof passing)) {
    errno = ENAMETOOLONG;
    return false;
  }
  unlink(passing);
  const int to = open(passing, O_WRONLY | O_CREAT | O_EXCL | kOpenFlags, kNewFileMode);
  if (to < 0) return false;
  bool whole = CopyBytes(from, to) && fsync(to) == 0;
  whole = close(to) == 0 && whole;
  whole = whole && rename(passing, copy_name) == 0;
  if (!whole) {
    const int error_number = errno;
    unlink(passing);
    errno = error_number;
  }
  return whole;
}

}  // namespace

int DosErrorFromErrno(int error_number) {
  for (const ErrnoToDos& entry : kDosErrors) {
    if (entry.error_number == error_number) return entry.dos_error;
  }
  return kDosGeneralFailure;
}

// The services are never inlined, so that the caller's offset is the failing call.

__attribute__((noinline)) DosResult DosOpenOrCreate(const char* name, DosHandle& handle) {
  const int fd = OpenRetrying(name, O_RDWR | O_CREAT | kOpenFlags);
  if (fd < 0) return Failure(DosErrorFromErrno(errno), QUELM_CALLER_OFFSET());
  handle = static_cast<DosHandle>(fd);
  return {};
}

__attribute__((noinline)) DosResult DosOpenForAppending(const char* name, DosHandle& handle) {
  const int fd = OpenRetrying(name, O_WRONLY | O_APPEND | kOpenFlags);
  if (fd < 0) return Failure(DosErrorFromErrno(errno), QUELM_CALLER_OFFSET());
  handle = static_cast<DosHandle>(fd);
  return {};
}

__attribute__((noinline)) DosResult DosLock(DosHandle handle) {
  int status;
  do {
    status = flock(Descriptor(handle), LOCK_EX | LOCK_NB);
  } while (status < 0 && errno == EINTR);
  if (status == 0) return {};
  if (errno == EWOULDBLOCK) return Failure(kDosAccessDenied, QUELM_CALLER_OFFSET());
  for (int no_locks : kNoLocks) {
    if (errno == no_locks) return {};
  }
  return Failure(DosErrorFromErrno(errno), QUELM_CALLER_OFFSET());
}

__attribute__((noinline)) DosResult DosFollowLock(DosHandle& lock, DosHandle handle) {
  if (SameFile(Descriptor(lock), Descriptor(handle))) return {};
  DosResult result = DosLock(handle);
  if (result.failed()) return {result.error, QUELM_CALLER_OFFSET()};
  const int kept = fcntl(Descriptor(handle), F_DUPFD_CLOEXEC, 0);
  if (kept < 0) return Failure(DosErrorFromErrno(errno), QUELM_CALLER_OFFSET());
  close(Descriptor(lock));
  lock = static_cast<DosHandle>(kept);
  return {};
}

__attribute__((noinline)) DosResult DosSaveCopy(DosHandle handle, const char* copy_name) {
  if (!WriteCopy(Descriptor(handle), copy_name)) {
    return Failure(DosErrorFromErrno(errno), QUELM_CALLER_OFFSET());
  }
  return {};
}

__attribute__((noinline)) DosResult DosSeekToEnd(DosHandle handle, std::int64_t& position) {
  const off_t end = lseek(Descriptor(handle), 0, SEEK_END);
  if (end < 0) return Failure(DosErrorFromErrno(errno), QUELM_CALLER_OFFSET());
  position = end;
  return {};
}

__attribute__((noinline)) DosResult DosWrite(DosHandle handle, const char* bytes, int count) {
  if (!WriteAll(Descriptor(handle), bytes, static_cast<std::size_t>(count))) {
    return Failure(DosErrorFromErrno(errno), QUELM_CALLER_OFFSET());
  }
  return {};
}

__attribute__((noinline)) DosResult DosTruncate(DosHandle handle, std::int64_t length) {
  int status;
  do {
    status = ftruncate(Descriptor(handle), static_cast<off_t>(length));
  } while (status < 0 && errno == EINTR);
  if (status < 0) return Failure(DosErrorFromErrno(errno), QUELM_CALLER_OFFSET());
  return {};
}

// An interrupted close has still released the descriptor, and retrying could
// close one that another open has since been given.
__attribute__((noinline)) DosResult DosClose(DosHandle& handle) {
  const int fd = Descriptor(handle);
  handle = DosHandle::kClosed;
  if (close(fd) < 0 && errno != EINTR) {
    return Failure(DosErrorFromErrno(errno), QUELM_CALLER_OFFSET());
  }
  return {};
}

// The permissions are left to the umask, as for the form files.
__attribute__((noinline)) DosResult DosMakeDirectory(const char* name, DirectoryLink link) {
  if (mkdir(name, 0777) == 0) return {};
  const int error = errno;
  struct stat status {};
  const int found = link == DirectoryLink::kFollowed ? stat(name, &status) : lstat(name, &status);
  if (error == EEXIST && found == 0 && S_ISDIR(status.st_mode)) return {};
  return Failure(DosErrorFromErrno(error), QUELM_CALLER_OFFSET());
}

int FolderFault(const char* name) {
  struct stat status {};
  if (stat(name, &status) != 0) return errno;
  if (!S_ISDIR(status.st_mode)) return ENOTDIR;
  // Writing a file takes write and search permission on its folder.
  if (access(name, W_OK | X_OK) != 0) return errno;
  return 0;
}

}  // namespace quelm

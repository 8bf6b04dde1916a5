#include "platform/dos_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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
    {ENODEV, kDosDriveNotReady},
#ifdef ENOMEDIUM
    {ENOMEDIUM, kDosDriveNotReady},
#endif
};

// Neither a FIFO nor a device of the file's name may hang the form, and a
// terminal of that name must not become the controlling one.
constexpr int kOpenFlags = O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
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

}  // namespace

int DosErrorFromErrno(int error_number) {
  for (const ErrnoToDos& entry : kDosErrors) {
    if (entry.error_number == error_number) return entry.dos_error;
  }
  return kDosGeneralFailure;
}

// The services are never inlined, so that the caller's offset is the failing call.

__attribute__((noinline)) DosResult DosCreate(const char* name, DosHandle& handle) {
  const int fd = OpenRetrying(name, kOpenFlags | O_CREAT | O_TRUNC);
  if (fd < 0) return Failure(DosErrorFromErrno(errno), QUELM_CALLER_OFFSET());
  handle = static_cast<DosHandle>(fd);
  return {};
}

__attribute__((noinline)) DosResult DosOpenForWriting(const char* name, DosHandle& handle) {
  const int fd = OpenRetrying(name, kOpenFlags);
  if (fd < 0) return Failure(DosErrorFromErrno(errno), QUELM_CALLER_OFFSET());
  handle = static_cast<DosHandle>(fd);
  return {};
}

__attribute__((noinline)) DosResult DosSeekToEnd(DosHandle handle, std::int64_t& position) {
  const off_t end = lseek(Descriptor(handle), 0, SEEK_END);
  if (end < 0) return Failure(DosErrorFromErrno(errno), QUELM_CALLER_OFFSET());
  position = end;
  return {};
}

// A signal can cut a write short without the disk being full, so the rest is
// written again; only a write that stores nothing, or fails, ends it.
__attribute__((noinline)) DosResult DosWrite(DosHandle handle, const char* bytes, int count) {
  std::size_t left = static_cast<std::size_t>(count);
  while (left > 0) {
    const ssize_t written = write(Descriptor(handle), bytes, left);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return Failure(DosErrorFromErrno(errno), QUELM_CALLER_OFFSET());
    if (written == 0) return Failure(kDosDiskFull, QUELM_CALLER_OFFSET());
    bytes += written;
    left -= static_cast<std::size_t>(written);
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
__attribute__((noinline)) DosResult DosMakeDirectory(const char* name) {
  if (mkdir(name, 0777) == 0) return {};
  const int error = errno;
  struct stat status {};
  if (error == EEXIST && lstat(name, &status) == 0 && S_ISDIR(status.st_mode)) return {};
  return Failure(DosErrorFromErrno(error), QUELM_CALLER_OFFSET());
}

}  // namespace quelm

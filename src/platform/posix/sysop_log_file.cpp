// The sysop's log on Unix: opened for appending at each line, so that every
// node's line goes whole to the end of the one file, and closed again, so
// that a sysop may move or remove it at any time.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/posix/signal_note.h"
#include "platform/sysop_log.h"

namespace quelm {

namespace {

// Never waiting: a named pipe that nobody reads would hold the open, and a
// full one each line's write, for ever; such a line is lost instead.
int OpenForAppending(const char* path) {
  return open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
}

// The folder of the log, the data folder, made when it is not there yet; one
// level only, as a door's answers folder is.
void MakeFolderOf(const char* path) {
  char folder[kLogPathLimit];
  const char* slash = std::strrchr(path, '/');
  if (slash == nullptr || slash == path) return;
  const std::size_t length = static_cast<std::size_t>(slash - path);
  if (length >= sizeof folder) return;
  std::memcpy(folder, path, length);
  folder[length] = '\0';
  mkdir(folder, 0777);
}

// Another node may have moved the file already and begun a new one: only the
// file still under the name is moved, so that the new one is not.
void MoveAside(const char* path, const struct stat& opened) {
  char older[kLogPathLimit + 2];
  const std::size_t length = std::strlen(path);
  if (length + 3 > sizeof older) return;
  std::memcpy(older, path, length);
  std::memcpy(older + length, ".1", 3);
  struct stat named {};
  if (stat(path, &named) == 0 && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino) {
    rename(path, older);
  }
}

}  // namespace

void AppendToLogFile(const char* path, const char* line, std::size_t length, long limit,
                     bool make_folder) {
  const int saved_errno = errno;
  int fd = OpenForAppending(path);
  if (fd < 0 && errno == ENOENT && make_folder) {
    MakeFolderOf(path);
    fd = OpenForAppending(path);
  }
  struct stat opened {};
  if (fd >= 0 && fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
      opened.st_size + static_cast<off_t>(length) > limit) {
    MoveAside(path, opened);
    close(fd);
    fd = OpenForAppending(path);
  }
  if (fd >= 0) {
    [[maybe_unused]] ssize_t n = write(fd, line, length);
    close(fd);
  }
  errno = saved_errno;
}

void LogAtAbruptEnd(const SysopLog* log) {
  g_signal_note.log = log;
}

}  // namespace quelm

// The drop file's bytes, read from the disk for the parser.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/drop_file.h"

namespace quelm {

bool ReadDropFile(const char* path, DropFacts& facts, char* message, std::size_t size) {
  // Non-blocking, so that a FIFO put in its place cannot hang the start.
  const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  struct stat status {};
  if (fd < 0 || fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    // EINVAL stands for a file that opened but failed fstat or the regular-file test; errno is
    // taken before close can change it.
    const int error = fd < 0 ? errno : EINVAL;
    if (fd >= 0) close(fd);
    std::snprintf(message, size, "quelm: cannot read drop file %s: %s", path,
                  error == EINVAL ? "not a regular file" : std::strerror(error));
    return false;
  }
  char text[kDropFileLimit];
  std::size_t length = 0;
  for (;;) {
    // A read may return less than asked, so each one appends at length until one returns zero.
    const ssize_t n = read(fd, text + length, sizeof text - length);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      close(fd);
      std::snprintf(message, size, "quelm: cannot read drop file %s: %s", path,
                    std::strerror(error));
      return false;
    }
    if (n == 0) break;
    length += static_cast<std::size_t>(n);
    // A file that exactly fills the buffer is refused too: the next read would ask for zero bytes
    // and return zero, which looks like the end of the file.
    if (length == sizeof text) {
      close(fd);
      std::snprintf(message, size, "quelm: drop file %s is too large", path);
      return false;
    }
  }
  close(fd);
  // No terminating zero is added to the text; length alone bounds it.
  return ParseDropFile(path, text, length, facts, message, size);
}

}  // namespace quelm

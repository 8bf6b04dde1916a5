/*
 * Reads picture files through the raw calls, repeating an open or read that a signal interrupts.
 */
#include "platform/picture_file.h"

#include <cerrno>

#include "platform/posix/raw_calls.h"

namespace quelm {

int OpenPictureFile(const char* path) {
  long fd;
  do {
    fd = raw::OpenForReading(path);
  } while (fd == -EINTR);
  return fd < 0 ? -1 : static_cast<int>(fd);
}

long ReadPictureFile(int file, void* bytes, std::size_t count) {
  long n;
  do {
    n = raw::Read(file, bytes, count);
  } while (n == -EINTR);
  // A failure stays a negative error number, unlike the open's -1.
  return n;
}

void ClosePictureFile(int file) {
  raw::Close(file);
}

}  // namespace quelm

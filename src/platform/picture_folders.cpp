#include "platform/picture_folders.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace quelm {

namespace {

constexpr std::size_t kLongestPath = 4096;

int OpenForReading(const char* path) {
  int fd;
  do {
    fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

int OpenPicture(const char* name, const PictureFolders& folders) {
  int fd = OpenForReading(name);
  // A name with a folder of its own says where the file is.
  if (fd >= 0 || std::strchr(name, '/') != nullptr) return fd;
  for (int i = 0; i < folders.count() && fd < 0; ++i) {
    char path[kLongestPath];
    const int length = std::snprintf(path, sizeof path, "%s/%s", folders.at(i), name);
    if (length > 0 && static_cast<std::size_t>(length) < sizeof path) fd = OpenForReading(path);
  }
  return fd;
}

}  // namespace quelm

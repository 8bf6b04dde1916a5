#include "platform/picture_folders.h"

#include <cerrno>
#include <cstring>

#include "platform/raw_calls.h"

namespace quelm {

namespace {

constexpr std::size_t kLongestPath = 4096;

// Made by the picture's child, which may share the program's memory: no
// errno, no C library state (see raw_calls.h).
int OpenForReading(const char* path) {
  long fd;
  do {
    fd = raw::OpenForReading(path);
  } while (fd == -EINTR);
  return fd < 0 ? -1 : static_cast<int>(fd);
}

// folder/name in path; false when it does not fit.
bool JoinPath(const char* folder, const char* name, char* path, std::size_t size) {
  const std::size_t folder_length = std::strlen(folder);
  const std::size_t name_length = std::strlen(name);
  if (folder_length + 1 + name_length >= size) return false;
  std::memcpy(path, folder, folder_length);
  path[folder_length] = '/';
  std::memcpy(path + folder_length + 1, name, name_length + 1);
  return true;
}

}  // namespace

int OpenPicture(const char* name, const PictureFolders& folders) {
  int fd = OpenForReading(name);
  // A name with a folder of its own says where the file is.
  if (fd >= 0 || std::strchr(name, '/') != nullptr) return fd;
  for (int i = 0; i < folders.count() && fd < 0; ++i) {
    char path[kLongestPath];
    if (JoinPath(folders.at(i), name, path, sizeof path)) fd = OpenForReading(path);
  }
  return fd;
}

}  // namespace quelm

#include "platform/picture_folders.h"

#include <cstring>

#include "platform/picture_file.h"

namespace quelm {

namespace {

constexpr std::size_t kLongestPath = 4096;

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
  int fd = OpenPictureFile(name);
  // A name with a folder of its own says where the file is.
  if (fd >= 0 || std::strchr(name, '/') != nullptr) return fd;
  for (int i = 0; i < folders.count() && fd < 0; ++i) {
    char path[kLongestPath];
    if (JoinPath(folders.at(i), name, path, sizeof path)) fd = OpenPictureFile(path);
  }
  return fd;
}

}  // namespace quelm

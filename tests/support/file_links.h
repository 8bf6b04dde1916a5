// Symbolic links as the tests plant them. Windows makes one only for a user
// with the privilege or in developer mode, and wine makes none at all (its
// call says yes and leaves nothing): where none can be made, a test of links
// is skipped, and only a real Windows runs it.
#pragma once

#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

namespace quelm::test {

#ifdef _WIN32

inline bool IsSymlink(const std::filesystem::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// False when the system made no link.
inline bool MakeSymlink(const std::filesystem::path& target, const std::filesystem::path& link,
                        bool to_folder = false) {
  const DWORD flags =
      SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE | (to_folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0);
  return CreateSymbolicLinkW(link.c_str(), target.c_str(), flags) && IsSymlink(link);
}

#else

inline bool IsSymlink(const std::filesystem::path& path) {
  return std::filesystem::is_symlink(path);
}

inline bool MakeSymlink(const std::filesystem::path& target, const std::filesystem::path& link,
                        bool = false) {
  std::error_code error;
  std::filesystem::create_symlink(target, link, error);
  return !error;
}

#endif

}  // namespace quelm::test

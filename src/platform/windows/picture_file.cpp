// The picture's file, read by the type command's stand-in on a thread of its
// own (picture_stand_in.h), which has an errno of its own.
#include "platform/picture_file.h"

#include <fcntl.h>
#include <io.h>

#include "platform/windows/wide_text.h"

namespace quelm {

int OpenPictureFile(const char* path) {
  wchar_t wide[kWidePathLimit];
  if (!Widen(path, wide, kWidePathLimit)) return -1;
  return _wopen(wide, _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

long ReadPictureFile(int file, void* bytes, std::size_t count) {
  const unsigned limit = count > 1u << 30 ? 1u << 30 : static_cast<unsigned>(count);
  return _read(file, bytes, limit);
}

void ClosePictureFile(int file) {
  _close(file);
}

}  // namespace quelm

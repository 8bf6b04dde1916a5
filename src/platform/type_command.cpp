#include "platform/type_command.h"

#include <cstring>

#include "platform/ascii_case.h"
#include "platform/picture_file.h"

namespace quelm {

namespace {

constexpr unsigned char kCtrlZ = 0x1A;

const char* SkipBlanks(const char* p) {
  while (*p == ' ') ++p;
  return p;
}

void SayFileNotFound(const char* name, ConsoleOutput output, void* context) {
  static constexpr char kMessage[] = "File not found - ";
  output(context, kMessage, sizeof kMessage - 1);
  output(context, name, std::strlen(name));
  output(context, "\r\n", 2);
}

// type copies the file up to its first Ctrl-Z: a SAUCE record behind it is
// never drawn. It runs in the picture's child, which may share the program's
// memory: its calls leave errno and the C library alone (see picture_file.h).
int TypeFile(const char* name, const PictureFolders& folders, ConsoleOutput output, void* context) {
  const int fd = OpenPicture(name, folders);
  if (fd < 0) {
    SayFileNotFound(name, output, context);
    return 1;
  }
  char buffer[4096];
  bool first = true;
  for (;;) {
    const long n = ReadPictureFile(fd, buffer, sizeof buffer);
    if (n < 0 && first) SayFileNotFound(name, output, context);
    if (n <= 0) break;
    first = false;
    const void* end = std::memchr(buffer, kCtrlZ, static_cast<std::size_t>(n));
    const std::size_t keep = end != nullptr
                                 ? static_cast<std::size_t>(static_cast<const char*>(end) - buffer)
                                 : static_cast<std::size_t>(n);
    output(context, buffer, keep);
    if (end != nullptr) break;
  }
  ClosePictureFile(fd);
  return 0;
}

}  // namespace

const char* TypeCommandName(const char* tail, char* name, std::size_t size) {
  const char* p = SkipBlanks(tail);
  if (!StartsIgnoringCase(p, "/c")) return nullptr;
  p = SkipBlanks(p + 2);
  if (!StartsIgnoringCase(p, "type") || p[4] != ' ') return nullptr;
  p = SkipBlanks(p + 4);
  std::size_t length = std::strlen(p);
  while (length > 0 && p[length - 1] == ' ') --length;
  if (length == 0 || length >= size) return nullptr;
  std::memcpy(name, p, length);
  name[length] = '\0';
  return name;
}

int RunCommandTail(const char* tail, const PictureFolders& folders, ConsoleOutput output,
                   void* context) {
  char name_buffer[256];
  const char* name = TypeCommandName(tail, name_buffer, sizeof name_buffer);
  if (name == nullptr) {
    static constexpr char kBadCommand[] = "Bad command or file name\r\n";
    output(context, kBadCommand, sizeof kBadCommand - 1);
    return 1;
  }
  return TypeFile(name, folders, output, context);
}

}  // namespace quelm

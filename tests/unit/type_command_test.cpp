// The interpreter's "/c type NAME", which the terminal's child and the web
// page both run: what reaches the console, and the exit status.
#include "platform/type_command.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "scratch_dir.h"

namespace quelm {
namespace {

#ifdef _WIN32
constexpr int kFolderStatus = 1;
#else
constexpr int kFolderStatus = 0;
#endif

void Collect(void* context, const char* bytes, std::size_t count) {
  static_cast<std::string*>(context)->append(bytes, count);
}

struct TypeCase {
  const char* what;
  const char* tail;
  const char* file_bytes;  // written to art.ans first; nullptr: no file
  std::size_t file_size;
  std::string output;
  int status;
};

TEST(TypeCommand, TypesUpToCtrlZOrSaysWhyNot) {
  const TypeCase kCases[] = {
      {"whole file", "/c type art.ans", "\x1b[1;31mhi\r\n", 11, "\x1b[1;31mhi\r\n", 0},
      {"stops at Ctrl-Z, SAUCE unseen", "/c type art.ans", "art\x1aSAUCE00", 12, "art", 0},
      {"an empty file", "/c type art.ans", "", 0, "", 0},
      {"NUL bytes are typed", "/c type art.ans", "a\0b", 3, std::string("a\0b", 3), 0},
      {"blanks and case in the tail", "  /C  TYPE   art.ans  ", "ok", 2, "ok", 0},
      {"a missing file", "/c type gone.ans", nullptr, 0, "File not found - gone.ans\r\n", 1},
      // A folder is reported as a missing file: on Unix it opens but cannot
      // be read, on Windows it does not open.
      {"a folder", "/c type .", nullptr, 0, "File not found - .\r\n", kFolderStatus},
      {"another command", "/c dir", nullptr, 0, "Bad command or file name\r\n", 1},
      {"type without a name", "/c type ", nullptr, 0, "Bad command or file name\r\n", 1},
  };
  for (const TypeCase& c : kCases) {
    SCOPED_TRACE(c.what);
    test::ScratchDir dir;
    if (c.file_bytes != nullptr) {
      std::ofstream(dir.path() / "art.ans", std::ios::binary).write(c.file_bytes, c.file_size);
    }
    std::string output;
    const int status = RunCommandTail(c.tail, PictureFolders{}, &Collect, &output);
    EXPECT_EQ(output, c.output);
    EXPECT_EQ(status, c.status);
  }
}

TEST(TypeCommand, ALargeFileComesWholeAcrossReads) {
  test::ScratchDir dir;
  std::string art;
  for (int i = 0; i < 3000; ++i) art += "\x1b[3" + std::to_string(i % 8) + "m#";
  std::ofstream(dir.path() / "big.ans", std::ios::binary) << art << '\x1a' << "SAUCE";
  std::string output;
  EXPECT_EQ(RunCommandTail("/c type big.ans", PictureFolders{}, &Collect, &output), 0);
  EXPECT_EQ(output, art);
}

}  // namespace
}  // namespace quelm

#include "platform/posix/command_interpreter.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/picture_folders.h"
#include "scratch_dir.h"

namespace quelm {
namespace {

using test::ScratchDir;
using test::WriteBytes;

// What the interpreter's type command writes for a command tail, read to its end.
std::string ConsoleOutputOf(const std::string& tail) {
  ChildProgram child;
  ChildStack stack;
  const PictureFolders current_folder_only;
  EXPECT_TRUE(StartCommandInterpreter(tail.c_str(), current_folder_only, stack, child));
  std::string output;
  char buffer[512];
  for (;;) {
    const ssize_t n = read(child.output_fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    output.append(buffer, static_cast<std::size_t>(n));
  }
  FinishCommandInterpreter(child);
  return output;
}

TEST(TypeCommand, WritesTheFileUpToItsFirstCtrlZ) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string written;
  };
  const Case kCases[] = {
      // A SAUCE record, and the rest of a sequence that the Ctrl-Z cut, never reach the screen.
      {"sauce.ans", std::string("art\x1b[1;3") + "\x1a" + "1mSAUCE00\x1a\x1b[2Jtail",
       "art\x1b[1;3"},
      {"first.ans", std::string("\x1a") + "all hidden", ""},
      {"none.ans", "no Ctrl-Z\r\n", "no Ctrl-Z\r\n"},
      // Past the first read's worth the stop still holds.
      {"long.ans", std::string(5000, 'a') + "\x1a" + "b", std::string(5000, 'a')},
  };
  ScratchDir scratch;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    WriteBytes(scratch.path() / c.name, c.bytes);
    EXPECT_EQ(ConsoleOutputOf(std::string("/c type ") + c.name), c.written);
  }
}

TEST(TypeCommand, SaysWhichFileItCannotFind) {
  ScratchDir scratch;
  EXPECT_EQ(ConsoleOutputOf("/c type pic-02.ans"), "File not found - pic-02.ans\r\n");
}

}  // namespace
}  // namespace quelm

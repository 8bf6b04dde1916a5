#include "platform/posix/command_interpreter.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "command_output.h"
#include "platform/picture_folders.h"
#include "scratch_dir.h"

namespace quelm {
namespace {

using test::AllCommandOutput;
using test::ScratchDir;
using test::WriteBytes;

// What the interpreter's type command writes for a command tail, read to its end.
std::string ConsoleOutputOf(const std::string& tail) {
  ChildProgram child;
  ChildRoom room;
  const PictureFolders current_folder_only;
  EXPECT_TRUE(StartCommandInterpreter(tail.c_str(), current_folder_only, room, child));
  return AllCommandOutput(child);
}

// Bytes that say where they stand: each line of 16 holds its own offset, so
// that a part lost, repeated or out of order shows.
std::string Numbered(std::size_t count) {
  std::string bytes;
  char line[17];
  while (bytes.size() < count) {
    std::snprintf(line, sizeof line, "%015zu\n", bytes.size());
    bytes += line;
  }
  bytes.resize(count);
  return bytes;
}

// What a child that shares the program's memory hands over without writing it.
constexpr std::size_t kHeld = sizeof HeldOutput::bytes;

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
      // All of a picture comes, in order, whether it is held to the end, just
      // too long to be, or far longer than the pipe takes at once.
      {"held.ans", Numbered(kHeld) + "\x1a", Numbered(kHeld)},
      {"past-held.ans", Numbered(kHeld + 1), Numbered(kHeld + 1)},
      {"past-pipe.ans", Numbered(300000) + "\x1a" + "b", Numbered(300000)},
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

// A child finished while it still has more to type (nobody reads the rest) is
// ended, however full its pipe, and what it typed meanwhile never reaches the
// next child's picture.
TEST(TypeCommand, AChildFinishedBeforeItsEndLeavesNothingToTheNext) {
  ScratchDir scratch;
  WriteBytes(scratch.path() / "big.ans", Numbered(300000));
  WriteBytes(scratch.path() / "small.ans", "small");
  const PictureFolders current_folder_only;
  ChildRoom room;
  ChildProgram child;
  ASSERT_TRUE(StartCommandInterpreter("/c type big.ans", current_folder_only, room, child));
  struct pollfd typed = {child.output_fd, POLLIN, 0};
  ASSERT_EQ(poll(&typed, 1, 10000), 1) << "the child types into its pipe";
  // A finish that waits for the child for ever ends the test instead.
  alarm(20);
  FinishCommandInterpreter(child);
  alarm(0);
  ASSERT_TRUE(StartCommandInterpreter("/c type small.ans", current_folder_only, room, child));
  EXPECT_EQ(AllCommandOutput(child), "small");
}

}  // namespace
}  // namespace quelm

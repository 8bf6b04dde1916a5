// The picture's stand-in for the command interpreter's child: the type
// command's output as the Unix child's pipe carries it, through a ring that
// fills and empties, and a stop that keeps what was written and ends the rest.
#include "platform/windows/picture_stand_in.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/line.h"
#include "scratch_dir.h"

namespace quelm {
namespace {

using test::ScratchDir;
using test::WriteBytes;

// Everything the command writes, read as the line reads it: waiting on the
// event between reads. `stop_after` bytes read, the command is stopped.
std::string TypeOutput(const char* tail, const PictureFolders& folders,
                       std::size_t stop_after = std::string::npos) {
  PictureStandIn stand_in;
  EXPECT_TRUE(stand_in.Start(tail, folders));
  std::string output;
  std::uint8_t bytes[1000];
  for (;;) {
    if (WaitForSingleObject(stand_in.ready(), 10000) != WAIT_OBJECT_0) {
      ADD_FAILURE() << "the command neither wrote nor ended";
      break;
    }
    const long n = stand_in.Read(bytes, sizeof bytes);
    if (n == kLineEnded) break;
    output.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(n));
    if (output.size() >= stop_after) stand_in.Stop();
  }
  stand_in.Finish();
  return output;
}

TEST(PictureStandIn, TypesTheFileUpToItsFirstCtrlZFromTheFolders) {
  ScratchDir dir;
  std::filesystem::create_directory("installed");
  WriteBytes("installed/pic-01.ans", "from the installed folder\x1aSAUCE");
  WriteBytes("pic-02.ans", "from here");
  PictureFolders folders;
  folders.Add("installed");
  EXPECT_EQ(TypeOutput("/c type pic-01.ans", folders), "from the installed folder");
  EXPECT_EQ(TypeOutput("/c type pic-02.ans", folders), "from here");
  EXPECT_EQ(TypeOutput("/c type pic-03.ans", folders), "File not found - pic-03.ans\r\n");
  EXPECT_EQ(TypeOutput("/c dir", folders), "Bad command or file name\r\n");
}

// A picture larger than the ring waits for the reader and comes whole.
TEST(PictureStandIn, APictureLargerThanTheRingComesWhole) {
  ScratchDir dir;
  std::string picture;
  for (int i = 0; picture.size() < 100000; ++i) picture += "\x1b[" + std::to_string(i % 8) + "m#";
  WriteBytes("pic-01.ans", picture);
  EXPECT_EQ(TypeOutput("/c type pic-01.ans", PictureFolders{}), picture);
}

// A stop keeps what was written before it and ends the command well short of
// the file's end.
TEST(PictureStandIn, AStopEndsTheCommandKeepingWhatItWrote) {
  ScratchDir dir;
  const std::string picture(1000000, 'x');
  WriteBytes("pic-01.ans", picture);
  const std::string output = TypeOutput("/c type pic-01.ans", PictureFolders{}, 1000);
  EXPECT_GE(output.size(), 1000u);
  EXPECT_LT(output.size(), 100000u);
  EXPECT_EQ(output, picture.substr(0, output.size()));
}

}  // namespace
}  // namespace quelm

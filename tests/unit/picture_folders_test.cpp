// Where the type command finds a picture: the current folder, then each
// listed folder in order; a name with a folder of its own only there.
#include "platform/picture_folders.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "command_output.h"
#include "platform/posix/command_interpreter.h"
#include "scratch_dir.h"

namespace quelm {
namespace {

using test::ScratchDir;
using test::WriteBytes;

// What the descriptor reads, then closes it; "none" for -1.
std::string ReadAndClose(int fd) {
  if (fd < 0) return "none";
  std::string bytes;
  char block[256];
  for (ssize_t n; (n = read(fd, block, sizeof block)) > 0;) bytes.append(block, std::size_t(n));
  close(fd);
  return bytes;
}

TEST(PictureFolders, TheFirstFolderThatHoldsTheNameWins) {
  ScratchDir dir;
  std::filesystem::create_directories("named");
  std::filesystem::create_directories("installed");
  PictureFolders folders;
  folders.Add("named");
  folders.Add("");
  folders.Add(nullptr);
  folders.Add("installed");
  ASSERT_EQ(folders.count(), 2) << "an empty folder name is left out";
  struct Case {
    const char* name;
    bool here;
    bool named;
    bool installed;
    const char* opened;
  };
  const Case cases[] = {
      {"pic-01.ans", true, true, true, "here"},        {"pic-02.ans", false, true, true, "named"},
      {"pic-03.ans", false, false, true, "installed"}, {"pic-04.ans", true, false, true, "here"},
      {"pic-05.ans", false, false, false, "none"},
  };
  for (const Case& c : cases) {
    if (c.here) WriteBytes(c.name, "here");
    if (c.named) WriteBytes(std::string("named/") + c.name, "named");
    if (c.installed) WriteBytes(std::string("installed/") + c.name, "installed");
    EXPECT_EQ(ReadAndClose(OpenPicture(c.name, folders)), c.opened) << c.name;
  }
  // A name with a folder says where the file is: the list is not searched.
  EXPECT_EQ(ReadAndClose(OpenPicture("./pic-03.ans", folders)), "none");
  EXPECT_EQ(ReadAndClose(OpenPicture("installed/pic-03.ans", folders)), "installed");
}

TEST(PictureFolders, FoldersPastTheCapacityAreLeftOut) {
  PictureFolders folders;
  const char* names[] = {"a", "b", "c", "d", "e"};
  for (const char* name : names) folders.Add(name);
  ASSERT_EQ(folders.count(), PictureFolders::kCapacity);
  for (int i = 0; i < folders.count(); ++i) EXPECT_STREQ(folders.at(i), names[i]);
}

// What the interpreter's child writes for a "/c type NAME" tail.
std::string TypeOutput(const char* tail, const PictureFolders& folders) {
  ChildProgram child;
  ChildRoom room;
  if (!StartCommandInterpreter(tail, folders, room, child)) return "not started";
  return test::AllCommandOutput(child);
}

// The command interpreter types a picture from a listed folder, and names a
// picture that no folder holds as it was given.
TEST(PictureFolders, TheTypeCommandLooksInTheFolders) {
  ScratchDir dir;
  std::filesystem::create_directories("installed");
  WriteBytes("installed/pic-01.ans",
             "from the installed folder\x1a"
             "SAUCE");
  PictureFolders folders;
  folders.Add("installed");
  EXPECT_EQ(TypeOutput("/c type pic-01.ans", folders), "from the installed folder");
  EXPECT_EQ(TypeOutput("/c type pic-02.ans", folders), "File not found - pic-02.ans\r\n");
  EXPECT_EQ(TypeOutput("/c type pic-01.ans", PictureFolders{}), "File not found - pic-01.ans\r\n");
}

}  // namespace
}  // namespace quelm

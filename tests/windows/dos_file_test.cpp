// The forms' file services on Windows: the same outcomes as on Unix where the
// systems agree, Windows' own where DOS's numbers let it say more (a folder
// missing on the way is "path not found"), and the lock that a second form
// meets.
#include "platform/dos_file.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>

#include "file_links.h"
#include "platform/windows/dos_errors.h"
#include "scratch_dir.h"

namespace quelm {
namespace {

using test::ReadBytes;
using test::ScratchDir;
using test::WriteBytes;

// Replaces the name as another program would, while the form holds the old file.
bool PutInPlace(const char* from, const char* to) {
  return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) != 0;
}

TEST(WindowsDosFile, SystemErrorsBecomeTheDosErrorNumber) {
  struct Case {
    DWORD error;
    int dos_error;
  };
  const Case cases[] = {
      {ERROR_FILE_NOT_FOUND, 2},      {ERROR_PATH_NOT_FOUND, 3},      {ERROR_INVALID_NAME, 3},
      {ERROR_TOO_MANY_OPEN_FILES, 4}, {ERROR_ACCESS_DENIED, 5},       {ERROR_SHARING_VIOLATION, 5},
      {ERROR_LOCK_VIOLATION, 5},      {ERROR_ALREADY_EXISTS, 5},      {ERROR_DISK_FULL, 101},
      {ERROR_HANDLE_DISK_FULL, 101},  {ERROR_WRITE_PROTECT, 150},     {ERROR_NOT_READY, 152},
      {ERROR_GEN_FAILURE, 162},       {ERROR_INVALID_PARAMETER, 162},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DosErrorFromWindowsError(c.error), c.dos_error) << "error " << c.error;
  }
}

TEST(WindowsDosFile, FailedOpensReportTheirErrorAndTouchNothing) {
  ScratchDir dir;
  std::filesystem::create_directory("QUELM_A.$$$");
  WriteBytes("plain", "kept");
  struct Case {
    const char* name;
    bool create;
    int error;
  };
  const Case cases[] = {
      {"QUELM_A.$$$", true, kDosAccessDenied},  // a directory bears the name
      {"QUELM_A.$$$", false, kDosAccessDenied},
      {"absent", false, kDosFileNotFound},  // a reopen never creates
      {"nowhere/QUELM_A.$$$", true, kDosPathNotFound},
      {"plain/QUELM_A.$$$", true, kDosPathNotFound},
  };
  for (const Case& c : cases) {
    DosHandle handle = DosHandle::kClosed;
    const DosResult result =
        c.create ? DosOpenOrCreate(c.name, handle) : DosOpenForAppending(c.name, handle);
    EXPECT_EQ(result.error, c.error) << c.name;
    EXPECT_NE(result.location, 0u) << c.name;
    EXPECT_EQ(handle, DosHandle::kClosed) << c.name;
  }
  EXPECT_TRUE(std::filesystem::is_empty("QUELM_A.$$$"));
  EXPECT_FALSE(std::filesystem::exists("absent"));
  EXPECT_EQ(ReadBytes("plain"), "kept");
}

// The reopened file's writes go to its end, wherever another writer has left
// it, and a cut leaves the position where it was.
TEST(WindowsDosFile, OpenKeepsTheBytesAppendGoesToTheEndAndTruncateCuts) {
  ScratchDir dir;
  WriteBytes("f", "an older, longer file");
  DosHandle handle = DosHandle::kClosed;
  ASSERT_FALSE(DosOpenOrCreate("f", handle).failed());
  EXPECT_EQ(ReadBytes("f"), "an older, longer file");
  ASSERT_FALSE(DosTruncate(handle, 0).failed());
  ASSERT_FALSE(DosWrite(handle, "one\r\n", 5).failed());
  ASSERT_FALSE(DosClose(handle).failed());

  ASSERT_FALSE(DosOpenForAppending("f", handle).failed());
  std::int64_t end = -1;
  ASSERT_FALSE(DosSeekToEnd(handle, end).failed());
  EXPECT_EQ(end, 5);
  test::AppendBytes("f", "two\r\n");
  ASSERT_FALSE(DosWrite(handle, "\x1a\r\nsix\r\n", 8).failed());
  ASSERT_FALSE(DosTruncate(handle, 13).failed());
  ASSERT_FALSE(DosClose(handle).failed());
  EXPECT_EQ(ReadBytes("f"), "one\r\ntwo\r\n\x1a\r\n");
}

// The lock refuses a second holder, goes with the handle that holds it, and
// is followed to a file put in the name's place (where the system lets a file
// that is open be replaced: wine does not). The form's files stay open
// to others: a sysop may read one while the caller answers.
TEST(WindowsDosFile, TheLockRefusesASecondHolderAndFollowsTheName) {
  ScratchDir dir;
  DosHandle first = DosHandle::kClosed;
  DosHandle second = DosHandle::kClosed;
  ASSERT_FALSE(DosOpenOrCreate("f", first).failed());
  ASSERT_FALSE(DosOpenOrCreate("f", second).failed());
  ASSERT_FALSE(DosLock(first).failed());
  const DosResult refused = DosLock(second);
  EXPECT_EQ(refused.error, kDosAccessDenied);
  EXPECT_NE(refused.location, 0u);

  DosHandle line = DosHandle::kClosed;
  ASSERT_FALSE(DosOpenForAppending("f", line).failed());
  ASSERT_FALSE(DosFollowLock(first, line).failed());
  ASSERT_FALSE(DosWrite(line, "Alias: Ray\r\n", 12).failed()) << "the lock covers no byte written";
  ASSERT_FALSE(DosClose(line).failed());
  EXPECT_EQ(ReadBytes("f"), "Alias: Ray\r\n");
  EXPECT_EQ(DosLock(second).error, kDosAccessDenied) << "the same file keeps its lock";
  ASSERT_FALSE(DosClose(second).failed());

  ASSERT_FALSE(DosClose(first).failed());
  DosHandle third = DosHandle::kClosed;
  ASSERT_FALSE(DosOpenOrCreate("f", third).failed());
  EXPECT_FALSE(DosLock(third).failed()) << "closing the lock lets it go";

  WriteBytes("g", "new");
  if (!PutInPlace("g", "f")) {
    DosClose(third);
    GTEST_SKIP() << "this system replaces no file that is open";
  }
  ASSERT_FALSE(DosOpenForAppending("f", line).failed());
  ASSERT_FALSE(DosFollowLock(third, line).failed());
  ASSERT_FALSE(DosClose(line).failed());
  DosHandle fourth = DosHandle::kClosed;
  ASSERT_FALSE(DosOpenOrCreate("f", fourth).failed());
  EXPECT_EQ(DosLock(fourth).error, kDosAccessDenied) << "the new file is locked";
  ASSERT_FALSE(DosClose(third).failed());
  EXPECT_FALSE(DosLock(fourth).failed());
  ASSERT_FALSE(DosClose(fourth).failed());
}

// The copy takes its name whole, replacing an older file of that name, and
// leaves no passing file behind; a folder of the name is access denied.
TEST(WindowsDosFile, ACopyReplacesItsNameOnlyWhenWhole) {
  ScratchDir dir;
  const std::string bytes(10000, 'x');
  WriteBytes("f", bytes);
  WriteBytes("copy", "older");
  WriteBytes("copy~", "left by a crash");
  DosHandle handle = DosHandle::kClosed;
  ASSERT_FALSE(DosOpenOrCreate("f", handle).failed());
  std::int64_t end = 0;
  ASSERT_FALSE(DosSeekToEnd(handle, end).failed());
  ASSERT_FALSE(DosSaveCopy(handle, "copy").failed());
  EXPECT_EQ(ReadBytes("copy"), bytes);
  EXPECT_FALSE(std::filesystem::exists("copy~"));
  ASSERT_FALSE(DosTruncate(handle, 0).failed());
  ASSERT_FALSE(DosWrite(handle, "at the end", 10).failed());
  EXPECT_EQ(ReadBytes("f"), std::string(10000, '\0') + "at the end")
      << "the copy left the position where it was";

  std::filesystem::remove("copy");
  std::filesystem::create_directory("copy");
  EXPECT_EQ(DosSaveCopy(handle, "copy").error, kDosAccessDenied);
  EXPECT_FALSE(std::filesystem::exists("copy~"));
  ASSERT_FALSE(DosClose(handle).failed());
}

// A link of the form's name is never written through, and a session's folder
// is never made through one; the data folder may be one. Only where the
// system makes links.
TEST(WindowsDosFile, LinksAreRefusedWhereTheyCouldMisleadTheAnswers) {
  ScratchDir dir;
  WriteBytes("victim", "kept");
  std::filesystem::create_directory("folder");
  if (!test::MakeSymlink("victim", "link")) GTEST_SKIP() << "this system makes no symbolic links";
  ASSERT_TRUE(test::MakeSymlink("folder", "to-folder", true));
  DosHandle handle = DosHandle::kClosed;
  EXPECT_EQ(DosOpenOrCreate("link", handle).error, kDosAccessDenied);
  EXPECT_EQ(DosOpenForAppending("link", handle).error, kDosAccessDenied);
  EXPECT_EQ(handle, DosHandle::kClosed);
  EXPECT_EQ(ReadBytes("victim"), "kept");
  EXPECT_EQ(DosMakeDirectory("to-folder", DirectoryLink::kRefused).error, kDosAccessDenied);
  EXPECT_FALSE(DosMakeDirectory("to-folder", DirectoryLink::kFollowed).failed());
  EXPECT_EQ(DosMakeDirectory("link", DirectoryLink::kFollowed).error, kDosAccessDenied);
}

TEST(WindowsDosFile, FoldersAreMadeOnceAndFaultsSaid) {
  ScratchDir dir;
  WriteBytes("file", "");
  EXPECT_FALSE(DosMakeDirectory("new").failed());
  EXPECT_FALSE(DosMakeDirectory("new").failed()) << "one that is there counts as made";
  EXPECT_EQ(DosMakeDirectory("file").error, kDosAccessDenied);
  EXPECT_EQ(DosMakeDirectory("missing/new").error, kDosPathNotFound);
  EXPECT_EQ(FolderFault("new"), 0);
  EXPECT_EQ(FolderFault("absent"), ENOENT);
  EXPECT_EQ(FolderFault("file"), ENOTDIR);
  EXPECT_TRUE(std::filesystem::is_empty("new")) << "the look leaves nothing behind";
}

__attribute__((noinline)) std::uintptr_t FailFromOnePlace() {
  DosHandle handle = DosHandle::kClosed;
  return DosOpenForAppending("absent", handle).location;
}

// The location is the failing call's offset in quelm's own image.
TEST(WindowsDosFile, TheLocationIsTheFailingCall) {
  ScratchDir dir;
  DosHandle handle = DosHandle::kClosed;
  const std::uintptr_t first = FailFromOnePlace();
  EXPECT_EQ(FailFromOnePlace(), first);
  EXPECT_NE(DosOpenForAppending("absent", handle).location, first);
  EXPECT_LT(first, 0x1000000u) << "an offset from the image's base, not an address";
}

}  // namespace
}  // namespace quelm

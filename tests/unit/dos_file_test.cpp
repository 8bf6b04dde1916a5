#include "platform/dos_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "file_size_limit.h"
#include "platform/posix/dos_errors.h"
#include "scratch_dir.h"

// Every fsync of the unit tests comes here, so that a test can see which
// file was made durable: the name the descriptor had at that moment.
namespace {
std::vector<std::string>* g_synced = nullptr;
}  // namespace

extern "C" int fsync(int fd) {
  if (g_synced != nullptr) {
    char path[4096];
    const ssize_t length =
        readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path);
    g_synced->push_back(length > 0 ? std::string(path, static_cast<std::size_t>(length)) : "?");
  }
  return static_cast<int>(syscall(SYS_fsync, fd));
}

namespace quelm {
namespace {

using test::FileSizeLimit;
using test::ReadBytes;
using test::ScratchDir;
using test::WriteBytes;

TEST(DosFile, ErrnoBecomesTheDosErrorNumber) {
  struct Case {
    int error_number;
    int dos_error;
  };
  const Case cases[] = {
      {ENOENT, 2},      {ENOTDIR, 3}, {EMFILE, 4},       {ENFILE, 4},  {EACCES, 5},   {EPERM, 5},
      {EISDIR, 5},      {EEXIST, 5},  {ENOSPC, 101},     {EFBIG, 101}, {EROFS, 150},  {ENXIO, 152},
      {ENODEV, 152},    {ELOOP, 5},   {ENAMETOOLONG, 3}, {EIO, 162},   {EINVAL, 162}, {ESPIPE, 162},
#ifdef ENOMEDIUM
      {ENOMEDIUM, 152},
#endif
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DosErrorFromErrno(c.error_number), c.dos_error) << "errno " << c.error_number;
  }
}

TEST(DosFile, FailedOpensReportTheirErrorAndTouchNothing) {
  ScratchDir dir;
  mkdir("QUELM_A.$$$", 0755);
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
      {"nowhere/QUELM_A.$$$", true, kDosFileNotFound},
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
  EXPECT_TRUE(std::filesystem::is_directory("QUELM_A.$$$"));
  EXPECT_TRUE(std::filesystem::is_empty("QUELM_A.$$$"));
  EXPECT_FALSE(std::filesystem::exists("absent"));
  EXPECT_EQ(ReadBytes("plain"), "kept");
}

TEST(DosFile, OpenKeepsTheBytesAppendGoesToTheEndAndTruncateCuts) {
  ScratchDir dir;
  WriteBytes("f", "an older, longer file");
  DosHandle handle = DosHandle::kClosed;
  ASSERT_FALSE(DosOpenOrCreate("f", handle).failed());
  EXPECT_EQ(ReadBytes("f"), "an older, longer file");
  ASSERT_FALSE(DosTruncate(handle, 0).failed());
  ASSERT_FALSE(DosWrite(handle, "one\r\n", 5).failed());
  ASSERT_FALSE(DosClose(handle).failed());
  EXPECT_EQ(handle, DosHandle::kClosed);

  ASSERT_FALSE(DosOpenForAppending("f", handle).failed());
  std::int64_t end = -1;
  ASSERT_FALSE(DosSeekToEnd(handle, end).failed());
  EXPECT_EQ(end, 5);
  // A line added by another writer after the open is not written over.
  test::AppendBytes("f", "two\r\n");
  // A Ctrl-Z is a byte like any other here.
  ASSERT_FALSE(DosWrite(handle, "\x1a\r\nsix\r\n", 8).failed());
  ASSERT_FALSE(DosTruncate(handle, 13).failed());
  ASSERT_FALSE(DosClose(handle).failed());
  EXPECT_EQ(ReadBytes("f"), "one\r\ntwo\r\n\x1a\r\n");
}

// A link of the name is never followed, whether it leads to a file, nowhere,
// or a folder: nothing is created or written, and the link stays.
TEST(DosFile, ALinkOfTheNameIsAccessDenied) {
  ScratchDir dir;
  WriteBytes("victim", "kept");
  std::filesystem::create_directory("folder");
  struct Case {
    const char* target;
    bool create;
  };
  for (const Case c :
       {Case{"victim", true}, Case{"victim", false}, Case{"absent", true}, Case{"folder", true}}) {
    SCOPED_TRACE(testing::Message() << c.target << (c.create ? " create" : " append"));
    std::filesystem::remove("link");
    std::filesystem::create_symlink(c.target, "link");
    DosHandle handle = DosHandle::kClosed;
    const DosResult result =
        c.create ? DosOpenOrCreate("link", handle) : DosOpenForAppending("link", handle);
    EXPECT_EQ(result.error, kDosAccessDenied);
    EXPECT_EQ(handle, DosHandle::kClosed);
    EXPECT_TRUE(std::filesystem::is_symlink("link"));
  }
  EXPECT_EQ(ReadBytes("victim"), "kept");
  EXPECT_FALSE(std::filesystem::exists("absent"));
  EXPECT_TRUE(std::filesystem::is_empty("folder"));
}

// The sysop's data folder may be a link to a folder; a folder made for a
// session never is one, and nothing but a folder is taken for one.
TEST(DosFile, AFolderIsMadeThroughALinkOnlyWhereFollowed) {
  ScratchDir dir;
  WriteBytes("victim", "kept");
  std::filesystem::create_directory("folder");
  std::filesystem::create_directory_symlink("folder", "to-folder");
  std::filesystem::create_symlink("victim", "to-file");
  std::filesystem::create_symlink("absent", "to-nothing");
  struct Case {
    const char* name;
    DirectoryLink link;
    int error;
  };
  const Case cases[] = {
      {"folder", DirectoryLink::kRefused, kDosOk},
      {"new", DirectoryLink::kRefused, kDosOk},
      {"to-folder", DirectoryLink::kRefused, kDosAccessDenied},
      {"to-folder", DirectoryLink::kFollowed, kDosOk},
      {"to-file", DirectoryLink::kFollowed, kDosAccessDenied},
      {"to-nothing", DirectoryLink::kFollowed, kDosAccessDenied},
      {"victim", DirectoryLink::kFollowed, kDosAccessDenied},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DosMakeDirectory(c.name, c.link).error, c.error)
        << c.name << (c.link == DirectoryLink::kFollowed ? " followed" : " refused");
  }
  EXPECT_TRUE(std::filesystem::is_directory("new"));
  EXPECT_EQ(ReadBytes("victim"), "kept");
  EXPECT_FALSE(std::filesystem::exists("absent"));
}

// What FolderFault says of a folder, asked as a user who is not root, whom
// no permission stops.
int FolderFaultAsAUser(const char* name) {
  if (geteuid() != 0) return FolderFault(name);
  const pid_t child = fork();
  if (child == 0) {
    constexpr uid_t kNobody = 65534;
    _exit(setgid(kNobody) == 0 && setuid(kNobody) == 0 ? FolderFault(name) : 255);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(DosFile, AFolderFaultSaysWhatKeepsFilesOut) {
  ScratchDir dir;
  std::filesystem::permissions(dir.path(), std::filesystem::perms(0755));
  WriteBytes("file", "");
  std::filesystem::create_directory("folder");
  std::filesystem::create_directory_symlink("folder", "to-folder");
  // Unwritable; and writable but unsearchable, where no file inside can be opened.
  for (const auto& [name, mode] : {std::pair{"locked", 0555}, std::pair{"unsearchable", 0766}}) {
    std::filesystem::create_directory(name);
    std::filesystem::permissions(name, std::filesystem::perms(mode));
    EXPECT_EQ(FolderFaultAsAUser(name), EACCES) << name;
  }
  EXPECT_EQ(FolderFault("folder"), 0);
  EXPECT_EQ(FolderFault("to-folder"), 0);
  EXPECT_EQ(FolderFault("absent"), ENOENT);
  EXPECT_EQ(FolderFault("file"), ENOTDIR);
}

// A lock held through another open of the file, as another program holds it,
// refuses the lock; the same file opened again under the lock follows it, and
// a new file given the name takes the lock over.
TEST(DosFile, TheLockRefusesASecondHolderAndFollowsTheName) {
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
  ASSERT_FALSE(DosClose(line).failed());
  EXPECT_EQ(DosLock(second).error, kDosAccessDenied) << "the same file keeps its lock";

  WriteBytes("g", "new");
  std::filesystem::rename("g", "f");
  ASSERT_FALSE(DosOpenForAppending("f", line).failed());
  ASSERT_FALSE(DosFollowLock(first, line).failed());
  ASSERT_FALSE(DosClose(line).failed());
  DosHandle third = DosHandle::kClosed;
  ASSERT_FALSE(DosOpenOrCreate("f", third).failed());
  EXPECT_EQ(DosLock(third).error, kDosAccessDenied) << "the new file is locked";
  EXPECT_FALSE(DosLock(second).failed()) << "the old one is let go";

  ASSERT_FALSE(DosClose(first).failed());
  EXPECT_FALSE(DosLock(third).failed()) << "closing the lock lets it go";
  for (DosHandle* handle : {&second, &third}) ASSERT_FALSE(DosClose(*handle).failed());
}

// The copy replaces an older file of its name whole or not at all, and leaves
// no passing file behind either way.
TEST(DosFile, ACopyReplacesItsNameOnlyWhenWhole) {
  ScratchDir dir;
  const std::string bytes(10000, 'x');
  WriteBytes("f", bytes);
  WriteBytes("victim", "kept");
  DosHandle handle = DosHandle::kClosed;
  ASSERT_FALSE(DosOpenOrCreate("f", handle).failed());
  WriteBytes("copy", "older");
  {
    FileSizeLimit limit(5000);
    EXPECT_EQ(DosSaveCopy(handle, "copy").error, kDosDiskFull);
  }
  EXPECT_EQ(ReadBytes("copy"), "older");
  EXPECT_FALSE(std::filesystem::exists("copy~"));

  // A link planted under the passing name or the copy's name is replaced, not followed.
  std::filesystem::create_symlink("victim", "copy~");
  std::filesystem::remove("copy");
  std::filesystem::create_symlink("victim", "copy");
  ASSERT_FALSE(DosSaveCopy(handle, "copy").failed());
  EXPECT_FALSE(std::filesystem::is_symlink("copy"));
  EXPECT_EQ(ReadBytes("copy"), bytes);
  EXPECT_EQ(ReadBytes("victim"), "kept");
  EXPECT_FALSE(std::filesystem::exists("copy~"));
  EXPECT_EQ(ReadBytes("f"), bytes);

  std::filesystem::remove("copy");
  std::filesystem::create_directory("copy");
  EXPECT_EQ(DosSaveCopy(handle, "copy").error, kDosAccessDenied);
  EXPECT_FALSE(std::filesystem::exists("copy~"));
  ASSERT_FALSE(DosClose(handle).failed());
}

// The copy is on the disk before it takes the name: a power cut just after
// the rename must not leave an empty backup of a form that is then emptied.
TEST(DosFile, ACopyIsMadeDurableBeforeItTakesItsName) {
  ScratchDir dir;
  WriteBytes("f", "Alias: Ray\r\n");
  DosHandle handle = DosHandle::kClosed;
  ASSERT_FALSE(DosOpenOrCreate("f", handle).failed());
  std::vector<std::string> synced;
  g_synced = &synced;
  const DosResult result = DosSaveCopy(handle, "copy");
  g_synced = nullptr;
  ASSERT_FALSE(result.failed());
  ASSERT_FALSE(DosClose(handle).failed());
  EXPECT_EQ(synced,
            std::vector<std::string>{(std::filesystem::canonical(dir.path()) / "copy~").string()});
  EXPECT_EQ(ReadBytes("copy"), "Alias: Ray\r\n");
}

TEST(DosFile, AWriteThatDoesNotFitIsADiskFull) {
  ScratchDir dir;
  DosHandle handle = DosHandle::kClosed;
  ASSERT_FALSE(DosOpenOrCreate("f", handle).failed());
  {
    FileSizeLimit limit(8);
    // Part of it fits: a short write.
    EXPECT_EQ(DosWrite(handle, "0123456789", 10).error, kDosDiskFull);
    // Nothing fits any more.
    EXPECT_EQ(DosWrite(handle, "x", 1).error, kDosDiskFull);
  }
  ASSERT_FALSE(DosClose(handle).failed());
  EXPECT_EQ(ReadBytes("f"), "01234567");
}

__attribute__((noinline)) std::uintptr_t FailFromOnePlace() {
  DosHandle handle = DosHandle::kClosed;
  return DosOpenForAppending("absent", handle).location;
}

// The location names the call that failed, not the service, so one call made
// twice reports one place and a call elsewhere another.
TEST(DosFile, TheLocationIsTheFailingCall) {
  ScratchDir dir;
  DosHandle handle = DosHandle::kClosed;
  const std::uintptr_t first = FailFromOnePlace();
  EXPECT_EQ(FailFromOnePlace(), first);
  EXPECT_NE(DosOpenForAppending("absent", handle).location, first);
}

}  // namespace
}  // namespace quelm

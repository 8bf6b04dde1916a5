#include "platform/dos_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "file_size_limit.h"
#include "scratch_dir.h"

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
      {ENOENT, 2},      {ENOTDIR, 3}, {EMFILE, 4},   {ENFILE, 4},   {EACCES, 5},  {EPERM, 5},
      {EISDIR, 5},      {EEXIST, 5},  {ENOSPC, 101}, {EFBIG, 101},  {EROFS, 150}, {ENXIO, 152},
      {ENODEV, 152},    {EIO, 162},   {EINVAL, 162}, {ESPIPE, 162},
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
        c.create ? DosCreate(c.name, handle) : DosOpenForWriting(c.name, handle);
    EXPECT_EQ(result.error, c.error) << c.name;
    EXPECT_NE(result.location, 0u) << c.name;
    EXPECT_EQ(handle, DosHandle::kClosed) << c.name;
  }
  EXPECT_TRUE(std::filesystem::is_directory("QUELM_A.$$$"));
  EXPECT_TRUE(std::filesystem::is_empty("QUELM_A.$$$"));
  EXPECT_FALSE(std::filesystem::exists("absent"));
  EXPECT_EQ(ReadBytes("plain"), "kept");
}

TEST(DosFile, CreateEmptiesReopenAppendsAtTheEndAndTruncateCuts) {
  ScratchDir dir;
  WriteBytes("f", "an older, longer file");
  DosHandle handle = DosHandle::kClosed;
  ASSERT_FALSE(DosCreate("f", handle).failed());
  EXPECT_EQ(ReadBytes("f"), "");
  ASSERT_FALSE(DosWrite(handle, "one\r\n", 5).failed());
  ASSERT_FALSE(DosClose(handle).failed());
  EXPECT_EQ(handle, DosHandle::kClosed);

  ASSERT_FALSE(DosOpenForWriting("f", handle).failed());
  std::int64_t end = -1;
  ASSERT_FALSE(DosSeekToEnd(handle, end).failed());
  EXPECT_EQ(end, 5);
  // A Ctrl-Z is a byte like any other here.
  ASSERT_FALSE(DosWrite(handle, "\x1a\r\ntwo\r\n", 8).failed());
  ASSERT_FALSE(DosTruncate(handle, 8).failed());
  ASSERT_FALSE(DosClose(handle).failed());
  EXPECT_EQ(ReadBytes("f"), "one\r\n\x1a\r\n");
}

TEST(DosFile, AWriteThatDoesNotFitIsADiskFull) {
  ScratchDir dir;
  DosHandle handle = DosHandle::kClosed;
  ASSERT_FALSE(DosCreate("f", handle).failed());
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
  return DosOpenForWriting("absent", handle).location;
}

// The location names the call that failed, not the service, so one call made
// twice reports one place and a call elsewhere another.
TEST(DosFile, TheLocationIsTheFailingCall) {
  ScratchDir dir;
  DosHandle handle = DosHandle::kClosed;
  const std::uintptr_t first = FailFromOnePlace();
  EXPECT_EQ(FailFromOnePlace(), first);
  EXPECT_NE(DosOpenForWriting("absent", handle).location, first);
}

}  // namespace
}  // namespace quelm

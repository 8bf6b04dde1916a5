#include "platform/posix/command_interpreter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "command_output.h"
#include "platform/picture_folders.h"
#include "scratch_dir.h"
#include "support/signal_masks.h"

namespace quelm {
namespace {

using test::AllCommandOutput;
using test::Bit;
using test::ScratchDir;
using test::SignalMask;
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
  char line[24];  // room for any size_t; the offsets here take 15 digits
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

// The signal handlers find the child by the pid in the note from the moment
// it exists: a hang-up then ends and reaps it too.
TEST(TypeCommand, ThePidIsNotedAsTheChildIsMade) {
  ScratchDir scratch;
  WriteBytes(scratch.path() / "pic.ans", "art");
  const PictureFolders current_folder_only;
  ChildRoom room;
  ChildProgram child;
  volatile sig_atomic_t noted = 0;
  ASSERT_TRUE(StartCommandInterpreter("/c type pic.ans", current_folder_only, room, child, &noted));
  EXPECT_GT(child.pid, 0);
  EXPECT_EQ(noted, child.pid);
  EXPECT_EQ(AllCommandOutput(child), "art");
}

// A wait on the child looks at its end before its pipe, and once the end is
// seen it waits for nothing: the rest of the output is there.
TEST(TypeCommand, AWaitLooksAtTheEndFirstAndNotAtAllOnceItIsSeen) {
  ScratchDir scratch;
  WriteBytes(scratch.path() / "pic.ans", "art");
  const PictureFolders current_folder_only;
  ChildRoom room;
  ChildProgram child;
  ASSERT_TRUE(StartCommandInterpreter("/c type pic.ans", current_folder_only, room, child));
  struct pollfd fds[2];
  const nfds_t count = WatchCommand(child, fds);
  if (child.end_fd < 0) {
    ASSERT_EQ(count, 1u) << "a copy of the program is waited on by its pipe alone";
    EXPECT_EQ(fds[0].fd, child.output_fd);
  } else {
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(fds[0].fd, child.end_fd);
    EXPECT_EQ(fds[1].fd, child.output_fd);
    ASSERT_EQ(poll(fds, 1, 10000), 1) << "the child ends";
    fds[1].revents = 0;
    EXPECT_TRUE(CommandReady(child, fds));
    EXPECT_TRUE(CommandReadyWithoutWait(child));
    EXPECT_EQ(WatchCommand(child, fds), 0u);
  }
  EXPECT_EQ(AllCommandOutput(child), "art");
}

// A child that has ended before anything is read, its pipe holding part of
// its picture or none, still hands over all of it, in order: a wait then finds
// the end and the pipe's bytes together.
TEST(TypeCommand, AChildEndedBeforeItsOutputIsReadHandsOverAllOfIt) {
  const std::size_t kSizes[] = {0, 5, kHeld, kHeld + 1, 2 * kHeld + 7, 12000};
  ScratchDir scratch;
  const PictureFolders current_folder_only;
  ChildRoom room;
  for (const std::size_t size : kSizes) {
    SCOPED_TRACE(size);
    WriteBytes(scratch.path() / "pic.ans", Numbered(size));
    ChildProgram child;
    ASSERT_TRUE(StartCommandInterpreter("/c type pic.ans", current_folder_only, room, child));
    if (child.end_fd >= 0) {
      struct pollfd end = {child.end_fd, POLLIN, 0};
      ASSERT_EQ(poll(&end, 1, 10000), 1) << "the child ends";
    }
    EXPECT_EQ(AllCommandOutput(child), Numbered(size));
  }
}

// A pipe read empty while the child still types is empty for now, not for
// good: what the child types after it still comes. The picture is a FIFO
// that the test writes in two parts, each too long to be held.
TEST(TypeCommand, APipeReadEmptyWhileTheChildTypesIsNotItsEnd) {
  ScratchDir scratch;
  const std::filesystem::path fifo = scratch.path() / "pic.ans";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const PictureFolders current_folder_only;
  ChildRoom room;
  ChildProgram child;
  ASSERT_TRUE(StartCommandInterpreter("/c type pic.ans", current_folder_only, room, child));
  const int writer = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  const std::string first = Numbered(kHeld + 300);
  ASSERT_EQ(write(writer, first.data(), first.size()), static_cast<ssize_t>(first.size()));
  std::string typed;
  char block[4096];
  while (typed.size() < first.size()) {
    struct pollfd fds[2];
    const nfds_t count = WatchCommand(child, fds);
    ASSERT_EQ(poll(fds, count, 10000), 1) << "the first part is typed, and the child waits";
    ASSERT_TRUE(CommandReady(child, fds));
    const long n = ReadCommandOutput(child, block, sizeof block);
    ASSERT_GT(n, 0);
    typed.append(block, static_cast<std::size_t>(n));
  }
  const std::string second = std::string(kHeld + 300, 'x');
  ASSERT_EQ(write(writer, second.data(), second.size()), static_cast<ssize_t>(second.size()));
  close(writer);
  EXPECT_EQ(typed + AllCommandOutput(child), first + second);
}

// The number of descriptors a process holds.
std::size_t OpenDescriptors(pid_t pid) {
  std::error_code error;
  std::size_t count = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    static_cast<void>(entry);
    ++count;
  }
  return count;
}

bool Ignored(int signal_number) {
  struct sigaction current {};
  return sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

bool AnyBlocked(const sigset_t& mask) {
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    if (sigismember(&mask, signal_number) == 1) return true;
  }
  return false;
}

// What the program set aside of the signals' defaults (an interrupt ignored,
// a signal blocked) the child puts back when told to, and takes every signal
// as a program of its own. It is looked at while it waits to open a FIFO that
// nobody writes yet, its own signals and descriptors settled.
TEST(TypeCommand, TheChildPutsBackTheSignalsThatTheProgramSetAside) {
  struct Case {
    const char* name;
    int ignored;  // 0: none
    int blocked;  // 0: none
  };
  const Case kCases[] = {
      {"nothing set aside", 0, 0},
      {"an interrupt ignored", SIGINT, 0},
      {"the quit signal ignored", SIGQUIT, 0},
      {"a signal blocked", 0, SIGUSR2},
  };
  ScratchDir scratch;
  const std::filesystem::path fifo = scratch.path() / "pic.ans";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const PictureFolders current_folder_only;
  ChildRoom room;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    struct sigaction before {};
    if (c.ignored != 0) {
      struct sigaction ignore {};
      ignore.sa_handler = SIG_IGN;
      sigaction(c.ignored, &ignore, &before);
    }
    sigset_t block, mask_before;
    sigemptyset(&block);
    if (c.blocked != 0) sigaddset(&block, c.blocked);
    sigprocmask(SIG_BLOCK, &block, &mask_before);
    ChildProgram child;
    // What the test's own launcher set aside is set aside too.
    const ChildSignals set_aside = {c.ignored != 0 || Ignored(SIGINT) || Ignored(SIGQUIT),
                                    c.blocked != 0 || AnyBlocked(mask_before)};
    const bool started = StartCommandInterpreter("/c type pic.ans", current_folder_only, room,
                                                 child, nullptr, set_aside);
    sigprocmask(SIG_SETMASK, &mask_before, nullptr);
    if (c.ignored != 0) sigaction(c.ignored, &before, nullptr);
    ASSERT_TRUE(started);
    for (int i = 0; i < 1000 && OpenDescriptors(child.pid) != 1; ++i) usleep(10000);
    ASSERT_EQ(OpenDescriptors(child.pid), 1u) << "the child settles and waits on the FIFO";
#ifndef QUELM_EMULATED
    // Under an emulator /proc shows the emulator's own signals.
    EXPECT_EQ(SignalMask(child.pid, "SigBlk:"), 0u);
    EXPECT_EQ(SignalMask(child.pid, "SigIgn:") & (Bit(SIGINT) | Bit(SIGQUIT)), 0u);
    EXPECT_EQ(SignalMask(child.pid, "SigCgt:"), 0u);
#endif
    const int writer = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(write(writer, "art", 3), 3);
    close(writer);
    EXPECT_EQ(AllCommandOutput(child), "art");
  }
}

}  // namespace
}  // namespace quelm

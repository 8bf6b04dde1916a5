// The picture viewer in a real terminal: the pictures typed through the
// command interpreter and the ANSI driver, the pause on row 25, the way back.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "pty_session.h"
#include "support/signal_masks.h"

namespace quelm::e2e {
namespace {

using test::Bit;
using test::SignalMask;

constexpr Place kViewerCursor{47, 19};
constexpr Place kMenuCursor{34, 20};
constexpr char kPrompt[] = "Press ENTER to continue";

class Viewer : public ::testing::Test {
 protected:
  void Start(PtyOptions options = {}) {
    session_ = std::make_unique<PtySession>(std::move(options));
    ASSERT_TRUE(session_->WaitForCursor(kMenuCursor));
    session_->Send("v");
    ASSERT_TRUE(session_->WaitForText(31, 19, "Select Screen: [ ]"));
    ASSERT_TRUE(session_->WaitForCursor(kViewerCursor));
  }
  void WriteFile(const std::string& name, const std::string& bytes) {
    std::ofstream(session_->Folder() / name, std::ios::binary) << bytes;
  }
  void ExpectPause() {
    ASSERT_TRUE(session_->WaitForText(3, 25, kPrompt));
    EXPECT_TRUE(session_->WaitForCursor({26, 25}));
  }
  void LeaveAndQuit() {
    session_->Send("\r");
    ASSERT_TRUE(session_->WaitForCursor(kViewerCursor));
    session_->Send("Q");
    ASSERT_TRUE(session_->WaitForCursor(kMenuCursor)) << "Q leaves the viewer for the main menu";
    session_->Send("q");
    EXPECT_EQ(session_->WaitExit(), ExitStatus::Code(0));
    EXPECT_EQ(session_->ModeChanges(), "");
  }
  std::unique_ptr<PtySession> session_;
};

TEST_F(Viewer, TypesThePictureThroughTheDriverAndPausesOnRow25) {
  Start();
  // A picture with colour, a cursor move, and a SAUCE record behind its Ctrl-Z.
  WriteFile("pic-01.ans",
            "\x1b[2J\x1b[1;31mHELLO\x1b[0m\r\n\x1b[10;20Hplaced\x1a"
            "SAUCE00 never drawn \x1b[2J");
  session_->Send("a");
  ExpectPause();
  EXPECT_EQ(session_->Text(1, 1, 5), "HELLO");
  EXPECT_EQ(session_->CellFgPc(1, 1), 12) << "ESC[1;31m is bright red";
  EXPECT_EQ(session_->Text(20, 10, 6), "placed");
  EXPECT_EQ(session_->Text(1, 2, 5), "     ");
  EXPECT_EQ(session_->Output().find("SAUCE"), std::string::npos)
      << "nothing behind the Ctrl-Z reaches the terminal";
  LeaveAndQuit();
}

// A picture longer than the pipe between the child and the program takes at
// once comes whole and in order: its last lines scrolled up to the bottom.
TEST_F(Viewer, APictureLongerThanThePipeTakesComesWholeAndInOrder) {
  Start();
  std::string picture = "\x1b[2J";
  char line[16];
  for (int n = 0; n < 7000; ++n) {
    std::snprintf(line, sizeof line, "row %05d\r\n", n);
    picture += line;
  }
  WriteFile("pic-01.ans", picture + "\x1b[5;40Hthe end\x1a");
  session_->Send("a");
  ExpectPause();
  EXPECT_EQ(session_->Text(1, 23, 9), "row 06998");
  EXPECT_EQ(session_->Text(1, 24, 9), "row 06999");
  EXPECT_EQ(session_->Text(40, 5, 7), "the end");
  LeaveAndQuit();
}

// A picture that comes through a pipe, a part at a time, ends with its
// writer, not with a pause in what it writes: the first part does not end it.
TEST_F(Viewer, APictureFromAPipeEndsOnlyWhenItsWriterDoes) {
  Start();
  const std::filesystem::path fifo = session_->Folder() / "pic-01.ans";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  session_->Send("a");
  // Held open for reading too, so that neither end waits for the other.
  const int writer = open(fifo.c_str(), O_RDWR);
  ASSERT_GE(writer, 0);
  // More than the child holds back, padded with moves that change nothing.
  std::string first = "\x1b[2J\x1b[2;1Hthe first part";
  while (first.size() < 5000) first += "\x1b[2;15H";
  ASSERT_EQ(write(writer, first.data(), first.size()), static_cast<ssize_t>(first.size()));
  ASSERT_TRUE(session_->WaitQuiet());
  EXPECT_NE(session_->Text(3, 25, 23), kPrompt) << "the picture is still being typed";
  const std::string rest = "\x1b[5;40Hthe end\x1a";
  ASSERT_EQ(write(writer, rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
  close(writer);
  ExpectPause();
  EXPECT_EQ(session_->Text(1, 2, 14), "the first part");
  EXPECT_EQ(session_->Text(40, 5, 7), "the end");
  LeaveAndQuit();
}

TEST_F(Viewer, AMissingFileGetsTheInterpretersMessageAndThePause) {
  Start();
  session_->Send("b");
  ExpectPause();
  EXPECT_EQ(session_->Text(47, 19, 27), "File not found - pic-02.ans");
  LeaveAndQuit();
}

TEST_F(Viewer, KeyGShowsTwoPicturesEachWithItsPause) {
  Start();
  WriteFile("pic-06.ans", "\x1b[2J\x1b[5;5Hfirst\x1a");
  WriteFile("pic-07.ans", "\x1b[6;5Hsecond\x1a");
  session_->Send("g");
  ExpectPause();
  EXPECT_EQ(session_->Text(5, 5, 5), "first");
  session_->Send("x");  // ends the first pause only
  ASSERT_TRUE(session_->WaitForText(5, 6, "second"));
  EXPECT_EQ(session_->Text(5, 5, 5), "first") << "the second picture draws over the first";
  ExpectPause();
  LeaveAndQuit();
}

// The quit key while a picture is typed stops the picture, not the program,
// also when a launcher had the program ignore the keyboard's interrupts.
TEST_F(Viewer, TheQuitKeyDuringAPictureStopsOnlyThePicture) {
  for (const std::vector<int>& ignored : {std::vector<int>{}, std::vector<int>{SIGINT, SIGQUIT}}) {
    SCOPED_TRACE(ignored.size());
    PtyOptions options;
    options.ignored_signals = ignored;
    Start(options);
    // A picture that never ends: the interpreter waits on a pipe with no writer.
    ASSERT_EQ(mkfifo((session_->Folder() / "pic-05.ans").c_str(), 0600), 0);
    session_->Send("f");
    ASSERT_TRUE(session_->WaitQuiet());
    EXPECT_NE(session_->Text(3, 25, 23), kPrompt) << "the picture is still being typed";
    session_->Send(keys::kQuit);
    ExpectPause();
    LeaveAndQuit();
  }
}

// What a process holds open: descriptor number and what it names.
std::map<int, std::string> OpenFilesOf(pid_t pid) {
  std::map<int, std::string> files;
  std::error_code error;
  const auto folder = std::filesystem::path("/proc") / std::to_string(pid) / "fd";
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    files[std::stoi(entry.path().filename().string())] =
        std::filesystem::read_symlink(entry.path(), error).string();
  }
  return files;
}

bool Ended(pid_t pid) {
  const char state = ProcessStateOf(pid);
  return state == 0 || state == 'Z' || state == 'X';
}

// The child that types a picture holds nothing of the program's but the pipe
// it types into (not the terminal, not the program's own pipes), and does
// not outlive a program killed outright while it waits on a picture that
// never comes. The program runs under a shell, as a user starts it: were it
// the session's leader, its end would hang up the terminal, and the hangup
// would end the child whatever the child did.
TEST_F(Viewer, ThePicturesChildHoldsOnlyItsOutputAndEndsWithTheProgram) {
  PtyOptions options;
  options.program = "/bin/sh";
  options.args = {"-c", std::string(QUELM_BINARY) + "; exec sleep 600"};
  Start(options);
  const std::vector<pid_t> programs = ChildrenOf(session_->Pid());
  ASSERT_EQ(programs.size(), 1u);
  const pid_t program = programs[0];
  ASSERT_EQ(mkfifo((session_->Folder() / "pic-05.ans").c_str(), 0600), 0);
  session_->Send("f");
  std::vector<pid_t> children;
  ASSERT_TRUE(session_->WaitUntil(
      [&] {
        children = ChildrenOf(program);
        return children.size() == 1 && ProcessStateOf(children[0]) == 'S';
      },
      "the child to wait for the picture"));
  const pid_t child = children[0];
  const std::map<int, std::string> files = OpenFilesOf(child);
  ASSERT_EQ(files.size(), 1u) << testing::PrintToString(files);
  EXPECT_EQ(files.begin()->first, 1);
  EXPECT_EQ(files.begin()->second.rfind("pipe:", 0), 0u) << files.begin()->second;

  kill(program, SIGKILL);
  ASSERT_TRUE(session_->WaitUntil([&] { return Ended(program); }, "the program to end"));
  EXPECT_TRUE(session_->WaitUntil([&] { return Ended(child); }, "the child to end with it"));
}

// The picture's child takes every signal as a program of its own, whatever
// its launcher set aside for the program: the keyboard's interrupts left
// ignored, a signal left blocked that the program does not act on.
TEST_F(Viewer, ThePicturesChildTakesEverySignalAsAProgramOfItsOwn) {
  struct Launcher {
    std::vector<int> ignored;
    std::vector<int> blocked;
  };
  const Launcher kLaunchers[] = {{{}, {}}, {{SIGINT, SIGQUIT}, {}}, {{}, {SIGURG}}};
  for (const Launcher& launcher : kLaunchers) {
    SCOPED_TRACE(testing::PrintToString(launcher.ignored) +
                 testing::PrintToString(launcher.blocked));
    PtyOptions options;
    options.ignored_signals = launcher.ignored;
    options.blocked_signals = launcher.blocked;
    Start(options);
    ASSERT_EQ(mkfifo((session_->Folder() / "pic-05.ans").c_str(), 0600), 0);
    session_->Send("f");
    std::vector<pid_t> children;
    ASSERT_TRUE(session_->WaitUntil(
        [&] {
          children = ChildrenOf(session_->Pid());
          return children.size() == 1 && ProcessStateOf(children[0]) == 'S' &&
                 OpenFilesOf(children[0]).size() == 1;
        },
        "the child to wait for the picture"));
#ifndef QUELM_EMULATED
    // Under an emulator /proc shows the emulator's own signals.
    EXPECT_EQ(SignalMask(children[0], "SigBlk:"), 0u);
    EXPECT_EQ(SignalMask(children[0], "SigIgn:") & (Bit(SIGINT) | Bit(SIGQUIT)), 0u);
    EXPECT_EQ(SignalMask(children[0], "SigCgt:"), 0u);
#endif
    session_->Send(keys::kQuit);
    ExpectPause();
    LeaveAndQuit();
  }
}

TEST_F(Viewer, TheGroupsPicturesLeaveNoEscapeCodesOnTheScreen) {
  PtyOptions options;
  options.copy_in = {QUELM_PICTURES_DIR};
  Start(options);
  for (const char* key : {"a", "b", "c", "d", "e", "f", "h", "i", "j"}) {
    SCOPED_TRACE(key);
    session_->Send(key);
    ExpectPause();
    for (int row = 1; row <= 25; ++row) {
      EXPECT_EQ(session_->Text(row).find("[0m"), std::string::npos) << session_->Screen();
      EXPECT_EQ(session_->Text(row).find("\xe2\x86\x90["), std::string::npos)
          << "an escape drawn as a glyph";
    }
    session_->Send("\r");
    ASSERT_TRUE(session_->WaitForCursor(kViewerCursor));
  }
  session_->Send("Q");
  ASSERT_TRUE(session_->WaitForCursor(kMenuCursor));
  session_->Send("q");
  EXPECT_EQ(session_->WaitExit(), ExitStatus::Code(0));
}

}  // namespace
}  // namespace quelm::e2e

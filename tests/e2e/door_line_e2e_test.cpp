// What a board and a caller share with the program besides the page: the
// clocks that end a session nobody uses (on any line, with output stuck, with
// a picture that never ends), telnet's own carriage return, and the flags of
// the descriptors the board hands its door, which are the board's too.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "e2e/pty_session.h"
#include "e2e/quelm_e2e.h"
#include "screens/screens.h"

namespace quelm::e2e {
namespace {

namespace fs = std::filesystem;

// Hiding /proc from the program takes root, and a program built with the
// sanitizers cannot start without it: their runtime reads its own maps there.
constexpr const char* kProcStays = "/proc cannot be hidden from this program";
bool ProcCanBeHidden() {
#ifdef QUELM_SANITIZED
  return false;
#else
  return geteuid() == 0;
#endif
}

constexpr Place kMenuPrompt{34, 20};
constexpr Place kViewerPrompt{47, 19};
constexpr int kIdleExit = 254;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The order file of the one session under the door's data folder.
std::string SessionOrderFile(const PtySession& quelm) {
  std::vector<fs::path> sessions;
  const fs::path data = quelm.Folder() / "answers";
  if (fs::is_directory(data)) {
    for (const auto& entry : fs::directory_iterator(data)) {
      if (entry.is_directory()) sessions.push_back(entry.path());
    }
  }
  if (sessions.size() != 1) return "(" + std::to_string(sessions.size()) + " session folders)";
  return ReadAll(sessions[0] / kOrderFile);
}

bool GroupGone(pid_t group) {
  return kill(-group, 0) != 0 && errno == ESRCH;
}

testing::AssertionResult ShowsMenu(PtySession& quelm) {
  if (!quelm.WaitForCursor(kMenuPrompt)) return testing::AssertionFailure() << quelm.Screen();
  return quelm.WaitUntil([&] { return bool(ShowsImage(quelm, MainMenuScreen)); }, "the menu");
}

// A door on its terminal, its stdio on pipes or its telnet socket, behind a
// board that hands its code page 437 on to a UTF-8 caller.
PtyOptions DoorOn(CallerLine line, std::vector<std::string> args) {
  PtyOptions options;
  options.line = line;
  options.board_cp437 = true;
  if (line != CallerLine::kTerminal) {
    options.controlling_terminal = false;
    options.stdin_redirect = Redirect::Null();
    options.stdout_redirect = Redirect::Null();
  }
  if (line == CallerLine::kSocket) {
    options.telnet = true;
    args.insert(args.begin(), {"--socket", std::to_string(kSocketFd)});
  } else {
    args.insert(args.begin(), "--door");
  }
  options.args = std::move(args);
  return options;
}

// An ssh login is where an idle limit matters most outside a board: it warns
// and ends the session on a terminal of the user's own too.
TEST(Limits, TheIdleLimitHoldsOutsideDoorMode) {
  PtyOptions options;
  options.args = {"--idle", "4s"};
  PtySession quelm(options);
  ASSERT_TRUE(quelm.WaitForCursor(kMenuPrompt));
  ASSERT_TRUE(quelm.WaitForText(1, 25, " No key for a while"));
  EXPECT_EQ(quelm.WaitExit(), ExitStatus::Code(kIdleExit));
  ExpectTerminalRestored(quelm);
}

struct Stuck {
  const char* name;
  CallerLine line;
  bool without_proc = false;  // the board's pipe written as it is, not opened anew
};

class StuckOutput : public testing::TestWithParam<Stuck> {};

// A caller, or a board, that takes none of the output while its keys still
// come: the idle limit ends the session all the same, what was not sent is
// dropped, and the keys that came are taken, so that the answer whose Enter
// arrived is kept.
TEST_P(StuckOutput, EndsAtTheIdleLimitKeepingTheAnswers) {
  if (GetParam().without_proc && !ProcCanBeHidden()) GTEST_SKIP() << kProcStays;
  PtyOptions options = DoorOn(GetParam().line, {"--idle", "3s"});
  options.screen_line_full = true;
  options.without_proc = GetParam().without_proc;
  PtySession quelm(options);
  quelm.StopReading();
  quelm.Send("O");
  quelm.Send(kOrderInputs[0].keys);
  EXPECT_EQ(quelm.WaitExit(), ExitStatus::Code(kIdleExit));
  EXPECT_EQ(SessionOrderFile(quelm), FirstLines(Golden("order_form.golden"), 1));
  EXPECT_TRUE(GroupGone(quelm.Pid()));
}

INSTANTIATE_TEST_SUITE_P(Door, StuckOutput,
                         testing::Values(Stuck{"Pipes", CallerLine::kPipes},
                                         Stuck{"PipesWithoutProc", CallerLine::kPipes, true},
                                         Stuck{"TelnetSocket", CallerLine::kSocket}),
                         [](const testing::TestParamInfo<Stuck>& info) {
                           return std::string(info.param.name);
                         });

// While output is stalled no warning can be seen, so it stays due: a caller
// who reads again after its time sees it at once, and has the rest of the
// limit to press a key.
TEST(StalledOutput, AWarningDueMeanwhileIsDrawnOnceTheCallerReadsAgain) {
  PtyOptions options = DoorOn(CallerLine::kPipes, {"--idle", "10s"});
  options.screen_line_full = true;
  PtySession quelm(options);
  quelm.StopReading();
  ASSERT_TRUE(quelm.WaitUntil([&] { return quelm.Waiting(); }, "the first page stalled"));
  // Past the warning's time (5 s before the end), well before the end.
  std::this_thread::sleep_for(std::chrono::seconds(6));
  quelm.ResumeReading();
  ASSERT_TRUE(quelm.WaitForText(1, 25, " No key for a while", Millis{3000})) << quelm.Screen();
  EXPECT_TRUE(ShowsImage(quelm, MainMenuScreen, 1, 24));
  quelm.HangUp();
  EXPECT_EQ(quelm.WaitExit(), ExitStatus::Code(255));
}

struct Endless {
  const char* name;
  bool fifo;  // else a link to /dev/zero
};

class EndlessPicture : public testing::TestWithParam<Endless> {};

// A picture that never ends, a sysop's mistake: a FIFO that nobody writes, or
// a link to an endless device. The idle limit ends the picture's child and
// the session, and gives the terminal back.
TEST_P(EndlessPicture, EndsAtTheIdleLimit) {
  PtyOptions options = DoorOn(CallerLine::kTerminal, {"--idle", "3s"});
  PtySession quelm(options);
  const fs::path picture = quelm.Folder() / "pic-01.ans";
  if (GetParam().fifo) {
    ASSERT_EQ(mkfifo(picture.c_str(), 0600), 0);
  } else {
    fs::create_symlink("/dev/zero", picture);
  }
  ASSERT_TRUE(ShowsMenu(quelm));
  quelm.Send("V");
  ASSERT_TRUE(quelm.WaitForCursor(kViewerPrompt));
  quelm.Send("A");
  ASSERT_TRUE(
      quelm.WaitUntil([&] { return !ChildrenOf(quelm.Pid()).empty(); }, "the picture under way"));
  EXPECT_EQ(quelm.WaitExit(), ExitStatus::Code(kIdleExit));
  EXPECT_TRUE(GroupGone(quelm.Pid()));
  ExpectTerminalRestored(quelm);
}

INSTANTIATE_TEST_SUITE_P(Door, EndlessPicture,
                         testing::Values(Endless{"FifoNobodyWrites", true},
                                         Endless{"LinkToDevZero", false}),
                         [](const testing::TestParamInfo<Endless>& info) {
                           return std::string(info.param.name);
                         });

// Over telnet a CR is CR NUL where no LF follows it (RFC 854): a whole
// session, menus, an information screen and a picture, sends no bare CR, and
// the caller's screen shows every page all the same.
TEST(Telnet, NoBareCarriageReturnGoesOut) {
  PtyOptions options = DoorOn(CallerLine::kSocket, {});
  PtySession quelm(options);
  ASSERT_TRUE(ShowsMenu(quelm));
  quelm.Send("D");
  ASSERT_TRUE(quelm.WaitForCursor({28, 23}));
  EXPECT_TRUE(ShowsImage(quelm, NetworkInfoScreen));
  quelm.Send("\r");
  ASSERT_TRUE(ShowsMenu(quelm));
  fs::copy_file(fs::path(QUELM_FIXTURES_DIR) / "ansi" / "en_demo_ticker_status_bar.ans",
                quelm.Folder() / "pic-01.ans");
  quelm.Send("V");
  ASSERT_TRUE(quelm.WaitForCursor(kViewerPrompt));
  quelm.Send("a");
  ASSERT_TRUE(quelm.WaitForText(3, 25, "Press ENTER to continue"));
  EXPECT_EQ(quelm.Text(21, 1, 7), "ENiGMA\u00bd");
  EXPECT_EQ(quelm.Text(3, 18, 32), "Press ESC to return to the menu.");
  quelm.Send("\r");
  ASSERT_TRUE(quelm.WaitForCursor(kViewerPrompt));
  EXPECT_TRUE(ShowsImage(quelm, ViewerMenuScreen));
  quelm.Send("Q");
  ASSERT_TRUE(ShowsMenu(quelm));
  quelm.Send("q");
  EXPECT_EQ(quelm.WaitExit(), ExitStatus::Code(0));
  EXPECT_TRUE(quelm.NoBareCarriageReturn());
  EXPECT_EQ(quelm.TelnetCommandsSent(), 0);
}

enum class End { kQuit, kHangUp, kIdle, kSignal };

struct Exit {
  const char* name;
  CallerLine line;
  End end;
  int signal;
  ExitStatus status;
  bool without_proc = false;  // as in a chroot: no pipe can be opened anew
};

class SharedDescriptors : public testing::TestWithParam<Exit> {};

// The board's terminal, pipes or socket are its own again after the door,
// with the flags it gave them, however the door ended: a board's next
// program, or a read in its script, must not find them non-blocking. Their
// flags never change while the door runs either, so that no moment of the
// session, a kill -9 in the middle of a read or a write included, leaves
// them changed.
TEST_P(SharedDescriptors, KeepTheFlagsTheBoardGaveThem) {
  const Exit& exit = GetParam();
  if (exit.without_proc && !ProcCanBeHidden()) GTEST_SKIP() << kProcStays;
  PtyOptions options =
      DoorOn(exit.line, exit.end == End::kIdle ? std::vector<std::string>{"--idle", "2s"}
                                               : std::vector<std::string>{});
  options.keep_program_ends = true;
  options.watch_line_flags = true;
  options.without_proc = exit.without_proc;
  PtySession quelm(options);
  if (exit.end != End::kIdle) {
    ASSERT_TRUE(ShowsMenu(quelm));
  }
  // A form has no way back to the menu: only a session that ends otherwise
  // than by Q types answers first, the signal coming in the middle of typing.
  if (exit.end == End::kHangUp || exit.end == End::kSignal) {
    quelm.Send("O");
    ASSERT_NO_FATAL_FAILURE(TypeInputs(quelm, std::span(kOrderInputs).first(3)));
    quelm.Send("Ray S");
  }
  switch (exit.end) {
    case End::kQuit:
      quelm.Send("q");
      break;
    case End::kHangUp:
      quelm.HangUp();
      break;
    case End::kSignal:
      quelm.Kill(exit.signal);
      break;
    case End::kIdle:
      break;
  }
  EXPECT_EQ(quelm.WaitExit(), exit.status);
  EXPECT_EQ(quelm.LineFlagChanges(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Door, SharedDescriptors,
    testing::Values(
        Exit{"TerminalQuit", CallerLine::kTerminal, End::kQuit, 0, ExitStatus::Code(0)},
        Exit{"TerminalKilled", CallerLine::kTerminal, End::kSignal, SIGKILL,
             ExitStatus::Signal(SIGKILL)},
        Exit{"PipesHungUp", CallerLine::kPipes, End::kHangUp, 0, ExitStatus::Code(255)},
        Exit{"PipesSigterm", CallerLine::kPipes, End::kSignal, SIGTERM, ExitStatus::Code(255)},
        Exit{"PipesCrash", CallerLine::kPipes, End::kSignal, SIGSEGV, ExitStatus::Signal(SIGSEGV)},
        Exit{"SocketIdle", CallerLine::kSocket, End::kIdle, 0, ExitStatus::Code(kIdleExit)},
        Exit{"SocketKilled", CallerLine::kSocket, End::kSignal, SIGKILL,
             ExitStatus::Signal(SIGKILL)},
        Exit{"PipesKilledWithoutProc", CallerLine::kPipes, End::kSignal, SIGKILL,
             ExitStatus::Signal(SIGKILL), true},
        Exit{"PipesHungUpWithoutProc", CallerLine::kPipes, End::kHangUp, 0, ExitStatus::Code(255),
             true},
        Exit{"TerminalQuitWithoutProc", CallerLine::kTerminal, End::kQuit, 0, ExitStatus::Code(0),
             true}),
    [](const testing::TestParamInfo<Exit>& info) { return std::string(info.param.name); });

// Where /proc lets the program open the board's pipes anew, it reads and
// writes through openings of its own, whose flags it may set as it likes.
TEST(DoorPipes, AreOpenedAnewWhereProcIsThere) {
  PtyOptions options = DoorOn(CallerLine::kPipes, {});
  options.keep_program_ends = true;
  PtySession quelm(options);
  ASSERT_TRUE(ShowsMenu(quelm));
  EXPECT_EQ(quelm.PipesNotOpenedAnew(), "");
  quelm.Send("q");
  EXPECT_EQ(quelm.WaitExit(), ExitStatus::Code(0));
}

struct Logged {
  const char* name;
  Redirect output;
};

class OutputToAFile : public testing::TestWithParam<Logged> {};

// A board that keeps its door's output in a log, or throws it away, hands
// the door a file or /dev/null, which the door cannot open anew as its own:
// the keys are still taken and the answers stored, and the board's file keeps
// its flags at every moment.
TEST_P(OutputToAFile, KeepsTheBoardsFlagsAndTheCallersAnswers) {
  PtyOptions options;
  options.line = CallerLine::kKeysOnAPipe;
  options.controlling_terminal = false;
  options.stdout_redirect = GetParam().output;
  options.keep_program_ends = true;
  options.watch_line_flags = true;
  options.args = {"--door"};
  PtySession quelm(options);
  quelm.Send("O");
  for (const FormInput& input : std::span(kOrderInputs).first(3)) quelm.Send(input.keys);
  const std::string answers = FirstLines(Golden("order_form.golden"), 3);
  ASSERT_TRUE(
      quelm.WaitUntil([&] { return SessionOrderFile(quelm) == answers; }, "three answers stored"));
  quelm.HangUp();
  EXPECT_EQ(quelm.WaitExit(), ExitStatus::Code(255));
  EXPECT_EQ(quelm.LineFlagChanges(), "");
  if (GetParam().output.kind == Redirect::Kind::kFile) {
    EXPECT_NE(quelm.ReadFile(GetParam().output.file).find("Main Menu"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Door, OutputToAFile,
                         testing::Values(Logged{"DevNull", Redirect::Null()},
                                         Logged{"LogFile", Redirect::File("door.log")}),
                         [](const testing::TestParamInfo<Logged>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace quelm::e2e

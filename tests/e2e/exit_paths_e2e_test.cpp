// Every way the program ends, in a real terminal: the exit status, the screen
// left as it was (never cleared), and the user's terminal given back with the
// modes it had before the start.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstring>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "e2e/pty_session.h"
#include "e2e/quelm_e2e.h"
#include "screens/screens.h"

namespace quelm::e2e {
namespace {

constexpr Place kMenuPrompt{34, 20};

// Modes of the user's own, not a terminal's usual ones, so that a restore to
// some default would show: flow control of the input switched on.
PtyOptions UsersTerminal() {
  PtyOptions options;
  options.adjust_modes = [](termios& modes) { modes.c_iflag |= IXOFF; };
  // A crash would leave a core file in the working folder.
  options.limits = {{RLIMIT_CORE, 0}};
  return options;
}

// An empty order (every field and note left empty, every question answered
// n), its pause, and the key that dismisses its read-me.
std::vector<std::string_view> EmptyOrderDismissedWith(std::string_view key) {
  std::vector<std::string_view> keys{"O"};
  keys.insert(keys.end(), 7, keys::kEnter);
  keys.insert(keys.end(), 6, "n");
  keys.insert(keys.end(), 6 + 1, keys::kEnter);
  keys.push_back(key);
  return keys;
}

struct KeyExit {
  const char* name;
  std::vector<std::string_view> keys;  // typed at the menu
  ExitStatus status;
  const ScreenImage* picture;  // what stays on the screen, down to picture_rows
  int picture_rows;
  Place text_at;  // and the last words written
  const char* text;
  Place cursor;
};
void PrintTo(const KeyExit& exit, std::ostream* out) {
  *out << exit.name;
}

class KeyExits : public testing::TestWithParam<KeyExit> {};

TEST_P(KeyExits, LeaveTheScreenAndTheTerminalAsTheUserHadIt) {
  const KeyExit& exit = GetParam();
  PtySession quelm(UsersTerminal());
  ASSERT_TRUE(quelm.WaitForCursor(kMenuPrompt));
  for (std::string_view key : exit.keys) quelm.Send(key);

  ASSERT_EQ(quelm.WaitExit(), exit.status);
  EXPECT_TRUE(ShowsImage(quelm, *exit.picture, 1, exit.picture_rows));
  EXPECT_EQ(
      quelm.Text(exit.text_at.col, exit.text_at.row, static_cast<int>(std::strlen(exit.text))),
      exit.text);
  EXPECT_EQ(quelm.Cursor(), exit.cursor);
  EXPECT_EQ(quelm.ScrolledRows(), 0);
  ExpectTerminalRestored(quelm);
}

// clang-format off
const KeyExit kKeyExits[] = {
    {"QuitAtTheMenu", {"Q"}, ExitStatus::Code(0),
     &ExitScreen, 22, {3, 23}, "Exiting...", {1, 24}},
    {"QOnAnInformationScreen", {"d", "q"}, ExitStatus::Code(0),
     &NetworkInfoScreen, 25, {4, 23}, "Press ENTER to continue", {28, 23}},
    {"QAtAFormsReadMe", EmptyOrderDismissedWith("Q"), ExitStatus::Code(0),
     &ExitScreen, 22, {3, 23}, "Exiting...", {1, 24}},
    {"BreakKeyAtTheMenu", {keys::kQuit}, ExitStatus::Code(255),
     &MainMenuScreen, 19, {26, 20}, "Select: ^C", {1, 21}},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(EndOfTheProgram, KeyExits, testing::ValuesIn(kKeyExits),
                         [](const testing::TestParamInfo<KeyExit>& info) {
                           return info.param.name;
                         });

// What a stop in the middle of a form writes to the terminal after the
// screen it interrupts.
enum class Writes { kCaretC, kNothing, kModesOnly };

struct FormStop {
  const char* name;
  std::string_view key;  // the break key typed, or
  int signal;            // a signal sent from outside
  ExitStatus status;
  Writes writes;
};
void PrintTo(const FormStop& stop, std::ostream* out) {
  *out << stop.name;
}

class FormStops : public testing::TestWithParam<FormStop> {};

// Three answers given and a fourth half typed: the three are in the file,
// the half answer nowhere.
TEST_P(FormStops, KeepEveryAnsweredLineAndGiveTheTerminalBack) {
  const FormStop& stop = GetParam();
  PtyOptions options = UsersTerminal();
#ifdef QUELM_EMULATED
  // qemu-user says on standard error that the program dumped core, core
  // file or not; the program's own output goes to the terminal all the same.
  if (stop.writes == Writes::kModesOnly) options.stderr_redirect = Redirect::File("err");
#endif
  PtySession quelm(options);
  ASSERT_TRUE(quelm.WaitForCursor(kMenuPrompt));
  quelm.Send("O");
  ASSERT_NO_FATAL_FAILURE(TypeInputs(quelm, std::span(kOrderInputs).first(3)));
  ASSERT_TRUE(WaitForInput(quelm, kOrderInputs[3]));
  for (std::string_view key : SplitKeys("(613")) quelm.Send(key);
  ASSERT_TRUE(quelm.WaitForCursor({52, 16}));
  ASSERT_TRUE(quelm.WaitQuiet());
  const ScreenShot interrupted = TakeScreenShot(quelm);
  const std::size_t written = quelm.Output().size();

  if (stop.signal != 0) {
    quelm.Kill(stop.signal);
  } else {
    quelm.Send(stop.key);
  }
  ASSERT_EQ(quelm.WaitExit(), stop.status);
  EXPECT_EQ(quelm.ReadFile(kOrderFile), FirstLines(Golden("order_form.golden"), 3));
  EXPECT_EQ(quelm.ModeChanges(), "");
  switch (stop.writes) {
    case Writes::kCaretC:
      EXPECT_EQ(quelm.Text(35, 16, 19), "Data Number: (613^C");
      EXPECT_EQ(quelm.Cursor(), (Place{1, 17}));
      EXPECT_EQ(quelm.Text(18, 5, 11), " Ray Sharpe") << "the form stays on the screen";
      ExpectTerminalRestored(quelm);
      break;
    case Writes::kNothing:
      // The terminal is gone: not even autowrap is switched back on.
      EXPECT_EQ(quelm.Output().size(), written);
      EXPECT_TRUE(SameScreen(interrupted, quelm));
      break;
    case Writes::kModesOnly:
      EXPECT_TRUE(SameScreen(interrupted, quelm));
      ExpectTerminalRestored(quelm);
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(
    EndOfTheProgram, FormStops,
    testing::Values(
        FormStop{"BreakKey", keys::kQuit, 0, ExitStatus::Code(255), Writes::kCaretC},
        FormStop{"Sigint", {}, SIGINT, ExitStatus::Code(255), Writes::kCaretC},
        FormStop{"Sigterm", {}, SIGTERM, ExitStatus::Code(255), Writes::kCaretC},
        FormStop{"Sighup", {}, SIGHUP, ExitStatus::Code(255), Writes::kNothing},
        FormStop{"Sigsegv", {}, SIGSEGV, ExitStatus::Signal(SIGSEGV), Writes::kModesOnly},
        FormStop{"Sigabrt", {}, SIGABRT, ExitStatus::Signal(SIGABRT), Writes::kModesOnly}),
    [](const testing::TestParamInfo<FormStop>& info) { return info.param.name; });

// The console is the terminal, whatever the standard streams are bound to.
TEST(ExitPathsE2e, RedirectedStandardStreamsStillRunOnTheTerminal) {
  PtyOptions options = UsersTerminal();
  options.stdin_redirect = Redirect::Null();
  options.stdout_redirect = Redirect::File("out");
  PtySession quelm(options);
  ASSERT_TRUE(quelm.WaitForCursor(kMenuPrompt));
  EXPECT_TRUE(ShowsImage(quelm, MainMenuScreen));
  quelm.Send("Q");
  ASSERT_EQ(quelm.WaitExit(), ExitStatus::Code(0));
  EXPECT_EQ(quelm.Text(3, 23, 10), "Exiting...");
  EXPECT_TRUE(quelm.FileExists("out"));
  EXPECT_EQ(quelm.ReadFile("out"), "");
  ExpectTerminalRestored(quelm);
}

TEST(ExitPathsE2e, WithoutATerminalItSaysSoInOneLineAndExits1) {
  PtyOptions options;
  options.controlling_terminal = false;
  options.stdin_redirect = Redirect::Null();
  options.stdout_redirect = Redirect::File("out");
  options.stderr_redirect = Redirect::File("err");
  PtySession quelm(options);
  ASSERT_EQ(quelm.WaitExit(), ExitStatus::Code(1));
  const std::string said = quelm.ReadFile("err");
  EXPECT_NE(said.find("terminal"), std::string::npos) << said;
  EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
  EXPECT_EQ(quelm.ReadFile("out"), "");
  EXPECT_EQ(quelm.Output(), "");
}

struct FatalSignal {
  const char* name;
  int number;
};
void PrintTo(const FatalSignal& fatal, std::ostream* out) {
  *out << fatal.name;
}

class FatalSignals : public testing::TestWithParam<FatalSignal> {};

// A signal the program has no use for still ends it as it would any program,
// but only once the terminal is given back.
TEST_P(FatalSignals, GiveTheTerminalBackAndEndTheProgramAsTheSignalDoes) {
  const FatalSignal& fatal = GetParam();
#ifdef QUELM_EMULATED
  // qemu-user keeps the host's first two real-time signals for itself and
  // shifts the rest down by two: the target's last two cannot be sent.
  if (fatal.number > SIGRTMAX - 2) GTEST_SKIP() << "the emulator cannot deliver this signal";
#endif
  PtySession quelm(UsersTerminal());
  ASSERT_TRUE(quelm.WaitForCursor(kMenuPrompt));
  quelm.Kill(fatal.number);
  ASSERT_EQ(quelm.WaitExit(), ExitStatus::Signal(fatal.number));
  EXPECT_TRUE(ShowsImage(quelm, MainMenuScreen, 1, 19));
  ExpectTerminalRestored(quelm);
}

const FatalSignal kFatalSignals[] = {
    {"Sigxcpu", SIGXCPU},     {"Sigusr1", SIGUSR1},     {"Sigusr2", SIGUSR2}, {"Sigalrm", SIGALRM},
    {"Sigvtalrm", SIGVTALRM}, {"Sigprof", SIGPROF},     {"Sigtrap", SIGTRAP}, {"Sigsys", SIGSYS},
    {"Sigpwr", SIGPWR},       {"Sigstkflt", SIGSTKFLT}, {"Sigio", SIGIO},     {"Sigbus", SIGBUS},
    {"Sigrtmin", SIGRTMIN},   {"Sigrtmax", SIGRTMAX},
};
INSTANTIATE_TEST_SUITE_P(EndOfTheProgram, FatalSignals, testing::ValuesIn(kFatalSignals),
                         [](const testing::TestParamInfo<FatalSignal>& info) {
                           return info.param.name;
                         });

// A launcher may start the program with signals blocked: those it acts on
// are unblocked, so a resize and a stop from outside still reach it.
TEST(ExitPathsE2e, SignalsBlockedByTheLauncherStillReachTheProgram) {
  PtyOptions options = UsersTerminal();
  options.blocked_signals = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGWINCH, SIGTSTP, SIGCONT, SIGUSR1};
  PtySession quelm(options);
  ASSERT_TRUE(quelm.WaitForCursor(kMenuPrompt));
  quelm.Resize(80, 24);
  ASSERT_TRUE(quelm.WaitForText(1, 1, "This window is 80 x 24."));
  quelm.Resize(80, 25);
  ASSERT_TRUE(quelm.WaitForCursor(kMenuPrompt));
  EXPECT_TRUE(ShowsImage(quelm, MainMenuScreen));
  quelm.Kill(SIGTERM);
  ASSERT_EQ(quelm.WaitExit(), ExitStatus::Code(255));
  EXPECT_EQ(quelm.Text(26, 20, 10), "Select: ^C");
  ExpectTerminalRestored(quelm);
}

// A shell starts a background job with SIGINT and SIGQUIT ignored, meaning
// the keyboard's interrupt is not for it: they stay ignored. SIGTERM, ignored
// or not, still stops the program, and the quit key still breaks.
TEST(ExitPathsE2e, InterruptsIgnoredByABackgroundLauncherStayIgnored) {
  PtyOptions options = UsersTerminal();
  options.ignored_signals = {SIGINT, SIGQUIT, SIGTERM};
  PtySession quelm(options);
  ASSERT_TRUE(quelm.WaitForCursor(kMenuPrompt));
  quelm.Kill(SIGINT);
  quelm.Kill(SIGQUIT);
  // Were the signals caught, the break they note would end the program
  // before it read this key.
  quelm.Send("d");
  ASSERT_TRUE(quelm.WaitForCursor({28, 23}));
  EXPECT_TRUE(ShowsImage(quelm, NetworkInfoScreen, 1, 22));
  quelm.Kill(SIGTERM);
  ASSERT_EQ(quelm.WaitExit(), ExitStatus::Code(255));
  ExpectTerminalRestored(quelm);
}

struct FailedStart {
  const char* name;
  std::string term;
  std::vector<std::pair<int, rlim_t>> limits;
  const char* said;  // words the one line on standard error holds
};
void PrintTo(const FailedStart& start, std::ostream* out) {
  *out << start.name;
}

class FailedStarts : public testing::TestWithParam<FailedStart> {};

// A start that fails at any step says why in one line, exits 1, and neither
// writes to the terminal nor changes its modes.
TEST_P(FailedStarts, SayWhyInOneLineAndLeaveTheTerminalAlone) {
  const FailedStart& start = GetParam();
#ifdef QUELM_SANITIZED
  if (!start.limits.empty()) GTEST_SKIP() << "the sanitizers need descriptors of their own";
#endif
#ifdef QUELM_EMULATED
  if (!start.limits.empty()) GTEST_SKIP() << "the emulator needs descriptors of its own";
#endif
  PtyOptions options = UsersTerminal();
  options.term = start.term;
  options.limits.insert(options.limits.end(), start.limits.begin(), start.limits.end());
  options.stderr_redirect = Redirect::File("err");
  PtySession quelm(options);
  ASSERT_EQ(quelm.WaitExit(), ExitStatus::Code(1));
  const std::string said = quelm.ReadFile("err");
  EXPECT_NE(said.find(start.said), std::string::npos) << said;
  EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
  EXPECT_EQ(quelm.Output(), "");
  EXPECT_EQ(quelm.ModeChanges(), "");
}

// Standard input, output and error take descriptors 0 to 2: a limit of 3
// leaves none for the terminal, 4 none for the pipe that wakes a key wait.
INSTANTIATE_TEST_SUITE_P(EndOfTheProgram, FailedStarts,
                         testing::Values(FailedStart{"DumbTerminal", "dumb", {}, "TERM=dumb"},
                                         FailedStart{"NoDescriptorForTheTerminal",
                                                     "xterm",
                                                     {{RLIMIT_NOFILE, 3}},
                                                     "cannot start: Too many open files"},
                                         FailedStart{"NoDescriptorsForTheWakePipe",
                                                     "xterm",
                                                     {{RLIMIT_NOFILE, 4}},
                                                     "cannot start: Too many open files"}),
                         [](const testing::TestParamInfo<FailedStart>& info) {
                           return info.param.name;
                         });

// Stopped from outside (kill -TSTP), the program hands the terminal back while
// it waits, and takes it again, with the whole page, when it goes on.
TEST(ExitPathsE2e, AStopFromOutsideGivesTheTerminalBackUntilItContinues) {
  PtySession quelm(UsersTerminal());
  ASSERT_TRUE(quelm.WaitForCursor(kMenuPrompt));
  quelm.Kill(SIGTSTP);
  ASSERT_TRUE(quelm.WaitUntil([&] { return quelm.ModeChanges().empty(); },
                              "the user's modes while the program is stopped"));
  quelm.Kill(SIGCONT);
  ASSERT_TRUE(quelm.WaitUntil([&] { return !quelm.ModeChanges().empty(); },
                              "the program's own modes once it goes on"));
  ASSERT_TRUE(quelm.WaitQuiet());
  EXPECT_TRUE(ShowsImage(quelm, MainMenuScreen));
  quelm.Send("d");
  ASSERT_TRUE(quelm.WaitForCursor({28, 23})) << "keys reach it again";
  quelm.Send("q");
  ASSERT_EQ(quelm.WaitExit(), ExitStatus::Code(0));
  ExpectTerminalRestored(quelm);
}

// kill -STOP cannot be caught: the program learns of the stop only when it
// goes on, by which time the shell has put the terminal in its own line mode
// and written over the screen.
TEST(ExitPathsE2e, AfterAStopThatCannotBeCaughtItTakesTheTerminalBackAndRepaints) {
  PtySession quelm(UsersTerminal());
  ASSERT_TRUE(quelm.WaitForCursor(kMenuPrompt));
  quelm.Kill(SIGSTOP);
  ASSERT_TRUE(quelm.WaitUntil([&] { return quelm.ProcessState() == 'T'; }, "the program to stop"));
  quelm.SetModes(quelm.ModesBefore());
  quelm.WriteFromOutside("\r\n[1]+  Stopped                 quelm\r\n$ fg\r\nquelm\r\n");
  ASSERT_TRUE(quelm.WaitForText(1, 22, "$ fg"));
  quelm.Kill(SIGCONT);
  ASSERT_TRUE(
      quelm.WaitUntil([&] { return (quelm.CurrentModes().c_lflag & (ICANON | ECHO | ISIG)) == 0; },
                      "the program's own modes once it goes on"));
  ASSERT_TRUE(quelm.WaitForCursor(kMenuPrompt));
  ASSERT_TRUE(quelm.WaitQuiet());
  EXPECT_TRUE(ShowsImage(quelm, MainMenuScreen));
  EXPECT_FALSE(quelm.Autowrap());
  quelm.Send("d");
  ASSERT_TRUE(quelm.WaitForCursor({28, 23})) << "keys reach it again, one at a time";
  quelm.Send("q");
  ASSERT_EQ(quelm.WaitExit(), ExitStatus::Code(0));
  ExpectTerminalRestored(quelm);
}

}  // namespace
}  // namespace quelm::e2e

// The harness checked against /bin/sh, whose behaviour in a terminal is known,
// so that a failing test of the program points at the program.
#include "e2e/pty_session.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cerrno>
#include <stdexcept>

namespace quelm::e2e {
namespace {

// Runs the script as the single argument of `sh -c`. Options not set here keep their defaults, so
// a test changes the returned options before it builds the session.
PtyOptions Shell(std::string script) {
  PtyOptions options;
  options.program = "/bin/sh";
  options.args = {"-c", std::move(script)};
  return options;
}

TEST(PtySession, ReadsTextCursorAndExitCode) {
  // The escape sequence gives the row first (3;5 is row 3, column 5), while the harness takes the
  // column first. The seven characters of "hello R" fill columns 5 to 11, the two bytes \303\251
  // make one cell at column 12, and the cursor ends at 13.
  PtySession sh(Shell(R"(printf '\033[3;5Hhello R\303\251'; exit 3)"));
  EXPECT_EQ(sh.WaitExit(), ExitStatus::Code(3));
  EXPECT_EQ(sh.Text(5, 3, 8), "hello Ré");
  // `substr` counts bytes, not columns: four blanks and the nine bytes of "hello Ré" make 13,
  // though the text ends at column 12.
  EXPECT_EQ(sh.Text(3).substr(0, 13), "    hello Ré");
  EXPECT_EQ(sh.CellChar(11, 3), U'R');
  EXPECT_EQ(sh.CellChar(12, 3), U'\u00e9');
  EXPECT_EQ(sh.CellChar(1, 1), U' ');
  EXPECT_EQ(sh.Cursor(), (Place{13, 3}));
}

TEST(PtySession, ReadsColoursAsThePcColourNumbers) {
  // Blue on red, then bright yellow on cyan, then brown in 24-bit colour.
  PtySession sh(Shell(R"(printf '\033[34;41mA\033[93;46mB\033[38;2;170;85;0mC\033[0mD')"));
  ASSERT_EQ(sh.WaitExit(), ExitStatus::Code(0));
  // SGR and the PC number the colours with the red and blue bits swapped. SGR 34 on 41 is thus PC
  // 1 on 4. SGR 93 is bright 3, which becomes 6 + 8 = 14, and the cyan of 46 goes from 6 to 3.
  EXPECT_EQ(sh.CellFgPc(1, 1), 1);
  EXPECT_EQ(sh.CellBgPc(1, 1), 4);
  EXPECT_EQ(sh.CellFgPc(2, 1), 14);
  EXPECT_EQ(sh.CellBgPc(2, 1), 3);
  EXPECT_EQ(sh.CellFg(3, 1), VgaColour(6));
  EXPECT_EQ(sh.CellFgPc(4, 1), -1) << "the emulator's default foreground is not a VGA colour";
}

TEST(PtySession, ReportsTheSignalThatEndedTheProgram) {
  // `exec` puts sleep in the shell's own process, so the signal hits sleep itself and the status
  // is sleep's.
  PtySession sh(Shell("exec sleep 30"));
  EXPECT_EQ(sh.WaitExit(Millis{200}), ExitStatus{}) << "sleep ended by itself";
  sh.Kill(SIGTERM);
  EXPECT_EQ(sh.WaitExit(), ExitStatus::Signal(SIGTERM));
}

TEST(PtySession, SeesTheTerminalModesThatTheProgramLeftChanged) {
  struct Case {
    const char* script;
    const char* changes;
  };
  // The modes at the end are compared with those at the start, so a change that the script undoes
  // leaves an empty string. Control characters are shown by number: ^A is 1.
  const Case cases[] = {
      {"stty -echo", "c_lflag: ECHO cleared; "},
      {"stty -echo; stty echo", ""},
      {"stty quit ^A", "c_cc[VQUIT] 28 -> 1; "},
      {"stty raw",
       "c_iflag: ICRNL cleared IXON cleared; c_oflag: OPOST cleared; "
       "c_lflag: ISIG cleared ICANON cleared; "},
  };
  for (const Case& c : cases) {
    PtySession sh(Shell(c.script));
    ASSERT_EQ(sh.WaitExit(), ExitStatus::Code(0)) << c.script;
    EXPECT_EQ(sh.ModeChanges(), c.changes) << c.script;
  }
}

TEST(PtySession, TakesTheModesSetBeforeTheStart) {
  PtyOptions options = Shell("stty -a");
  options.adjust_modes = [](termios& modes) { modes.c_cc[VQUIT] = 1; };
  PtySession sh(options);
  ASSERT_EQ(sh.WaitExit(), ExitStatus::Code(0));
  EXPECT_NE(sh.Output().find("quit = ^A"), std::string::npos) << sh.Output();
  // The adjusted modes are themselves the starting point, so the adjustment does not count as a
  // change made by the program.
  EXPECT_EQ(sh.ModesBefore().c_cc[VQUIT], 1);
  EXPECT_EQ(sh.ModeChanges(), "");
}

TEST(PtySession, SeesWhetherAutowrapAndTheCursorWereLeftOn) {
  struct Case {
    const char* script;
    bool autowrap;
    bool cursor_visible;
  };
  // Private mode 7 is autowrap and 25 the visible cursor; `l` switches a mode off and `h` on.
  const Case cases[] = {
      {R"(printf 'abc')", true, true},
      {R"(printf 'abc\033[?7l\033[?25l')", false, false},
      {R"(printf 'abc\033[?7l\033[?25l\033[?25h\033[?7h')", true, true},
  };
  for (const Case& c : cases) {
    PtySession sh(Shell(c.script));
    ASSERT_EQ(sh.WaitExit(), ExitStatus::Code(0)) << c.script;
    EXPECT_EQ(sh.Autowrap(), c.autowrap) << c.script;
    EXPECT_EQ(sh.CursorVisible(), c.cursor_visible) << c.script;
    // Both questions have been asked by now. The fourth column, blank after "abc", would give away
    // a character left there by the asking.
    EXPECT_EQ(sh.Text(1, 1, 4), "abc ") << "asking changed the screen";
    EXPECT_EQ(sh.Cursor(), (Place{4, 1})) << "asking moved the cursor";
  }
}

TEST(PtySession, CountsRowsScrolledOffTheTop) {
  struct Case {
    const char* script;
    int scrolled;
  };
  // A character in the last cell leaves the wrap pending, so "x" scrolls nothing and the "y" after
  // it scrolls one row. Each line feed on the last row scrolls one more.
  const Case cases[] = {
      {R"(printf '\033[25;80Hx')", 0},
      {R"(printf '\033[25;80Hxy')", 1},
      {R"(printf '\033[25;1H\n\n')", 2},
  };
  for (const Case& c : cases) {
    PtySession sh(Shell(c.script));
    ASSERT_EQ(sh.WaitExit(), ExitStatus::Code(0)) << c.script;
    EXPECT_EQ(sh.ScrolledRows(), c.scrolled) << c.script;
  }
}

TEST(PtySession, KeepsEveryByteTheProgramWrote) {
  PtySession sh(Shell(R"(printf 'a\nb\033[?1049h')"));
  ASSERT_EQ(sh.WaitExit(), ExitStatus::Code(0));
  // The terminal's output processing turns "\n" into "\r\n" before the harness reads it.
  EXPECT_EQ(sh.Output(), "a\r\nb\x1b[?1049h");
  EXPECT_TRUE(sh.AltScreen());
  EXPECT_EQ(sh.Text(1, 1, 1), " ") << "the alternate screen starts blank";
}

// A read that ends inside a character: its first bytes wait for the rest,
// after text on the same row, as a loaded machine splits a picture's rows.
TEST(PtySession, ReadsACharacterThatTwoReadsSplit) {
  // \342\224\200 is the UTF-8 form of "─". `read` holds back its last byte until a line arrives,
  // and echo is off so that the answer does not land between the bytes.
  PtySession sh(Shell(R"(stty -echo; printf 'A\342\224'; read x; printf '\200B')"));
  // Waiting for the two bytes in the output makes sure that they were read before the third is
  // released.
  ASSERT_TRUE(sh.WaitUntil([&] { return sh.Output().ends_with("A\xE2\x94"); },
                           "the first bytes of the character"));
  sh.Send("\r");
  ASSERT_EQ(sh.WaitExit(), ExitStatus::Code(0));
  EXPECT_EQ(sh.Text(1, 1, 3), "A─B");
}

TEST(PtySession, RunsTheProgramOnTheTerminalInItsOwnFolderAndEnvironment) {
  PtyOptions options = Shell(R"(tty; stty size; pwd; echo "$TERM|$COLORTERM|$LANG|$LC_ALL")");
  options.truecolor = true;
  options.copy_in = {QUELM_SOURCE_DIR "/README.md", QUELM_SOURCE_DIR "/tests"};
  PtySession sh(options);
  ASSERT_EQ(sh.WaitExit(), ExitStatus::Code(0));
  EXPECT_EQ(sh.Text(1, 1, 9), "/dev/pts/");
  EXPECT_EQ(sh.Text(1, 2, 6), "25 80 ");
  // The blank after the path shows that the row holds nothing more. The path must be shorter than
  // the 80 columns, or it would wrap and push the environment off row 4.
  EXPECT_EQ(sh.Text(3).substr(0, sh.Folder().string().size() + 1), sh.Folder().string() + " ");
  // The four values and their bars take 40 columns; the 41st must be blank, so no longer value
  // passes.
  EXPECT_EQ(sh.Text(1, 4, 41), "xterm-256color|truecolor|C.UTF-8|C.UTF-8 ");
  EXPECT_TRUE(sh.FileExists("README.md"));
  EXPECT_TRUE(sh.FileExists("CMakeLists.txt"));
  EXPECT_FALSE(sh.FileExists("unit")) << "only the files of a folder are copied";
}

TEST(PtySession, LowersResourceLimitsInTheProgramOnly) {
  rlimit before{};
  getrlimit(RLIMIT_FSIZE, &before);
  PtyOptions options = Shell("ulimit -f; ulimit -c");
  options.limits = {{RLIMIT_FSIZE, 5120}, {RLIMIT_CORE, 0}};
  PtySession sh(options);
  ASSERT_EQ(sh.WaitExit(), ExitStatus::Code(0));
  // 5120 / 512 = 10. The blank in the third column keeps a number such as 100 from passing.
  EXPECT_EQ(sh.Text(1, 1, 3), "10 ") << "in blocks of 512 bytes";
  EXPECT_EQ(sh.Text(1, 2, 2), "0 ");
  rlimit after{};
  getrlimit(RLIMIT_FSIZE, &after);
  EXPECT_EQ(after.rlim_cur, before.rlim_cur) << "the test's own limit was lowered";
}

TEST(PtySession, RedirectsTheStandardStreams) {
  // Each `[ -t n ]` fails when that stream is not a terminal, and the stream's name is then
  // printed. The names for 0 and 1 go to standard output, the one for 2 to standard error, and
  // /dev/tty reaches the terminal past all redirections.
  PtyOptions options = Shell(
      "[ -t 0 ] || echo stdin; [ -t 1 ] || echo stdout; [ -t 2 ] || echo stderr >&2; "
      "echo terminal >/dev/tty");
  options.stdin_redirect = Redirect::Null();
  options.stdout_redirect = Redirect::File("out");
  options.stderr_redirect = Redirect::File("err");
  PtySession sh(options);
  ASSERT_EQ(sh.WaitExit(), ExitStatus::Code(0));
  EXPECT_EQ(sh.ReadFile("out"), "stdin\nstdout\n");
  EXPECT_EQ(sh.ReadFile("err"), "stderr\n");
  EXPECT_EQ(sh.Text(1, 1, 8), "terminal");
}

TEST(PtySession, CanRunTheProgramWithoutAControllingTerminal) {
  // Opening /dev/tty fails without a controlling terminal. The attempt runs in a subshell because
  // a failed redirection on the special built-in `:` may end the shell that runs it.
  PtyOptions options = Shell("if (: >/dev/tty) 2>/dev/null; then echo tty; else echo none; fi");
  options.controlling_terminal = false;
  options.stdin_redirect = Redirect::Null();
  options.stdout_redirect = Redirect::File("out");
  PtySession sh(options);
  ASSERT_EQ(sh.WaitExit(), ExitStatus::Code(0));
  EXPECT_EQ(sh.ReadFile("out"), "none\n");
}

TEST(PtySession, ResizesTheWindowAndSignalsTheProgram) {
  // The trap is set before "ready" is printed, so waiting for that word keeps the resize from
  // arriving too early. The shell runs a trap once the current command ends, hence the short
  // sleeps.
  PtySession sh(Shell("trap 'stty size; exit 0' WINCH; echo ready; while :; do sleep 0.05; done"));
  ASSERT_TRUE(sh.WaitForText(1, 1, "ready"));
  sh.Resize(100, 30);
  EXPECT_EQ(sh.WaitExit(), ExitStatus::Code(0));
  // `stty size` prints rows before columns, the reverse of the order `Resize` takes.
  EXPECT_EQ(sh.Text(1, 2, 7), "30 100 ");
  EXPECT_EQ(sh.Text(2).size(), 100u);
}

TEST(PtySession, SendsKeysToTheProgram) {
  PtySession sh(Shell("read line; echo \"got $line\""));
  sh.Send("abc\r");
  EXPECT_EQ(sh.WaitExit(), ExitStatus::Code(0));
  // The terminal echoes "abc" and the line end on row 1, so the answer is on row 2.
  EXPECT_EQ(sh.Text(1, 2, 7), "got abc");
}

TEST(PtySession, WaitingFailsWithTheScreenWhenTheProgramEndsFirst) {
  PtySession sh(Shell("printf x; exit 4"));
  testing::AssertionResult result = sh.WaitForText(1, 1, "y");
  EXPECT_FALSE(result);
  EXPECT_NE(std::string(result.message()).find("exit code 4"), std::string::npos)
      << result.message();
  EXPECT_NE(std::string(result.message()).find(" 1|x\n"), std::string::npos) << result.message();
}

TEST(PtySession, WaitingForAQuietTerminalEndsWhenTheOutputStops) {
  // The pause of 200 ms is shorter than the 500 ms of quiet asked for, so "b" still arrives within
  // the wait. The long sleep keeps the program alive, so that silence and not its exit ends the
  // wait.
  PtySession sh(Shell("printf a; sleep 0.2; printf b; exec sleep 30"));
  ASSERT_TRUE(sh.WaitForText(1, 1, "a"));
  EXPECT_TRUE(sh.WaitQuiet(Millis{500}));
  EXPECT_EQ(sh.Text(1, 1, 2), "ab");
  EXPECT_FALSE(sh.WaitForText(1, 1, "abc", Millis{100}));
}

TEST(PtySession, LeavesNeitherTheProgramNorItsFolderBehind) {
  std::filesystem::path folder;
  pid_t pid = -1;
  {
    // The folder and process number are copied out because the session is destroyed at the end of
    // this block, and the checks come after it.
    PtySession sh(Shell("exec sleep 30"));
    folder = sh.Folder();
    pid = sh.Pid();
    ASSERT_TRUE(std::filesystem::exists(folder));
  }
  EXPECT_FALSE(std::filesystem::exists(folder));
  errno = 0;
  // Signal 0 is not delivered and merely tests whether the process exists. An ended child that was
  // not yet waited for still counts as existing, so ESRCH also shows that it was reaped.
  EXPECT_EQ(kill(pid, 0), -1);
  EXPECT_EQ(errno, ESRCH);
}

TEST(PtySession, ReportsAProgramThatCannotStart) {
  PtyOptions options;
  options.program = "/nonexistent/quelm";
  // A failed start must come out of the constructor as an exception, not later as an exit status.
  EXPECT_THROW(PtySession{options}, std::system_error);
}

}  // namespace
}  // namespace quelm::e2e

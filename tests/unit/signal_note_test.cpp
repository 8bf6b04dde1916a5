// The program's signal handlers, installed in a child process of the test so
// that the test's own handlers stay as they are.
#include "platform/posix/signal_note.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>

namespace quelm {
namespace {

// The signals whose default action leaves the process running or stops it.
bool EndsTheProcessByDefault(int signal_number) {
  switch (signal_number) {
    case SIGCHLD:
    case SIGCONT:
    case SIGSTOP:
    case SIGTSTP:
    case SIGTTIN:
    case SIGTTOU:
    case SIGURG:
    case SIGWINCH:
      return false;
    default:
      return true;
  }
}

// Any signal left to its default would end the program with the terminal
// still raw. The C library keeps a few real-time signals for itself; they
// cannot be caught and are skipped.
[[noreturn]] void ReportUncaughtSignals() {
  InstallSignalHandlers();
  int uncaught = 0;
  for (int signal_number = 1; signal_number <= SIGRTMAX; ++signal_number) {
    if (signal_number == SIGKILL || !EndsTheProcessByDefault(signal_number)) continue;
    struct sigaction current {};
    if (sigaction(signal_number, nullptr, &current) != 0) continue;
    if (current.sa_handler == SIG_DFL) {
      std::fprintf(stderr, "signal %d (%s) is not caught\n", signal_number,
                   strsignal(signal_number));
      ++uncaught;
    }
  }
  _exit(uncaught == 0 ? 0 : 1);
}

TEST(SignalNoteDeathTest, NoSignalThatEndsAProcessIsLeftToItsDefault) {
  EXPECT_EXIT(ReportUncaughtSignals(), testing::ExitedWithCode(0), "^$");
}

}  // namespace
}  // namespace quelm

// The program under more than it can take at once: keys pasted faster than it
// reads them, and a terminal that stops taking what it writes. Neither may
// keep it busy for nothing or keep a stop from ending it.
#include <gtest/gtest.h>
#include <signal.h>

#include <ostream>
#include <string>

#include "e2e/pty_session.h"

namespace quelm::e2e {
namespace {

constexpr Place kMenuPrompt{34, 20};

struct Stop {
  const char* name;
  int signal;  // 0: the quit key
};
void PrintTo(const Stop& stop, std::ostream* out) {
  *out << stop.name;
}

class FullTypeAhead : public testing::TestWithParam<Stop> {};

// In a window too small for the page no key is taken from the type-ahead,
// so a paste of 300 characters overfills it.
TEST_P(FullTypeAhead, NeitherKeepsTheProgramBusyNorHidesAStop) {
  const Stop& stop = GetParam();
  PtyOptions options;
  options.rows = 24;
  PtySession quelm(options);
  ASSERT_TRUE(quelm.WaitForText(1, 1, "This window is 80 x 24."));
  const std::string paste(300, 'x');
  if (stop.signal == 0) {
    quelm.Send(paste + std::string(keys::kQuit));
  } else {
    quelm.Send(paste);
    // A program that left keys unread in the terminal would find it ready
    // to read at every wait, and never sleep.
    ASSERT_TRUE(
        quelm.WaitUntil([&] { return quelm.UnreadInput() == 0 && quelm.ProcessState() == 'S'; },
                        "the program to read every key and sleep"));
    quelm.Kill(stop.signal);
  }
  ASSERT_EQ(quelm.WaitExit(), ExitStatus::Code(255));
  EXPECT_EQ(quelm.ModeChanges(), "");
}

INSTANTIATE_TEST_SUITE_P(Overload, FullTypeAhead,
                         testing::Values(Stop{"QuitKeyBehindThePaste", 0}, Stop{"Sigint", SIGINT},
                                         Stop{"Sigterm", SIGTERM}),
                         [](const testing::TestParamInfo<Stop>& info) { return info.param.name; });

class StalledTerminal : public testing::TestWithParam<Stop> {};

// The terminal stops reading, and the program goes on drawing (a new window
// size each time asks for the whole page) until its output fills the
// terminal's buffers and it waits to write. A key typed then stays unread
// while the program sleeps.
TEST_P(StalledTerminal, GivesWayToAStop) {
  const Stop& stop = GetParam();
  PtySession quelm;
  ASSERT_TRUE(quelm.WaitForCursor(kMenuPrompt));
  quelm.StopReading();
  int resizes = 0;
  int waiting_checks = 0;
  ASSERT_TRUE(quelm.WaitUntil(
      [&] {
        const bool waiting = quelm.UnreadInput() > 0 && quelm.ProcessState() == 'S';
        waiting_checks = waiting ? waiting_checks + 1 : 0;
        if (waiting_checks >= 3) return true;
        if (!waiting) {
          quelm.Resize(80 + ++resizes % 2, 25);
          quelm.Send("x");
        }
        return false;
      },
      "the program to wait for the terminal to take its output"));
  quelm.Kill(stop.signal);
  ASSERT_EQ(quelm.WaitExit(), ExitStatus::Code(255));
  EXPECT_EQ(quelm.ModeChanges(), "");
}

INSTANTIATE_TEST_SUITE_P(Overload, StalledTerminal,
                         testing::Values(Stop{"Sigint", SIGINT}, Stop{"Sigterm", SIGTERM},
                                         Stop{"Sighup", SIGHUP}),
                         [](const testing::TestParamInfo<Stop>& info) { return info.param.name; });

}  // namespace
}  // namespace quelm::e2e

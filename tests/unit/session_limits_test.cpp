#include "platform/session_limits.h"

#include <gtest/gtest.h>

#include <vector>

namespace quelm {
namespace {

struct Step {
  std::int64_t at_ms;
  bool key;  // a key arrives at that time, before the clock is asked
  LimitEvent due;
};

void Play(SessionLimits limits, const std::vector<Step>& steps, const char* what) {
  for (const Step& step : steps) {
    if (step.key) limits.KeyTyped(step.at_ms);
    EXPECT_EQ(limits.Due(step.at_ms), step.due) << what << " at " << step.at_ms;
  }
}

TEST(SessionLimits, EachLimitWarnsOnceAMinuteAheadThenEnds) {
  using E = LimitEvent;
  // Five minutes idle: the warning at four, once; a key puts both off.
  Play(SessionLimits(300, 0, 0),
       {{239999, false, E::kNone},
        {240000, false, E::kIdleWarning},
        {250000, false, E::kNone},
        {260000, true, E::kNone},
        {499999, false, E::kNone},
        {500000, false, E::kIdleWarning},
        {559999, false, E::kNone},
        {560000, false, E::kIdleOut}},
       "idle");
  // Ten minutes left: keys change nothing.
  Play(SessionLimits(0, 600, 1000),
       {{540999, true, E::kNone},
        {541000, true, E::kTimeWarning},
        {550000, true, E::kNone},
        {601000, true, E::kTimeOut}},
       "time left");
  // A short limit warns half-way.
  Play(SessionLimits(4, 0, 0),
       {{1999, false, E::kNone}, {2000, false, E::kIdleWarning}, {4000, false, E::kIdleOut}},
       "short idle");
  // Both: the time left's end wins over an idle end at the same moment.
  Play(SessionLimits(120, 120, 0),
       {{60000, false, E::kTimeWarning},
        {60000, false, E::kIdleWarning},
        {120000, false, E::kTimeOut}},
       "both");
  Play(SessionLimits(0, 0, 0), {{1 << 30, false, E::kNone}}, "none");
}

TEST(SessionLimits, TheWaitEndsAtTheNextEvent) {
  SessionLimits limits(300, 200, 0);
  EXPECT_TRUE(limits.Active());
  EXPECT_EQ(limits.WaitMs(0), 140000);  // the time left's warning
  EXPECT_EQ(limits.Due(140000), LimitEvent::kTimeWarning);
  EXPECT_EQ(limits.WaitMs(140000), 60000);  // its end, before the idle warning at 240 s
  EXPECT_EQ(limits.WaitMs(250000), 0);
  EXPECT_EQ(limits.LeadSeconds(LimitEvent::kTimeWarning), 60);
  EXPECT_EQ(SessionLimits(0, 0, 0).WaitMs(5), -1);
  EXPECT_FALSE(SessionLimits(0, 0, 0).Active());
  EXPECT_EQ(SessionLimits(10, 0, 0).LeadSeconds(LimitEvent::kIdleWarning), 5);
}

// While nothing can be shown (the caller's output is stuck) only the ends
// are looked for, and the warnings stay due for when it can.
TEST(SessionLimits, TheEndsAloneWithoutTheirWarnings) {
  SessionLimits limits(300, 200, 0);
  EXPECT_EQ(limits.EndWaitMs(0), 200000);  // the time left's end, before the idle end
  EXPECT_EQ(limits.EndDue(140000), LimitEvent::kNone);
  EXPECT_EQ(limits.Due(140000), LimitEvent::kTimeWarning) << "still due";
  EXPECT_EQ(limits.EndDue(200000), LimitEvent::kTimeOut);
  EXPECT_EQ(SessionLimits(4, 0, 0).EndWaitMs(1000), 3000);
  EXPECT_EQ(SessionLimits(4, 0, 0).EndDue(4000), LimitEvent::kIdleOut);
  EXPECT_EQ(SessionLimits(0, 0, 0).EndWaitMs(5), -1);
  EXPECT_EQ(LimitExitCode(LimitEvent::kIdleOut), 254);
  EXPECT_EQ(LimitExitCode(LimitEvent::kTimeOut), 253);
  EXPECT_EQ(LimitExitCode(LimitEvent::kIdleWarning), 0);
}

// The warning says "in a minute" where the limit leaves a whole minute to
// go, and "soon" where it leaves less (half a limit of under two minutes).
TEST(SessionLimits, TheWarningSaysHowLongIsLeft) {
  struct Case {
    int idle_seconds;
    int time_left_seconds;
    LimitEvent warning;
    const char* text;
  };
  const char* const idle_minute =
      " No key for a while: this session ends in a minute unless you press one. ";
  const char* const idle_soon =
      " No key for a while: this session ends soon unless you press one. ";
  const char* const time_minute =
      " Your time on the board is nearly up: this session ends in a minute. ";
  const char* const time_soon = " Your time on the board is nearly up: this session ends soon. ";
  const Case cases[] = {
      {300, 0, LimitEvent::kIdleWarning, idle_minute},
      {120, 0, LimitEvent::kIdleWarning, idle_minute},  // exactly a minute ahead
      {119, 0, LimitEvent::kIdleWarning, idle_soon},
      {4, 0, LimitEvent::kIdleWarning, idle_soon},
      {0, 600, LimitEvent::kTimeWarning, time_minute},
      {0, 120, LimitEvent::kTimeWarning, time_minute},
      {0, 60, LimitEvent::kTimeWarning, time_soon},
  };
  for (const Case& c : cases) {
    const SessionLimits limits(c.idle_seconds, c.time_left_seconds, 0);
    EXPECT_STREQ(LimitWarningText(c.warning, limits.LeadSeconds(c.warning)), c.text)
        << c.idle_seconds << " s idle, " << c.time_left_seconds << " s left";
  }
  EXPECT_STREQ(LimitWarningText(LimitEvent::kIdleOut, 60), "");
}

}  // namespace
}  // namespace quelm

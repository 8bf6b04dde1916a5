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

}  // namespace
}  // namespace quelm

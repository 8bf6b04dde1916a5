// A door's two clocks: the idle limit, which a key starts again, and the
// caller's time left on the board, which nothing stops. Each is warned about
// once, a minute ahead (half the limit when that is shorter), and ends the
// session when it runs out. Times are milliseconds of a monotonic clock.
#pragma once

#include <cstdint>

namespace quelm {

enum class LimitEvent { kNone, kIdleWarning, kTimeWarning, kIdleOut, kTimeOut };

// Exit codes of the two ends, apart from a hang-up's 255.
inline constexpr int kIdleExitCode = 254;
inline constexpr int kTimeUpExitCode = 253;

class SessionLimits {
 public:
  SessionLimits() = default;
  // 0 seconds: that limit is off.
  SessionLimits(int idle_seconds, int time_left_seconds, std::int64_t start_ms);

  // A key arrived: the idle clock starts again, and may warn again.
  void KeyTyped(std::int64_t now_ms);

  // The event due at now, each warning given once; kNone when nothing is due.
  LimitEvent Due(std::int64_t now_ms);

  // Milliseconds until the next event, 0 when one is due, -1 when none will come.
  int WaitMs(std::int64_t now_ms) const;

  // The same for the ends alone, for a time when no warning can be shown;
  // the warnings stay due.
  LimitEvent EndDue(std::int64_t now_ms) const;
  int EndWaitMs(std::int64_t now_ms) const;

  bool Active() const { return idle_ms_ > 0 || end_ms_ >= 0; }

  // How long ahead of its end the event's warning comes, in seconds.
  int LeadSeconds(LimitEvent warning) const;

 private:
  static std::int64_t Lead(std::int64_t limit_ms);
  static int MsUntil(std::int64_t at_ms, std::int64_t now_ms);

  std::int64_t idle_ms_ = 0;
  std::int64_t last_key_ms_ = 0;
  std::int64_t end_ms_ = -1;
  std::int64_t time_lead_ms_ = 0;
  bool idle_warned_ = false;
  bool time_warned_ = false;
};

// The exit code of an end; 0 for an event that is not one.
int LimitExitCode(LimitEvent event);

// The warning's text for the bottom row; empty for an event that is not a warning.
const char* LimitWarningText(LimitEvent event, int lead_seconds);

}  // namespace quelm

/*
 * Keeps up to two deadlines and answers, for a time the caller passes in, which event is due and
 * how long to sleep until the next. Due sets a flag as it gives each warning, and WaitMs reads the
 * same flags, so a loop that alternates the two wakes for a warning and then sleeps on until the
 * end. EndDue and EndWaitMs look at the ends alone and change nothing. The free functions turn an
 * event into an exit code or a text.
 */
#include "platform/session_limits.h"

namespace quelm {

namespace {

constexpr std::int64_t kWarningLeadMs = 60 * 1000;

}  // namespace

SessionLimits::SessionLimits(int idle_seconds, int time_left_seconds, std::int64_t start_ms)
    : idle_ms_(static_cast<std::int64_t>(idle_seconds) * 1000), last_key_ms_(start_ms) {
  // Otherwise end_ms_ stays at -1, which the checks below read as no time limit.
  if (time_left_seconds > 0) {
    const std::int64_t left = static_cast<std::int64_t>(time_left_seconds) * 1000;
    end_ms_ = start_ms + left;
    time_lead_ms_ = Lead(left);
  }
}

std::int64_t SessionLimits::Lead(std::int64_t limit_ms) {
  // A limit of 90 seconds warns 45 seconds ahead, one of 10 minutes 60 seconds ahead.
  return limit_ms / 2 < kWarningLeadMs ? limit_ms / 2 : kWarningLeadMs;
}

void SessionLimits::KeyTyped(std::int64_t now_ms) {
  last_key_ms_ = now_ms;
  // time_warned_ is left alone: a key does not move that end, so its warning is not repeated.
  idle_warned_ = false;
}

// The end of the time left goes first: it cannot be put off by a key.
LimitEvent SessionLimits::EndDue(std::int64_t now_ms) const {
  if (end_ms_ >= 0 && now_ms >= end_ms_) return LimitEvent::kTimeOut;
  if (idle_ms_ > 0 && now_ms >= last_key_ms_ + idle_ms_) return LimitEvent::kIdleOut;
  return LimitEvent::kNone;
}

LimitEvent SessionLimits::Due(std::int64_t now_ms) {
  // A call that comes late, past both a warning and its end, gets the end and no stale warning.
  if (const LimitEvent end = EndDue(now_ms); end != LimitEvent::kNone) return end;
  const std::int64_t idle_end = last_key_ms_ + idle_ms_;
  // When both warnings are due, this one goes first; the idle flag stays clear, so the next call
  // gives the other.
  if (end_ms_ >= 0 && !time_warned_ && now_ms >= end_ms_ - time_lead_ms_) {
    time_warned_ = true;
    return LimitEvent::kTimeWarning;
  }
  if (idle_ms_ > 0 && !idle_warned_ && now_ms >= idle_end - Lead(idle_ms_)) {
    idle_warned_ = true;
    return LimitEvent::kIdleWarning;
  }
  return LimitEvent::kNone;
}

int SessionLimits::WaitMs(std::int64_t now_ms) const {
  std::int64_t next = -1;
  auto consider = [&](std::int64_t at) {
    if (next < 0 || at < next) next = at;
  };
  // Once the warning is given the target moves to the end itself; otherwise the wait would be 0
  // until then and the caller would spin.
  if (end_ms_ >= 0) consider(time_warned_ ? end_ms_ : end_ms_ - time_lead_ms_);
  if (idle_ms_ > 0) {
    const std::int64_t idle_end = last_key_ms_ + idle_ms_;
    consider(idle_warned_ ? idle_end : idle_end - Lead(idle_ms_));
  }
  return MsUntil(next, now_ms);
}

int SessionLimits::EndWaitMs(std::int64_t now_ms) const {
  std::int64_t next = end_ms_;
  if (idle_ms_ > 0 && (next < 0 || last_key_ms_ + idle_ms_ < next)) next = last_key_ms_ + idle_ms_;
  return MsUntil(next, now_ms);
}

// -1 for no time at all; long waits are cut short, the caller waits again.
int SessionLimits::MsUntil(std::int64_t at_ms, std::int64_t now_ms) {
  if (at_ms < 0) return -1;
  if (at_ms <= now_ms) return 0;
  const std::int64_t wait = at_ms - now_ms;
  // The cap also keeps the value within int.
  return wait > 1000 * 1000 ? 1000 * 1000 : static_cast<int>(wait);
}

int SessionLimits::LeadSeconds(LimitEvent warning) const {
  // Whole seconds only: an idle limit of 5 seconds has a lead of 2500 ms, given as 2.
  const std::int64_t lead = warning == LimitEvent::kTimeWarning ? time_lead_ms_ : Lead(idle_ms_);
  return static_cast<int>(lead / 1000);
}

int LimitExitCode(LimitEvent event) {
  switch (event) {
    case LimitEvent::kIdleOut:
      return kIdleExitCode;
    case LimitEvent::kTimeOut:
      return kTimeUpExitCode;
    default:
      return 0;
  }
}

const char* LimitWarningText(LimitEvent event, int lead_seconds) {
  const bool minute = lead_seconds >= 60;
  switch (event) {
    case LimitEvent::kIdleWarning:
      return minute ? " No key for a while: this session ends in a minute unless you press one. "
                    : " No key for a while: this session ends soon unless you press one. ";
    case LimitEvent::kTimeWarning:
      return minute ? " Your time on the board is nearly up: this session ends in a minute. "
                    : " Your time on the board is nearly up: this session ends soon. ";
    default:
      return "";
  }
}

}  // namespace quelm

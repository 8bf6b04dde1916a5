/*
 * Blocks four stop signals while an object lives; one that arrives meanwhile stays pending at
 * least until the destructor runs.
 */
#include "platform/signal_hold.h"

#include <signal.h>

#include <iterator>

namespace quelm {

namespace {

constexpr int kStops[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

}  // namespace

SignalHold::SignalHold() {
  sigset_t stops;
  sigset_t previous;
  sigemptyset(&stops);
  for (int stop : kStops) sigaddset(&stops, stop);
  if (sigprocmask(SIG_BLOCK, &stops, &previous) != 0) return;
  for (unsigned i = 0; i < std::size(kStops); ++i) {
    // Signals blocked beforehand go unmarked, so a nested hold's end leaves them blocked; SIGTERM,
    // at index 1, sets 2.
    if (sigismember(&previous, kStops[i]) == 0) held_ |= 1u << i;
  }
}

SignalHold::~SignalHold() {
  sigset_t held;
  sigemptyset(&held);
  for (unsigned i = 0; i < std::size(kStops); ++i) {
    if (held_ & (1u << i)) sigaddset(&held, kStops[i]);
  }
  sigprocmask(SIG_UNBLOCK, &held, nullptr);
}

}  // namespace quelm

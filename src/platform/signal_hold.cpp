/*
 * Blocks SIGINT, SIGTERM, SIGHUP and SIGQUIT for the object's lifetime, then restores the signal
 * mask it found.
 */
#include "platform/signal_hold.h"

namespace quelm {

SignalHold::SignalHold() {
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGTERM);
  sigaddset(&stops, SIGHUP);
  sigaddset(&stops, SIGQUIT);
  sigprocmask(SIG_BLOCK, &stops, &previous_);
}

SignalHold::~SignalHold() {
  sigprocmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace quelm

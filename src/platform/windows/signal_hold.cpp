// On Windows the stops come as console events on a thread of their own: a
// hang-up waits for the hold before it ends the program (control_note.cpp);
// a break is only noted, and acted on at the next wait.
#include "platform/signal_hold.h"

#include "platform/windows/control_note.h"

namespace quelm {

SignalHold::SignalHold() {
  if (g_control_note.hold_depth++ == 0) {
    AcquireSRWLockExclusive(&g_control_note.hold);
    held_ = 1;
  }
}

SignalHold::~SignalHold() {
  --g_control_note.hold_depth;
  if (held_ != 0) ReleaseSRWLockExclusive(&g_control_note.hold);
}

}  // namespace quelm

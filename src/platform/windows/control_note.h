// The one piece of global state of the Windows port, its counterpart of the
// POSIX port's signal note: what the console's control handler notes for the
// program to act on at its next wait, the console's input mode as it
// was before the start, given back on every way out (a crash too), and
// the hold that keeps a hang-up from cutting a form's line in half. The
// control handler runs on a thread of its own, which the system starts for
// each event.
#pragma once

#include <windows.h>

#include <atomic>

namespace quelm {

struct DetachedCall;
struct SysopLog;
class PictureStandIn;

struct ControlNote {
  std::atomic<int> breaks{0};  // Ctrl-Break, and Ctrl-C that the console did not hand over as a key
  std::atomic<int> resized{0};  // the console's window changed
  // The picture being typed: a break while it runs ends the picture, not the program.
  std::atomic<PictureStandIn*> picture{nullptr};
  HANDLE wake = nullptr;  // set to wake the line's wait
  // What a hang-up starts before the program ends: see StartDetachedAtHangUp.
  DetachedCall* at_hang_up = nullptr;
  // Where a hang-up says that the session ended; see LogAtAbruptEnd.
  const SysopLog* log = nullptr;

  // The console as it was, and whether the program has changed it.
  std::atomic<bool> console_taken{false};
  HANDLE console_input = nullptr;
  bool input_taken = false;
  DWORD input_mode = 0;

  bool handlers_installed = false;

  // Held by the program's thread while a form line is written; a hang-up
  // waits for it.
  SRWLOCK hold = SRWLOCK_INIT;
  int hold_depth = 0;
};

extern ControlNote g_control_note;

// The console's control handler, and the last word on a crash or an abort;
// once, however often the line is opened.
void InstallControlHandlers();

// Gives the console its input mode back, once; safe on any thread.
void GiveConsoleBack();

}  // namespace quelm

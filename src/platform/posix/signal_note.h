// The one piece of global state: what the signal handlers note for the program
// to act on at its next key wait or write, and what a crash handler needs to
// give the terminal back.
#pragma once

#include <signal.h>
#include <termios.h>

namespace quelm {

struct DetachedCall;
struct SysopLog;

struct SignalNote {
  volatile sig_atomic_t breaks = 0;   // Ctrl-Break: SIGINT, SIGTERM, SIGQUIT
  volatile sig_atomic_t resized = 0;  // SIGWINCH, and SIGCONT after a stop
  volatile sig_atomic_t child = 0;    // the command interpreter's pid while it runs
  int wake_fd = -1;                   // written to wake a key wait
  int tty_fd = -1;                    // the terminal, for the restore
  bool modes_saved = false;
  // A door's SIGTERM comes from the board hanging up, not from a user.
  bool door = false;
  // What a hang-up starts before the program ends: see StartDetachedAtHangUp.
  DetachedCall* at_hang_up = nullptr;
  // Where a hang-up or a crash says that the session ended; see LogAtAbruptEnd.
  const SysopLog* log = nullptr;
  // What the handlers' start left set aside of the signals' defaults, which
  // the picture's child puts back: the interrupts left ignored for a
  // launcher, and signals that the launcher blocked and the program does not
  // act on.
  bool interrupts_ignored = false;
  bool signals_blocked = false;
  struct termios saved_modes {};  // the terminal's modes before the start
  struct termios raw_modes {};    // the program's own modes
};

extern SignalNote g_signal_note;

// Installs the program's handlers; the terminal's modes must be in the note.
void InstallSignalHandlers();

// Restores the terminal's modes and autowrap; safe inside a signal handler.
void RestoreTerminalFromHandler();

}  // namespace quelm

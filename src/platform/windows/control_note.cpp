#include "platform/windows/control_note.h"

#include <csignal>

#include "platform/detached_program.h"
#include "platform/sysop_log.h"
#include "platform/windows/picture_stand_in.h"

namespace quelm {

ControlNote g_control_note;

namespace {

constexpr UINT kHangUpExitCode = 255;

// Ctrl-Break: the picture's if one is being typed, else the program's. Ctrl-C
// reaches the program here only when it does not read the console (a door
// run from one): it stands for the break that SIGINT brings on Unix.
void NoteBreak() {
  if (PictureStandIn* picture = g_control_note.picture.load(); picture != nullptr) {
    picture->Stop();
    return;
  }
  g_control_note.breaks.fetch_add(1);
  SetEvent(g_control_note.wake);
}

// The console is closing, or the user logging off: the session ends at once,
// as at a hang-up, once a line being written is whole. Nothing of the
// program's runs after this: its thread is stopped wherever it stands.
[[noreturn]] void HangUp() {
  AcquireSRWLockExclusive(&g_control_note.hold);
  GiveConsoleBack();
  // A form cut short here is one the sysop's program hears of.
  if (g_control_note.at_hang_up != nullptr) StartDetached(*g_control_note.at_hang_up);
  if (g_control_note.log != nullptr) {
    LogEvent(*g_control_note.log, {"session end: hung up, exit status 255"});
  }
  TerminateProcess(GetCurrentProcess(), kHangUpExitCode);
  for (;;) Sleep(INFINITE);
}

BOOL WINAPI OnControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      NoteBreak();
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      HangUp();
    default:
      return FALSE;
  }
}

// A bug must never leave the console in the program's modes: give them back,
// then let the crash take its course. The sysop's program is not started
// here, as it is on Unix: CreateProcess takes the process heap's lock, which
// a crash in the heap may hold, and a door hung here would hold its node.
LONG WINAPI OnCrash(EXCEPTION_POINTERS*) {
  GiveConsoleBack();
  return EXCEPTION_CONTINUE_SEARCH;
}

void OnAbort(int) {
  GiveConsoleBack();
  std::signal(SIGABRT, SIG_DFL);
}

}  // namespace

void InstallControlHandlers() {
  if (g_control_note.handlers_installed) return;
  g_control_note.handlers_installed = true;
  SetConsoleCtrlHandler(OnControl, TRUE);
  SetUnhandledExceptionFilter(OnCrash);
  std::signal(SIGABRT, OnAbort);
}

void GiveConsoleBack() {
  if (!g_control_note.console_taken.exchange(false)) return;
  if (g_control_note.input_taken) {
    SetConsoleMode(g_control_note.console_input, g_control_note.input_mode);
  }
}

}  // namespace quelm

#include "platform/posix/signal_note.h"

#include <errno.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <initializer_list>

#include "platform/detached_program.h"
#include "platform/sysop_log.h"

namespace quelm {

SignalNote g_signal_note;

namespace {

constexpr char kTerminalDefaults[] = "\x1b[0m\x1b[?7h\x1b[?25h";

void Wake() {
  const int saved_errno = errno;
  if (g_signal_note.wake_fd >= 0) {
    const char byte = 0;
    [[maybe_unused]] ssize_t n = write(g_signal_note.wake_fd, &byte, 1);
  }
  errno = saved_errno;
}

// While the command interpreter runs, the program's handlers stand aside: an
// interrupt ends the child, and with it the picture, not the program.
void OnInterrupt(int) {
  if (g_signal_note.child > 0) {
    kill(static_cast<pid_t>(g_signal_note.child), SIGINT);
    return;
  }
  g_signal_note.breaks = g_signal_note.breaks + 1;
  Wake();
}

// Once only: a crash in the start itself must not start it again.
void StartTheLastCall() {
  DetachedCall* call = g_signal_note.at_hang_up;
  g_signal_note.at_hang_up = nullptr;
  if (call != nullptr) StartDetached(*call);
}

void LogTheEnd(std::initializer_list<const char*> event) {
  const SysopLog* log = g_signal_note.log;
  g_signal_note.log = nullptr;
  if (log != nullptr) LogEvent(*log, event);
}

// The terminal is gone: nothing more is written to it.
void OnHangup(int) {
  // The picture's child goes too, and is waited for, so that no zombie is
  // left behind for a board's supervisor that does not reap.
  if (g_signal_note.child > 0) {
    const pid_t child = static_cast<pid_t>(g_signal_note.child);
    kill(child, SIGKILL);
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  if (g_signal_note.modes_saved)
    tcsetattr(g_signal_note.tty_fd, TCSANOW, &g_signal_note.saved_modes);
  // A form cut short here is one the sysop's program hears of.
  StartTheLastCall();
  LogTheEnd({"session end: hung up, exit status 255"});
  _exit(255);
}

void OnTerminate(int signal_number) {
  if (g_signal_note.door) OnHangup(signal_number);
  if (g_signal_note.child > 0) kill(static_cast<pid_t>(g_signal_note.child), SIGKILL);
  g_signal_note.breaks = g_signal_note.breaks + 1;
  Wake();
}

void OnResize(int) {
  g_signal_note.resized = 1;
  Wake();
}

// A bug, or any signal the program has no use for, must never leave the
// terminal raw: give it back, then die of the signal as if it were not caught.
// A form cut short by the crash is one the sysop's program hears of, as at a
// hang-up: the start takes no lock and allocates nothing.
void OnFatal(int signal_number) {
  RestoreTerminalFromHandler();
  StartTheLastCall();
  const NumberText number(signal_number);
  LogTheEnd({"session end: killed by signal ", number.text});
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal_number, &fallback, nullptr);
  raise(signal_number);
}

// Ctrl-Z from outside (kill -TSTP): the terminal is given back while stopped.
void OnStop(int) {
  const int saved_errno = errno;
  RestoreTerminalFromHandler();
  kill(getpid(), SIGSTOP);
  errno = saved_errno;
}

// However the program was stopped (kill -TSTP, or kill -STOP, which cannot be
// caught), the shell has since put the terminal in its own line mode and
// written over the screen: take the program's modes again and repaint all.
void OnContinue(int) {
  const int saved_errno = errno;
  if (g_signal_note.modes_saved) {
    tcsetattr(g_signal_note.tty_fd, TCSANOW, &g_signal_note.raw_modes);
    static constexpr char kNoWrap[] = "\x1b[?7l";
    [[maybe_unused]] ssize_t n = write(g_signal_note.tty_fd, kNoWrap, sizeof kNoWrap - 1);
  }
  g_signal_note.resized = 1;
  Wake();
  errno = saved_errno;
}

void Handle(int signal_number, void (*handler)(int), int flags = 0) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  sigaction(signal_number, &action, nullptr);
}

bool IgnoredAtStart(int signal_number) {
  struct sigaction current {};
  return sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

// Every signal whose default action ends the process, other than those the
// program acts on itself.
constexpr int kFatalSignals[] = {
    SIGSEGV,   SIGBUS,  SIGABRT, SIGFPE,  SIGILL,    SIGTRAP, SIGSYS,
    SIGXCPU,   SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
#ifdef SIGPOLL
    SIGPOLL,
#endif
#if defined(SIGIO) && (!defined(SIGPOLL) || SIGIO != SIGPOLL)
    SIGIO,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
#ifdef SIGLOST
    SIGLOST,
#endif
};

// The signals the program acts on, unblocked in case the process that started
// it had them blocked: a blocked SIGTERM or SIGWINCH would never arrive.
void UnblockHandledSignals() {
  sigset_t handled;
  sigemptyset(&handled);
  for (int signal_number : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGWINCH, SIGTSTP, SIGCONT}) {
    sigaddset(&handled, signal_number);
  }
  for (int signal_number : kFatalSignals) sigaddset(&handled, signal_number);
#ifdef SIGRTMIN
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
    sigaddset(&handled, signal_number);
  }
#endif
  sigprocmask(SIG_UNBLOCK, &handled, nullptr);
}

bool AnySignalBlocked() {
  sigset_t blocked;
  sigemptyset(&blocked);
  if (sigprocmask(SIG_BLOCK, nullptr, &blocked) != 0) return true;
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    if (sigismember(&blocked, signal_number) == 1) return true;
  }
  return false;
}

}  // namespace

void RestoreTerminalFromHandler() {
  if (!g_signal_note.modes_saved) return;
  [[maybe_unused]] ssize_t n =
      write(g_signal_note.tty_fd, kTerminalDefaults, sizeof kTerminalDefaults - 1);
  tcsetattr(g_signal_note.tty_fd, TCSANOW, &g_signal_note.saved_modes);
}

void InstallSignalHandlers() {
  // A launcher that starts the program in the background ignores SIGINT and
  // SIGQUIT so that the keyboard's interrupt is not meant for it; that stays
  // so. The terminal's own quit key still reaches the program as a key.
  for (int interrupt : {SIGINT, SIGQUIT}) {
    if (IgnoredAtStart(interrupt)) {
      g_signal_note.interrupts_ignored = true;
    } else {
      Handle(interrupt, OnInterrupt);
    }
  }
  Handle(SIGTERM, OnTerminate);
  Handle(SIGHUP, OnHangup);
  Handle(SIGWINCH, OnResize);
  Handle(SIGTSTP, OnStop);
  Handle(SIGCONT, OnContinue);
  for (int fatal : kFatalSignals) Handle(fatal, OnFatal, SA_NODEFER);
#ifdef SIGRTMIN
  for (int fatal = SIGRTMIN; fatal <= SIGRTMAX; ++fatal) Handle(fatal, OnFatal, SA_NODEFER);
#endif
  // A file-size limit reports a failed write, like a full disk, instead of killing.
  Handle(SIGXFSZ, SIG_IGN);
  Handle(SIGPIPE, SIG_IGN);
  UnblockHandledSignals();
  g_signal_note.signals_blocked = AnySignalBlocked();
}

}  // namespace quelm

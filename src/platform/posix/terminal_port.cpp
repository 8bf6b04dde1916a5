#include "platform/posix/terminal_port.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "platform/posix/command_interpreter.h"
#include "platform/posix/signal_note.h"
#include "platform/signal_hold.h"

namespace quelm {

namespace {

ColourMode ColourModeFromEnvironment() {
  const char* colour_term = std::getenv("COLORTERM");
  if (colour_term != nullptr &&
      (std::strcmp(colour_term, "truecolor") == 0 || std::strcmp(colour_term, "24bit") == 0)) {
    return ColourMode::kTrueColour;
  }
  return ColourMode::kSixteen;
}

// GNU screen erases to the terminal's own background unless told otherwise
// (its bce setting), which would leave erased cells in the wrong colour. tmux
// also calls itself "screen" but always erases in the background colour.
Erasing ErasingFromTerm() {
  const char* term = std::getenv("TERM");
  const bool screen = term != nullptr && std::strncmp(term, "screen", 6) == 0;
  if (screen && std::getenv("TMUX") == nullptr) return Erasing::kOff;
  return Erasing::kBackgroundColour;
}

int QuitByte() {
  struct termios modes {};
  if (tcgetattr(g_signal_note.tty_fd, &modes) != 0) return 0x1C;
#ifdef _POSIX_VDISABLE
  if (modes.c_cc[VQUIT] == _POSIX_VDISABLE) return -1;
#endif
  return modes.c_cc[VQUIT];
}

struct termios RawModes(struct termios modes) {
  modes.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                          ICRNL | IXON | IXOFF);
  modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  modes.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  modes.c_cflag |= CS8;
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  return modes;
}

// A terminal that cannot place the cursor or show colours would get a page of
// escape sequences. An unset TERM is taken for the xterm that most terminals
// are today.
bool CannotDrawThePage(const char* term) {
  return term != nullptr && std::strcmp(term, "dumb") == 0;
}

void SetNonBlocking(int fd) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

std::int64_t NowMs() {
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool IsSocket(int fd) {
  struct stat status {};
  return fstat(fd, &status) == 0 && S_ISSOCK(status.st_mode);
}

bool IsOpen(int fd) {
  return fcntl(fd, F_GETFD) >= 0;
}

// The shorter of two poll timeouts, -1 standing for none.
int SoonerTimeout(int a, int b) {
  if (a < 0) return b;
  if (b < 0) return a;
  return a < b ? a : b;
}

constexpr std::uint8_t kWarningAttribute = 0x4F;  // white on red

}  // namespace

TerminalPort::TerminalPort(const Connection& connection)
    : connection_(connection),
      settings_(SettingsFromEnvironment(connection.door, connection.charset)),
      renderer_(ColourModeFromEnvironment(), settings_.characters.output, ErasingFromTerm()),
      decoder_(FamilyFromTerm(std::getenv("TERM")), 0x1C, settings_.characters.input),
      out_(&TerminalPort::DrainOutput, this) {}

TerminalPort::~TerminalPort() {
  Close();
}

// A door talks over what the board handed it: standard input and output, a
// terminal or pipes, or a socket. Only a terminal gets raw mode.
bool TerminalPort::OpenDoor(char* message, std::size_t size, int& in) {
  in = connection_.input_fd;
  int out = connection_.output_fd;
  if (!IsOpen(in) || !IsOpen(out)) {
    std::snprintf(message, size, "quelm: descriptor %d is not open", IsOpen(in) ? out : in);
    return false;
  }
  // Some boards name standard input as the "socket" of a door that is in
  // fact on a terminal.
  if (connection_.telnet && !IsSocket(in)) {
    if (in != STDIN_FILENO) {
      std::snprintf(message, size, "quelm: descriptor %d is not a socket", in);
      return false;
    }
    connection_.telnet = false;
    out = connection_.output_fd = STDOUT_FILENO;
  }
  out_fd_ = out;
  is_terminal_ = isatty(in) != 0;
  if (connection_.idle_seconds > 0 || connection_.time_left_seconds > 0) {
    limits_ = SessionLimits(connection_.idle_seconds, connection_.time_left_seconds, NowMs());
  }
  return true;
}

bool TerminalPort::OpenTerminal(char* message, std::size_t size, int& tty) {
  if (CannotDrawThePage(std::getenv("TERM"))) {
    std::snprintf(message, size,
                  "quelm needs a terminal that can move its cursor and show colours "
                  "(TERM=%s cannot)",
                  std::getenv("TERM"));
    return false;
  }
  tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) {
    if (errno == EMFILE || errno == ENFILE) {
      std::snprintf(message, size, "quelm cannot start: %s", std::strerror(errno));
    } else {
      std::snprintf(message, size, "quelm needs a terminal to run in (cannot open /dev/tty: %s)",
                    std::strerror(errno));
    }
    return false;
  }
  out_fd_ = tty;
  own_tty_ = true;
  is_terminal_ = true;
  return true;
}

// Each step that fails undoes the ones before it: a start that fails leaves
// the terminal exactly as it was and writes nothing to it.
bool TerminalPort::Open(char* message, std::size_t size) {
  int tty = -1;
  if (connection_.door ? !OpenDoor(message, size, tty) : !OpenTerminal(message, size, tty)) {
    return false;
  }
  auto give_back = [&] {
    if (own_tty_) close(tty);
    own_tty_ = false;
    out_fd_ = -1;
  };
  struct termios modes {};
  if (is_terminal_ && tcgetattr(tty, &modes) != 0) {
    std::snprintf(message, size, "quelm needs a terminal to run in (/dev/tty: %s)",
                  std::strerror(errno));
    give_back();
    return false;
  }
  int wake[2];
  if (pipe(wake) != 0) {
    std::snprintf(message, size, "quelm cannot start: %s", std::strerror(errno));
    give_back();
    return false;
  }
  for (int fd : wake) {
    SetNonBlocking(fd);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
  }

  g_signal_note.wake_fd = wake[1];
  g_signal_note.door = connection_.door;
  if (is_terminal_) {
    g_signal_note.tty_fd = tty;
    g_signal_note.saved_modes = modes;
    g_signal_note.raw_modes = RawModes(modes);
    g_signal_note.modes_saved = true;
  }
  InstallSignalHandlers();
  if (is_terminal_ && tcsetattr(tty, TCSANOW, &g_signal_note.raw_modes) != 0) {
    std::snprintf(message, size, "quelm cannot start: the terminal refused raw mode (%s)",
                  std::strerror(errno));
    g_signal_note.modes_saved = false;
    tcsetattr(tty, TCSANOW, &modes);
    for (int fd : wake) close(fd);
    give_back();
    g_signal_note.tty_fd = g_signal_note.wake_fd = -1;
    return false;
  }
  SetNonBlocking(tty);
  if (out_fd_ != tty) SetNonBlocking(out_fd_);
  tty_ = tty;
  wake_read_ = wake[0];
  decoder_ = KeyDecoder(FamilyFromTerm(std::getenv("TERM")), is_terminal_ ? QuitByte() : 0x1C,
                        settings_.characters.input);
  g_signal_note.resized = 1;
  return true;
}

void TerminalPort::Close() {
  if (tty_ < 0) return;
  if (!gone_) {
    out_.PutLiteral("\x1b[0m\x1b[?7h");
    out_.Flush();
  }
  // A terminal that does not read would never let its output drain; a stop
  // that interrupts the wait for it gives the modes back at once.
  if (g_signal_note.modes_saved &&
      (gave_way_ || tcsetattr(tty_, TCSADRAIN, &g_signal_note.saved_modes) != 0)) {
    tcsetattr(tty_, TCSANOW, &g_signal_note.saved_modes);
  }
  g_signal_note.modes_saved = false;
  if (own_tty_) close(tty_);
  tty_ = out_fd_ = -1;
  if (wake_read_ >= 0) close(wake_read_);
  if (g_signal_note.wake_fd >= 0) close(g_signal_note.wake_fd);
  wake_read_ = g_signal_note.wake_fd = -1;
}

void TerminalPort::Present(const TextPage& page) {
  if (gone_ || limit_exit_code_ != 0) return;
  CheckWindow();
  if (too_small_) return;
  renderer_.Render(page, out_);
  out_.Flush();
}

bool TerminalPort::WaitKey(const TextPage& page, PcKey& key) {
  Present(page);
  for (;;) {
    if (g_signal_note.breaks != breaks_taken_) return false;
    if (g_signal_note.resized) Present(page);
    // Keys that came before a hang-up are still the caller's: an answer
    // whose Enter arrived is kept.
    if (!type_ahead_.Empty() && (!too_small_ || gone_)) {
      key = type_ahead_.Pop();
      if (warning_shown_) {
        warning_shown_ = false;
        Present(page);
      }
      return true;
    }
    if (gone_) return false;
    CheckLimits(page);
    if (limit_exit_code_ != 0) return false;
    struct pollfd fds[2] = {{tty_, POLLIN, 0}, {wake_read_, POLLIN, 0}};
    const int timeout =
        SoonerTimeout(KeyPauseMs(), limits_.Active() ? limits_.WaitMs(NowMs()) : -1);
    const int ready = poll(fds, 2, timeout);
    if (ready < 0 && errno != EINTR) return false;
    if (ready == 0 && decoder_.Waiting()) decoder_.Timeout(*this);
    if (ready > 0 && (fds[1].revents & POLLIN)) DrainWake();
    if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) && !ReadTerminal()) {
      gone_ = true;
    }
  }
}

// After a hang-up the keys that came before it are still taken, silently, so
// that an answer whose Enter arrived is kept; the stop comes when none is left.
bool TerminalPort::TakeBreak() {
  const bool hung_up = gone_ && type_ahead_.Empty();
  if (g_signal_note.breaks == breaks_taken_ && !hung_up && limit_exit_code_ == 0) return false;
  breaks_taken_ = g_signal_note.breaks;
  return true;
}

void TerminalPort::FlushTypeAhead() {
  type_ahead_.Clear();
}

// Draws the child's console output onto the page as it comes, and keeps
// reading the keyboard: the quit key ends the child, other keys wait.
void TerminalPort::Execute(const char* path, const char* tail, TextPage& page) {
  Present(page);
  ChildProgram child;
  {
    // A hang-up or stop that comes while the child is being made waits until
    // the note names it, so that the handler ends and reaps the child too.
    SignalHold hold;
    if (!StartCommandInterpreter(path, tail, picture_folders_, child_stack_, child)) return;
    child_pid_ = child.pid;
    g_signal_note.child = child.pid;
  }
  std::uint8_t buffer[4096];
  for (;;) {
    struct pollfd fds[3] = {
        {child.output_fd, POLLIN, 0}, {tty_, POLLIN, 0}, {wake_read_, POLLIN, 0}};
    const int ready = poll(fds, gone_ ? 1 : 3, KeyPauseMs());
    if (ready < 0 && errno != EINTR) break;
    if (ready == 0) decoder_.Timeout(*this);
    if (ready <= 0) continue;
    if (fds[2].revents & POLLIN) DrainWake();
    if ((fds[1].revents & (POLLIN | POLLHUP | POLLERR)) && !ReadTerminal()) gone_ = true;
    // Nobody is left to see the rest of the picture.
    if (gone_) {
      kill(child.pid, SIGKILL);
      break;
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      const ssize_t n = read(child.output_fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      driver_.Write(buffer, static_cast<std::size_t>(n), page, *this);
    }
  }
  g_signal_note.child = 0;
  FinishCommandInterpreter(child);
  child_pid_ = -1;
}

// How long to wait for the next byte of a key that has begun; -1: no key has.
int TerminalPort::KeyPauseMs() const {
  switch (decoder_.Wait()) {
    case KeyWait::kNothing:
      return -1;
    case KeyWait::kEscape:
      return settings_.escape_delay_ms;
    case KeyWait::kRest:
      break;
  }
  return settings_.escape_delay_ms > kRestOfKeyLimitMs ? settings_.escape_delay_ms
                                                       : kRestOfKeyLimitMs;
}

void TerminalPort::Key(PcKey key) {
  type_ahead_.Push(key);
  if (limits_.Active()) limits_.KeyTyped(NowMs());
}

void TerminalPort::Break() {
  if (child_pid_ > 0) {
    kill(child_pid_, SIGINT);
    return;
  }
  g_signal_note.breaks = g_signal_note.breaks + 1;
}

void TerminalPort::QueueKey(std::uint8_t code) {
  type_ahead_.Push({code, 0});
}

// Takes no more bytes than the type-ahead has room for, so that keys typed
// ahead wait in the terminal rather than being lost. Once it is full the bytes
// are still read, their keys dropped as a full keyboard buffer drops them: the
// quit key behind them must be seen, and a terminal left readable would keep
// every key wait from sleeping.
bool TerminalPort::ReadTerminal() {
  std::uint8_t bytes[256];
  // A byte can release the keys that waited before it as well as its own.
  const int room = type_ahead_.Room() - KeyDecoder::kMostHeldKeys;
  const std::size_t wanted = room > 0 && static_cast<std::size_t>(room) < sizeof bytes
                                 ? static_cast<std::size_t>(room)
                                 : sizeof bytes;
  const ssize_t n = read(tty_, bytes, wanted);
  if (n < 0) return errno == EINTR || errno == EAGAIN;
  if (n == 0) return false;
  std::size_t count = static_cast<std::size_t>(n);
  if (connection_.telnet) count = telnet_.Filter(bytes, count);
  decoder_.Feed(bytes, count, *this);
  return true;
}

void TerminalPort::DrainWake() {
  char bytes[64];
  while (read(wake_read_, bytes, sizeof bytes) > 0) {
  }
}

void TerminalPort::CheckWindow() {
  if (!g_signal_note.resized) return;
  g_signal_note.resized = 0;
  struct winsize window {};
  const bool known = is_terminal_ && ioctl(tty_, TIOCGWINSZ, &window) == 0;
  const ScreenSize size =
      CallerScreen(connection_, known, known ? window.ws_col : 0, known ? window.ws_row : 0);
  if (size.columns < kColumns || size.rows < kRows) {
    too_small_ = true;
    ShowSmallWindowNotice(size.columns, size.rows);
    return;
  }
  too_small_ = false;
  // The terminal may hold anything outside the page: start from a clean screen.
  out_.PutLiteral("\x1b[?7l\x1b[0m\x1b[2J");
  renderer_.Invalidate();
}

void TerminalPort::ShowSmallWindowNotice(int columns, int rows) {
  char notice[160];
  const int length = std::snprintf(notice, sizeof notice,
                                   "\x1b[0m\x1b[2J\x1b[HThis window is %d x %d.\x1b[2Hquelm needs "
                                   "80 x 25: please make it larger.",
                                   columns, rows);
  out_.Put(notice, static_cast<std::size_t>(length));
  out_.Flush();
  renderer_.Invalidate();
}

// The output is written without blocking, so that a line that stops reading
// (a stalled link) never keeps a stop from being acted on. Once output has
// given way to a stop it never waits again: what is not taken at once is
// dropped. Over telnet every FFh goes out twice, so that it is not read as a
// command.
void TerminalPort::WriteTerminal(const char* bytes, std::size_t count) {
  if (connection_.telnet) {
    char escaped[512];
    while (count > 0 && !gone_) {
      std::size_t written = 0;
      const std::size_t taken = EscapeTelnet(bytes, count, escaped, sizeof escaped, written);
      WriteAll(escaped, written);
      bytes += taken;
      count -= taken;
    }
    return;
  }
  WriteAll(bytes, count);
}

// A write that fails (EPIPE, ECONNRESET, EIO) means the caller is gone:
// nothing more is written.
void TerminalPort::WriteAll(const char* bytes, std::size_t count) {
  while (count > 0 && !gone_) {
    const ssize_t n = write(out_fd_, bytes, count);
    if (n > 0) {
      bytes += n;
      count -= static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      if (gave_way_ || !WaitUntilWritable()) {
        gave_way_ = true;
        return;
      }
    } else {
      gone_ = true;
      TakeKeysLeftOnTheLine();
    }
  }
}

// A line that fails to take output may still hold keys the caller sent before
// it dropped: they are read now, so that an answer whose Enter arrived is
// kept. Only what is already there is taken; nothing is waited for.
void TerminalPort::TakeKeysLeftOnTheLine() {
  for (int reads = 0; reads < KeyRing::kCapacity && !type_ahead_.Full(); ++reads) {
    struct pollfd fd = {tty_, POLLIN, 0};
    if (poll(&fd, 1, 0) <= 0 || !(fd.revents & POLLIN) || !ReadTerminal()) return;
  }
}

// False when a stop is noted before the terminal takes more.
bool TerminalPort::WaitUntilWritable() {
  for (;;) {
    if (g_signal_note.breaks != breaks_taken_) return false;
    struct pollfd fds[2] = {{out_fd_, POLLOUT, 0}, {wake_read_, POLLIN, 0}};
    const int ready = poll(fds, 2, -1);
    if (ready < 0 && errno != EINTR) return false;
    if (ready <= 0) continue;
    if (fds[1].revents & POLLIN) DrainWake();
    if (fds[0].revents & (POLLOUT | POLLHUP | POLLERR)) return true;
  }
}

// The idle limit and the time left: a warning once, on the bottom row over the
// page, which the next key takes away; at the end the session stops as at a
// hang-up, without another byte.
void TerminalPort::CheckLimits(const TextPage& page) {
  if (!limits_.Active() || gone_) return;
  const LimitEvent event = limits_.Due(NowMs());
  switch (event) {
    case LimitEvent::kIdleWarning:
    case LimitEvent::kTimeWarning:
      ShowWarning(page, event);
      break;
    case LimitEvent::kIdleOut:
      limit_exit_code_ = kIdleExitCode;
      break;
    case LimitEvent::kTimeOut:
      limit_exit_code_ = kTimeUpExitCode;
      break;
    case LimitEvent::kNone:
      break;
  }
}

void TerminalPort::ShowWarning(const TextPage& page, LimitEvent warning) {
  if (too_small_) return;
  TextPage shown = page;
  const char* text = LimitWarningText(warning, limits_.LeadSeconds(warning));
  const std::size_t length = std::strlen(text);
  for (int column = 0; column < kColumns; ++column) {
    const std::size_t i = static_cast<std::size_t>(column);
    shown.CharAt(column, kRows - 1) = i < length ? static_cast<std::uint8_t>(text[i]) : ' ';
    shown.AttrAt(column, kRows - 1) = kWarningAttribute;
  }
  renderer_.Render(shown, out_);
  out_.Flush();
  warning_shown_ = true;
}

void TerminalPort::DrainOutput(void* port, const char* bytes, std::size_t count) {
  static_cast<TerminalPort*>(port)->WriteTerminal(bytes, count);
}

}  // namespace quelm

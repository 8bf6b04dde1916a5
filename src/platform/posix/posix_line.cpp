#include "platform/posix/posix_line.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>

#include "platform/posix/signal_note.h"

namespace quelm {

namespace {

constexpr int kDefaultQuitByte = 0x1C;  // Ctrl-\, the quit key of a terminal left as it came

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

void SetNonBlocking(int fd) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

bool IsSocket(int fd) {
  struct stat status {};
  return fstat(fd, &status) == 0 && S_ISSOCK(status.st_mode);
}

bool IsOpen(int fd) {
  return fcntl(fd, F_GETFD) >= 0;
}

constexpr short kReadable = POLLIN | POLLHUP | POLLERR;
constexpr short kWritable = POLLOUT | POLLHUP | POLLERR;

bool SameFile(int a, int b) {
  struct stat first {};
  struct stat second {};
  return fstat(a, &first) == 0 && fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

// The board's terminal or pipe opened anew, a description of the program's
// own whose flags are nobody else's: a terminal by its name, a pipe through
// /proc where the system has it. -1 where it cannot be had, or is something
// else (a file opened anew would not be at the board's offset).
int OpenAnew(int fd, int access) {
  char path[128];
  struct stat status {};
  if (isatty(fd)) {
    if (ttyname_r(fd, path, sizeof path) != 0) return -1;
  } else if (fstat(fd, &status) == 0 && S_ISFIFO(status.st_mode)) {
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  } else {
    return -1;
  }
  const int own = open(path, access | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (own >= 0 && !SameFile(fd, own)) {
    close(own);
    return -1;
  }
  return own;
}

// O_NONBLOCK belongs to the open file description, which a board shares with
// its door and with the program it runs after the door: a flag set there even
// for one call would be left set by a kill -9 in that call, and the board's
// next read would fail with EAGAIN. So a terminal or pipe that could not be
// opened anew keeps its flags, and each call is one that cannot block: it
// follows a poll that found the descriptor ready, and asks no more than that
// readiness promises. A read returns what is there; a pipe that has room
// takes PIPE_BUF bytes whole, a terminal that has room at least one byte. A
// file or a device such as /dev/null never blocks.
enum class Ready { kNo, kYes, kHungUp };

Ready PollNow(int fd, short events) {
  struct pollfd entry = {fd, events, 0};
  if (poll(&entry, 1, 0) <= 0) return Ready::kNo;
  if (entry.revents & events) return Ready::kYes;
  return (entry.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 ? Ready::kHungUp : Ready::kNo;
}

// A hang-up is left to the call, which reports it at once.
ssize_t ReadShared(const LineEnd& end, std::uint8_t* bytes, std::size_t size) {
  if (end.kind != LineEnd::Kind::kSharedFile && PollNow(end.fd, POLLIN) == Ready::kNo) {
    errno = EAGAIN;
    return -1;
  }
  return read(end.fd, bytes, size);
}

ssize_t WriteShared(const LineEnd& end, const char* bytes, std::size_t count) {
  if (end.kind == LineEnd::Kind::kSharedFile) return write(end.fd, bytes, count);
  if (PollNow(end.fd, POLLOUT) == Ready::kNo) {
    errno = EAGAIN;
    return -1;
  }
  const std::size_t promised = end.kind == LineEnd::Kind::kSharedTerminal ? 1 : PIPE_BUF;
  return write(end.fd, bytes, count < promised ? count : promised);
}

// A socket is asked not to wait call by call, which changes no flag at all.
ssize_t ReadWithoutWaiting(const LineEnd& end, std::uint8_t* bytes, std::size_t size) {
  switch (end.kind) {
    case LineEnd::Kind::kSocket:
      return recv(end.fd, bytes, size, MSG_DONTWAIT);
    case LineEnd::Kind::kSharedPipe:
    case LineEnd::Kind::kSharedTerminal:
    case LineEnd::Kind::kSharedFile:
      return ReadShared(end, bytes, size);
    case LineEnd::Kind::kOwn:
      break;
  }
  return read(end.fd, bytes, size);
}

ssize_t WriteWithoutWaiting(const LineEnd& end, const char* bytes, std::size_t count) {
  switch (end.kind) {
    case LineEnd::Kind::kSocket:
      return send(end.fd, bytes, count, MSG_DONTWAIT);
    case LineEnd::Kind::kSharedPipe:
    case LineEnd::Kind::kSharedTerminal:
    case LineEnd::Kind::kSharedFile:
      return WriteShared(end, bytes, count);
    case LineEnd::Kind::kOwn:
      break;
  }
  return write(end.fd, bytes, count);
}

}  // namespace

// A door talks over what the board handed it: standard input and output, a
// terminal or pipes, or a socket. Only a terminal gets raw mode.
bool PosixLine::OpenDoor(Connection& connection, char* message, std::size_t size, int& in) {
  in = connection.input_fd;
  int out = connection.output_fd;
  if (connection.socket && in < 0) {
    std::snprintf(message, size, "quelm: descriptor %llu is not open",
                  static_cast<unsigned long long>(connection.board_socket));
    return false;
  }
  if (!IsOpen(in) || !IsOpen(out)) {
    std::snprintf(message, size, "quelm: descriptor %d is not open", IsOpen(in) ? out : in);
    return false;
  }
  // Some boards name standard input as the "socket" of a door that is in
  // fact on a terminal.
  if (connection.socket && !IsSocket(in)) {
    if (in != STDIN_FILENO) {
      std::snprintf(message, size, "quelm: descriptor %d is not a socket", in);
      return false;
    }
    connection.socket = connection.telnet = false;
    out = connection.output_fd = STDOUT_FILENO;
  }
  is_terminal_ = isatty(in) != 0;
  keys_ = EndFor(in, is_terminal_ ? O_RDWR : O_RDONLY);
  if (keys_.kind == LineEnd::Kind::kOwn && is_terminal_ && SameFile(in, out)) {
    out_ = keys_;
  } else {
    out_ = EndFor(out, O_WRONLY);
  }
  in = keys_.fd;
  return true;
}

LineEnd PosixLine::EndFor(int fd, int access) {
  if (IsSocket(fd)) return {fd, LineEnd::Kind::kSocket};
  const int own = OpenAnew(fd, access);
  if (own >= 0) return {own, LineEnd::Kind::kOwn};
  struct stat status {};
  if (isatty(fd)) return {fd, LineEnd::Kind::kSharedTerminal};
  if (fstat(fd, &status) != 0 || S_ISFIFO(status.st_mode)) return {fd, LineEnd::Kind::kSharedPipe};
  return {fd, LineEnd::Kind::kSharedFile};
}

void PosixLine::CloseOwnEnds() {
  if (out_.kind == LineEnd::Kind::kOwn && out_.fd != keys_.fd) close(out_.fd);
  if (keys_.kind == LineEnd::Kind::kOwn) close(keys_.fd);
  keys_ = out_ = LineEnd{};
}

bool PosixLine::OpenTerminal(char* message, std::size_t size, int& tty) {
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
  // The program's own open of the terminal: its flags are the program's.
  keys_ = out_ = {tty, LineEnd::Kind::kOwn};
  SetNonBlocking(tty);
  is_terminal_ = true;
  return true;
}

// Each step that fails undoes the ones before it.
bool PosixLine::Open(Connection& connection, char* message, std::size_t size) {
  int tty = -1;
  if (connection.door ? !OpenDoor(connection, message, size, tty)
                      : !OpenTerminal(message, size, tty)) {
    return false;
  }
  auto give_back = [&] { CloseOwnEnds(); };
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
  g_signal_note.door = connection.door;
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
  tty_ = tty;
  wake_read_ = wake[0];
  g_signal_note.resized = 1;
  return true;
}

// A terminal that does not read would never let its output drain; a stop
// that interrupts the wait for it gives the modes back at once.
void PosixLine::Close(bool at_once) {
  if (tty_ < 0) return;
  if (g_signal_note.modes_saved &&
      (at_once || tcsetattr(tty_, TCSADRAIN, &g_signal_note.saved_modes) != 0)) {
    tcsetattr(tty_, TCSANOW, &g_signal_note.saved_modes);
  }
  g_signal_note.modes_saved = false;
  CloseOwnEnds();
  tty_ = -1;
  if (wake_read_ >= 0) close(wake_read_);
  if (g_signal_note.wake_fd >= 0) close(g_signal_note.wake_fd);
  wake_read_ = g_signal_note.wake_fd = -1;
}

// What `stty quit` made the quit key; a door's line that is no terminal sends
// the usual one.
int PosixLine::QuitByte() {
  if (!is_terminal_) return kDefaultQuitByte;
  struct termios modes {};
  if (tcgetattr(g_signal_note.tty_fd, &modes) != 0) return kDefaultQuitByte;
#ifdef _POSIX_VDISABLE
  if (modes.c_cc[VQUIT] == _POSIX_VDISABLE) return -1;
#endif
  return modes.c_cc[VQUIT];
}

// The wake pipe is always watched: a signal handler writes to it, so that a
// note is acted on even when the signal came just before the wait began. A
// child whose end is seen has the rest of its output there, which is read
// before anything is waited for again.
LineReady PosixLine::Wait(LineWaitFor what, int timeout_ms) {
  LineReady ready;
  if (what.child_output && CommandReadyWithoutWait(child_)) {
    ready.child_output = true;
    return ready;
  }
  struct pollfd fds[5];
  nfds_t count = 0;
  auto watch = [&](bool wanted, int fd, short events) -> struct pollfd* {
    if (!wanted) return nullptr;
    fds[count] = {fd, events, 0};
    return &fds[count++];
  };
  struct pollfd* child = what.child_output ? &fds[count] : nullptr;
  if (child != nullptr) count += WatchCommand(child_, child);
  const struct pollfd* keys = watch(what.keys, tty_, POLLIN);
  const struct pollfd* out = watch(what.writable, out_.fd, POLLOUT);
  const struct pollfd* wake = watch(true, wake_read_, POLLIN);
  const int found = poll(fds, count, timeout_ms);
  if (found < 0) {
    ready.failed = errno != EINTR;
    return ready;
  }
  if (found == 0) {
    ready.timed_out = true;
    return ready;
  }
  if (wake->revents & POLLIN) DrainWake();
  ready.child_output = child != nullptr && CommandReady(child_, child);
  ready.keys = keys != nullptr && (keys->revents & kReadable);
  ready.writable = out != nullptr && (out->revents & kWritable);
  return ready;
}

long PosixLine::ReadKeys(std::uint8_t* bytes, std::size_t size) {
  const ssize_t n = ReadWithoutWaiting(keys_, bytes, size);
  if (n < 0) return errno == EINTR || errno == EAGAIN ? 0 : kLineEnded;
  if (n == 0) return kLineEnded;
  return static_cast<long>(n);
}

// A write that fails (EPIPE, ECONNRESET, EIO) means the caller is gone.
long PosixLine::Write(const char* bytes, std::size_t count) {
  for (;;) {
    const ssize_t n = WriteWithoutWaiting(out_, bytes, count);
    if (n > 0) return static_cast<long>(n);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return 0;
    return kLineEnded;
  }
}

bool PosixLine::WindowChanged() {
  return g_signal_note.resized != 0;
}

bool PosixLine::MeasureWindow(int& columns, int& rows) {
  g_signal_note.resized = 0;
  struct winsize window {};
  if (!is_terminal_ || ioctl(tty_, TIOCGWINSZ, &window) != 0) return false;
  columns = window.ws_col;
  rows = window.ws_row;
  return true;
}

int PosixLine::Breaks() {
  return g_signal_note.breaks;
}

void PosixLine::NoteBreak() {
  g_signal_note.breaks = g_signal_note.breaks + 1;
}

// The note names the child before any handler can run once it exists, so
// that a hang-up or stop ends and reaps the child too. Nothing holds a signal
// back meanwhile: the child's mask is the one that the start left.
bool PosixLine::StartChild(const char* tail, const PictureFolders& folders) {
  const ChildSignals set_aside = {g_signal_note.interrupts_ignored, g_signal_note.signals_blocked};
  return StartCommandInterpreter(tail, folders, child_room_, child_, &g_signal_note.child,
                                 set_aside);
}

long PosixLine::ReadChild(std::uint8_t* bytes, std::size_t size) {
  const long n = ReadCommandOutput(child_, reinterpret_cast<char*>(bytes), size);
  return n == kCommandEnded ? kLineEnded : n;
}

void PosixLine::BreakChild() {
  if (child_.pid > 0) kill(child_.pid, SIGINT);
}

void PosixLine::EndChild() {
  if (child_.pid > 0) kill(child_.pid, SIGKILL);
}

void PosixLine::FinishChild() {
  g_signal_note.child = 0;
  FinishCommandInterpreter(child_);
}

void PosixLine::DrainWake() {
  char bytes[64];
  while (read(wake_read_, bytes, sizeof bytes) > 0) {
  }
}

}  // namespace quelm

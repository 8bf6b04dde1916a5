#include "e2e/pty_session.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "platform/cp437.h"

namespace quelm::e2e {

using Clock = std::chrono::steady_clock;

namespace {

// How long the terminal must stay silent after the program's exit before all
// it wrote is taken to have arrived: the pty hands data on asynchronously.
constexpr Millis kDrainQuiet{100};
constexpr Millis kPumpSlice{20};

constexpr std::array<Rgb, 16> kVga = {{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
}};

// SGR colour order (red before blue) against the PC's (blue before red).
constexpr std::array<int, 8> kAnsiToPc = {0, 4, 2, 6, 1, 5, 3, 7};

[[noreturn]] void Fail(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// Leaves no room for the program's output: its first screen waits for the
// test to read.
void FillPipe(int read_end, int write_end) {
  const long page = sysconf(_SC_PAGESIZE);
  if (fcntl(read_end, F_SETPIPE_SZ, page) != page) Fail("F_SETPIPE_SZ");
  const std::string nuls(static_cast<std::size_t>(page), '\0');
  if (write(write_end, nuls.data(), nuls.size()) != static_cast<ssize_t>(nuls.size())) {
    Fail("filling the screen pipe");
  }
}

// The same for a socket, whose flags stay as they are: the fill asks the
// system not to wait, call by call.
void FillSocket(int program_end) {
  const int smallest = 1;
  if (setsockopt(program_end, SOL_SOCKET, SO_SNDBUF, &smallest, sizeof smallest) != 0) {
    Fail("SO_SNDBUF");
  }
  const std::string nuls(4096, '\0');
  while (send(program_end, nuls.data(), nuls.size(), MSG_DONTWAIT) > 0) {
  }
  if (errno != EAGAIN && errno != EWOULDBLOCK) Fail("filling the socket");
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::vector<std::string> BuildEnvironment(const PtyOptions& options,
                                          const std::filesystem::path& folder) {
  std::map<std::string, std::string> env = {{"PATH", "/usr/bin:/bin"}, {"HOME", folder.string()}};
  if (!options.term.empty()) env["TERM"] = options.term;
  if (options.truecolor) env["COLORTERM"] = "truecolor";
  if (!options.lang.empty()) {
    env["LANG"] = options.lang;
    env["LC_ALL"] = options.lang;
  }
  for (const auto& [name, value] : options.extra_env) env[name] = value;
  std::vector<std::string> entries;
  for (const auto& [name, value] : env) entries.push_back(name + "=" + value);
  return entries;
}

std::vector<char*> PointersTo(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (auto& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// What the child needs, worked out before the fork: between fork and exec only
// async-signal-safe calls are allowed.
struct ChildPlan {
  std::string program;
  std::vector<std::string> argv;
  std::vector<std::string> envp;
  std::string folder;
  bool controlling_terminal = true;
  std::array<Redirect::Kind, 3> kinds{};
  std::array<std::string, 3> files;
  std::vector<std::pair<int, rlim_t>> limits;
  std::vector<int> blocked_signals;
  std::vector<int> ignored_signals;
  // Descriptors of this process for the program's standard input and output,
  // and a socket it inherits as kSocketFd; -1 where none.
  int in_fd = -1;
  int out_fd = -1;
  int socket_fd = -1;
  bool without_proc = false;
  bool refuse_flag_changes = false;
};

// An empty /proc in a mount namespace of the child's own.
bool HideProc() {
  return unshare(CLONE_NEWNS) == 0 &&
         mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         mount("none", "/proc", "tmpfs", 0, nullptr) == 0;
}

#ifndef QUELM_EMULATED
// The low 32 bits of a system call's argument, where the filter reads an int.
constexpr std::uint32_t ArgumentLow(int index) {
  const std::size_t at = offsetof(seccomp_data, args) + sizeof(std::uint64_t) * index;
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  return static_cast<std::uint32_t>(at + 4);
#else
  return static_cast<std::uint32_t>(at);
#endif
}
#endif

// A flag change on the descriptors the board hands over (the three streams,
// and the socket of a socket line) ends the program at once with SIGSYS,
// however short the moment it would last: fcntl's F_SETFL and ioctl's FIONBIO
// and FIOASYNC. The program's own openings of the same line are its to change.
bool RefuseFlagChanges(bool socket) {
#ifdef QUELM_EMULATED
  (void)socket;
  return true;  // the filter would judge the emulator's own calls
#else
#ifdef SYS_fcntl64
  constexpr long kFcntlCall = SYS_fcntl64;  // the C library's fcntl on 32-bit systems
#else
  constexpr long kFcntlCall = SYS_fcntl;
#endif
  constexpr std::uint32_t kAllow = SECCOMP_RET_ALLOW;
  constexpr std::uint32_t kKill = SECCOMP_RET_KILL_PROCESS;
  static_assert(kSocketFd == STDERR_FILENO + 1);
  const auto board_ends = static_cast<std::uint32_t>(socket ? kSocketFd + 1 : STDERR_FILENO + 1);
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kFcntlCall, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, ArgumentLow(1)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, F_SETFL, 5, 0),
      BPF_STMT(BPF_RET | BPF_K, kAllow),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_ioctl, 0, 6),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, ArgumentLow(1)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, FIONBIO, 1, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, FIOASYNC, 0, 3),
      // The descriptor.
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, ArgumentLow(0)),
      BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, board_ends, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, kKill),
      BPF_STMT(BPF_RET | BPF_K, kAllow),
  };
  const sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
#endif
}

int OpenStream(const ChildPlan& plan, int fd, int slave) {
  if (plan.kinds[fd] == Redirect::Kind::kTerminal) return slave;
  const char* path = plan.kinds[fd] == Redirect::Kind::kNull ? "/dev/null" : plan.files[fd].c_str();
  int flags = fd == STDIN_FILENO ? O_RDONLY : O_WRONLY | O_CREAT | O_TRUNC;
  return open(path, flags | O_NOCTTY, 0644);
}

[[noreturn]] void RunChild(const ChildPlan& plan, char* const* argv, char* const* envp, int slave,
                           int report) {
  sigset_t blocked;
  sigemptyset(&blocked);
  for (int sig : plan.blocked_signals) sigaddset(&blocked, sig);
  sigprocmask(SIG_SETMASK, &blocked, nullptr);
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig != SIGKILL && sig != SIGSTOP) signal(sig, SIG_DFL);
  }
  for (int sig : plan.ignored_signals) signal(sig, SIG_IGN);
  bool ok = setsid() >= 0;
  if (ok && plan.without_proc) ok = HideProc();
  if (ok && plan.controlling_terminal) ok = ioctl(slave, TIOCSCTTY, 0) == 0;
  ok = ok && chdir(plan.folder.c_str()) == 0;
  for (int fd = 0; ok && fd < 3; ++fd) {
    const int given = fd == STDIN_FILENO ? plan.in_fd : fd == STDOUT_FILENO ? plan.out_fd : -1;
    if (plan.kinds[fd] == Redirect::Kind::kOutput) {
      ok = dup2(STDOUT_FILENO, fd) >= 0;
      continue;
    }
    int source = given >= 0 ? given : OpenStream(plan, fd, slave);
    ok = source >= 0 && dup2(source, fd) >= 0;
    // A file opened for the stream is not handed on twice.
    if (ok && given < 0 && source != slave && source != fd) close(source);
  }
  // The program gets the three streams and nothing else of this process, but
  // for a socket line.
  ok = ok && syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) == 0;
  if (ok && plan.socket_fd >= 0) {
    ok = (plan.socket_fd == kSocketFd || dup2(plan.socket_fd, kSocketFd) >= 0) &&
         fcntl(kSocketFd, F_SETFD, 0) == 0;
  }
  // Last, so that a limit on descriptors counts only the program's own.
  for (const auto& [resource, value] : plan.limits) {
    rlimit limit{};
    ok = ok && getrlimit(resource, &limit) == 0;
    limit.rlim_cur = value;
    ok = ok && setrlimit(resource, &limit) == 0;
  }
  if (ok && plan.refuse_flag_changes) ok = RefuseFlagChanges(plan.socket_fd >= 0);
  if (ok) execve(plan.program.c_str(), argv, envp);
  int error = errno;
  ssize_t ignored = write(report, &error, sizeof error);
  (void)ignored;
  _exit(127);
}

struct ModeName {
  tcflag_t bit;
  const char* name;
};

constexpr ModeName kInputModes[] = {
    {IGNBRK, "IGNBRK"},   {BRKINT, "BRKINT"}, {IGNPAR, "IGNPAR"}, {PARMRK, "PARMRK"},
    {INPCK, "INPCK"},     {ISTRIP, "ISTRIP"}, {INLCR, "INLCR"},   {IGNCR, "IGNCR"},
    {ICRNL, "ICRNL"},     {IXON, "IXON"},     {IXANY, "IXANY"},   {IXOFF, "IXOFF"},
#ifdef IMAXBEL
    {IMAXBEL, "IMAXBEL"},
#endif
#ifdef IUTF8
    {IUTF8, "IUTF8"},
#endif
};
constexpr ModeName kOutputModes[] = {
    {OPOST, "OPOST"}, {ONLCR, "ONLCR"}, {OCRNL, "OCRNL"}, {ONOCR, "ONOCR"}, {ONLRET, "ONLRET"},
};
constexpr ModeName kControlModes[] = {
    {CSIZE, "CSIZE"},   {CSTOPB, "CSTOPB"}, {CREAD, "CREAD"},
    {PARENB, "PARENB"}, {HUPCL, "HUPCL"},   {CLOCAL, "CLOCAL"},
};
constexpr ModeName kLocalModes[] = {
    {ISIG, "ISIG"},       {ICANON, "ICANON"}, {ECHO, "ECHO"},
    {ECHOE, "ECHOE"},     {ECHOK, "ECHOK"},   {ECHONL, "ECHONL"},
    {NOFLSH, "NOFLSH"},   {TOSTOP, "TOSTOP"}, {IEXTEN, "IEXTEN"},
#ifdef ECHOCTL
    {ECHOCTL, "ECHOCTL"},
#endif
#ifdef ECHOKE
    {ECHOKE, "ECHOKE"},
#endif
};

struct CharName {
  int index;
  const char* name;
};
constexpr CharName kControlChars[] = {
    {VINTR, "VINTR"},   {VQUIT, "VQUIT"}, {VERASE, "VERASE"}, {VKILL, "VKILL"},
    {VEOF, "VEOF"},     {VEOL, "VEOL"},   {VMIN, "VMIN"},     {VTIME, "VTIME"},
    {VSTART, "VSTART"}, {VSTOP, "VSTOP"}, {VSUSP, "VSUSP"},
};

template <std::size_t N>
void DescribeFlags(std::ostream& out, const char* field, tcflag_t before, tcflag_t after,
                   const ModeName (&names)[N]) {
  if (before == after) return;
  out << field << ":";
  tcflag_t named = 0;
  for (const auto& [bit, name] : names) {
    named |= bit;
    if ((before & bit) != (after & bit)) {
      out << " " << name
          << ((after & bit) == bit ? " set"
              : (after & bit)      ? " changed"
                                   : " cleared");
    }
  }
  if ((before & ~named) != (after & ~named)) {
    out << std::hex << " other bits " << (before & ~named) << " -> " << (after & ~named)
        << std::dec;
  }
  out << "; ";
}

const char* NameOfChar(int index) {
  for (const auto& [i, name] : kControlChars) {
    if (i == index) return name;
  }
  return nullptr;
}

}  // namespace

void PrintTo(const Place& place, std::ostream* out) {
  *out << "column " << place.col << ", row " << place.row;
}

void PrintTo(const Rgb& rgb, std::ostream* out) {
  char text[16];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", rgb.r, rgb.g, rgb.b);
  *out << text;
  int pc = PcColourOf(rgb);
  if (pc >= 0) *out << " (PC colour " << pc << ")";
}

void PrintTo(const ExitStatus& status, std::ostream* out) {
  switch (status.how) {
    case ExitStatus::How::kRunning:
      *out << "still running";
      break;
    case ExitStatus::How::kExited:
      *out << "exit code " << status.value;
      break;
    case ExitStatus::How::kSignalled:
      *out << "killed by signal " << status.value << " (" << strsignal(status.value) << ")";
      break;
  }
}

Rgb VgaColour(int pc_colour) {
  return kVga.at(static_cast<std::size_t>(pc_colour));
}

int PcColourOf(Rgb rgb) {
  for (std::size_t i = 0; i < kVga.size(); ++i) {
    if (kVga[i] == rgb) return static_cast<int>(i);
  }
  return -1;
}

std::string DescribeModeChanges(const termios& before, const termios& after) {
  std::ostringstream out;
  DescribeFlags(out, "c_iflag", before.c_iflag, after.c_iflag, kInputModes);
  DescribeFlags(out, "c_oflag", before.c_oflag, after.c_oflag, kOutputModes);
  DescribeFlags(out, "c_cflag", before.c_cflag, after.c_cflag, kControlModes);
  DescribeFlags(out, "c_lflag", before.c_lflag, after.c_lflag, kLocalModes);
  for (int i = 0; i < NCCS; ++i) {
    if (before.c_cc[i] == after.c_cc[i]) continue;
    const char* name = NameOfChar(i);
    out << "c_cc[" << (name ? name : std::to_string(i)) << "] " << int{before.c_cc[i]} << " -> "
        << int{after.c_cc[i]} << "; ";
  }
  return out.str();
}

// libvterm calls back with its own types; these forward to the session.
struct EmulatorCallbacks {
  static int SetTermProp(VTermProp prop, VTermValue* value, void* user) {
    auto* session = static_cast<PtySession*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) session->cursor_visible_ = value->boolean != 0;
    if (prop == VTERM_PROP_ALTSCREEN) session->alt_screen_ = value->boolean != 0;
    return 1;
  }
  static int PushLine(int, const VTermScreenCell*, void* user) {
    ++static_cast<PtySession*>(user)->scrolled_rows_;
    return 1;
  }
  static void Reply(const char* bytes, std::size_t length, void* user) {
    static_cast<PtySession*>(user)->replies_.append(bytes, length);
  }
  static const VTermScreenCallbacks kScreen;
};

const VTermScreenCallbacks EmulatorCallbacks::kScreen = {
    .damage = nullptr,
    .moverect = nullptr,
    .movecursor = nullptr,
    .settermprop = &EmulatorCallbacks::SetTermProp,
    .bell = nullptr,
    .resize = nullptr,
    .sb_pushline = &EmulatorCallbacks::PushLine,
    .sb_popline = nullptr,
};

void PtySession::VTermDeleter::operator()(VTerm* vt) const {
  vterm_free(vt);
}

PtySession::PtySession(PtyOptions options) {
  try {
    MakeFolder(options);
    OpenTerminal(options);
    StartEmulator(options);
    Start(options);
  } catch (...) {
    CleanUp();
    throw;
  }
}

PtySession::~PtySession() {
  CleanUp();
}

void PtySession::CleanUp() {
  StopWatchingFlags();
  if (pid_ > 0 && status_.how == ExitStatus::How::kRunning) {
    // The whole process group, so that a child the program started goes too.
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    Reap(true);
  }
  pid_ = -1;
  // The board's ends first: they may be the master itself, or one socket.
  if (screen_fd_ >= 0 && screen_fd_ != master_ && screen_fd_ != keys_fd_) close(screen_fd_);
  if (keys_fd_ >= 0 && keys_fd_ != master_) close(keys_fd_);
  keys_fd_ = screen_fd_ = -1;
  // The terminal's end is the slave, closed below.
  for (const auto& [fd, flags] : program_ends_) {
    if (fd != slave_) close(fd);
  }
  program_ends_.clear();
  for (int* fd : {&master_, &slave_, &child_in_, &child_out_, &child_socket_}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
  vterm_.reset();
  if (!folder_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
    folder_.clear();
  }
}

void PtySession::MakeFolder(const PtyOptions& options) {
  std::string pattern = (std::filesystem::temp_directory_path() / "quelm-e2e-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) Fail("mkdtemp");
  folder_ = pattern;
  for (const auto& source : options.copy_in) {
    if (!std::filesystem::is_directory(source)) {
      std::filesystem::copy_file(source, folder_ / source.filename());
      continue;
    }
    for (const auto& entry : std::filesystem::directory_iterator(source)) {
      if (entry.is_regular_file() && entry.path().filename().string().front() != '.') {
        std::filesystem::copy_file(entry.path(), folder_ / entry.path().filename());
      }
    }
  }
}

void PtySession::OpenTerminal(const PtyOptions& options) {
  winsize size{};
  size.ws_col = static_cast<unsigned short>(options.size_unknown ? 0 : options.cols);
  size.ws_row = static_cast<unsigned short>(options.size_unknown ? 0 : options.rows);
  if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) Fail("openpty");
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(slave_, F_SETFD, FD_CLOEXEC);
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  keys_fd_ = screen_fd_ = master_;
  OpenLine(options);
  if (options.adjust_modes) {
    termios modes{};
    if (tcgetattr(slave_, &modes) != 0) Fail("tcgetattr");
    options.adjust_modes(modes);
    if (tcsetattr(slave_, TCSANOW, &modes) != 0) Fail("tcsetattr");
  }
  if (tcgetattr(slave_, &modes_before_) != 0) Fail("tcgetattr");
  program_ends_.emplace_back(slave_, fcntl(slave_, F_GETFL));
}

void PtySession::OpenLine(const PtyOptions& options) {
  telnet_ = options.telnet;
  if (options.line == CallerLine::kPipes) {
    int keys[2];
    int screen[2];
    if (pipe2(keys, O_CLOEXEC) != 0 || pipe2(screen, O_CLOEXEC) != 0) Fail("pipe2");
    child_in_ = keys[0];
    keys_fd_ = keys[1];
    screen_fd_ = screen[0];
    child_out_ = screen[1];
    if (options.screen_line_full) FillPipe(screen_fd_, child_out_);
  } else if (options.line == CallerLine::kKeysOnAPipe) {
    int keys[2];
    if (pipe2(keys, O_CLOEXEC) != 0) Fail("pipe2");
    child_in_ = keys[0];
    keys_fd_ = keys[1];
    const std::string file = options.stdout_redirect.kind == Redirect::Kind::kFile
                                 ? (folder_ / options.stdout_redirect.file).string()
                                 : "/dev/null";
    child_out_ = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (child_out_ < 0) Fail("open " + file);
  } else if (options.line == CallerLine::kSocket) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) Fail("socketpair");
    keys_fd_ = screen_fd_ = ends[0];
    child_socket_ = ends[1];
    if (options.screen_line_full) FillSocket(child_socket_);
  } else {
    return;
  }
  if (options.keep_program_ends) {
    for (int end : {child_in_, child_out_, child_socket_}) {
      if (end < 0) continue;
      const int copy = fcntl(end, F_DUPFD_CLOEXEC, 3);
      if (copy < 0) Fail("F_DUPFD_CLOEXEC");
      program_ends_.emplace_back(copy, fcntl(copy, F_GETFL));
    }
  }
  for (int fd : {keys_fd_, screen_fd_}) {
    if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
}

void PtySession::StartEmulator(const PtyOptions& options) {
  board_line_ends_ = options.board_line_ends;
  board_cp437_ = options.board_cp437;
  answers_ = options.answers;
  answer_delay_ = options.answer_delay;
  // A door's caller is on a bulletin-board terminal, which reads colours its own way.
  bold_bright_.reset();
  for (const std::string& arg : options.args) {
    if (arg == "--door" || arg.starts_with("--dropfile") || arg.starts_with("--socket")) {
      bold_bright_ = std::make_unique<BoldBrightTerminal>();
    }
  }
  vterm_.reset(vterm_new(options.rows, options.cols));
  if (!vterm_) throw std::runtime_error("vterm_new failed");
  vterm_set_utf8(vterm_.get(), 1);
  vterm_output_set_callback(vterm_.get(), &EmulatorCallbacks::Reply, this);
  screen_ = vterm_obtain_screen(vterm_.get());
  vterm_screen_set_callbacks(screen_, &EmulatorCallbacks::kScreen, this);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
  if (options.vga_palette) {
    VTermState* state = vterm_obtain_state(vterm_.get());
    for (int index = 0; index < 16; ++index) {
      Rgb rgb = kVga[static_cast<std::size_t>(kAnsiToPc[index % 8] + (index & 8))];
      VTermColor colour;
      vterm_color_rgb(&colour, rgb.r, rgb.g, rgb.b);
      vterm_state_set_palette_color(state, index, &colour);
    }
  }
  if (options.pc_default_colours) {
    const Rgb grey = VgaColour(7);
    const Rgb black = VgaColour(0);
    VTermColor fg;
    VTermColor bg;
    vterm_color_rgb(&fg, grey.r, grey.g, grey.b);
    vterm_color_rgb(&bg, black.r, black.g, black.b);
    vterm_state_set_default_colors(vterm_obtain_state(vterm_.get()), &fg, &bg);
  }
  last_output_ = Clock::now();
}

void PtySession::Start(const PtyOptions& options) {
  ChildPlan plan;
  plan.program = options.program;
  plan.argv.push_back(options.program);
  plan.argv.insert(plan.argv.end(), options.args.begin(), options.args.end());
  plan.envp = BuildEnvironment(options, folder_);
  plan.folder = folder_.string();
  plan.controlling_terminal = options.controlling_terminal;
  plan.limits = options.limits;
  plan.blocked_signals = options.blocked_signals;
  plan.ignored_signals = options.ignored_signals;
  plan.in_fd = child_in_;
  plan.out_fd = child_out_;
  plan.socket_fd = child_socket_;
  plan.without_proc = options.without_proc;
  plan.refuse_flag_changes = options.watch_line_flags;
  const Redirect* redirects[] = {&options.stdin_redirect, &options.stdout_redirect,
                                 &options.stderr_redirect};
  for (std::size_t fd = 0; fd < 3; ++fd) {
    plan.kinds[fd] = redirects[fd]->kind;
    plan.files[fd] = (folder_ / redirects[fd]->file).string();
  }
  std::vector<char*> argv = PointersTo(plan.argv);
  std::vector<char*> envp = PointersTo(plan.envp);

  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) Fail("pipe2");
  pid_ = fork();
  if (pid_ < 0) Fail("fork");
  if (pid_ == 0) RunChild(plan, argv.data(), envp.data(), slave_, report[1]);
  close(report[1]);
  // Only the program holds its end, so that its exit ends the line.
  for (int* fd : {&child_in_, &child_out_, &child_socket_}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
  int error = 0;
  ssize_t got;
  do {
    got = read(report[0], &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  if (got == sizeof error) {
    Reap(true);
    errno = error;
    Fail("cannot start " + options.program);
  }
  if (options.watch_line_flags) WatchFlags();
}

// Reads the flags of the program's ends over and over until the program has
// ended, and notes each end's first flags that differ from its start's.
void PtySession::WatchFlags() {
  watching_flags_ = true;
  flag_watcher_ = std::thread([this, ends = program_ends_, pid = pid_] {
    std::vector<bool> noted(ends.size(), false);
    for (long round = 0; watching_flags_; ++round) {
      for (std::size_t i = 0; i < ends.size(); ++i) {
        const int now = fcntl(ends[i].first, F_GETFL);
        if (noted[i] || now == ends[i].second) continue;
        noted[i] = true;
        flag_changes_seen_ += "descriptor " + std::to_string(ends[i].first) +
                              " while the program ran: flags " + std::to_string(ends[i].second) +
                              " became " + std::to_string(now) + "\n";
      }
      siginfo_t info{};
      // Ended, or already reaped.
      if (round % 1000 == 0 &&
          (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
           info.si_pid == pid)) {
        return;
      }
    }
  });
}

bool PtySession::FileExists(std::string_view name) const {
  return std::filesystem::exists(folder_ / name);
}

std::string PtySession::ReadFile(std::string_view name) const {
  std::ifstream in(folder_ / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void PtySession::Send(std::string_view bytes) {
  const auto deadline = Clock::now() + kPatience;
  while (!bytes.empty()) {
    if (keys_fd_ < 0) {
      ADD_FAILURE() << "the line is hung up";
      return;
    }
    ssize_t written = write(keys_fd_, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (written < 0 && errno != EAGAIN && errno != EINTR) {
      ADD_FAILURE() << "cannot send keys: " << std::strerror(errno);
      return;
    }
    if (Clock::now() > deadline) {
      ADD_FAILURE() << "the program took no keys for " << kPatience.count() << " ms";
      return;
    }
    // The program may be blocked writing to us while we wait to write to it.
    Pump(kPumpSlice);
  }
}

void PtySession::SendApart(std::string_view bytes, Millis gap) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) {
      // The time left is taken from the same reading as the test: read again,
      // it may have run out by a millisecond under load, and poll waits
      // forever for a negative time.
      const auto until = Clock::now() + gap;
      for (auto now = Clock::now(); now < until; now = Clock::now()) {
        Pump(std::chrono::ceil<Millis>(until - now));
      }
    }
    Send(bytes.substr(i, 1));
  }
}

void PtySession::Resize(int cols, int rows) {
  vterm_set_size(vterm_.get(), rows, cols);
  winsize size{};
  size.ws_col = static_cast<unsigned short>(cols);
  size.ws_row = static_cast<unsigned short>(rows);
  // The kernel sends SIGWINCH to the terminal's foreground process group.
  if (ioctl(master_, TIOCSWINSZ, &size) != 0) ADD_FAILURE() << "TIOCSWINSZ failed";
}

void PtySession::Kill(int signal) {
  if (status_.how == ExitStatus::How::kRunning) kill(pid_, signal);
}

void PtySession::HangUp() {
  if (screen_fd_ >= 0 && screen_fd_ != keys_fd_ && screen_fd_ != master_) close(screen_fd_);
  if (keys_fd_ >= 0 && keys_fd_ != master_) close(keys_fd_);
  if (keys_fd_ == master_ && master_ >= 0) {
    close(master_);
    master_ = -1;
  }
  keys_fd_ = screen_fd_ = -1;
}

bool PtySession::Waiting() const {
  std::ifstream wchan("/proc/" + std::to_string(pid_) + "/wchan");
  std::string where;
  std::getline(wchan, where);
  return where.find("poll") != std::string::npos;
}

void PtySession::WriteFromOutside(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(slave_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      ADD_FAILURE() << "cannot write to the terminal: " << std::strerror(errno);
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

void PtySession::SetModes(const termios& modes) {
  if (tcsetattr(slave_, TCSANOW, &modes) != 0) {
    ADD_FAILURE() << "tcsetattr: " << std::strerror(errno);
  }
}

int PtySession::UnreadInput() const {
  int count = 0;
  if (ioctl(slave_, FIONREAD, &count) != 0) ADD_FAILURE() << "FIONREAD: " << std::strerror(errno);
  return count;
}

char PtySession::ProcessState() const {
  return ProcessStateOf(pid_);
}

char ProcessStateOf(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return 0;
  // The name in brackets may hold blanks; the state follows its ") ".
  const std::size_t end = line.rfind(") ");
  return end == std::string::npos || end + 2 >= line.size() ? 0 : line[end + 2];
}

std::vector<pid_t> ChildrenOf(pid_t pid) {
  const std::string id = std::to_string(pid);
  std::ifstream list("/proc/" + id + "/task/" + id + "/children");
  std::vector<pid_t> children;
  for (pid_t child; list >> child;) children.push_back(child);
  return children;
}

void PtySession::Reap(bool block) {
  if (pid_ <= 0 || status_.how != ExitStatus::How::kRunning) return;
  int raw = 0;
  pid_t got;
  do {
    got = waitpid(pid_, &raw, block ? 0 : WNOHANG);
  } while (got < 0 && errno == EINTR);
  if (got != pid_) return;
  if (WIFEXITED(raw)) status_ = ExitStatus::Code(WEXITSTATUS(raw));
  if (WIFSIGNALED(raw)) status_ = ExitStatus::Signal(WTERMSIG(raw));
}

namespace {

// How many bytes at the end of the text begin a UTF-8 character that is not
// complete yet.
std::size_t IncompleteCharacterAtEnd(std::string_view text) {
  for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
    const auto byte = static_cast<std::uint8_t>(text[text.size() - back]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    return length > back ? back : 0;
  }
  return 0;
}

}  // namespace

void PtySession::Feed(const char* bytes, std::size_t length) {
  output_.append(bytes, length);
  std::string passed = std::exchange(partial_character_, {});
  for (std::size_t i = 0; i < length; ++i) {
    const auto byte = static_cast<std::uint8_t>(bytes[i]);
    // A telnet line's FFh comes doubled; anything else after IAC is a command.
    if (telnet_ && std::exchange(telnet_iac_, false)) {
      if (byte != 0xFF) {
        ++telnet_commands_;
        continue;
      }
    } else if (telnet_ && byte == 0xFF) {
      telnet_iac_ = true;
      continue;
    }
    if (byte == '\n' && board_line_ends_) {
      passed += "\r\n";
    } else if (byte >= 0x80 && board_cp437_) {
      AppendUtf8(passed, kCp437ToUnicode[byte]);
    } else {
      passed += static_cast<char>(byte);
    }
  }
  // A read can end inside a character. libvterm decodes a character that
  // comes in two writes wrongly when text went before it in the first (it
  // shows two replacement characters, and the rest of the row one cell to
  // the right), so the start waits for the rest.
  if (bold_bright_) passed = bold_bright_->Filter(passed.data(), passed.size());
  const std::size_t incomplete = IncompleteCharacterAtEnd(passed);
  partial_character_.assign(passed, passed.size() - incomplete, incomplete);
  passed.resize(passed.size() - incomplete);
  vterm_input_write(vterm_.get(), passed.data(), passed.size());
  ForwardReplies();
}

testing::AssertionResult PtySession::NoBareLineFeed() const {
  for (std::size_t at = 0; at < output_.size(); ++at) {
    if (output_[at] != '\n' || (at > 0 && output_[at - 1] == '\r')) continue;
    const std::size_t from = at < 40 ? 0 : at - 40;
    std::string around;
    for (std::size_t i = from; i < output_.size() && i < at + 40; ++i) {
      const auto byte = static_cast<unsigned char>(output_[i]);
      char shown[8];
      std::snprintf(shown, sizeof shown, byte >= 0x20 && byte < 0x7F ? "%c" : "\\x%02X", byte);
      around += shown;
    }
    return testing::AssertionFailure()
           << "a bare line feed at byte " << at << " of " << output_.size() << ": " << around;
  }
  return testing::AssertionSuccess() << "no bare line feed in " << output_.size() << " bytes";
}

testing::AssertionResult PtySession::NoBareCarriageReturn() const {
  for (std::size_t at = 0; at < output_.size(); ++at) {
    if (output_[at] != '\r') continue;
    if (at + 1 < output_.size() && (output_[at + 1] == '\n' || output_[at + 1] == '\0')) continue;
    return testing::AssertionFailure()
           << "a bare carriage return at byte " << at << " of " << output_.size();
  }
  return testing::AssertionSuccess() << "no bare carriage return in " << output_.size() << " bytes";
}

std::string PtySession::LineFlagChanges() {
  StopWatchingFlags();
  std::string changes = flag_changes_seen_;
  if (status_ == ExitStatus::Signal(SIGSYS)) {
    changes += "a change of a board's descriptor's flags, refused: the program was ended\n";
  }
  for (const auto& [fd, flags] : program_ends_) {
    const int now = fcntl(fd, F_GETFL);
    if (now == flags) continue;
    const int changed = now ^ flags;
    changes += "descriptor " + std::to_string(fd) + ":";
    if (changed & O_NONBLOCK)
      changes += now & O_NONBLOCK ? " O_NONBLOCK set" : " O_NONBLOCK cleared";
    if (changed & ~O_NONBLOCK) changes += " other flags " + std::to_string(changed & ~O_NONBLOCK);
    changes += "\n";
  }
  return changes;
}

// A descriptor of the program's on the same pipe as a board's end, whose
// flags differ from the board's, is another open file description: the
// program's own opening.
std::string PtySession::PipesNotOpenedAnew() const {
  std::string missing;
  const std::string process = "/proc/" + std::to_string(pid_);
  for (const auto& [board_fd, flags_at_start] : program_ends_) {
    struct stat board {};
    if (fstat(board_fd, &board) != 0 || !S_ISFIFO(board.st_mode)) continue;
    const int board_flags = fcntl(board_fd, F_GETFL);
    bool own = false;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(process + "/fd", error)) {
      struct stat held {};
      if (stat(entry.path().c_str(), &held) != 0 || held.st_dev != board.st_dev ||
          held.st_ino != board.st_ino) {
        continue;
      }
      std::ifstream info(process + "/fdinfo/" + entry.path().filename().string());
      for (std::string field; info >> field;) {
        int flags = 0;
        // The descriptor's close-on-exec shows there too; it is no flag of the description.
        if (field == "flags:" && info >> std::oct >> flags) {
          own = own || (flags & ~O_CLOEXEC) != (board_flags & ~O_CLOEXEC);
        }
      }
    }
    if (!own) missing += "descriptor " + std::to_string(board_fd) + " shared, not opened anew\n";
  }
  return missing;
}

void PtySession::StopWatchingFlags() {
  watching_flags_ = false;
  if (flag_watcher_.joinable()) flag_watcher_.join();
}

// A real terminal answers the queries a program sends it. An answer is a few
// bytes, so the pty always has room for it.
void PtySession::ForwardReplies() {
  if (!answers_) replies_.clear();
  if (answer_delay_.count() > 0 && !replies_.empty()) {
    if (late_replies_.empty()) late_replies_due_ = Clock::now() + answer_delay_;
    late_replies_ += replies_;
    replies_.clear();
  }
  if (!replies_.empty() && status_.how == ExitStatus::How::kRunning && keys_fd_ >= 0) {
    ssize_t ignored = write(keys_fd_, replies_.data(), replies_.size());
    (void)ignored;
  }
  replies_.clear();
}

void PtySession::ForwardLateReplies() {
  if (late_replies_.empty() || Clock::now() < late_replies_due_) return;
  if (status_.how == ExitStatus::How::kRunning && keys_fd_ >= 0) {
    ssize_t ignored = write(keys_fd_, late_replies_.data(), late_replies_.size());
    (void)ignored;
  }
  late_replies_.clear();
}

bool PtySession::Pump(Millis wait) {
  ForwardLateReplies();
  if (!reading_) {
    poll(nullptr, 0, static_cast<int>(wait.count()));
    Reap(false);
    return false;
  }
  pollfd poller{screen_fd_, POLLIN, 0};
  int ready = poll(&poller, 1, static_cast<int>(wait.count()));
  bool got_any = false;
  if (ready > 0 && (poller.revents & POLLIN)) {
    char buffer[65536];
    ssize_t got;
    while ((got = read(screen_fd_, buffer, sizeof buffer)) > 0) {
      Feed(buffer, static_cast<std::size_t>(got));
      got_any = true;
    }
  }
  if (got_any) last_output_ = Clock::now();
  Reap(false);
  return got_any;
}

// True once the program has ended and all it wrote has been read.
bool PtySession::Settled() {
  return status_.how != ExitStatus::How::kRunning && Clock::now() - last_output_ >= kDrainQuiet;
}

testing::AssertionResult PtySession::WaitUntil(const std::function<bool()>& done,
                                               std::string_view what, Millis timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!done()) {
    if (Settled()) {
      testing::Message ended;
      ended << "the program ended (" << testing::PrintToString(status_) << ") before ";
      return testing::AssertionFailure() << ended << Describe(what);
    }
    if (Clock::now() > deadline) {
      return testing::AssertionFailure()
             << "gave up after " << timeout.count() << " ms waiting for " << Describe(what);
    }
    Pump(kPumpSlice);
  }
  return testing::AssertionSuccess();
}

testing::AssertionResult PtySession::WaitForText(int col, int row, std::string_view text,
                                                 Millis timeout) {
  int cells = 0;
  for (char c : text) cells += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  std::ostringstream what;
  what << "\"" << text << "\" at column " << col << ", row " << row;
  return WaitUntil([&] { return Text(col, row, cells) == text; }, what.str(), timeout);
}

testing::AssertionResult PtySession::WaitForCursor(Place place, Millis timeout) {
  return WaitUntil([&] { return Cursor() == place; },
                   "the cursor at " + testing::PrintToString(place), timeout);
}

testing::AssertionResult PtySession::WaitQuiet(Millis quiet, Millis timeout) {
  const auto deadline = Clock::now() + timeout;
  while (Clock::now() - last_output_ < quiet) {
    if (Clock::now() > deadline) {
      return testing::AssertionFailure()
             << "the output did not settle within " << timeout.count() << " ms\n"
             << Screen();
    }
    Pump(kPumpSlice);
  }
  return testing::AssertionSuccess();
}

ExitStatus PtySession::WaitExit(Millis timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!Settled() && Clock::now() <= deadline) Pump(kPumpSlice);
  return status_;
}

std::string PtySession::Describe(std::string_view what) const {
  std::ostringstream out;
  out << what << "\n" << Screen();
  return out.str();
}

std::string PtySession::Text(int row) const {
  int rows = 0;
  int cols = 0;
  vterm_get_size(vterm_.get(), &rows, &cols);
  return Text(1, row, cols);
}

std::string PtySession::Text(int col, int row, int length) const {
  std::string text;
  VTermScreenCell cell;
  for (int c = col; c < col + length; ++c) {
    if (!vterm_screen_get_cell(screen_, VTermPos{row - 1, c - 1}, &cell)) break;
    // The right half of a wide character holds no character of its own.
    if (cell.chars[0] == static_cast<std::uint32_t>(-1)) continue;
    if (cell.chars[0] == 0) {
      text += ' ';
      continue;
    }
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
      AppendUtf8(text, cell.chars[i]);
    }
  }
  return text;
}

char32_t PtySession::CellChar(int col, int row) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &cell);
  return cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
}

Rgb PtySession::CellFg(int col, int row) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &cell);
  VTermColor colour = cell.attrs.reverse ? cell.bg : cell.fg;
  vterm_screen_convert_color_to_rgb(screen_, &colour);
  return {colour.rgb.red, colour.rgb.green, colour.rgb.blue};
}

Rgb PtySession::CellBg(int col, int row) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &cell);
  VTermColor colour = cell.attrs.reverse ? cell.fg : cell.bg;
  vterm_screen_convert_color_to_rgb(screen_, &colour);
  return {colour.rgb.red, colour.rgb.green, colour.rgb.blue};
}

bool PtySession::CellBlink(int col, int row) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &cell);
  return cell.attrs.blink != 0;
}

Place PtySession::Cursor() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_.get()), &pos);
  return {pos.col + 1, pos.row + 1};
}

bool PtySession::Autowrap() {
  ForwardReplies();
  static constexpr std::string_view kAskAutowrap = "\x1b[?7$p";
  vterm_input_write(vterm_.get(), kAskAutowrap.data(), kAskAutowrap.size());
  std::string answer;
  answer.swap(replies_);
  return answer == "\x1b[?7;1$y";
}

std::string PtySession::Screen() const {
  int rows = 0;
  int cols = 0;
  vterm_get_size(vterm_.get(), &rows, &cols);
  std::ostringstream out;
  for (int row = 1; row <= rows; ++row) {
    std::string line = Text(row);
    line.erase(line.find_last_not_of(' ') + 1);
    out << (row < 10 ? " " : "") << row << "|" << line << "\n";
  }
  out << "cursor at " << testing::PrintToString(Cursor());
  return out.str();
}

termios PtySession::CurrentModes() const {
  termios modes{};
  if (tcgetattr(slave_, &modes) != 0) ADD_FAILURE() << "tcgetattr: " << std::strerror(errno);
  return modes;
}

std::string PtySession::ModeChanges() const {
  return DescribeModeChanges(modes_before_, CurrentModes());
}

}  // namespace quelm::e2e

#include "platform/command_interpreter.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <cstring>
#include <initializer_list>

namespace quelm {

namespace {

constexpr char kInterpreterPath[] = "c:\\command.com";
constexpr unsigned char kCtrlZ = 0x1A;

void WriteAll(int fd, const char* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t n = write(fd, bytes, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    count -= static_cast<std::size_t>(n);
  }
}

void SayFileNotFound(const char* name) {
  static constexpr char kMessage[] = "File not found - ";
  WriteAll(STDOUT_FILENO, kMessage, sizeof kMessage - 1);
  WriteAll(STDOUT_FILENO, name, std::strlen(name));
  WriteAll(STDOUT_FILENO, "\r\n", 2);
}

// type copies the file up to its first Ctrl-Z: a SAUCE record behind it is never drawn.
int TypeFile(const char* name, const PictureFolders& folders) {
  const int fd = OpenPicture(name, folders);
  if (fd < 0) {
    SayFileNotFound(name);
    return 1;
  }
  char buffer[4096];
  bool first = true;
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && first) SayFileNotFound(name);
    if (n <= 0) break;
    first = false;
    const void* end = std::memchr(buffer, kCtrlZ, static_cast<std::size_t>(n));
    const std::size_t keep = end != nullptr
                                 ? static_cast<std::size_t>(static_cast<const char*>(end) - buffer)
                                 : static_cast<std::size_t>(n);
    WriteAll(STDOUT_FILENO, buffer, keep);
    if (end != nullptr) break;
  }
  close(fd);
  return 0;
}

// The child keeps nothing of the program's but its own output: not the
// terminal, not the pipe that wakes the program's key wait, not whatever
// the program inherited.
void KeepOnlyOutput(int output_fd) {
  if (output_fd != STDOUT_FILENO) dup2(output_fd, STDOUT_FILENO);
  close(STDIN_FILENO);
  close(STDERR_FILENO);
#if defined(__linux__) && defined(SYS_close_range)
  if (syscall(SYS_close_range, 3U, ~0U, 0U) == 0) return;
#endif
  const long limit = sysconf(_SC_OPEN_MAX);
  for (long fd = 3; fd < (limit > 0 ? limit : 1024); ++fd) close(static_cast<int>(fd));
}

// The child ends with the program: a program killed outright (kill -9) runs
// no code to end it. Where the system offers it, the child asks for a signal
// when its parent dies, and checks that the parent did not die before it
// asked. Elsewhere a child writing to the closed pipe gets SIGPIPE.
void EndWithTheParent(pid_t parent) {
#ifdef __linux__
  prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
  if (getppid() != parent) _exit(1);
}

[[noreturn]] void RunInterpreter(const char* name, const PictureFolders& folders, int output_fd,
                                 pid_t parent) {
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    if (signal_number != SIGKILL && signal_number != SIGSTOP) signal(signal_number, SIG_DFL);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  EndWithTheParent(parent);
  KeepOnlyOutput(output_fd);
  if (name == nullptr) {
    static constexpr char kBadCommand[] = "Bad command or file name\r\n";
    WriteAll(STDOUT_FILENO, kBadCommand, sizeof kBadCommand - 1);
    _exit(1);
  }
  _exit(TypeFile(name, folders));
}

const char* SkipBlanks(const char* p) {
  while (*p == ' ') ++p;
  return p;
}

}  // namespace

const char* TypeCommandName(const char* tail, char* name, std::size_t size) {
  const char* p = SkipBlanks(tail);
  if (strncasecmp(p, "/c", 2) != 0) return nullptr;
  p = SkipBlanks(p + 2);
  if (strncasecmp(p, "type", 4) != 0 || p[4] != ' ') return nullptr;
  p = SkipBlanks(p + 4);
  std::size_t length = std::strlen(p);
  while (length > 0 && p[length - 1] == ' ') --length;
  if (length == 0 || length >= size) return nullptr;
  std::memcpy(name, p, length);
  name[length] = '\0';
  return name;
}

bool StartCommandInterpreter(const char* path, const char* tail, const PictureFolders& folders,
                             ChildProgram& child) {
  if (strcasecmp(path, kInterpreterPath) != 0) return false;
  char name_buffer[256];
  const char* name = TypeCommandName(tail, name_buffer, sizeof name_buffer);
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return false;
  fcntl(pipe_fds[0], F_SETFD, FD_CLOEXEC);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) {
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    return false;
  }
  if (pid == 0) RunInterpreter(name, folders, pipe_fds[1], parent);
  close(pipe_fds[1]);
  child.pid = pid;
  child.output_fd = pipe_fds[0];
  return true;
}

void FinishCommandInterpreter(ChildProgram& child) {
  if (child.output_fd >= 0) close(child.output_fd);
  if (child.pid > 0) {
    while (waitpid(child.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  child = ChildProgram{};
}

}  // namespace quelm

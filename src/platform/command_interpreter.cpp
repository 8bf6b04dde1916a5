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

void WriteAll(int fd, const char* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t n = write(fd, bytes, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    count -= static_cast<std::size_t>(n);
  }
}

void WriteToStandardOutput(void*, const char* bytes, std::size_t count) {
  WriteAll(STDOUT_FILENO, bytes, count);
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

[[noreturn]] void RunInterpreter(const char* tail, const PictureFolders& folders, int output_fd,
                                 pid_t parent) {
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    if (signal_number != SIGKILL && signal_number != SIGSTOP) signal(signal_number, SIG_DFL);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  EndWithTheParent(parent);
  KeepOnlyOutput(output_fd);
  _exit(RunCommandTail(tail, folders, WriteToStandardOutput, nullptr));
}

}  // namespace

bool StartCommandInterpreter(const char* path, const char* tail, const PictureFolders& folders,
                             ChildProgram& child) {
  if (strcasecmp(path, kCommandInterpreterPath) != 0) return false;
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
  if (pid == 0) RunInterpreter(tail, folders, pipe_fds[1], parent);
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

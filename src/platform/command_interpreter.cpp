#include "platform/command_interpreter.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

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

[[noreturn]] void RunInterpreter(const char* tail, const PictureFolders& folders, int output_fd) {
  for (int signal_number : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGWINCH, SIGTSTP, SIGPIPE}) {
    signal(signal_number, SIG_DFL);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  dup2(output_fd, STDOUT_FILENO);
  if (output_fd != STDOUT_FILENO) close(output_fd);
  _exit(RunCommandTail(tail, folders, WriteToStandardOutput, nullptr));
}

}  // namespace

bool StartCommandInterpreter(const char* path, const char* tail, const PictureFolders& folders,
                             ChildProgram& child) {
  if (strcasecmp(path, kCommandInterpreterPath) != 0) return false;
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return false;
  fcntl(pipe_fds[0], F_SETFD, FD_CLOEXEC);
  const pid_t pid = fork();
  if (pid < 0) {
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    return false;
  }
  if (pid == 0) {
    close(pipe_fds[0]);
    RunInterpreter(tail, folders, pipe_fds[1]);
  }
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

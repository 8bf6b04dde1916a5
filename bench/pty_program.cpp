#include "pty_program.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace quelm::bench {

int OpenPty(int& master, bool raw) {
  struct winsize size {};
  size.ws_col = 80;
  size.ws_row = 25;
  int slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) return -1;
  if (raw) {
    struct termios modes {};
    tcgetattr(slave, &modes);
    cfmakeraw(&modes);
    tcsetattr(slave, TCSANOW, &modes);
  }
  return slave;
}

void RunOnPty(int slave, int master, const std::string& folder,
              const std::vector<std::string>& environment, const std::vector<std::string>& argv) {
  setsid();
  ioctl(slave, TIOCSCTTY, 0);
  dup2(slave, 0);
  dup2(slave, 1);
  dup2(slave, 2);
  if (slave > 2) close(slave);
  close(master);
  if (chdir(folder.c_str()) != 0) _exit(126);
  for (const std::string& entry : environment) putenv(const_cast<char*>(entry.c_str()));
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execv(args[0], args.data());
  _exit(127);
}

PtyProgram::PtyProgram(const std::vector<std::string>& argv, const std::string& folder,
                       const std::vector<std::string>& environment, bool raw) {
  const int slave = OpenPty(master_, raw);
  if (slave < 0) throw std::runtime_error("openpty");
  started = Clock::now();
  pid_ = fork();
  if (pid_ == 0) RunOnPty(slave, master_, folder, environment, argv);
  close(slave);
}

PtyProgram::~PtyProgram() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  close(master_);
}

void PtyProgram::Send(const std::string& bytes) {
  if (write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    throw std::runtime_error("write to pty");
  }
}

Clock::time_point PtyProgram::ReadUntilQuiet(std::chrono::milliseconds quiet) {
  return ReadAnswer(quiet, quiet);
}

Clock::time_point PtyProgram::ReadAnswer(std::chrono::milliseconds first,
                                         std::chrono::milliseconds quiet) {
  Clock::time_point last = Clock::now();
  const std::size_t before = bytes_read;
  char buffer[65536];
  for (;;) {
    struct pollfd fd = {master_, POLLIN, 0};
    const auto wait = bytes_read == before ? first : quiet;
    if (poll(&fd, 1, static_cast<int>(wait.count())) <= 0) return last;
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) return last;
    last = Clock::now();
    bytes_read += static_cast<std::size_t>(n);
  }
}

long PtyProgram::PeakResidentKb() const {
  std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

int PtyProgram::Wait(struct rusage* usage) {
  int status = 0;
  ReadUntilQuiet(std::chrono::milliseconds(50));
  wait4(pid_, &status, 0, usage);
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

Spread SpreadOf(std::vector<double> microseconds) {
  if (microseconds.empty()) return {};
  std::sort(microseconds.begin(), microseconds.end());
  const auto at = [&](double q) {
    return microseconds[static_cast<std::size_t>(q * static_cast<double>(microseconds.size() - 1))];
  };
  return {at(0.5), at(0.99)};
}

}  // namespace quelm::bench

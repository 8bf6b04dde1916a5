// make bench-scale: callers per machine. N sessions of the program at once,
// each in its own pty, each cycling menu -> information screen -> menu ->
// viewer -> a picture -> viewer -> menu at about one key a second (the
// sessions' keys spread over the second), beside N `cat`s in ptys given the
// same keys as the floor. For each N it prints memory per session (Pss from
// smaps_rollup; kernel memory as the growth of Slab, KernelStack and
// PageTables in /proc/meminfo over the sessions' start, divided by N), the
// median and 99th percentile time from a key to the answer settled (nothing
// more for 25 ms; the time of the last byte counts), and the CPU the sessions
// use when no key comes.
//
// Bounded: at most 2000 sessions, a fixed number of cycles, and every process
// it starts is killed and reaped before the next N and at any failure.
//
// How it could mislead: the machine's other work is in every figure (run it
// on a quiet machine); the kernel figure is machine-wide, so anything else
// that allocates kernel memory meanwhile lands in it; a 25 ms quiet can hide
// a session that stalls briefly; `cat` echoes one byte where the program may
// draw a screen.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr char kCycle[] = "d\rva\rq";
constexpr int kWarmUpCycles = 1;
constexpr int kMeasuredCycles = 2;
constexpr auto kKeyEvery = std::chrono::milliseconds(1000);
constexpr auto kQuiet = std::chrono::milliseconds(25);
constexpr int kMostSessions = 2000;

struct Session {
  pid_t pid = -1;
  int master = -1;
  Clock::time_point next_key;
  std::size_t keys_sent = 0;
  Clock::time_point sent;
  Clock::time_point last_byte;
  bool waiting = false;
  bool answered = false;
};

std::vector<Session> g_sessions;

void KillAll() {
  for (Session& s : g_sessions) {
    if (s.pid > 0) kill(s.pid, SIGKILL);
  }
  for (Session& s : g_sessions) {
    if (s.pid > 0) waitpid(s.pid, nullptr, 0);
    if (s.master >= 0) close(s.master);
  }
  g_sessions.clear();
}

[[noreturn]] void Die(const std::string& why) {
  std::fprintf(stderr, "bench-scale: %s\n", why.c_str());
  KillAll();
  std::exit(1);
}

Session Start(const std::vector<std::string>& argv, const std::string& folder, bool raw) {
  Session s;
  struct winsize size {};
  size.ws_col = 80;
  size.ws_row = 25;
  int slave = -1;
  if (openpty(&s.master, &slave, nullptr, nullptr, &size) != 0) Die("openpty failed");
  if (raw) {
    struct termios modes {};
    tcgetattr(slave, &modes);
    cfmakeraw(&modes);
    tcsetattr(slave, TCSANOW, &modes);
  }
  fcntl(s.master, F_SETFL, O_NONBLOCK);
  fcntl(s.master, F_SETFD, FD_CLOEXEC);
  s.pid = fork();
  if (s.pid < 0) Die("fork failed");
  if (s.pid == 0) {
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    if (slave > 2) close(slave);
    if (chdir(folder.c_str()) != 0) _exit(126);
    setenv("TERM", "xterm-256color", 1);
    setenv("LANG", "C.UTF-8", 1);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  close(slave);
  return s;
}

long MeminfoKb(const char* field) {
  std::ifstream in("/proc/meminfo");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
  }
  return 0;
}

long KernelKb() {
  return MeminfoKb("Slab:") + MeminfoKb("KernelStack:") + MeminfoKb("PageTables:");
}

long PssKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("Pss:", 0) == 0) return std::atol(line.c_str() + 4);
  }
  return 0;
}

// User and system CPU of a process, in clock ticks.
long CpuTicks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t close_paren = text.rfind(')');
  if (close_paren == std::string::npos) return 0;
  std::vector<std::string> fields;
  std::size_t at = close_paren + 2;
  while (at < text.size()) {
    const std::size_t space = text.find(' ', at);
    fields.push_back(text.substr(at, space - at));
    if (space == std::string::npos) break;
    at = space + 1;
  }
  // Fields from the state on: utime is the 12th, stime the 13th.
  return fields.size() > 12 ? std::atol(fields[11].c_str()) + std::atol(fields[12].c_str()) : 0;
}

void Drain(Session& s, Clock::time_point now) {
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(s.master, buffer, sizeof buffer);
    if (n <= 0) return;
    s.last_byte = now;
    s.answered = true;
  }
}

// Reads everything that arrives until `until`, sending keys when due; the
// latencies of keys whose answers settled are added to `latencies`.
void Run(Clock::time_point until, bool send_keys, std::vector<double>* latencies) {
  std::vector<pollfd> fds(g_sessions.size());
  for (;;) {
    const Clock::time_point now = Clock::now();
    if (now >= until) return;
    for (std::size_t i = 0; i < g_sessions.size(); ++i) {
      Session& s = g_sessions[i];
      if (s.waiting && s.answered && now - s.last_byte >= kQuiet) {
        if (latencies) {
          latencies->push_back(
              std::chrono::duration<double, std::micro>(s.last_byte - s.sent).count());
        }
        s.waiting = false;
      }
      if (send_keys && !s.waiting && now >= s.next_key) {
        const char key = kCycle[s.keys_sent % (sizeof kCycle - 1)];
        s.sent = Clock::now();
        s.answered = false;
        s.waiting = true;
        if (write(s.master, &key, 1) != 1) Die("a session's pty took no key");
        ++s.keys_sent;
        s.next_key += kKeyEvery;
      }
      fds[i] = {s.master, POLLIN, 0};
    }
    if (poll(fds.data(), fds.size(), 5) < 0 && errno != EINTR) Die("poll failed");
    const Clock::time_point after = Clock::now();
    for (std::size_t i = 0; i < g_sessions.size(); ++i) {
      if (fds[i].revents & POLLIN) Drain(g_sessions[i], after);
      if (fds[i].revents & (POLLHUP | POLLERR)) Die("a session ended while measured");
    }
  }
}

double Percentile(std::vector<double> values, double q) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(q * static_cast<double>(values.size() - 1) + 0.5)];
}

struct Figures {
  double pss_kb = 0, kernel_kb = 0, p50_us = 0, p99_us = 0, idle_cpu_percent = 0;
  std::size_t keys = 0;
};

Figures Measure(const std::vector<std::string>& argv, int n, const std::string& folder, bool raw) {
  const long kernel_before = KernelKb();
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < n; ++i) {
    g_sessions.push_back(Start(argv, folder, raw));
    Session& s = g_sessions.back();
    // The sessions' keys spread evenly over each second.
    s.next_key = start + std::chrono::seconds(2) + kKeyEvery * i / n;
  }
  // Start-up, then a warm-up cycle, then the measured ones.
  Run(start + std::chrono::seconds(2), false, nullptr);
  const auto cycle = kKeyEvery * (sizeof kCycle - 1);
  Run(Clock::now() + cycle * kWarmUpCycles, true, nullptr);
  std::vector<double> latencies;
  Run(Clock::now() + cycle * kMeasuredCycles, true, &latencies);
  Figures f;
  // Let the last keys settle, then measure memory and idle CPU.
  Run(Clock::now() + std::chrono::milliseconds(1500), false, &latencies);
  long pss = 0;
  for (const Session& s : g_sessions) pss += PssKb(s.pid);
  f.pss_kb = static_cast<double>(pss) / n;
  f.kernel_kb = static_cast<double>(KernelKb() - kernel_before) / n;
  long ticks_before = 0, ticks_after = 0;
  for (const Session& s : g_sessions) ticks_before += CpuTicks(s.pid);
  const auto idle = std::chrono::seconds(3);
  Run(Clock::now() + idle, false, nullptr);
  for (const Session& s : g_sessions) ticks_after += CpuTicks(s.pid);
  f.idle_cpu_percent = 100.0 * static_cast<double>(ticks_after - ticks_before) /
                       static_cast<double>(sysconf(_SC_CLK_TCK)) /
                       std::chrono::duration<double>(idle).count();
  f.p50_us = Percentile(latencies, 0.5);
  f.p99_us = Percentile(latencies, 0.99);
  f.keys = latencies.size();
  KillAll();
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> counts;
  for (int i = 1; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
  if (counts.empty()) counts = {1, 100, 1000};
  for (int n : counts) {
    if (n < 1 || n > kMostSessions) {
      std::fprintf(stderr, "bench-scale: N runs from 1 to %d\n", kMostSessions);
      return 2;
    }
  }
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = std::min<rlim_t>(files.rlim_max, 2 * kMostSessions + 64);
  setrlimit(RLIMIT_NOFILE, &files);
  signal(SIGPIPE, SIG_IGN);

  const fs::path folder = fs::temp_directory_path() / ("quelm-scale-" + std::to_string(getpid()));
  fs::create_directories(folder);
  for (const auto& entry : fs::directory_iterator(QUELM_PICTURES_DIR)) {
    fs::copy_file(entry.path(), folder / entry.path().filename());
  }
  std::printf(
      "| N | side | Pss per session (kB) | kernel per session (kB) | key to settled, p50 (ms) | "
      "p99 (ms) | keys | idle CPU, all sessions (%%) "
      "|\n|---:|---|---:|---:|---:|---:|---:|---:|\n");
  for (int n : counts) {
    for (bool floor : {false, true}) {
      std::fprintf(stderr, "bench-scale: %d %s\n", n, floor ? "cat" : "quelm");
      const Figures f = floor ? Measure({"/bin/cat"}, n, folder, true)
                              : Measure({QUELM_BINARY}, n, folder, false);
      std::printf("| %d | %s | %.0f | %.1f | %.2f | %.2f | %zu | %.2f |\n", n,
                  floor ? "cat" : "quelm", f.pss_kb, f.kernel_kb, f.p50_us / 1000, f.p99_us / 1000,
                  f.keys, f.idle_cpu_percent);
      std::fflush(stdout);
    }
  }
  fs::remove_all(folder);
  return 0;
}

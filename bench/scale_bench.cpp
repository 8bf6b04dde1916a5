// make bench-scale: callers per machine. N sessions of the program at once,
// each in its own pty, each cycling menu -> information screen -> menu ->
// viewer -> a picture -> viewer -> menu at about one key a second (the
// sessions' keys spread over the second), beside N `cat`s in ptys given the
// same keys as the floor. For each N it prints memory per session (Pss from
// smaps_rollup; kernel memory as the growth of Slab, KernelStack and
// PageTables in /proc/meminfo over the sessions' start, divided by N), the
// median and 99th percentile time from a key to the answer settled (nothing
// more for 25 ms; the time of the last byte counts), with each key's spread
// on standard error, and the CPU the sessions use (with the children they
// reaped) at a key a second, per key, and when no key comes.
//
// Bounded: at most 2000 sessions, a fixed number of cycles, and every process
// it starts is killed and reaped before the next N and at any failure.
//
// How it could mislead: the machine's other work is in every figure (run it
// on a quiet machine); the kernel figure is machine-wide, so anything else
// that allocates kernel memory meanwhile lands in it; a 25 ms quiet can hide
// a session that stalls briefly; `cat` echoes one byte where the program may
// draw a screen; the CPU of the keys is exact for each session's own process
// but its children's part rests on taking off each session's end as measured
// on other sessions (it swings by a few microseconds a key, and comes out
// at -5 to +8 for `cat`, which has none), and it counts the warm-up cycle's
// keys too. The harness is one thread on the same
// processors (its own CPU is printed on standard error): it is the same for
// both sides and wakes only for what happens, but on a busy machine its
// reads come later for both.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pty_program.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using quelm::bench::OpenPty;
using quelm::bench::RunOnPty;

constexpr char kCycle[] = "d\rva\rq";
constexpr int kWarmUpCycles = 1;
constexpr int kMeasuredCycles = 2;
constexpr auto kKeyEvery = std::chrono::milliseconds(1000);
constexpr auto kQuiet = std::chrono::milliseconds(25);
constexpr int kMostSessions = 2000;

struct Latency {
  char key;
  double us;
};

struct Session {
  pid_t pid = -1;
  int master = -1;
  Clock::time_point next_key;
  std::size_t keys_sent = 0;
  Clock::time_point sent;
  Clock::time_point last_byte;
  bool waiting = false;
  bool answered = false;
  bool late = false;
  char key = 0;  // the last key sent  // its key fell due while it was still answering the last
};

std::vector<Session> g_sessions;

// Ends every session and returns the CPU, in nanoseconds, that they and the
// children they reaped used over their whole lives, from wait4 (which the
// kernel sums exactly, not at its clock tick).
long long KillAll() {
  for (Session& s : g_sessions) {
    if (s.pid > 0) kill(s.pid, SIGKILL);
  }
  long long ns = 0;
  for (Session& s : g_sessions) {
    rusage usage{};
    if (s.pid > 0 && wait4(s.pid, nullptr, 0, &usage) == s.pid) {
      ns += (static_cast<long long>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000 +
             usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) *
            1000;
    }
    if (s.master >= 0) close(s.master);
  }
  g_sessions.clear();
  return ns;
}

[[noreturn]] void Die(const std::string& why) {
  std::fprintf(stderr, "bench-scale: %s\n", why.c_str());
  KillAll();
  std::exit(1);
}

Session Start(const std::vector<std::string>& argv, const std::string& folder, bool raw) {
  static const std::vector<std::string> kEnvironment = {"TERM=xterm-256color", "LANG=C.UTF-8"};
  Session s;
  const int slave = OpenPty(s.master, raw);
  if (slave < 0) Die("openpty failed");
  fcntl(s.master, F_SETFL, O_NONBLOCK);
  fcntl(s.master, F_SETFD, FD_CLOEXEC);
  s.pid = fork();
  if (s.pid < 0) Die("fork failed");
  if (s.pid == 0) RunOnPty(slave, s.master, folder, kEnvironment, argv);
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

// The CPU a session's own process has used, in nanoseconds, as the scheduler
// counts it (exactly, not at its clock tick).
long long OwnCpuNs(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  long long ns = 0;
  in >> ns;
  return ns;
}

long long SessionsOwnCpuNs() {
  long long ns = 0;
  for (const Session& s : g_sessions) ns += OwnCpuNs(s.pid);
  return ns;
}

double HarnessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// Of one processor.
double CpuPercent(long long ns, Clock::duration over) {
  return 100.0 * static_cast<double>(ns) * 1e-9 / std::chrono::duration<double>(over).count();
}

// The harness wakes only for what happened: epoll over the sessions' ptys,
// the time taken at each read, and the settle checks and key sends taken
// from queues in time order rather than by scanning every session, so that
// its own cost does not grow with N and inflate every session's latency
// (which would penalise the side that writes more reads, not the other).
class Loop {
 public:
  Loop() : epoll_(epoll_create1(EPOLL_CLOEXEC)) {
    if (epoll_ < 0) Die("epoll_create1 failed");
  }
  ~Loop() { close(epoll_); }

  void Watch(std::size_t index) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = index;
    if (epoll_ctl(epoll_, EPOLL_CTL_ADD, g_sessions[index].master, &event) != 0) {
      Die("epoll_ctl failed");
    }
  }

  // Only keys sent from now on count.
  void CountFromNow() { counted_from_ = Clock::now(); }

  // Reads until nothing has come for `quiet`, or `longest` has passed.
  void RunUntilQuiet(Clock::duration quiet, Clock::duration longest) {
    const Clock::time_point give_up = Clock::now() + longest;
    last_read_ = Clock::now();
    while (Clock::now() < give_up && Clock::now() - last_read_ < quiet) {
      Run(std::min(give_up, last_read_ + quiet), false, nullptr);
    }
  }

  // Keys go out in the sessions' order, each at its time (see Schedule).
  void Schedule(Clock::time_point first_round) {
    const std::size_t n = g_sessions.size();
    for (std::size_t i = 0; i < n; ++i) {
      g_sessions[i].next_key =
          first_round + kKeyEvery * static_cast<long>(i) / static_cast<long>(n);
      g_sessions[i].waiting = g_sessions[i].late = false;
    }
    next_due_ = 0;
  }

  // Reads everything that arrives until `until`, sending keys when due; the
  // latencies of keys whose answers settled are added to `latencies`.
  void Run(Clock::time_point until, bool send_keys, std::vector<Latency>* latencies) {
    std::vector<epoll_event> events(256);
    for (;;) {
      Clock::time_point now = Clock::now();
      Settle(now, latencies, send_keys);
      if (send_keys) SendDue(now);
      if (now >= until) return;
      Clock::time_point wake = until;
      if (!quiet_.empty()) wake = std::min(wake, quiet_.front().second);
      if (send_keys && next_due_ < g_sessions.size()) {
        wake = std::min(wake, g_sessions[next_due_].next_key);
      }
      const auto wait = std::chrono::duration_cast<std::chrono::microseconds>(wake - now).count();
      const int timeout = wait <= 0 ? 0 : static_cast<int>((wait + 999) / 1000);
      const int ready = epoll_wait(epoll_, events.data(), static_cast<int>(events.size()), timeout);
      if (ready < 0 && errno != EINTR) Die("epoll_wait failed");
      for (int k = 0; k < ready; ++k) {
        const std::size_t i = events[static_cast<std::size_t>(k)].data.u64;
        if (events[static_cast<std::size_t>(k)].events & EPOLLIN) Drain(i);
        if (events[static_cast<std::size_t>(k)].events & (EPOLLHUP | EPOLLERR)) {
          Die("a session ended while measured");
        }
      }
    }
  }

 private:
  void Drain(std::size_t i) {
    Session& s = g_sessions[i];
    char buffer[65536];
    for (;;) {
      const ssize_t n = read(s.master, buffer, sizeof buffer);
      if (n <= 0) return;
      s.last_byte = last_read_ = Clock::now();
      s.answered = true;
      quiet_.push_back({i, s.last_byte + kQuiet});
    }
  }

  // Deadlines are queued in the order they were made, which is their time
  // order: a stale one (the session read more since) is passed over.
  void Settle(Clock::time_point now, std::vector<Latency>* latencies, bool send_keys) {
    while (!quiet_.empty() && quiet_.front().second <= now) {
      Session& s = g_sessions[quiet_.front().first];
      const std::size_t i = quiet_.front().first;
      quiet_.pop_front();
      if (!s.waiting || !s.answered || now - s.last_byte < kQuiet) continue;
      if (latencies && s.sent >= counted_from_) {
        latencies->push_back(
            {s.key, std::chrono::duration<double, std::micro>(s.last_byte - s.sent).count()});
      }
      s.waiting = false;
      // A key that fell due while its session was still answering goes now.
      if (send_keys && s.late) {
        s.late = false;
        Send(i);
      }
    }
  }

  void SendDue(Clock::time_point now) {
    while (next_due_ < g_sessions.size() && g_sessions[next_due_].next_key <= now) {
      Session& s = g_sessions[next_due_];
      if (s.waiting) {
        s.late = true;
      } else {
        Send(next_due_);
      }
      s.next_key += kKeyEvery;
      if (++next_due_ == g_sessions.size()) next_due_ = 0;
    }
  }

  void Send(std::size_t i) {
    Session& s = g_sessions[i];
    const char key = kCycle[s.keys_sent % (sizeof kCycle - 1)];
    s.key = key;
    s.sent = Clock::now();
    s.answered = false;
    s.waiting = true;
    if (write(s.master, &key, 1) != 1) Die("a session's pty took no key");
    ++s.keys_sent;
  }

  int epoll_;
  Clock::time_point last_read_;
  Clock::time_point counted_from_;
  std::size_t next_due_ = 0;
  std::deque<std::pair<std::size_t, Clock::time_point>> quiet_;
};

double Percentile(std::vector<double> values, double q) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(q * static_cast<double>(values.size() - 1) + 0.5)];
}

// Which step is slow: the spread of each key of the cycle, on standard error.
void PrintSpreadByKey(const std::vector<Latency>& latencies) {
  std::string line = "bench-scale:   p50/p99 (ms) by key:";
  for (std::size_t k = 0; k + 1 < sizeof kCycle; ++k) {
    if (std::string(kCycle).find(kCycle[k]) != k) continue;
    std::vector<double> of_key;
    for (const Latency& l : latencies) {
      if (l.key == kCycle[k]) of_key.push_back(l.us);
    }
    char part[64];
    std::snprintf(part, sizeof part, " %s %.2f/%.2f",
                  kCycle[k] == '\r' ? "Enter" : std::string(1, kCycle[k]).c_str(),
                  Percentile(of_key, 0.5) / 1000, Percentile(of_key, 0.99) / 1000);
    line += part;
  }
  std::fprintf(stderr, "%s\n", line.c_str());
}

struct Figures {
  double pss_kb = 0, kernel_kb = 0, p50_us = 0, p99_us = 0, idle_cpu_percent = 0;
  double busy_cpu_percent = 0, cpu_per_key_us = 0;
  std::size_t keys = 0;       // keys whose answers settled
  std::size_t keys_sent = 0;  // keys sent while measuring
};

std::size_t KeysSent() {
  std::size_t sent = 0;
  for (const Session& s : g_sessions) sent += s.keys_sent;
  return sent;
}

// What a session's end costs, as wait4 counts it beyond the CPU the session
// had used: the median over a few sessions that start, draw and are ended.
long long EndNs(const std::vector<std::string>& argv, const std::string& folder, bool raw) {
  std::vector<long long> ends;
  for (int i = 0; i < 15; ++i) {
    Session s = Start(argv, folder, raw);
    char buffer[65536];
    for (;;) {
      pollfd ready = {s.master, POLLIN, 0};
      if (poll(&ready, 1, 300) <= 0 || read(s.master, buffer, sizeof buffer) <= 0) break;
    }
    const long long own = OwnCpuNs(s.pid);
    kill(s.pid, SIGKILL);
    rusage usage{};
    wait4(s.pid, nullptr, 0, &usage);
    close(s.master);
    ends.push_back(
        (static_cast<long long>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000 +
         usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) *
            1000 -
        own);
  }
  std::sort(ends.begin(), ends.end());
  return ends[ends.size() / 2];
}

Figures Measure(const std::vector<std::string>& argv, int n, const std::string& folder, bool raw) {
  const long long end_ns = EndNs(argv, folder, raw);
  const long kernel_before = KernelKb();
  Loop loop;
  for (int i = 0; i < n; ++i) {
    g_sessions.push_back(Start(argv, folder, raw));
    loop.Watch(g_sessions.size() - 1);
  }
  // Start-up (all sessions started and drawn, however long that takes on
  // this machine), then a warm-up cycle, then the measured ones: the keys of
  // the sessions spread evenly over each second.
  loop.RunUntilQuiet(std::chrono::milliseconds(500), std::chrono::seconds(60));
  // The CPU of the keys counts from here, the warm-up cycle's keys too: no
  // session has had a child yet, so that their whole lives' CPU from wait4,
  // less what each had used by now and what they use while idle, is the
  // CPU of the keys and of the children they made, exactly.
  const long long own_before = SessionsOwnCpuNs();
  const std::size_t all_keys_before = KeysSent();
  const Clock::time_point keys_start = Clock::now();
  loop.Schedule(Clock::now());
  const auto cycle = kKeyEvery * (sizeof kCycle - 1);
  loop.Run(Clock::now() + cycle * kWarmUpCycles, true, nullptr);
  std::vector<Latency> latencies;
  const double harness_before = HarnessCpuSeconds();
  const Clock::time_point busy_start = Clock::now();
  const std::size_t keys_before = KeysSent();
  loop.CountFromNow();
  loop.Run(Clock::now() + cycle * kMeasuredCycles, true, &latencies);
  Figures f;
  f.keys_sent = KeysSent() - keys_before;
  const std::size_t all_keys = KeysSent() - all_keys_before;
  const Clock::duration keys_took = Clock::now() - keys_start;
  std::fprintf(stderr, "bench-scale:   the harness's own CPU meanwhile: %.1f%% of a core\n",
               100 * (HarnessCpuSeconds() - harness_before) /
                   std::chrono::duration<double>(Clock::now() - busy_start).count());
  // Let the last keys settle, then measure memory and idle CPU.
  loop.Run(Clock::now() + std::chrono::milliseconds(1500), false, &latencies);
  long pss = 0;
  for (const Session& s : g_sessions) pss += PssKb(s.pid);
  f.pss_kb = static_cast<double>(pss) / n;
  f.kernel_kb = static_cast<double>(KernelKb() - kernel_before) / n;
  const long long idle_before = SessionsOwnCpuNs();
  const Clock::time_point idle_start = Clock::now();
  loop.Run(Clock::now() + std::chrono::seconds(3), false, nullptr);
  const long long idle_ns = SessionsOwnCpuNs() - idle_before;
  f.idle_cpu_percent = CpuPercent(idle_ns, Clock::now() - idle_start);
  std::vector<double> all;
  for (const Latency& l : latencies) all.push_back(l.us);
  f.p50_us = Percentile(all, 0.5);
  f.p99_us = Percentile(all, 0.99);
  f.keys = latencies.size();
  PrintSpreadByKey(latencies);
  // wait4 counts each session's end too (its pty and memory let go, about
  // as much as a dozen keys of `cat`): that is measured apart on sessions
  // that got no key, and taken off.
  const long long own_at_end = SessionsOwnCpuNs();
  const long long children_ns = KillAll() - own_at_end - n * end_ns;
  const long long keys_ns = own_at_end - own_before - idle_ns + children_ns;
  std::fprintf(stderr,
               "bench-scale:   a session's end: %.0f us; of the CPU per key, the children: %.0f "
               "us\n",
               end_ns * 1e-3,
               children_ns * 1e-3 / static_cast<double>(std::max<std::size_t>(all_keys, 1)));
  f.cpu_per_key_us = keys_ns * 1e-3 / static_cast<double>(std::max<std::size_t>(all_keys, 1));
  f.busy_cpu_percent = CpuPercent(keys_ns, keys_took);
  return f;
}

long ProcNumber(const char* path) {
  std::ifstream in(path);
  long value = -1;
  in >> value;
  return value;
}

// Each session holds a pty; the kernel's limit is machine-wide.
void CheckPtys(int n) {
  const long most = ProcNumber("/proc/sys/kernel/pty/max");
  const long in_use = ProcNumber("/proc/sys/kernel/pty/nr");
  if (most >= 0 && in_use >= 0 && most - in_use < n + 16) {
    std::fprintf(stderr,
                 "bench-scale: %d sessions need %d ptys, and %ld of the %ld allowed are in use; "
                 "raise the limit (as root: sysctl kernel.pty.max=%d)\n",
                 n, n, in_use, most, 2 * (n + static_cast<int>(in_use)) + 64);
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> counts;
  for (int i = 1; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
  if (counts.empty()) counts = {1, 100, 1000, 2000};
  for (int n : counts) {
    if (n < 1 || n > kMostSessions) {
      std::fprintf(stderr, "bench-scale: N runs from 1 to %d\n", kMostSessions);
      return 2;
    }
  }
  CheckPtys(*std::max_element(counts.begin(), counts.end()));
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = std::min<rlim_t>(files.rlim_max, 2 * kMostSessions + 64);
  setrlimit(RLIMIT_NOFILE, &files);
  getrlimit(RLIMIT_NOFILE, &files);
  const int most = *std::max_element(counts.begin(), counts.end());
  if (files.rlim_cur < static_cast<rlim_t>(most) + 64) {
    std::fprintf(stderr, "bench-scale: %d sessions need %d descriptors; raise ulimit -Hn\n", most,
                 most + 64);
    return 1;
  }
  signal(SIGPIPE, SIG_IGN);

  const fs::path folder = fs::temp_directory_path() / ("quelm-scale-" + std::to_string(getpid()));
  fs::create_directories(folder);
  for (const auto& entry : fs::directory_iterator(QUELM_PICTURES_DIR)) {
    fs::copy_file(entry.path(), folder / entry.path().filename());
  }
  std::printf(
      "| N | side | Pss per session (kB) | kernel per session (kB) | key to settled, p50 (ms) | "
      "p99 (ms) | keys settled / sent | CPU at a key a second, all sessions (%% of a core) | "
      "CPU per key (us) | idle CPU, all sessions (%%) |\n"
      "|---:|---|---:|---:|---:|---:|---:|---:|---:|---:|\n");
  for (int n : counts) {
    for (bool floor : {false, true}) {
      std::fprintf(stderr, "bench-scale: %d %s\n", n, floor ? "cat" : "quelm");
      const Figures f = floor ? Measure({"/bin/cat"}, n, folder, true)
                              : Measure({QUELM_BINARY}, n, folder, false);
      std::printf("| %d | %s | %.0f | %.1f | %.2f | %.2f | %zu / %zu | %.2f | %.0f | %.3f |\n", n,
                  floor ? "cat" : "quelm", f.pss_kb, f.kernel_kb, f.p50_us / 1000, f.p99_us / 1000,
                  f.keys, f.keys_sent, f.busy_cpu_percent, f.cpu_per_key_us, f.idle_cpu_percent);
      std::fflush(stdout);
    }
  }
  fs::remove_all(folder);
  return 0;
}

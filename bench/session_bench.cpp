// The program as a user runs it, in a pseudo-terminal of 80 x 25.
//
// Latency: the time from a key written to the pty until the program's answer
// has fully arrived (nothing more for 25 ms; the time of its last byte
// counts), over a set of keys that covers every kind of step, each key sent
// after a pause drawn between 0 and 9 ms on top of that settling, so that keys
// fall at every phase of the kernel's timer tick. `cat` in a raw
// pty is the floor: it is started beside the program and given the same key
// right after it, key by key, so that both meet the same machine. How it could
// mislead: `cat` echoes one byte, the program may redraw a screen, so the
// ratio says what the program costs above the least a pty round trip costs,
// not that the two do the same work; the settle rule cannot tell a program
// that pauses for more than 25 ms from one that is done.
//
// Memory: at the end of a whole session (every screen, both forms, every
// picture), the program's peak resident set, its proportional set (Pss) and
// its private dirty pages (from /proc/PID/smaps_rollup), beside a minimal C
// terminal program linked the same way. Peak RSS counts the program's text,
// which every copy shares; Pss and Private_Dirty say what one more copy costs.
// A binary just linked has its pages in the page cache unwritten, and those
// count as the process's own dirty pages until the kernel writes them back:
// each binary is written back first, so that a fresh build is not charged
// for its text.
//
// Allocations: a copy of the program built and linked exactly as the shipped
// one (static), with a counting allocator linked in place of the C library's,
// runs the same session; what the session adds over start-up and the quit
// alone is what the program allocates while it runs. A picture's child ends
// with _exit and is not counted.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "harness.h"
#include "page_script.h"
#include "pty_program.h"

namespace quelm::bench {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

const std::vector<std::string> kEnvironment = {"TERM=xterm-256color", "LANG=C.UTF-8"};
constexpr milliseconds kQuiet{25};

// A folder with the pictures, removed afterwards.
class WorkFolder {
 public:
  WorkFolder() {
    static int made = 0;
    path_ = fs::temp_directory_path() /
            ("quelm-bench-" + std::to_string(getpid()) + "-" + std::to_string(made++));
    fs::create_directories(path_);
    for (const auto& entry : fs::directory_iterator(QUELM_PICTURES_DIR)) {
      fs::copy_file(entry.path(), path_ / entry.path().filename(),
                    fs::copy_options::overwrite_existing);
    }
  }
  ~WorkFolder() { fs::remove_all(path_); }
  std::string path() const { return path_.string(); }

 private:
  fs::path path_;
};

double Microseconds(Clock::duration d) {
  return std::chrono::duration<double, std::micro>(d).count();
}

struct Key {
  char byte;
  const char* kind;
};

void Add(std::vector<Key>& keys, const std::string& bytes, const char* kind) {
  for (char b : bytes) keys.push_back({b, kind});
}

void AddField(std::vector<Key>& keys, const std::string& text) {
  Add(keys, text, "form: a typed character");
  Add(keys, "\r", "form: Enter to the next field");
}

// Every kind of step once or more: menu to screen and back, both forms field
// by field, their yes/no questions, and pictures with their pauses.
std::vector<Key> LatencyKeys() {
  std::vector<Key> keys;
  for (const char* screen : {"d", "t", "s"}) {
    Add(keys, screen, "menu: a key to an information screen");
    Add(keys, "\r", "screen: Enter back to the menu");
  }
  Add(keys, "a", "menu: a key to a form");
  for (const char* f : {"Vex", "Victor Exley", "07/04/76", "(555)555-0100", "(555)555-0101",
                        "(555)555-0102", "12 Elm St", "Halifax", "B3H 1A1", "NS", "USR 14.4"}) {
    AddField(keys, f);
  }
  Add(keys, "YnyNY", "form: a yes/no answer");
  for (int i = 0; i < 6; ++i) AddField(keys, "I draw.");
  Add(keys, "\r\r", "form: Enter to the end");
  Add(keys, "o", "menu: a key to a form");
  for (const char* f : {"Vex", "Victor Exley", "07/04/76", "(555)555-0100", "(555)555-0101",
                        "(555)555-0102", "12 Elm St"}) {
    AddField(keys, f);
  }
  Add(keys, "yYnnyN", "form: a yes/no answer");
  for (int i = 0; i < 6; ++i) AddField(keys, "A logo.");
  Add(keys, "\r\r", "form: Enter to the end");
  Add(keys, "v", "menu: a key to the viewer");
  for (int pass = 0; pass < 2; ++pass) {
    for (const char* k : {"a", "b", "c", "e", "f", "h", "i", "j"}) {
      Add(keys, k, "viewer: a key to a picture");
      Add(keys, "\r", "picture: Enter back to the viewer");
    }
  }
  Add(keys, "q", "viewer: q back to the menu");
  return keys;
}

struct Answer {
  double microseconds;
  bool came;
};

// The pause before a key, drawn afresh for each key: with the same gap every
// time, keys meet the kernel's timer tick (4 ms on many kernels) at the same
// phase, and a side can be charged a whole tick, or none, on every key.
class Gaps {
 public:
  explicit Gaps(int round) : draw_(static_cast<std::uint32_t>(round) + 1) {}
  void Pause() { std::this_thread::sleep_for(std::chrono::microseconds(spread_(draw_))); }

 private:
  std::minstd_rand draw_;
  std::uniform_int_distribution<int> spread_{0, 9000};
};

Answer Step(PtyProgram& program, char key, Gaps& gaps) {
  gaps.Pause();
  const std::size_t before = program.bytes_read;
  const Clock::time_point sent = Clock::now();
  program.Send(std::string(1, key));
  const Clock::time_point settled = program.ReadAnswer(milliseconds(2000), kQuiet);
  return {Microseconds(settled - sent), program.bytes_read > before};
}

double Percentile(std::vector<double> values, double q) {
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(q * static_cast<double>(values.size() - 1) + 0.5)];
}

std::vector<Row> MeasureLatency(int round) {
  WorkFolder folder;
  PtyProgram quelm({QUELM_BINARY}, folder.path(), kEnvironment, false);
  PtyProgram cat({"/bin/cat"}, folder.path(), kEnvironment, true);
  quelm.ReadUntilQuiet(milliseconds(300));
  std::map<std::string, std::vector<double>> ours, floor;
  std::vector<std::string> kinds;
  Gaps gaps(round);
  for (const Key& key : LatencyKeys()) {
    Answer a{}, b{};
    if (round % 2 == 0) {
      a = Step(quelm, key.byte, gaps);
      b = Step(cat, key.byte, gaps);
    } else {
      b = Step(cat, key.byte, gaps);
      a = Step(quelm, key.byte, gaps);
    }
    if (!a.came) Fail(std::string("the program did not answer a key of kind: ") + key.kind);
    if (!b.came) Fail("cat did not echo a key");
    if (!ours.count(key.kind)) kinds.push_back(key.kind);
    ours[key.kind].push_back(a.microseconds);
    floor[key.kind].push_back(b.microseconds);
  }
  quelm.Send("q");
  quelm.Wait();
  std::vector<Row> rows;
  for (const std::string& kind : kinds) {
    const std::string n = " (" + std::to_string(ours[kind].size()) + " keys)";
    rows.push_back({"latency, median: " + kind + n,
                    "us",
                    false,
                    {"quelm", "cat"},
                    {Percentile(ours[kind], 0.5), Percentile(floor[kind], 0.5)}});
    rows.push_back({"latency, p99: " + kind + n,
                    "us",
                    false,
                    {"quelm", "cat"},
                    {Percentile(ours[kind], 0.99), Percentile(floor[kind], 0.99)}});
  }
  return rows;
}

// Pss and Private_Dirty from smaps_rollup, peak RSS from status, all in kB.
struct Memory {
  double peak_rss = -1, pss = -1, private_dirty = -1;
};

double Field(const std::string& file, const std::string& name) {
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(name, 0) == 0) return std::atof(line.c_str() + name.size());
  }
  Fail("no " + name + " in " + file);
}

Memory MemoryOf(const PtyProgram& program) {
  const std::string proc = "/proc/" + std::to_string(program.pid());
  return {Field(proc + "/status", "VmHWM:"), Field(proc + "/smaps_rollup", "Pss:"),
          Field(proc + "/smaps_rollup", "Private_Dirty:")};
}

void WholeSession(PtyProgram& program) {
  const std::string keys = SessionKeys();
  for (std::size_t i = 0; i + 1 < keys.size(); ++i) {
    program.Send(keys.substr(i, 1));
    program.ReadUntilQuiet(milliseconds(5));
  }
  program.ReadUntilQuiet(kQuiet);
}

void WriteBack(const char* binary) {
  const int fd = open(binary, O_RDONLY | O_CLOEXEC);
  const bool written = fd >= 0 && fsync(fd) == 0;
  if (fd >= 0) close(fd);
  if (!written) Fail(std::string("cannot write back ") + binary);
}

std::vector<Row> MeasureMemory(int) {
  WriteBack(QUELM_BINARY);
  WriteBack(QUELM_FLOOR_BINARY);
  Memory ours, floor;
  {
    WorkFolder folder;
    PtyProgram program({QUELM_BINARY}, folder.path(), kEnvironment, false);
    program.ReadUntilQuiet(milliseconds(300));
    WholeSession(program);
    ours = MemoryOf(program);
    program.Send("q");
    program.Wait();
  }
  {
    WorkFolder folder;
    PtyProgram program({QUELM_FLOOR_BINARY}, folder.path(), kEnvironment, false);
    program.ReadUntilQuiet(milliseconds(300));
    floor = MemoryOf(program);
    program.Send("q");
    program.Wait();
  }
  const std::vector<std::string> sides = {"quelm", "C floor"};
  return {{"memory: peak RSS", "kB", false, sides, {ours.peak_rss, floor.peak_rss}},
          {"memory: Pss (what one more copy costs)", "kB", false, sides, {ours.pss, floor.pss}},
          {"memory: Private_Dirty", "kB", false, sides, {ours.private_dirty, floor.private_dirty}}};
}

long CountAllocations(bool whole_session) {
  WorkFolder folder;
  const std::string count_file = folder.path() + "/allocations";
  std::vector<std::string> environment = kEnvironment;
  environment.push_back("QUELM_MALLOC_COUNT=" + count_file);
  PtyProgram program({QUELM_COUNTED_BINARY}, folder.path(), environment, false);
  program.ReadUntilQuiet(milliseconds(300));
  if (whole_session) WholeSession(program);
  program.Send("q");
  if (whole_session) program.Send("q");
  if (program.Wait() != 0) Fail("the counting build did not end normally");
  std::ifstream in(count_file);
  long count = -1;
  in >> count;
  if (count < 0) Fail("the counting build wrote no count");
  return count;
}

std::vector<Row> MeasureAllocations(int) {
  const long start_and_stop = CountAllocations(false);
  const long session = CountAllocations(true);
  return {{"allocations after start-up, whole session (static build)",
           "count",
           false,
           {"quelm"},
           {static_cast<double>(session - start_and_stop)}},
          {"allocations at start-up and quit (static build)",
           "count",
           false,
           {"quelm"},
           {static_cast<double>(start_and_stop)}}};
}

double CpuMilliseconds(const rusage& usage) {
  return (static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
          static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-3);
}

// The CPU of a whole run of the program (its own and its children's, as the
// kernel accounts them at their ends) that goes through the keys and quits.
double RunCpuMilliseconds(const std::string& keys) {
  WorkFolder folder;
  PtyProgram program({QUELM_BINARY}, folder.path(), kEnvironment, false);
  program.ReadUntilQuiet(milliseconds(300));
  for (char key : keys) {
    program.Send(std::string(1, key));
    program.ReadAnswer(milliseconds(2000), kQuiet);
  }
  rusage usage{};
  if (program.Wait(&usage) != 0) Fail("the program did not quit after the keys");
  return CpuMilliseconds(usage);
}

std::string Keys(const char* before, const char* repeated, int times, const char* after) {
  std::string all(before);
  for (int i = 0; i < times; ++i) all.append(repeated);
  all.append(after);
  return all;
}

// CPU per step, from key to screen settled, the child included: a run with
// 16 more of the step than a run without them, divided by 16. How it could
// mislead: the kernel's accounting of short-lived processes is coarse on some
// kernels; a step's CPU is all the program's, including its waiting on the
// child, none of the terminal's.
std::vector<Row> MeasureStepCpu(int) {
  constexpr int kTimes = 16;
  const double base = RunCpuMilliseconds("vqq");
  const double pictures = RunCpuMilliseconds(Keys("v", "a\r", kTimes, "qq"));
  const double screens = RunCpuMilliseconds(Keys("", "d\r", kTimes, "vqq"));
  return {{"CPU per picture shown (key to settled, its child included)",
           "ms",
           false,
           {"quelm"},
           {(pictures - base) / kTimes}},
          {"CPU per information screen and back to the menu",
           "ms",
           false,
           {"quelm"},
           {(screens - base) / kTimes}}};
}

// The CPU of a whole run through `cycles` of the cycle that make bench-scale
// sends (an information screen and back, the viewer, a picture and back, the
// menu), each key sent once the answer to the last has settled. The program
// then quits; `cat` is ended by a signal.
double CycleCpuMilliseconds(bool ours, int cycles) {
  constexpr char kCycle[] = "d\rva\rq";
  WorkFolder folder;
  PtyProgram program(
      ours ? std::vector<std::string>{QUELM_BINARY} : std::vector<std::string>{"/bin/cat"},
      folder.path(), kEnvironment, !ours);
  program.ReadUntilQuiet(milliseconds(300));
  for (int cycle = 0; cycle < cycles; ++cycle) {
    for (const char* key = kCycle; *key != '\0'; ++key) {
      program.Send(std::string(1, *key));
      program.ReadAnswer(milliseconds(2000), kQuiet);
    }
  }
  if (ours) {
    program.Send("q");
  } else {
    kill(program.pid(), SIGTERM);
  }
  rusage usage{};
  program.Wait(&usage);
  return CpuMilliseconds(usage);
}

// CPU per key over make bench-scale's cycle, the picture's child included,
// beside `cat` given the same keys: a run with 8 cycles less a run with none,
// divided by the keys. How it could mislead: `cat` echoes a byte where the
// program draws a screen, so the lead says what a key costs above the least a
// pty's reader can spend, not the same work; the kernel counts CPU at its
// clock tick and by whole processes, so a figure of a few microseconds a key
// rests on the difference of two runs and swings with the machine's other work.
std::vector<Row> MeasureCpuPerKey(int round) {
  constexpr int kCycles = 8;
  constexpr int kKeysPerCycle = 6;
  double ours = 0, floor = 0;
  for (bool is_ours : {round % 2 == 0, round % 2 != 0}) {
    const double per_key =
        (CycleCpuMilliseconds(is_ours, kCycles) - CycleCpuMilliseconds(is_ours, 0)) * 1000.0 /
        (kCycles * kKeysPerCycle);
    (is_ours ? ours : floor) = per_key;
  }
  return {{"CPU per key over the cycle of make bench-scale (a picture's child included)",
           "us",
           false,
           {"quelm", "cat"},
           {ours, floor}}};
}

struct Registered {
  Registered() {
    Register({"cpu per key", 3, MeasureCpuPerKey});
    Register({"step cpu", 3, MeasureStepCpu});
    Register({"latency", 3, MeasureLatency});
    Register({"memory", 1, MeasureMemory});
    Register({"allocations", 1, MeasureAllocations});
  }
} registered;

}  // namespace
}  // namespace quelm::bench

// The system calls of a key that changes the screen, counted by strace (a
// count, which a busy machine does not disturb), on the build being
// benchmarked, in a pty of 80 x 25: the program runs make bench-scale's cycle
// (menu -> information screen -> menu -> viewer -> a picture -> viewer ->
// menu) three times and then once, its picture's children followed (-f), and
// the difference between the two runs' totals, over the keys the two extra
// cycles hold, is what one such key costs once the program is warm (start-up,
// the first cycle and the quit cancel out). `cat` in a raw pty, given the same
// keys, is the floor: it reads a key and writes it back, and is ended by a
// signal, after which strace still writes its count.
//
// How it could mislead: a call is not a cost (a write to the terminal or the
// making of a process costs far more than a look at the clock would), and the
// kernel's work behind each is not counted at all; strace slows every call
// down, so a key is answered only after a longer quiet, which changes no
// count. Skipped where strace is not installed.
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "counted_cycle.h"
#include "harness.h"
#include "pty_program.h"

namespace quelm::bench {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// The calls that strace counted, from the total line of its summary.
double Calls(const fs::path& out) {
  std::ifstream in(out);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::vector<std::string> words;
    for (std::string word; fields >> word;) words.push_back(word);
    if (words.size() >= 4 && words.back() == "total") return std::atof(words[3].c_str());
  }
  Fail("strace wrote no total to " + out.string());
}

// The process that strace started and traces: its only child.
pid_t TracedChild(pid_t strace) {
  const std::string path =
      "/proc/" + std::to_string(strace) + "/task/" + std::to_string(strace) + "/children";
  std::ifstream in(path);
  long pid = -1;
  in >> pid;
  if (pid <= 0) Fail("no child of strace in " + path);
  return static_cast<pid_t>(pid);
}

// Runs the command under strace through `cycles` cycles and returns the
// calls it counted.
double CountedRun(std::vector<std::string> command, bool raw, int cycles) {
  const fs::path folder = CountedFolder("strace");
  const fs::path out = folder / "calls";
  command.insert(command.begin(), {ProgramOnPath("strace"), "-f", "-c", "-o", out.string()});
  PtyProgram counted(command, folder.string(), {"TERM=xterm-256color", "LANG=C.UTF-8"}, raw);
  RunCycles(counted, cycles, raw, {milliseconds(1000), milliseconds(5000), milliseconds(100)},
            [&] { return TracedChild(counted.pid()); });
  const double calls = Calls(out);
  fs::remove_all(folder);
  return calls;
}

struct Registered {
  Registered() {
    RegisterCountedGroup("system calls", "strace",
                         "system calls per key over the cycle of make bench-scale (strace -f, a "
                         "picture's child included)",
                         "calls", CountedRun);
  }
} registered;

}  // namespace
}  // namespace quelm::bench

// The work of a key that changes the screen, counted in instructions by
// callgrind (which a busy machine does not disturb), on the build being
// benchmarked, in a pty of 80 x 25: the program runs make bench-scale's cycle
// (menu -> information screen -> menu -> viewer -> a picture -> viewer ->
// menu) three times and then once, and the difference between the two runs'
// totals, over the keys the two extra cycles hold, is what one such key costs
// once the program is warm (start-up, the first cycle and the quit cancel
// out). `cat` in a raw pty, given the same keys, is the floor: it echoes them,
// and is ended by a signal, on which callgrind still writes its count.
//
// How it could mislead: instructions are not time (a cache miss costs more
// than an add); the picture is typed by a child, whose work is not counted
// (only the program's own process is), as it is not the renderer's; valgrind
// runs the program tens of times slower, so a key is answered only after a
// long quiet, which changes no count. Skipped where valgrind is not installed.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "harness.h"
#include "pty_program.h"

namespace quelm::bench {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

constexpr char kCycle[] = "d\rva\rq";
constexpr int kCycleKeys = sizeof kCycle - 1;
constexpr int kMoreCycles = 2;

std::string ValgrindPath() {
  return ProgramOnPath("valgrind");
}

// The instructions that callgrind counted for the process, from its output.
double Instructions(const fs::path& out) {
  std::ifstream in(out);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("summary:", 0) == 0 || line.rfind("totals:", 0) == 0) {
      return std::atof(line.c_str() + line.find(':') + 1);
    }
  }
  Fail("callgrind wrote no total to " + out.string());
}

// Runs the command under callgrind through `cycles` cycles; the program is
// then quit from its menu, and `cat` (raw) ended by a signal.
double CountedRun(std::vector<std::string> command, bool raw, int cycles) {
  static int made = 0;
  const fs::path folder =
      fs::temp_directory_path() /
      ("quelm-callgrind-" + std::to_string(getpid()) + "-" + std::to_string(made++));
  fs::create_directories(folder);
  for (const auto& entry : fs::directory_iterator(QUELM_PICTURES_DIR)) {
    fs::copy_file(entry.path(), folder / entry.path().filename());
  }
  // A picture's child writes a file of its own, under its own process id.
  const fs::path out = folder / "counted.%p";
  command.insert(command.begin(), {ValgrindPath(), "-q", "--tool=callgrind",
                                   "--callgrind-out-file=" + out.string()});
  PtyProgram counted(command, folder.string(), {"TERM=xterm-256color", "LANG=C.UTF-8"}, raw);
  const std::string own = folder / ("counted." + std::to_string(counted.pid()));
  counted.ReadUntilQuiet(milliseconds(3000));
  for (int cycle = 0; cycle < cycles; ++cycle) {
    for (const char key : std::string(kCycle)) {
      counted.Send(std::string(1, key));
      counted.ReadAnswer(milliseconds(10000), milliseconds(500));
    }
  }
  if (raw) {
    kill(counted.pid(), SIGTERM);
  } else {
    counted.Send("q");
  }
  counted.Wait();
  const double instructions = Instructions(own);
  fs::remove_all(folder);
  return instructions;
}

double PerKey(const std::vector<std::string>& command, bool raw) {
  const double more = CountedRun(command, raw, 1 + kMoreCycles);
  const double fewer = CountedRun(command, raw, 1);
  return (more - fewer) / (kMoreCycles * kCycleKeys);
}

struct Registered {
  Registered() {
    Register({"callgrind", 1, [](int) {
                if (ValgrindPath().empty()) {
                  std::fprintf(stderr, "callgrind: valgrind is not installed, skipped\n");
                  return std::vector<Row>{};
                }
                const double ours = PerKey({QUELM_BINARY}, false);
                const double cat = PerKey({"/bin/cat"}, true);
                return std::vector<Row>{
                    {"instructions per screen-changing key (make bench-scale's "
                     "cycle, callgrind)",
                     "instructions",
                     false,
                     {"quelm", "cat"},
                     {ours, cat}}};
              }});
  }
} registered;

}  // namespace
}  // namespace quelm::bench

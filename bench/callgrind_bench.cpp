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
// The figure is taken twice: in 16 colours, and in 24-bit colour as a terminal
// that says COLORTERM=truecolor gets it (most of today's do, and the web page
// always draws so), where every colour change is long enough that the page is
// also weighed painted one colour at a time.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "counted_cycle.h"
#include "harness.h"
#include "pty_program.h"

namespace quelm::bench {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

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

// Runs the command under callgrind through `cycles` cycles, with the extra
// environment entries, and returns the instructions of the program's own
// process.
double CountedRun(std::vector<std::string> command, bool raw, int cycles,
                  const std::vector<std::string>& environment) {
  const fs::path folder = CountedFolder("callgrind");
  // A picture's child writes a file of its own, under its own process id.
  const fs::path out = folder / "counted.%p";
  command.insert(command.begin(), {ValgrindPath(), "-q", "--tool=callgrind",
                                   "--callgrind-out-file=" + out.string()});
  PtyProgram counted(command, folder.string(), environment, raw);
  const std::string own = folder / ("counted." + std::to_string(counted.pid()));
  RunCycles(counted, cycles, raw, {milliseconds(3000), milliseconds(10000), milliseconds(500)},
            [&] { return counted.pid(); });
  const double instructions = Instructions(own);
  fs::remove_all(folder);
  return instructions;
}

struct Registered {
  Registered() {
    RegisterCountedGroup(
        "callgrind", "valgrind",
        "instructions per screen-changing key (make bench-scale's cycle, callgrind)",
        "instructions", [](std::vector<std::string> command, bool raw, int cycles) {
          return CountedRun(std::move(command), raw, cycles,
                            {"TERM=xterm-256color", "LANG=C.UTF-8"});
        });
    RegisterCountedGroup(
        "callgrind, 24-bit colour", "valgrind",
        "instructions per screen-changing key in 24-bit colour (make bench-scale's cycle, "
        "callgrind)",
        "instructions", [](std::vector<std::string> command, bool raw, int cycles) {
          return CountedRun(std::move(command), raw, cycles,
                            {"TERM=xterm-256color", "LANG=C.UTF-8", "COLORTERM=truecolor"});
        });
  }
} registered;

}  // namespace
}  // namespace quelm::bench

// A program run through make bench-scale's cycle under a tool that counts what
// it does (callgrind's instructions, strace's system calls), and what one key
// of the cycle costs from two such runs.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "pty_program.h"

namespace quelm::bench {

// menu -> information screen -> menu -> viewer -> a picture -> viewer -> menu.
inline constexpr char kScaleCycle[] = "d\rva\rq";

// A new folder under the temporary one holding the pictures, named after the
// tool, this process and the runs made so far.
std::filesystem::path CountedFolder(const std::string& tool);

// How long a program slowed down by its tool is given: for its start-up to
// fall quiet, for the first byte of an answer, and for an answer to fall quiet.
struct Patience {
  std::chrono::milliseconds start, first, quiet;
};

// Takes the program through the cycle `cycles` times, each key once the last
// is answered, then ends it: quelm from its menu, `cat` (raw) by SIGTERM to
// the process that `counted_pid` names, on which the tool still writes its
// count.
void RunCycles(PtyProgram& program, int cycles, bool raw, const Patience& patience,
               const std::function<pid_t()>& counted_pid);

// Runs a program (argv) through the cycle under the tool and returns its count.
using CountingRun = std::function<double(std::vector<std::string> argv, bool raw, int cycles)>;

// Registers a group, of one round, whose figure is what one key costs quelm
// and `cat` once warm: the count of a run of three cycles less that of a run
// of one, over the keys of the two cycles more, so that start-up, the first
// cycle and the end cancel out. Skipped where the tool is not installed.
void RegisterCountedGroup(const std::string& group, const std::string& tool,
                          const std::string& figure, const std::string& unit, CountingRun run);

}  // namespace quelm::bench

#include "counted_cycle.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>

#include "harness.h"

namespace quelm::bench {

namespace fs = std::filesystem;

std::filesystem::path CountedFolder(const std::string& tool) {
  static int made = 0;
  const fs::path folder =
      fs::temp_directory_path() /
      ("quelm-" + tool + "-" + std::to_string(getpid()) + "-" + std::to_string(made++));
  fs::create_directories(folder);
  for (const auto& entry : fs::directory_iterator(QUELM_PICTURES_DIR)) {
    fs::copy_file(entry.path(), folder / entry.path().filename());
  }
  return folder;
}

void RunCycles(PtyProgram& program, int cycles, bool raw, const Patience& patience,
               const std::function<pid_t()>& counted_pid) {
  program.ReadUntilQuiet(patience.start);
  for (int cycle = 0; cycle < cycles; ++cycle) {
    for (const char key : std::string(kScaleCycle)) {
      program.Send(std::string(1, key));
      program.ReadAnswer(patience.first, patience.quiet);
    }
  }
  if (raw) {
    kill(counted_pid(), SIGTERM);
  } else {
    program.Send("q");
  }
  program.Wait();
}

void RegisterCountedGroup(const std::string& group, const std::string& tool,
                          const std::string& figure, const std::string& unit, CountingRun run) {
  Register({group, 1, [=](int) {
              if (ProgramOnPath(tool).empty()) {
                std::fprintf(stderr, "%s: %s is not installed, skipped\n", group.c_str(),
                             tool.c_str());
                return std::vector<Row>{};
              }
              const auto per_key = [&](const std::vector<std::string>& argv, bool raw) {
                constexpr int kMoreCycles = 2;
                constexpr int kCycleKeys = sizeof kScaleCycle - 1;
                const double more = run(argv, raw, 1 + kMoreCycles);
                const double fewer = run(argv, raw, 1);
                return (more - fewer) / (kMoreCycles * kCycleKeys);
              };
              const double ours = per_key({QUELM_BINARY}, false);
              const double cat = per_key({"/bin/cat"}, true);
              return std::vector<Row>{{figure, unit, false, {"quelm", "cat"}, {ours, cat}}};
            }});
}

}  // namespace quelm::bench

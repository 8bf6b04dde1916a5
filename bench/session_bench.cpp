// The program as a user runs it, in a pseudo-terminal: its peak memory beside
// a minimal C terminal program's, the heap allocations a whole session makes
// after start-up, and the time from a key to the screen settled beside `cat`
// echoing a byte.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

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
    path_ = fs::temp_directory_path() / ("quelm-bench-" + std::to_string(getpid()));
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

// The menu and the two forms: the keys before the viewer.
std::string MenuAndFormKeys() {
  const std::string keys = SessionKeys();
  return keys.substr(0, keys.find('v'));
}

void BM_MemoryQuelm(benchmark::State& state) {
  for (auto _ : state) {
    WorkFolder folder;
    PtyProgram program({QUELM_BINARY}, folder.path(), kEnvironment, false);
    program.ReadUntilQuiet(milliseconds(300));
    const std::string keys = SessionKeys();
    for (std::size_t i = 0; i + 1 < keys.size(); ++i) {
      program.Send(keys.substr(i, 1));
      program.ReadUntilQuiet(milliseconds(5));
    }
    program.ReadUntilQuiet(kQuiet);
    state.counters["peak_rss_kb"] = static_cast<double>(program.PeakResidentKb());
    program.Send(keys.substr(keys.size() - 1));
    program.Wait();
  }
}

void BM_MemoryFloor(benchmark::State& state) {
  for (auto _ : state) {
    WorkFolder folder;
    PtyProgram program({QUELM_FLOOR_BINARY}, folder.path(), kEnvironment, false);
    program.ReadUntilQuiet(milliseconds(300));
    state.counters["peak_rss_kb"] = static_cast<double>(program.PeakResidentKb());
    program.Send("q");
    program.Wait();
  }
}

long CountAllocations(const std::string& keys) {
  WorkFolder folder;
  const std::string count_file = folder.path() + "/allocations";
  std::vector<std::string> environment = kEnvironment;
  environment.push_back("LD_PRELOAD=" QUELM_MALLOC_COUNT_LIBRARY);
  environment.push_back("QUELM_MALLOC_COUNT=" + count_file);
  PtyProgram program({QUELM_DYNAMIC_BINARY}, folder.path(), environment, false);
  program.ReadUntilQuiet(milliseconds(300));
  for (char key : keys) {
    program.Send(std::string(1, key));
    program.ReadUntilQuiet(milliseconds(5));
  }
  program.Wait();
  long count = -1;
  std::ifstream(count_file) >> count;
  return count;
}

// The quit alone counts start-up and the stop; what a whole session adds on top
// is what the program allocates while it runs.
void BM_Allocations(benchmark::State& state) {
  for (auto _ : state) {
    const long start_and_stop = CountAllocations("q");
    const long session = CountAllocations(SessionKeys());
    state.counters["allocations_after_start_up"] = static_cast<double>(session - start_and_stop);
  }
}

void MeasureKeys(benchmark::State& state, PtyProgram& program, const std::string& keys) {
  std::vector<double> latencies;
  for (char key : keys) {
    const std::size_t before = program.bytes_read;
    const Clock::time_point sent = Clock::now();
    program.Send(std::string(1, key));
    const Clock::time_point settled = program.ReadUntilQuiet(kQuiet);
    if (program.bytes_read > before) latencies.push_back(Microseconds(settled - sent));
  }
  const Spread spread = SpreadOf(latencies);
  state.counters["key_median_us"] = spread.median_us;
  state.counters["key_p99_us"] = spread.p99_us;
  state.counters["keys"] = static_cast<double>(latencies.size());
}

void BM_LatencyQuelm(benchmark::State& state) {
  for (auto _ : state) {
    WorkFolder folder;
    PtyProgram program({QUELM_BINARY}, folder.path(), kEnvironment, false);
    const Clock::time_point drawn = program.ReadUntilQuiet(kQuiet);
    state.counters["start_us"] = Microseconds(drawn - program.started);
    MeasureKeys(state, program, MenuAndFormKeys());
  }
}

void BM_LatencyCat(benchmark::State& state) {
  for (auto _ : state) {
    WorkFolder folder;
    PtyProgram program({"/bin/cat"}, folder.path(), kEnvironment, true);
    MeasureKeys(state, program, MenuAndFormKeys());
  }
}

void BM_StartFloor(benchmark::State& state) {
  for (auto _ : state) {
    WorkFolder folder;
    PtyProgram program({QUELM_FLOOR_BINARY}, folder.path(), kEnvironment, false);
    const Clock::time_point drawn = program.ReadUntilQuiet(kQuiet);
    state.counters["start_us"] = Microseconds(drawn - program.started);
    program.Send("q");
    program.Wait();
  }
}

BENCHMARK(BM_MemoryQuelm)->Name("memory/quelm")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoryFloor)->Name("memory/floor")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Allocations)->Name("allocations/quelm")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LatencyQuelm)->Name("latency/quelm")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LatencyCat)->Name("latency/cat")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartFloor)->Name("latency/floor")->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quelm::bench

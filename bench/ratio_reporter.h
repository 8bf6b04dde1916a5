// Prints Google Benchmark's own table, then each figure beside its peer's as a
// ratio: runs are paired by name, "<figure>/quelm" against "<figure>/<peer>".
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace quelm::bench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override;
  void Finalize() override;

 private:
  struct Figures {
    double cpu_seconds_per_iteration = 0;
    std::map<std::string, double> counters;
  };
  std::map<std::string, Figures> figures_;  // by run name
  std::vector<std::string> order_;
};

}  // namespace quelm::bench

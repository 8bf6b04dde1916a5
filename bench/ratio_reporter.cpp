#include "ratio_reporter.h"

#include <cstdio>

namespace quelm::bench {

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
  ConsoleReporter::ReportRuns(runs);
  for (const Run& run : runs) {
    if (run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
    const std::string name = run.benchmark_name();
    Figures& f = figures_[name];
    f.cpu_seconds_per_iteration =
        run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
    for (const auto& [key, counter] : run.counters) f.counters[key] = counter.value;
    order_.push_back(name);
  }
}

// "ansi/quelm/file" pairs with "ansi/libvterm/file": the second path element names the side.
void RatioReporter::Finalize() {
  ConsoleReporter::Finalize();
  std::printf("\n%-44s %14s %14s %9s\n", "figure (quelm vs peer)", "quelm", "peer", "ratio");
  for (const std::string& name : order_) {
    const std::size_t first = name.find('/');
    if (first == std::string::npos) continue;
    const std::size_t second = name.find('/', first + 1);
    const std::string side = name.substr(
        first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    if (side != "quelm") continue;
    const std::string rest = second == std::string::npos ? "" : name.substr(second);
    for (const auto& [peer_name, peer] : figures_) {
      const std::size_t p1 = peer_name.find('/');
      if (p1 == std::string::npos || peer_name.substr(0, p1) != name.substr(0, first)) continue;
      const std::size_t p2 = peer_name.find('/', p1 + 1);
      const std::string peer_side =
          peer_name.substr(p1 + 1, p2 == std::string::npos ? std::string::npos : p2 - p1 - 1);
      const std::string peer_rest = p2 == std::string::npos ? "" : peer_name.substr(p2);
      if (peer_side == "quelm" || peer_rest != rest) continue;
      const Figures& ours = figures_[name];
      const std::string label = name.substr(0, first) + rest + " vs " + peer_side;
      if (ours.counters.count("bytes_per_second") && peer.counters.count("bytes_per_second")) {
        const double a = ours.counters.at("bytes_per_second") / 1e6;
        const double b = peer.counters.at("bytes_per_second") / 1e6;
        std::printf("%-44s %11.1f MB/s %9.1f MB/s %8.1fx\n", (label + " speed").c_str(), a, b,
                    a / b);
      }
      if (ours.counters.count("bytes_written") && peer.counters.count("bytes_written")) {
        const double a = ours.counters.at("bytes_written");
        const double b = peer.counters.at("bytes_written");
        std::printf("%-44s %14.0f %14.0f %8.2fx\n", (label + " bytes sent").c_str(), a, b, a / b);
      }
      if (!ours.counters.count("bytes_per_second")) {
        const double a = ours.cpu_seconds_per_iteration * 1e3;
        const double b = peer.cpu_seconds_per_iteration * 1e3;
        std::printf("%-44s %11.3f ms %12.3f ms %8.2fx\n", (label + " CPU time").c_str(), a, b,
                    a / b);
      }
    }
  }
}

}  // namespace quelm::bench

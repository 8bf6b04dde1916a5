/*
 * Collects the figures of each benchmark run while the console table is printed, then prints
 * quelm's figures beside those of its peers. ReportRuns fills the map and the order list together,
 * and Finalize reads both, so it must come after the last batch of runs. Pairing rests wholly on
 * the run names, which Split takes apart.
 */
#include "ratio_reporter.h"

#include <cstdio>

namespace quelm::bench {

namespace {

// "group/side/rest": the side is quelm or the peer it is measured against.
struct RunName {
  std::string group, side, rest;
};

RunName Split(const std::string& name) {
  const std::size_t first = name.find('/');
  if (first == std::string::npos) return {name, "", ""};
  const std::size_t second = name.find('/', first + 1);
  if (second == std::string::npos) return {name.substr(0, first), name.substr(first + 1), ""};
  // The rest keeps its leading slash: "draw/quelm/80" gives "draw", "quelm" and "/80", so group +
  // rest reads "draw/80" in a label.
  return {name.substr(0, first), name.substr(first + 1, second - first - 1), name.substr(second)};
}

// Counters that say how much was measured, not how well.
bool IsContext(const std::string& counter) {
  return counter == "steps" || counter == "keys";
}

void PrintRow(const std::string& label, double ours, double peer, const char* unit) {
  // A zero peer also stands for "no peer": Finalize passes 0 for it, and the row shows "-" instead
  // of dividing.
  if (peer != 0) {
    std::printf("  %-52s %12.2f %12.2f %-5s %8.2fx\n", label.c_str(), ours, peer, unit,
                ours / peer);
  } else {
    std::printf("  %-52s %12.2f %12s %-5s\n", label.c_str(), ours, "-", unit);
  }
}

}  // namespace

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
  ConsoleReporter::ReportRuns(runs);
  for (const Run& run : runs) {
    // Aggregates such as means and medians would otherwise be stored as if they were measurements.
    if (run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
    const std::string name = run.run_name.function_name;
    Figures& f = figures_[name];
    // The adjusted time is per iteration in the run's own unit; dividing by the multiplier (1e3
    // for ms) brings runs with different units to seconds.
    f.cpu_seconds_per_iteration =
        run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
    for (const auto& [key, counter] : run.counters) f.counters[key] = counter.value;
    order_.push_back(name);
  }
}

// Each quelm figure beside the same figure of every peer in its group.
void RatioReporter::Finalize() {
  ConsoleReporter::Finalize();
  std::printf("\n  %-52s %12s %12s %-5s %9s\n", "figure", "quelm", "peer", "", "ratio");
  for (const std::string& name : order_) {
    const RunName ours_name = Split(name);
    if (ours_name.side != "quelm") continue;
    const Figures& ours = figures_.at(name);
    bool any_peer = false;
    for (const auto& [peer_run, peer] : figures_) {
      const RunName peer_name = Split(peer_run);
      if (peer_name.group != ours_name.group || peer_name.side == "quelm" ||
          peer_name.rest != ours_name.rest) {
        continue;
      }
      any_peer = true;
      const std::string label = ours_name.group + ours_name.rest + " vs " + peer_name.side;
      bool compared = false;
      for (const auto& [counter, value] : ours.counters) {
        // Only counters present on both sides are compared, which also keeps at() below from
        // throwing.
        if (!peer.counters.count(counter) || IsContext(counter)) continue;
        compared = true;
        if (counter == "bytes_per_second") {
          PrintRow(label + ": MB/s", value / 1e6, peer.counters.at(counter) / 1e6, "MB/s");
        } else {
          PrintRow(label + ": " + counter, value, peer.counters.at(counter), "");
        }
      }
      // CPU time stands in when no counter could be compared, and is added whenever quelm's run
      // counts bytes_written.
      if (!compared || ours.counters.count("bytes_written")) {
        PrintRow(label + ": CPU time", ours.cpu_seconds_per_iteration * 1e3,
                 peer.cpu_seconds_per_iteration * 1e3, "ms");
      }
    }
    if (!any_peer) {
      for (const auto& [counter, value] : ours.counters) {
        PrintRow(ours_name.group + ours_name.rest + ": " + counter, value, 0, "");
      }
    }
  }
}

}  // namespace quelm::bench

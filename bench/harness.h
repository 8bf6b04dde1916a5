// The benchmarks' own runner. Every figure is measured for quelm and for its
// peers in the same round, the order of the sides alternating from round to
// round, and the comparison is made within each round: a machine whose speed
// drifts moves both sides of a round together, so the ratio of a round says
// more than the ratio of two medians taken minutes apart.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace quelm::bench {

// One figure as one round measured it, for every side.
struct Row {
  std::string figure;
  std::string unit;
  bool higher_is_better = false;
  std::vector<std::string> sides;  // sides[0] is quelm
  std::vector<double> values;      // one per side
};

// A group of figures measured together; it returns its rows for one round.
// `round` counts from 0; a group uses it to alternate the order of its sides.
struct Group {
  std::string name;
  int rounds = 0;  // 0: as many as the run asks for
  std::function<std::vector<Row>(int round)> measure;
};

void Register(Group group);

// Runs every group whose name contains the filter, `rounds` times, and prints
// the table. Returns false when a group failed.
bool RunAll(int rounds, const std::string& filter);

// The CPU seconds that one call of `work` takes on this thread: calls are
// batched until a batch takes at least `at_least` seconds.
double CpuSecondsPerCall(const std::function<void()>& work, double at_least = 0.02);

// The seconds that one call of each of `works` takes when they are called in
// turn, each once a pass, the passes repeated until they took `at_least`
// seconds of this thread's CPU time. A work called many times in a row gets
// its branches learnt by heart by the processor, which art drawn once never
// gets; called in turn, each comes after all the others' branches.
std::vector<double> SecondsPerCallInTurn(const std::vector<std::function<void()>>& works,
                                         double at_least = 0.2);

// Measures each side once, the order reversed on odd rounds.
std::vector<double> Alternating(int round, const std::vector<std::function<double()>>& sides);

// The path of a program found in PATH's folders, or empty: a group that needs
// a tool the machine lacks is skipped.
std::string ProgramOnPath(const std::string& name);

// A fault in the benchmark's own set-up: printed, and the run fails.
[[noreturn]] void Fail(const std::string& why);

}  // namespace quelm::bench

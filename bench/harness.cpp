#include "harness.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>

namespace quelm::bench {

namespace {

std::vector<Group>& Groups() {
  static std::vector<Group> groups;
  return groups;
}

double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// How many times better quelm did than the peer: above 1 quelm leads.
double Lead(const Row& row, std::size_t peer) {
  const double ours = row.values[0], theirs = row.values[peer];
  if (ours <= 0 || theirs <= 0) return 0;
  return row.higher_is_better ? ours / theirs : theirs / ours;
}

std::string Number(double value) {
  char text[32];
  if (value >= 100 || value == 0) {
    std::snprintf(text, sizeof text, "%.0f", value);
  } else if (value >= 10) {
    std::snprintf(text, sizeof text, "%.1f", value);
  } else {
    std::snprintf(text, sizeof text, "%.2f", value);
  }
  return text;
}

struct Collected {
  Row first;
  std::vector<std::vector<double>> values;  // per side, per round
  std::vector<std::vector<double>> leads;   // per peer, per round
};

void PrintTable(const std::vector<std::string>& order,
                const std::map<std::string, Collected>& all) {
  std::printf(
      "\n| figure | unit | quelm | peer | peer's | lead (median) | lead (worst) | rounds |\n");
  std::printf("|---|---|---:|---|---:|---:|---:|---:|\n");
  for (const std::string& figure : order) {
    const Collected& c = all.at(figure);
    const double ours = Median(c.values[0]);
    if (c.first.sides.size() == 1) {
      std::printf("| %s | %s | %s | - | - | - | - | %zu |\n", figure.c_str(), c.first.unit.c_str(),
                  Number(ours).c_str(), c.values[0].size());
      continue;
    }
    for (std::size_t peer = 1; peer < c.first.sides.size(); ++peer) {
      const std::vector<double>& leads = c.leads[peer - 1];
      std::printf("| %s | %s | %s | %s | %s | %sx | %sx | %zu |\n", figure.c_str(),
                  c.first.unit.c_str(), Number(ours).c_str(), c.first.sides[peer].c_str(),
                  Number(Median(c.values[peer])).c_str(), Number(Median(leads)).c_str(),
                  Number(*std::min_element(leads.begin(), leads.end())).c_str(), leads.size());
    }
  }
  std::printf(
      "\nlead: how many times better quelm did than the peer (above 1: quelm is ahead), taken\n"
      "within each round; median and worst over the rounds.\n");
}

}  // namespace

void Register(Group group) {
  Groups().push_back(std::move(group));
}

std::string ProgramOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  const std::string folders = path != nullptr ? path : "/usr/bin";
  for (std::size_t at = 0; at <= folders.size();) {
    const std::size_t end = std::min(folders.find(':', at), folders.size());
    const std::string candidate = folders.substr(at, end - at) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    at = end + 1;
  }
  return "";
}

void Fail(const std::string& why) {
  throw std::runtime_error(why);
}

double CpuSecondsPerCall(const std::function<void()>& work, double at_least) {
  for (long calls = 1;; calls *= 2) {
    const double start = ThreadCpuSeconds();
    for (long i = 0; i < calls; ++i) work();
    const double spent = ThreadCpuSeconds() - start;
    if (spent >= at_least || calls >= (1L << 30)) return spent / static_cast<double>(calls);
  }
}

// Each call is timed by the steady clock, a read of which costs some 25 ns,
// where one of the thread's CPU clock costs about as much as drawing a small
// file. A pass in which the thread lost the processor (its wall time more than
// 2% above its CPU time) is left out, unless nearly every pass is.
std::vector<double> SecondsPerCallInTurn(const std::vector<std::function<void()>>& works,
                                         double at_least) {
  using Clock = std::chrono::steady_clock;
  std::vector<double> kept(works.size()), all(works.size()), pass(works.size());
  long kept_passes = 0, passes = 0;
  double kept_cpu = 0, cpu = 0;
  while (kept_cpu < at_least && cpu < 10 * at_least) {
    const double cpu_start = ThreadCpuSeconds();
    Clock::time_point before = Clock::now();
    const Clock::time_point start = before;
    for (std::size_t i = 0; i < works.size(); ++i) {
      works[i]();
      const Clock::time_point after = Clock::now();
      pass[i] = std::chrono::duration<double>(after - before).count();
      before = after;
    }
    const double pass_cpu = ThreadCpuSeconds() - cpu_start;
    const double pass_wall = std::chrono::duration<double>(before - start).count();
    ++passes;
    cpu += pass_cpu;
    for (std::size_t i = 0; i < works.size(); ++i) all[i] += pass[i];
    if (pass_wall > pass_cpu * 1.02) continue;
    ++kept_passes;
    kept_cpu += pass_cpu;
    for (std::size_t i = 0; i < works.size(); ++i) kept[i] += pass[i];
  }
  std::vector<double>& sums = kept_passes * 10 >= passes ? kept : all;
  const auto n = static_cast<double>(kept_passes * 10 >= passes ? kept_passes : passes);
  for (double& sum : sums) sum /= n;
  return sums;
}

std::vector<double> Alternating(int round, const std::vector<std::function<double()>>& sides) {
  std::vector<double> values(sides.size());
  for (std::size_t i = 0; i < sides.size(); ++i) {
    const std::size_t side = round % 2 ? sides.size() - 1 - i : i;
    values[side] = sides[side]();
  }
  return values;
}

bool RunAll(int rounds, const std::string& filter) {
  std::vector<std::string> order;
  std::map<std::string, Collected> all;
  bool ok = true;
  for (int round = 0; round < rounds; ++round) {
    for (const Group& group : Groups()) {
      if (group.name.find(filter) == std::string::npos) continue;
      if (group.rounds > 0 && round >= group.rounds) continue;
      std::fprintf(stderr, "round %d/%d: %s\n", round + 1, rounds, group.name.c_str());
      std::vector<Row> rows;
      try {
        rows = group.measure(round);
      } catch (const std::exception& fault) {
        std::fprintf(stderr, "FAILED: %s: %s\n", group.name.c_str(), fault.what());
        return false;
      }
      for (const Row& row : rows) {
        auto [at, fresh] = all.try_emplace(row.figure);
        Collected& c = at->second;
        if (fresh) {
          order.push_back(row.figure);
          c.first = row;
          c.values.resize(row.sides.size());
          c.leads.resize(row.sides.size() - 1);
        }
        for (std::size_t side = 0; side < row.values.size(); ++side) {
          c.values[side].push_back(row.values[side]);
          if (side > 0) c.leads[side - 1].push_back(Lead(row, side));
        }
      }
    }
  }
  PrintTable(order, all);
  return ok;
}

}  // namespace quelm::bench

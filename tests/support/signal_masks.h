// A process's signal masks as /proc shows them, to see what a child was left
// blocking, ignoring or catching.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstdint>
#include <fstream>
#include <string>

namespace quelm::test {

// A signal mask from a line of /proc/PID/status ("SigBlk:", "SigIgn:"...).
inline std::uint64_t SignalMask(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field, 0) == 0) return std::stoull(line.substr(field.size()), nullptr, 16);
  }
  ADD_FAILURE() << "no " << field << " for process " << pid;
  return ~std::uint64_t{0};
}

inline std::uint64_t Bit(int signal_number) {
  return std::uint64_t{1} << (signal_number - 1);
}

}  // namespace quelm::test

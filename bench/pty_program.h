// A program run in a pseudo-terminal for the benchmarks: keys in, and the time
// at which its answer to them has fully arrived.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace quelm::bench {

using Clock = std::chrono::steady_clock;

// Opens a pty of 80 x 25 (raw: in raw mode) and returns its slave end, the
// master in `master`; -1 when none can be had.
int OpenPty(int& master, bool raw);

// In a child just forked: makes the pty's slave its terminal and standard
// streams, closes the master, and runs argv[0] in the folder with the extra
// environment entries ("NAME=value").
[[noreturn]] void RunOnPty(int slave, int master, const std::string& folder,
                           const std::vector<std::string>& environment,
                           const std::vector<std::string>& argv);

class PtyProgram {
 public:
  // Starts argv[0] in a new pty of 80 x 25 in the folder, with extra
  // environment entries ("NAME=value"); raw puts the pty in raw mode first.
  PtyProgram(const std::vector<std::string>& argv, const std::string& folder,
             const std::vector<std::string>& environment, bool raw);
  ~PtyProgram();

  void Send(const std::string& bytes);
  // Reads until nothing has arrived for the quiet period; returns the time of
  // the last byte (or the time it started when nothing came) and adds the
  // bytes read to the count.
  Clock::time_point ReadUntilQuiet(std::chrono::milliseconds quiet);
  // The same, but waits up to `first` for the answer's first byte: a busy
  // machine may not run the program within the quiet period.
  Clock::time_point ReadAnswer(std::chrono::milliseconds first, std::chrono::milliseconds quiet);
  // The process's peak resident memory so far, in kB.
  long PeakResidentKb() const;
  // Waits for the end; `usage`, when given, gets the CPU that the process and
  // the children it waited for used.
  int Wait(struct rusage* usage = nullptr);

  pid_t pid() const { return pid_; }
  std::size_t bytes_read = 0;
  Clock::time_point started;

 private:
  pid_t pid_ = -1;
  int master_ = -1;
};

// The median and the 99th percentile of a set of durations, in microseconds.
struct Spread {
  double median_us = 0;
  double p99_us = 0;
};
Spread SpreadOf(std::vector<double> microseconds);

}  // namespace quelm::bench

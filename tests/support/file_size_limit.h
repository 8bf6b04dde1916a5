// Lowers the process's file-size limit for its scope, the way a full disk
// shows itself to the program: writes past the limit store less or fail. The
// signal that the limit would raise is ignored, as the program ignores it.
// Windows has no such limit: there the tests that need one are skipped.
#pragma once

#ifdef _WIN32

#include <cstdint>

namespace quelm::test {

inline constexpr bool kCanLimitFileSize = false;

class FileSizeLimit {
 public:
  explicit FileSizeLimit(std::uint64_t) {}
};

}  // namespace quelm::test

#else

#include <signal.h>
#include <sys/resource.h>

namespace quelm::test {

inline constexpr bool kCanLimitFileSize = true;

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    previous_handler_ = signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit lowered = previous_;
    lowered.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lowered);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &previous_);
    signal(SIGXFSZ, previous_handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit previous_{};
  sighandler_t previous_handler_ = SIG_DFL;
};

}  // namespace quelm::test

#endif

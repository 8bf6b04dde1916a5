// A fresh, empty current directory for a test that runs the program, so that
// the form files land there; the previous one comes back afterwards.
#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace quelm::test {

class ScratchDir {
 public:
  ScratchDir() {
    // A name no other test or run has made: the directory is made, not found.
    std::mt19937_64 names(std::random_device{}() ^
                          std::chrono::steady_clock::now().time_since_epoch().count());
    const std::filesystem::path temporary = std::filesystem::temp_directory_path();
    do {
      path_ = temporary / ("quelm-test-" + std::to_string(names() % 1000000000));
    } while (!std::filesystem::create_directory(path_));
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
  }
  ~ScratchDir() {
    std::filesystem::current_path(previous_);
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

inline std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The events of the sysop's log, a line each, without the time, node and
// alias before them.
inline std::string LoggedEvents(const std::filesystem::path& log) {
  std::string events;
  const std::string text = ReadBytes(log);
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end - at);
    events += line.substr(line.rfind('\t') + 1) + "\n";
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return events;
}

inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

inline void AppendBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
}

}  // namespace quelm::test

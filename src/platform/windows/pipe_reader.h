// Keys from a pipe or a file, which Windows cannot wait on: a thread reads
// for the program, one read each time the program asks for keys and none is
// left, so that no more is taken from the line than a read on Unix would
// take. Its event is set while bytes, or the end of the line, are there.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace quelm {

class PipeReader {
 public:
  PipeReader() = default;
  ~PipeReader();
  PipeReader(const PipeReader&) = delete;
  PipeReader& operator=(const PipeReader&) = delete;

  // Starts the thread that reads the handle; false when it cannot.
  bool Start(HANDLE file);
  // Ends the thread, cutting short a read that waits.
  void Stop();

  // Asks for a read, unless one is under way or its bytes are not all taken.
  void Want();
  HANDLE ready() const { return ready_; }
  // The bytes read: how many, 0 when none is there now, -1 at the end.
  long Take(std::uint8_t* bytes, std::size_t size);

 private:
  static DWORD WINAPI Run(void* self);
  void ReadOnce();

  HANDLE file_ = INVALID_HANDLE_VALUE;
  HANDLE thread_ = nullptr;
  HANDLE wanted_ = nullptr;  // the program wants a read (auto-reset)
  HANDLE ready_ = nullptr;   // a read has finished (manual reset)
  std::atomic<bool> stopping_{false};
  bool asked_ = false;
  // Written by the thread before it sets ready_, read by the program after.
  std::uint8_t buffer_[512] = {};
  std::size_t count_ = 0;
  std::size_t taken_ = 0;
  bool ended_ = false;
};

}  // namespace quelm

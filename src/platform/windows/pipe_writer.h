// The page to a pipe or a file, which Windows cannot write without waiting
// unless it was opened for overlapped calls, and a board's pipe need not have
// been (nor may its mode be changed: the handle is the board's too). A thread
// writes for the program from a buffer of its own, so that a board that stops
// reading holds up the thread, never the session: the program hands over what
// fits and waits, if it will, on the event the thread sets when the buffer is
// free again.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstddef>

namespace quelm {

class PipeWriter {
 public:
  PipeWriter() = default;
  ~PipeWriter();
  PipeWriter(const PipeWriter&) = delete;
  PipeWriter& operator=(const PipeWriter&) = delete;

  // Starts the thread that writes to the handle; false when it cannot.
  bool Start(HANDLE file);
  // Ends the thread: after the bytes handed over have gone out, or at once,
  // cutting short a write that waits.
  void Stop(bool at_once);

  // Takes as much of the bytes as the buffer holds while it is free: how
  // many, 0 while the thread is still writing, -1 when the reader is gone.
  long Write(const char* bytes, std::size_t count);
  // Set while the buffer is free.
  HANDLE written() const { return written_; }
  bool Writing() const;

 private:
  static DWORD WINAPI Run(void* self);
  bool WriteOnce();
  void EndThread(bool at_once);

  HANDLE file_ = INVALID_HANDLE_VALUE;
  HANDLE thread_ = nullptr;
  HANDLE wanted_ = nullptr;   // the buffer holds bytes to write (auto-reset)
  HANDLE written_ = nullptr;  // the buffer is free (manual reset)
  std::atomic<bool> stopping_{false};
  // Written by the program before it sets wanted_, by the thread before it
  // sets written_.
  char buffer_[4096] = {};
  std::size_t count_ = 0;
  bool failed_ = false;
};

}  // namespace quelm

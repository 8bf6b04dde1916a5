// The picture's "child": the command interpreter's type command run on a
// thread of the program's own instead of in a process. Its output comes
// through a ring of bytes that the line waits on like the keys, and a
// Ctrl-Break or a hang-up stops it as the POSIX child's SIGINT and SIGKILL
// do: what it wrote before is still drawn, nothing after.
//
// A thread rather than the program started again: Windows makes processes
// slowly (and a virus scanner looks at each one), a board may run its doors
// in a job that allows them no children, and nothing here needs what only a
// process gives. The web page runs the same command in-process too.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/picture_folders.h"

namespace quelm {

class PictureStandIn {
 public:
  PictureStandIn() = default;
  ~PictureStandIn();
  PictureStandIn(const PictureStandIn&) = delete;
  PictureStandIn& operator=(const PictureStandIn&) = delete;

  // Starts the command tail's command; false when it cannot be started.
  bool Start(const char* tail, const PictureFolders& folders);
  // Set while output, or the end of it, is there to read.
  HANDLE ready() const { return ready_; }
  // The output written so far: how many bytes, 0 when none is there now,
  // kLineEnded once the command has ended and all is read.
  long Read(std::uint8_t* bytes, std::size_t size);
  // Writes nothing more; the command ends soon after. Safe on any thread.
  void Stop();
  // Stops the command, waits for its end and lets its output go.
  void Finish();

 private:
  static DWORD WINAPI Run(void* self);
  static void Output(void* self, const char* bytes, std::size_t count);
  void Put(const char* bytes, std::size_t count);
  bool Events();

  static constexpr std::size_t kRingBytes = 16384;  // a power of two

  char tail_[256] = {};
  const PictureFolders* folders_ = nullptr;
  HANDLE thread_ = nullptr;
  HANDLE ready_ = nullptr;  // output or its end is there (set by the command)
  HANDLE room_ = nullptr;   // the ring has room again, or the command is stopped
  std::atomic<bool> stopped_{false};
  std::atomic<bool> ended_{false};
  // One writer (the command) and one reader (the program): each moves its own index.
  std::atomic<std::size_t> written_{0};
  std::atomic<std::size_t> read_{0};
  char ring_[kRingBytes] = {};
};

}  // namespace quelm

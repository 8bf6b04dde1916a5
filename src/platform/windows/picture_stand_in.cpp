/*
 * Runs a command on its own thread and hands its output to the reader through a ring. Run passes
 * the output by way of Output to Put, which waits on room_ while the ring is full; Read never
 * waits, and clears ready_ only when it finds nothing. Finish must come between one Start and the
 * next, even when the command has ended by itself.
 */
#include "platform/windows/picture_stand_in.h"

#include <algorithm>
#include <cstring>

#include "platform/line.h"
#include "platform/type_command.h"

namespace quelm {

PictureStandIn::~PictureStandIn() {
  Finish();
  if (ready_ != nullptr) CloseHandle(ready_);
  if (room_ != nullptr) CloseHandle(room_);
}

bool PictureStandIn::Events() {
  if (ready_ == nullptr) ready_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (room_ == nullptr) room_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return ready_ != nullptr && room_ != nullptr;
}

// The thread's stack holds no more than the type command needs: its buffer
// and a path.
bool PictureStandIn::Start(const char* tail, const PictureFolders& folders) {
  if (thread_ != nullptr || std::strlen(tail) >= sizeof tail_ || !Events()) return false;
  std::strcpy(tail_, tail);
  // Only the pointer is kept, so the folders must outlive the thread; the tail is copied.
  folders_ = &folders;
  stopped_ = false;
  ended_ = false;
  written_ = 0;
  read_ = 0;
  ResetEvent(ready_);
  ResetEvent(room_);
  constexpr SIZE_T kStackBytes = 64 * 1024;
  thread_ = CreateThread(nullptr, kStackBytes, &PictureStandIn::Run, this,
                         STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  return thread_ != nullptr;
}

DWORD WINAPI PictureStandIn::Run(void* self) {
  auto* stand_in = static_cast<PictureStandIn*>(self);
  RunCommandTail(stand_in->tail_, *stand_in->folders_, &PictureStandIn::Output, stand_in);
  // Set after the last Put, so a reader that sees it finds written_ final.
  stand_in->ended_ = true;
  SetEvent(stand_in->ready_);
  return 0;
}

void PictureStandIn::Output(void* self, const char* bytes, std::size_t count) {
  static_cast<PictureStandIn*>(self)->Put(bytes, count);
}

// A full ring waits for the program to read, as a full pipe would.
void PictureStandIn::Put(const char* bytes, std::size_t count) {
  while (count > 0 && !stopped_) {
    const std::size_t written = written_.load(std::memory_order_relaxed);
    // Both indices count on past the ring's size, and their difference is what waits. With written
    // 16390 and read 10, 16380 bytes wait, 4 fit, and they go in at offset 6.
    const std::size_t room = kRingBytes - (written - read_.load(std::memory_order_acquire));
    if (room == 0) {
      // Reset first, then look again: a Read or Stop in between sets the event, so the wait cannot
      // miss it.
      ResetEvent(room_);
      if (written - read_.load(std::memory_order_acquire) == kRingBytes && !stopped_) {
        WaitForSingleObject(room_, INFINITE);
      }
      continue;
    }
    const std::size_t at = written % kRingBytes;
    const std::size_t n = std::min({count, room, kRingBytes - at});
    std::memcpy(ring_ + at, bytes, n);
    written_.store(written + n, std::memory_order_release);
    SetEvent(ready_);
    bytes += n;
    count -= n;
  }
}

long PictureStandIn::Read(std::uint8_t* bytes, std::size_t size) {
  const std::size_t read = read_.load(std::memory_order_relaxed);
  const std::size_t waiting = written_.load(std::memory_order_acquire) - read;
  if (waiting > 0) {
    const std::size_t at = read % kRingBytes;
    const std::size_t n = std::min({size, waiting, kRingBytes - at});
    std::memcpy(bytes, ring_ + at, n);
    read_.store(read + n, std::memory_order_release);
    SetEvent(room_);
    return static_cast<long>(n);
  }
  // The last bytes may have come after the first look, so written_ is loaded again; 0 then sends
  // the caller back for them, with ready_ still set.
  if (ended_) {
    return written_.load(std::memory_order_acquire) == read ? kLineEnded : 0;
  }
  // Output that comes between the look above and this reset sets the event again.
  ResetEvent(ready_);
  if (written_.load(std::memory_order_acquire) != read || ended_) SetEvent(ready_);
  return 0;
}

void PictureStandIn::Stop() {
  stopped_ = true;
  if (room_ != nullptr) SetEvent(room_);
}

void PictureStandIn::Finish() {
  if (thread_ == nullptr) return;
  Stop();
  // The thread uses this object's ring and events, so they must not go before it ends.
  WaitForSingleObject(thread_, INFINITE);
  CloseHandle(thread_);
  thread_ = nullptr;
}

}  // namespace quelm

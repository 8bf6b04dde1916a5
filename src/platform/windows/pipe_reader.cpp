#include "platform/windows/pipe_reader.h"

#include <algorithm>
#include <cstring>

#include "platform/line.h"

namespace quelm {

PipeReader::~PipeReader() {
  Stop();
}

bool PipeReader::Start(HANDLE file) {
  file_ = file;
  stopping_ = false;
  asked_ = ended_ = false;
  count_ = taken_ = 0;
  wanted_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  ready_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (wanted_ != nullptr && ready_ != nullptr) {
    constexpr SIZE_T kStackBytes = 64 * 1024;
    thread_ = CreateThread(nullptr, kStackBytes, &PipeReader::Run, this,
                           STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  }
  if (thread_ != nullptr) return true;
  Stop();
  return false;
}

// A read that waits is cut short until the thread has seen that it is to end;
// the cut may come just before the thread begins to read, so it is made again.
void PipeReader::Stop() {
  if (thread_ != nullptr) {
    stopping_ = true;
    SetEvent(wanted_);
    do {
      CancelSynchronousIo(thread_);
    } while (WaitForSingleObject(thread_, 10) == WAIT_TIMEOUT);
    CloseHandle(thread_);
    thread_ = nullptr;
  }
  for (HANDLE* event : {&wanted_, &ready_}) {
    if (*event != nullptr) CloseHandle(*event);
    *event = nullptr;
  }
}

DWORD WINAPI PipeReader::Run(void* self) {
  auto* reader = static_cast<PipeReader*>(self);
  while (WaitForSingleObject(reader->wanted_, INFINITE) == WAIT_OBJECT_0 && !reader->stopping_) {
    reader->ReadOnce();
    SetEvent(reader->ready_);
    if (reader->ended_) break;
  }
  return 0;
}

// A read of nothing is the end, as on Unix: a pipe whose writer is gone
// fails instead, and one in byte mode, as boards make them, hands over no
// empty writes.
void PipeReader::ReadOnce() {
  for (;;) {
    DWORD got = 0;
    if (ReadFile(file_, buffer_, sizeof buffer_, &got, nullptr)) {
      count_ = got;
      taken_ = 0;
      ended_ = got == 0;
      return;
    }
    if (GetLastError() == ERROR_OPERATION_ABORTED && !stopping_) continue;
    count_ = taken_ = 0;
    ended_ = true;
    return;
  }
}

void PipeReader::Want() {
  if (asked_ || ended_) return;
  asked_ = true;
  SetEvent(wanted_);
}

long PipeReader::Take(std::uint8_t* bytes, std::size_t size) {
  if (!asked_ || WaitForSingleObject(ready_, 0) != WAIT_OBJECT_0) return 0;
  if (taken_ == count_) return ended_ ? kLineEnded : 0;
  const std::size_t n = std::min(size, count_ - taken_);
  std::memcpy(bytes, buffer_ + taken_, n);
  taken_ += n;
  if (taken_ == count_ && !ended_) {
    taken_ = count_ = 0;
    asked_ = false;
    ResetEvent(ready_);
  }
  return static_cast<long>(n);
}

}  // namespace quelm

#include "platform/windows/pipe_writer.h"

#include <algorithm>
#include <cstring>

#include "platform/line.h"

namespace quelm {

PipeWriter::~PipeWriter() {
  Stop(true);
}

bool PipeWriter::Start(HANDLE file) {
  file_ = file;
  stopping_ = false;
  count_ = 0;
  failed_ = false;
  wanted_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  written_ = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  if (wanted_ != nullptr && written_ != nullptr) {
    constexpr SIZE_T kStackBytes = 64 * 1024;
    thread_ = CreateThread(nullptr, kStackBytes, &PipeWriter::Run, this,
                           STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  }
  if (thread_ != nullptr) return true;
  Stop(true);
  return false;
}

void PipeWriter::Stop(bool at_once) {
  if (thread_ != nullptr) EndThread(at_once);
  for (HANDLE* event : {&wanted_, &written_}) {
    if (*event != nullptr) CloseHandle(*event);
    *event = nullptr;
  }
}

// A write that waits is cut short until the thread has seen that it is to
// end; the cut may come just before the thread begins to write, so it is made
// again. One that still waits after that is left to the system, which ends it
// with the program: the thread keeps its events and its buffer.
void PipeWriter::EndThread(bool at_once) {
  if (!at_once) WaitForSingleObject(written_, INFINITE);
  stopping_ = true;
  SetEvent(wanted_);
  constexpr int kCuts = 100;  // a second
  for (int cut = 0; cut < kCuts; ++cut) {
    CancelSynchronousIo(thread_);
    if (WaitForSingleObject(thread_, 10) != WAIT_TIMEOUT) {
      CloseHandle(thread_);
      thread_ = nullptr;
      return;
    }
  }
  CloseHandle(thread_);
  thread_ = wanted_ = written_ = nullptr;
}

DWORD WINAPI PipeWriter::Run(void* self) {
  auto* writer = static_cast<PipeWriter*>(self);
  while (WaitForSingleObject(writer->wanted_, INFINITE) == WAIT_OBJECT_0 && !writer->stopping_) {
    writer->failed_ = !writer->WriteOnce();
    SetEvent(writer->written_);
    if (writer->failed_) break;
  }
  return 0;
}

// Every byte handed over goes out, or the line has ended: the reader is gone
// (a broken pipe), the file cannot be written, or the write was cut short.
// A write that takes nothing (a pipe that a board made not to wait) is tried
// again a little later rather than at once.
bool PipeWriter::WriteOnce() {
  std::size_t done = 0;
  while (done < count_) {
    if (stopping_) return false;
    DWORD wrote = 0;
    const auto asked = static_cast<DWORD>(count_ - done);
    if (!WriteFile(file_, buffer_ + done, asked, &wrote, nullptr)) return false;
    if (wrote == 0) Sleep(10);
    done += wrote;
  }
  return true;
}

long PipeWriter::Write(const char* bytes, std::size_t count) {
  if (Writing()) return 0;
  if (failed_) return kLineEnded;
  count_ = std::min(count, sizeof buffer_);
  std::memcpy(buffer_, bytes, count_);
  ResetEvent(written_);
  SetEvent(wanted_);
  return static_cast<long>(count_);
}

bool PipeWriter::Writing() const {
  return WaitForSingleObject(written_, 0) == WAIT_TIMEOUT;
}

}  // namespace quelm

// A fixed buffer for the bytes bound for the terminal, handed on whole when full.
#pragma once

#include <cstddef>
#include <cstring>

namespace quelm {

// Bytes wait here until a Put does not fit or Flush is called; destruction sends nothing.
class OutputBuffer {
 public:
  using Drain = void (*)(void* context, const char* bytes, std::size_t count);

  OutputBuffer(Drain drain, void* context) : drain_(drain), context_(context) {}

  void Put(const char* bytes, std::size_t count) {
    // Emptying the buffer first keeps the bytes in order even when a run longer than the buffer
    // bypasses it below.
    if (length_ + count > sizeof bytes_) Flush();
    if (count > sizeof bytes_) {
      drain_(context_, bytes, count);
      return;
    }
    std::memcpy(bytes_ + length_, bytes, count);
    length_ += count;
  }
  void Put(char byte) {
    if (length_ == sizeof bytes_) Flush();
    bytes_[length_++] = byte;
  }
  template <std::size_t N>
  void PutLiteral(const char (&text)[N]) {
    // N counts the closing NUL, which is not sent.
    Put(text, N - 1);
  }
  void PutNumber(unsigned value) {
    // Ten digits hold 4294967295; 407 is stored as 7, 0, 4 and put out from the end.
    char digits[10];
    int n = 0;
    do {
      digits[n++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    while (n > 0) Put(digits[--n]);
  }
  void Flush() {
    if (length_ == 0) return;
    drain_(context_, bytes_, length_);
    length_ = 0;
  }

 private:
  Drain drain_;
  void* context_;
  char bytes_[16384];
  std::size_t length_ = 0;
};

}  // namespace quelm

// Strings of a fixed maximum length that keep only the first characters of a
// longer value, as the program's variables do.
#pragma once

#include <cstdint>
#include <string_view>

namespace quelm {

template <int Capacity>
class BoundedText {
 public:
  static constexpr int kCapacity = Capacity;

  void Assign(std::string_view text) {
    length_ = 0;
    Append(text);
  }
  void Append(std::string_view text) {
    for (char c : text) {
      if (length_ == Capacity) return;
      bytes_[length_++] = c;
    }
  }
  void Clear() { length_ = 0; }
  int size() const { return length_; }
  std::string_view view() const { return {bytes_, static_cast<std::size_t>(length_)}; }
  // Zero-terminated, for the platform's calls.
  const char* c_str() {
    bytes_[length_] = '\0';
    return bytes_;
  }

 private:
  char bytes_[Capacity + 1] = {};
  int length_ = 0;
};

}  // namespace quelm

// The keyboard's type-ahead: keys read from the terminal before the program asks.
#pragma once

#include "console/text_page.h"

namespace quelm {

class KeyRing {
 public:
  static constexpr int kCapacity = 256;

  bool Empty() const { return count_ == 0; }
  bool Full() const { return count_ == kCapacity; }
  int Room() const { return kCapacity - count_; }
  // A key that does not fit is dropped, as a full keyboard buffer drops it.
  void Push(PcKey key) {
    if (Full()) return;
    keys_[(first_ + count_++) % kCapacity] = key;
  }
  PcKey Pop() {
    const PcKey key = keys_[first_];
    first_ = (first_ + 1) % kCapacity;
    --count_;
    return key;
  }
  void Clear() { first_ = count_ = 0; }

 private:
  PcKey keys_[kCapacity];
  int first_ = 0;
  int count_ = 0;
};

}  // namespace quelm

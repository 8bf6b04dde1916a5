// A scripted port that keeps the page shown at every key wait and can act on
// the world just before a given wait, for tests that look at the screen and
// the files in the middle of a run.
#pragma once

#include <functional>
#include <vector>

#include "scripted_port.h"

namespace quelm::test {

class RecordingPort : public ScriptedPort {
 public:
  bool WaitKey(const TextPage& page, PcKey& key) override {
    if (before_wait_) before_wait_(keys_read());
    pages_.push_back(page);
    return ScriptedPort::WaitKey(page, key);
  }

  // Called with the number of keys read so far, before each wait.
  void BeforeWait(std::function<void(int)> action) { before_wait_ = std::move(action); }

  // The page at the wait for the key with this 0-based index in the script.
  const TextPage& PageAtKey(int index) const { return pages_.at(static_cast<std::size_t>(index)); }

 private:
  std::vector<TextPage> pages_;
  std::function<void(int)> before_wait_;
};

}  // namespace quelm::test

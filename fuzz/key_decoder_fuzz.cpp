// Any bytes from any terminal family: however the reads cut them, the keys
// are the same; every quit byte is one Break; a read gives at most
// kMostHeldKeys keys more than it had bytes (what waited before it: an ESC, or
// the start of a UTF-8 character that did not come whole); a key has either a
// character or a scan code; and after the pauses nothing waits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/key_decoder.h"

namespace {

constexpr int kQuit = 0x1C;

struct Event {
  bool is_break;
  std::uint8_t code;
  std::uint8_t scan;
  bool operator==(const Event&) const = default;
};

class Recorder : public quelm::KeySink {
 public:
  void Key(quelm::PcKey key) override {
    if ((key.code == 0) == (key.scan == 0)) std::abort();
    events.push_back({false, key.code, key.scan});
  }
  void Break() override { events.push_back({true, 0, 0}); }
  std::vector<Event> events;
};

std::vector<Event> Decode(quelm::TerminalFamily family, quelm::InputCharset charset,
                          const std::uint8_t* data, std::size_t size, std::size_t step) {
  quelm::KeyDecoder decoder(family, kQuit, charset);
  Recorder sink;
  for (std::size_t at = 0; at < size; at += step) {
    const std::size_t count = size - at < step ? size - at : step;
    const std::size_t before = sink.events.size();
    decoder.Feed(data + at, count, sink);
    if (sink.events.size() - before > count + quelm::KeyDecoder::kMostHeldKeys) std::abort();
  }
  // A lone ESC's pause, then the longer one for the rest of a key.
  for (int i = 0; i < 2 && decoder.Waiting(); ++i) decoder.Timeout(sink);
  if (decoder.Waiting()) std::abort();
  return sink.events;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const auto family = static_cast<quelm::TerminalFamily>(data[0] % 6);
  const auto charset = static_cast<quelm::InputCharset>(data[0] / 6 % 3);
  const std::size_t step = 1 + data[1] % 7;
  data += 2;
  size -= 2;
  const std::vector<Event> whole = Decode(family, charset, data, size, size == 0 ? 1 : size);
  if (Decode(family, charset, data, size, step) != whole) std::abort();
  std::size_t quits = 0, breaks = 0;
  for (std::size_t i = 0; i < size; ++i) quits += data[i] == kQuit;
  for (const Event& event : whole) breaks += event.is_break;
  if (breaks != quits) std::abort();
  return 0;
}

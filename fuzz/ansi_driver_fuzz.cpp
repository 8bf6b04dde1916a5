// Any picture through the ANSI driver: the cursor always stays on the page (or
// on the row below it that a cursor-down can reach), nothing outside the page
// is touched, and the page and the driver's own state are the same however the
// bytes are split between calls, down to a byte at a time.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "platform/ansi_driver.h"

namespace {

struct GuardedPage {
  std::uint8_t before[64];
  quelm::TextPage page;
  std::uint8_t after[64];
};

class CountingKeys : public quelm::KeyQueue {
 public:
  void QueueKey(std::uint8_t) override { ++count; }
  int count = 0;
};

void CheckCursor(const quelm::TextPage& page) {
  if (page.column < 0 || page.column >= quelm::kColumns || page.row < 0 ||
      page.row > quelm::kRows) {
    std::abort();
  }
}

void Fill(GuardedPage& g) {
  std::memset(g.before, 0xA5, sizeof g.before);
  std::memset(g.after, 0x5A, sizeof g.after);
  g.page.Fill(quelm::kBlank, quelm::kLightGreyOnBlack);
  g.page.column = 0;
  g.page.row = 0;
}

void CheckGuards(const GuardedPage& g) {
  for (std::uint8_t b : g.before) {
    if (b != 0xA5) std::abort();
  }
  for (std::uint8_t b : g.after) {
    if (b != 0x5A) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static GuardedPage whole, split;
  Fill(whole);
  Fill(split);
  CountingKeys whole_keys, split_keys;
  quelm::AnsiDriver one_call, many_calls;
  one_call.Write(data, size, whole.page, whole_keys);
  CheckCursor(whole.page);
  CheckGuards(whole);
  // The first byte chooses the chunk size for the second run: a byte at a
  // time, the parser alone, or pieces up to the longest the wide paths read.
  constexpr std::size_t kChunks[] = {1, 2, 3, 5, 7, 13, 47, 48, 64, 97};
  const std::size_t chunk = size == 0 ? 1 : kChunks[data[0] % std::size(kChunks)];
  for (std::size_t at = 0; at < size; at += chunk) {
    const std::size_t n = at + chunk <= size ? chunk : size - at;
    many_calls.Write(data + at, n, split.page, split_keys);
    CheckCursor(split.page);
  }
  CheckGuards(split);
  if (whole.page.cells != split.page.cells || whole.page.column != split.page.column ||
      whole.page.row != split.page.row || whole_keys.count != split_keys.count ||
      !one_call.SameStateAs(many_calls)) {
    std::abort();
  }
  return 0;
}

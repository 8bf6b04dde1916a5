// DOS's console output and its ANSI driver, drawing what a child program writes
// onto the text page as they do on an 80 x 25 colour screen.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/text_page.h"

namespace quelm {

// Where the driver puts the keys of its answer to a status request.
class KeyQueue {
 public:
  virtual ~KeyQueue() = default;
  virtual void QueueKey(std::uint8_t code) = 0;
};

class AnsiDriver {
 public:
  // Draws bytes onto the page at the page's cursor and leaves the cursor where
  // the bytes leave it. The driver's own state (attribute, wrap, saved
  // position, a sequence cut short, DOS's column counter) lasts from one call
  // to the next, and from one picture to the next.
  void Write(const std::uint8_t* bytes, std::size_t count, TextPage& page, KeyQueue& keys);

 private:
  // The implementation's own state: plain members, no heap.
};

}  // namespace quelm

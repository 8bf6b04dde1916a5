// A second peer for the ANSI driver: the same rules (DOS's console output and
// its ANSI driver on an 80 x 25 page) written the plain way, one switch per
// byte with the page scrolled as it goes, and no tuning. What the driver gains
// over it is the driver's own tuning; what it gains over libvterm is mostly the
// different job libvterm does. A unit test holds it to the driver's pages.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "console/text_page.h"
#include "platform/ansi_driver.h"

namespace quelm::bench {

class PlainInterpreter {
 public:
  void Write(const std::uint8_t* bytes, std::size_t count, TextPage& page, KeyQueue& keys);

 private:
  void Console(std::uint8_t byte, TextPage& page, KeyQueue& keys);
  void Driver(std::uint8_t byte, TextPage& page, KeyQueue& keys);
  void Draw(std::uint8_t byte, TextPage& page);
  void LineFeed(TextPage& page);
  void Command(std::uint8_t final_byte, TextPage& page, KeyQueue& keys);
  std::uint8_t* Cell(TextPage& page);

  enum { kText, kEscape, kParameters, kQuoted } state_ = kText;
  std::uint8_t attribute_ = 0x07;
  bool wrap_ = true;
  int saved_column_ = 0, saved_row_ = 0;
  std::uint8_t dos_column_ = 0;
  std::uint8_t quote_ = 0;
  std::uint8_t last_ = 0;
  std::array<std::uint8_t, 256> parameters_{};
  std::array<std::uint8_t, 2> below_{};  // a cell on row 25, where nothing shows
};

}  // namespace quelm::bench

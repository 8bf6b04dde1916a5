#include "platform/ansi_driver.h"

namespace quelm {

// A stand-in that draws every byte as a character until the real driver lands.
void AnsiDriver::Write(const std::uint8_t* bytes, std::size_t count, TextPage& page, KeyQueue&) {
  for (std::size_t i = 0; i < count; ++i) {
    if (page.row >= kRows) page.row = kRows - 1;
    page.CharAt(page.column, page.row) = bytes[i];
    if (++page.column == kColumns) {
      page.column = 0;
      if (++page.row == kRows) {
        page.row = kRows - 1;
        page.ScrollUp(kLightGreyOnBlack);
      }
    }
  }
}

}  // namespace quelm

// Any key stream through the line editor: the kept text stays within its
// limit and holds only characters that can be typed, and the cursor stays on
// the page.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "console/console.h"
#include "scripted_port.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quelm::test::ScriptedPort port;
  // Each input byte is a key; 0 takes the next byte as its scan code.
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0 && i + 1 < size) {
      port.Extended(data[++i]);
    } else {
      port.Key(data[i]);
    }
  }
  quelm::Console console(port);
  console.MoveCursor(40, 3);
  try {
    for (;;) {
      quelm::BoundedText<40> note;
      console.ReadLine(note, 40);
      quelm::BoundedText<20> field;
      console.ReadLine(field, 20);
      if (note.size() > 40 || field.size() > 20) std::abort();
      for (char c : note.view()) {
        if (static_cast<std::uint8_t>(c) < 32) std::abort();
      }
    }
  } catch (const quelm::ProgramStop& stop) {
    if (stop.exit_code != 255) std::abort();
  }
  const quelm::TextPage& page = console.page();
  if (page.column < 0 || page.column >= quelm::kColumns || page.row < 0 ||
      page.row >= quelm::kRows) {
    std::abort();
  }
  return 0;
}

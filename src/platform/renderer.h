// The only code that draws on the terminal: it keeps a copy of what the
// terminal shows and sends what changed on the page.
#pragma once

#include <cstdint>

#include "console/text_page.h"
#include "platform/output_buffer.h"

namespace quelm {

enum class ColourMode {
  kSixteen,  // the 16 standard SGR colours, bright foregrounds as 90-97, as xterm takes them
  // The 16 colours as bulletin-board terminals and ANSI.SYS take them: a bright
  // foreground is 30-37 with bold (1), blinking is 5, and only a reset (0) ends
  // either. These terminals take 90-97 as the colour and bold together, and
  // keep the bold through a later 30-37.
  kBoldBright,
  kTrueColour  // the exact VGA palette as 24-bit colour
};

enum class Charset {
  kUtf8,   // every glyph of the code page
  kCp437,  // the code page's own bytes, one a cell, as bulletin boards and their callers take them
  kAscii   // the nearest ASCII character, for a terminal that shows nothing else
};

// xterm, tmux, rxvt, the Linux console and libvterm fill erased cells with the
// background colour in use, which lets a run of blanks go out as one short
// sequence. GNU screen by default erases to the terminal's own background, so
// there every blank is written.
enum class Erasing { kBackgroundColour, kOff };

// The colours the terminal writes in, as the bits of a PC attribute: their
// values and which of them are known. Each colour reads -1 where not known;
// blink also while other attributes (bold, underline) may be on.
struct Pen {
  std::uint8_t value = 0;
  std::uint8_t known = 0;
  int foreground() const { return known & 0x0F ? value & 0x0F : -1; }
  int background() const { return known & 0x70 ? (value >> 4) & 7 : -1; }
  int blink() const { return known & 0x80 ? value >> 7 : -1; }
  bool operator==(const Pen&) const = default;
};

// What the renderer knows of the terminal.
struct ShownScreen {
  ScreenImage cells{};
  bool cells_known = false;
  int column = -1;  // -1 also after writing the last column, where terminals differ
  int row = -1;
  Pen pen;
};

class Renderer {
 public:
  explicit Renderer(ColourMode mode, Charset charset = Charset::kUtf8,
                    Erasing erasing = Erasing::kBackgroundColour)
      : mode_(mode), charset_(charset), erasing_(erasing) {}

  // The next Render repaints every cell: the terminal's contents are unknown,
  // and so are its cursor and colour.
  void Invalidate() { shown_ = ShownScreen{}; }

  // The terminal has only the page's first `rows` rows: nothing is drawn
  // below them, and the cursor shows on the last of them at the lowest.
  // Another number of rows repaints every cell.
  void ShowRows(int rows) {
    if (rows != rows_) Invalidate();
    rows_ = rows;
  }

  // Writes the bytes that bring the terminal from what it shows to the page,
  // the cursor left at the page's cursor.
  void Render(const TextPage& page, OutputBuffer& out);

 private:
  // Scrolls the rows that moved up on the page, where that is shorter.
  void ScrollWherePays(const TextPage& page, OutputBuffer& out);
  // Erases the screen and paints the page when that is shorter; false otherwise.
  bool PaintedByErasing(const TextPage& page, OutputBuffer& out);
  // In 24-bit colour, paints the page one colour at a time when that is
  // shorter; false otherwise.
  bool PaintedByColour(const TextPage& page, OutputBuffer& out);

  ColourMode mode_;
  Charset charset_;
  Erasing erasing_;
  int rows_ = kRows;
  ShownScreen shown_;
};

}  // namespace quelm

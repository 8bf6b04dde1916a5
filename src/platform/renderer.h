// The only code that draws on the terminal: it keeps a copy of what the
// terminal shows and sends what changed on the page.
#pragma once

#include <cstdint>

#include "console/text_page.h"
#include "platform/output_buffer.h"

namespace quelm {

enum class ColourMode {
  kSixteen,    // the 16 standard SGR colours, bright foregrounds as 90-97
  kTrueColour  // the exact VGA palette as 24-bit colour
};

enum class Charset {
  kUtf8,  // every glyph of the code page
  kAscii  // the nearest ASCII character, for a terminal whose locale is not UTF-8
};

class Renderer {
 public:
  explicit Renderer(ColourMode mode, Charset charset = Charset::kUtf8)
      : mode_(mode), charset_(charset) {}

  // The next Render repaints every cell: the terminal's contents are unknown,
  // and so are its cursor and colour.
  void Invalidate() {
    valid_ = false;
    column_ = row_ = attribute_ = -1;
  }

  // Writes the bytes that bring the terminal from what it shows to the page,
  // the cursor left at the page's cursor.
  void Render(const TextPage& page, OutputBuffer& out);

 private:
  void MoveTo(int column, int row, OutputBuffer& out);
  void SetAttribute(std::uint8_t attribute, OutputBuffer& out);

  ColourMode mode_;
  Charset charset_;
  bool valid_ = false;
  ScreenImage shown_{};
  // Where the terminal's cursor and colour are; -1 when unknown.
  int column_ = -1;
  int row_ = -1;
  int attribute_ = -1;
};

}  // namespace quelm

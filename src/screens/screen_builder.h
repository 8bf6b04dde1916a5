// Builds a screen image at compile time from two layers that a person can read
// and edit: the text as it appears (UTF-8, code page 437 characters only) and a
// colour layer with one letter a cell, each letter naming an attribute through a
// legend. Rows are separated by line ends; a row shorter than 80 cells, and a
// missing row, are blank. A cell too many, an unknown letter or a character the
// code page lacks stops the compilation. The legend's first entry colours
// every cell that the colour layer leaves out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/text_page.h"
#include "platform/cp437.h"

namespace quelm {

struct ColourKey {
  char letter;
  std::uint8_t attribute;
};

namespace screen_builder_detail {

inline void LayerFaultAt(int, int) {}

// Reached only when a layer is malformed: the call that cannot be made at compile
// time stops the build, and the compiler's trace of this call shows the reason and
// the layer's row and column, counted from 1 like the screen.
constexpr void LayerError(const char* reason, int row, int column) {
  if (reason != nullptr) LayerFaultAt(row, column);
}

constexpr char32_t NextCodePoint(std::string_view text, std::size_t& i, int row, int column) {
  const auto lead = static_cast<unsigned char>(text[i++]);
  if (lead < 0x80) return lead;
  int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
  char32_t cp = lead & (0x3F >> extra);
  while (extra-- > 0) {
    if (i >= text.size()) LayerError("UTF-8 sequence cut short", row + 1, column + 1);
    cp = (cp << 6) | (static_cast<unsigned char>(text[i++]) & 0x3F);
  }
  return cp;
}

// A raw string literal starts with the line end after R"( : skip it.
constexpr std::string_view Body(std::string_view layer) {
  if (!layer.empty() && layer.front() == '\n') layer.remove_prefix(1);
  return layer;
}

}  // namespace screen_builder_detail

template <std::size_t LegendSize>
consteval ScreenImage MakeScreen(std::string_view text, std::string_view colours,
                                 const ColourKey (&legend)[LegendSize]) {
  using namespace screen_builder_detail;
  ScreenImage image{};
  for (int i = 0; i < kPageBytes; i += 2) {
    image[i] = kBlank;
    image[i + 1] = kLightGreyOnBlack;
  }
  text = Body(text);
  int column = 0, row = 0;
  for (std::size_t i = 0; i < text.size();) {
    const char32_t cp = NextCodePoint(text, i, row, column);
    if (cp == U'\n') {
      ++row;
      column = 0;
      continue;
    }
    const int byte = Cp437FromUnicode(cp);
    if (byte < 0x20) {
      LayerError("a character that the code page lacks, or a control code", row + 1, column + 1);
    }
    if (column >= kColumns || row >= kRows) LayerError("text outside 80 x 25", row + 1, column + 1);
    image[CellOffset(column, row)] = static_cast<std::uint8_t>(byte);
    ++column;
  }
  colours = Body(colours);
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) {
      image[CellOffset(c, r) + 1] = legend[0].attribute;
    }
  }
  column = 0;
  row = 0;
  for (char letter : colours) {
    if (letter == '\n') {
      ++row;
      column = 0;
      continue;
    }
    if (column >= kColumns || row >= kRows)
      LayerError("colour outside 80 x 25", row + 1, column + 1);
    bool known = false;
    for (const ColourKey& key : legend) {
      if (key.letter == letter) {
        image[CellOffset(column, row) + 1] = key.attribute;
        known = true;
        break;
      }
    }
    if (!known) LayerError("a colour letter missing from the legend", row + 1, column + 1);
    ++column;
  }
  return image;
}

}  // namespace quelm

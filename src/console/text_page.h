// The 80 x 25 colour text page: the truth of what the screen shows.
#pragma once

#include <array>
#include <cstdint>

namespace quelm {

inline constexpr int kColumns = 80;
inline constexpr int kRows = 25;
inline constexpr int kPageBytes = kColumns * kRows * 2;

// 25 rows of 80 cells, each a code page 437 character byte followed by an
// attribute byte (bits 0-3 foreground, 4-6 background, 7 blink).
using ScreenImage = std::array<std::uint8_t, kPageBytes>;

inline constexpr std::uint8_t kBlank = 0x20;
inline constexpr std::uint8_t kLightGreyOnBlack = 0x07;

constexpr int CellOffset(int column, int row) {
  return row * kColumns * 2 + column * 2;
}

// The page and the hardware cursor, both 0-based. The row may be 25, one below
// the screen, where the ANSI driver's cursor-down can leave it; nothing shows there.
struct TextPage {
  ScreenImage cells{};
  int column = 0;
  int row = 0;

  std::uint8_t& CharAt(int c, int r) { return cells[CellOffset(c, r)]; }
  std::uint8_t& AttrAt(int c, int r) { return cells[CellOffset(c, r) + 1]; }
  std::uint8_t CharAt(int c, int r) const { return cells[CellOffset(c, r)]; }
  std::uint8_t AttrAt(int c, int r) const { return cells[CellOffset(c, r) + 1]; }

  void Fill(std::uint8_t ch, std::uint8_t attr) {
    for (int i = 0; i < kPageBytes; i += 2) {
      cells[i] = ch;
      cells[i + 1] = attr;
    }
  }
  // Moves rows 1-24 up one and blanks the last row in the given attribute.
  void ScrollUp(std::uint8_t attr) {
    for (int i = 0; i < kPageBytes - kColumns * 2; ++i) cells[i] = cells[i + kColumns * 2];
    for (int c = 0; c < kColumns; ++c) {
      CharAt(c, kRows - 1) = kBlank;
      AttrAt(c, kRows - 1) = attr;
    }
  }
};

// A key as the PC keyboard reports it: the character code, and for a key
// without a character (code 0) the scan code that the next key read returns.
struct PcKey {
  std::uint8_t code = 0;
  std::uint8_t scan = 0;
};

}  // namespace quelm

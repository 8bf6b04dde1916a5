#include "platform/page_window.h"

#include <algorithm>

namespace quelm {

namespace {

constexpr int kLastRow = kRows - 1;

// Blank cells on black look like the terminal's own empty rows.
bool ShowsNothing(const TextPage& page, int row) {
  for (int column = 0; column < kColumns; ++column) {
    const std::uint8_t ch = page.CharAt(column, row);
    const bool blank = ch == 0x00 || ch == kBlank || ch == 0xFF;
    if (!blank || (page.AttrAt(column, row) & 0x70) != 0) return false;
  }
  return true;
}

}  // namespace

int FirstRowInWindow(const TextPage& page) {
  constexpr int kHidden = kRows - kWindowRows;
  // The ANSI driver can leave the cursor below the page: it shows on the last row.
  if (page.row >= kLastRow) return kHidden;
  if (!ShowsNothing(page, kLastRow) && ShowsNothing(page, 0)) return kHidden;
  return 0;
}

void ShowThroughWindow(const TextPage& page, int first_row, TextPage& view) {
  const auto from = page.cells.begin() + CellOffset(0, first_row);
  std::copy(from, from + CellOffset(0, kWindowRows), view.cells.begin());
  view.column = page.column;
  view.row = std::min(page.row - first_row, kWindowRows);
}

}  // namespace quelm

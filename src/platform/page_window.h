// A caller whose screen has 24 rows sees the 80 x 25 page through a window of
// 24 rows that follows what is in use: the page's last row while the cursor
// is on it (a picture's pause prompt) or while it shows something and the top
// row shows nothing, and the top 24 rows otherwise (the menus and the forms,
// whose top rows hold their frames and titles). Nothing is ever written over
// another row.
#pragma once

#include "console/text_page.h"

namespace quelm {

inline constexpr int kWindowRows = kRows - 1;

// The page's row (0-based) that the window's top row shows: 0 or 1.
int FirstRowInWindow(const TextPage& page);

// The page as the window shows it: the window's rows from the top, the cursor
// on its row in the window. The rows below the window are left as they are.
void ShowThroughWindow(const TextPage& page, int first_row, TextPage& view);

}  // namespace quelm

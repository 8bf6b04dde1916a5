/*
 * Checks how a page of 25 rows is shown through a window of 24: first which row the window starts
 * at, then what the view holds. FirstRowInWindow picks 0 or 1 from the cursor and from what the
 * top and bottom rows show, and ShowThroughWindow copies the rows from there.
 */
#include "platform/page_window.h"

#include <gtest/gtest.h>

namespace quelm {
namespace {

TextPage BlankPage() {
  TextPage page;
  page.Fill(kBlank, kLightGreyOnBlack);
  return page;
}

void Write(TextPage& page, int row, const char* text, std::uint8_t attr = kLightGreyOnBlack) {
  for (int column = 0; text[column] != '\0'; ++column) {
    page.CharAt(column, row) = static_cast<std::uint8_t>(text[column]);
    page.AttrAt(column, row) = attr;
  }
}

// The window takes in the last row when the cursor is there, or when the last
// row shows something that the top row's nothing can make room for.
TEST(PageWindow, FollowsWhatIsInUse) {
  struct Case {
    const char* what;
    const char* top;     // the first row's text; "" blank
    const char* bottom;  // the last row's
    std::uint8_t bottom_attr;
    int cursor_row;
    int first_row;
  };
  // Rows count from 0, so a window starting at 0 ends with row 23: a cursor there needs no move,
  // while one on 24 or 25 does.
  const Case cases[] = {
      {"a menu: its prompt mid-page", "Jan. 01 '94", "", kLightGreyOnBlack, 19, 0},
      {"a blank page", "", "", kLightGreyOnBlack, 0, 0},
      {"the pause prompt over a picture", "TOP", "  Press ENTER to continue", kLightGreyOnBlack, 24,
       1},
      {"the cursor one row below the page", "TOP", "", kLightGreyOnBlack, 25, 1},
      {"the cursor on the row above the last", "TOP", "", kLightGreyOnBlack, 23, 0},
      {"a last row drawn under an empty top row", "", "art", kLightGreyOnBlack, 3, 1},
      {"blanks in colour show something", "", " ", 0x10, 3, 1},
      {"blanks in colour on top too", " ", "art", kLightGreyOnBlack, 3, 0},
      {"both rows drawn: the top, where the cursor is", "TOP", "art", kLightGreyOnBlack, 3, 0},
  };
  for (const Case& c : cases) {
    TextPage page = BlankPage();
    // A top text that starts with a blank gets a coloured background, so that the blank counts as
    // something drawn.
    Write(page, 0, c.top, c.top[0] == ' ' ? 0x40 : kLightGreyOnBlack);
    Write(page, kRows - 1, c.bottom, c.bottom_attr);
    page.row = c.cursor_row;
    EXPECT_EQ(FirstRowInWindow(page), c.first_row) << c.what;
  }
}

TEST(PageWindow, ShowsItsRowsFromTheTopWithTheCursorOnItsRow) {
  TextPage page = BlankPage();
  for (int row = 0; row < kRows; ++row) page.CharAt(0, row) = static_cast<std::uint8_t>('A' + row);
  page.column = 25;
  page.row = 24;
  TextPage view;
  // Each row carries its own letter, so the view tells which rows it took: from row 1 it runs from
  // B to Y, from row 0 from A to X. The cursor moves with its row, 24 - 1 = 23, and keeps its
  // column.
  ShowThroughWindow(page, 1, view);
  EXPECT_EQ(view.CharAt(0, 0), 'B');
  EXPECT_EQ(view.CharAt(0, kWindowRows - 1), 'Y');
  EXPECT_EQ(view.column, 25);
  EXPECT_EQ(view.row, kWindowRows - 1);
  ShowThroughWindow(page, 0, view);
  EXPECT_EQ(view.CharAt(0, 0), 'A');
  EXPECT_EQ(view.CharAt(0, kWindowRows - 1), 'X');
  page.row = 3;
  ShowThroughWindow(page, 0, view);
  EXPECT_EQ(view.row, 3);
}

}  // namespace
}  // namespace quelm

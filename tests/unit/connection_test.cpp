#include "platform/connection.h"

#include <gtest/gtest.h>

namespace quelm {
namespace {

TEST(CallerScreen, AGivenSizeWinsThenATerminalsOwnElse80x25) {
  struct Case {
    bool door;
    int given_columns;
    int given_rows;
    bool is_terminal;
    int terminal_columns;
    int terminal_rows;
    int columns;
    int rows;
  };
  const Case cases[] = {
      {false, 0, 0, true, 132, 43, 132, 43},
      {false, 0, 0, true, 80, 24, 80, 24},  // a window really one row short
      {false, 0, 0, true, 0, 0, 80, 25},    // a terminal that does not know
      {true, 0, 0, true, 80, 24, 80, 24},   // a caller's 80 x 24 window, as the board sized it
      {true, 0, 0, true, 100, 24, 100, 24},
      {true, 0, 0, true, 80, 23, 80, 23},  // a caller who really is smaller
      {true, 0, 0, true, 60, 24, 60, 24},
      {true, 0, 0, true, 0, 0, 80, 25},   // a 0 x 0 pseudo-terminal
      {true, 0, 0, false, 0, 0, 80, 25},  // pipes and sockets
      {true, 0, 30, false, 0, 0, 80, 30},
      {true, 0, 24, true, 132, 50, 80, 24},  // the sysop's word over the terminal's
      {false, 100, 0, true, 40, 10, 100, 25},
  };
  for (const Case& c : cases) {
    Connection connection;
    connection.door = c.door;
    connection.columns = c.given_columns;
    connection.rows = c.given_rows;
    const ScreenSize size =
        CallerScreen(connection, c.is_terminal, c.terminal_columns, c.terminal_rows);
    EXPECT_EQ(size.columns, c.columns) << c.terminal_columns << "x" << c.terminal_rows;
    EXPECT_EQ(size.rows, c.rows) << c.terminal_columns << "x" << c.terminal_rows;
  }
}

// DOOR.SYS's screen length: most boards write 24 whatever the caller has, so
// 24 counts as 25, unless the terminal the board made says 24 too (ENiGMA½
// writes the caller's real height and sizes its pseudo-terminal alike).
TEST(CallerScreen, ADropFiles24IsBelievedOnlyWithATerminalOf24) {
  struct Case {
    int drop_file_rows;
    int given_rows;
    bool is_terminal;
    int terminal_columns;
    int terminal_rows;
    int columns;
    int rows;
  };
  const Case cases[] = {
      {24, 0, true, 80, 24, 80, 24},                                 // ENiGMA½'s 80 x 24 caller
      {24, 0, true, 100, 24, 100, 24},                               // the two agree on the rows
      {24, 0, true, 80, 25, 80, 25},                                 // the terminal says otherwise
      {24, 0, true, 132, 50, 80, 25},  {24, 0, true, 0, 0, 80, 25},  // a 0 x 0 pseudo-terminal
      {24, 0, false, 0, 0, 80, 25},    // pipes: nothing to believe it with
      {24, 25, true, 80, 24, 80, 25},  // --rows 25 for a terminal that lies
      {30, 0, true, 80, 24, 80, 30},   // any other length is the drop file's word
      {25, 0, false, 0, 0, 80, 25},
  };
  for (const Case& c : cases) {
    Connection connection;
    connection.door = true;
    connection.drop_file_rows = c.drop_file_rows;
    connection.rows = c.given_rows;
    const ScreenSize size =
        CallerScreen(connection, c.is_terminal, c.terminal_columns, c.terminal_rows);
    EXPECT_EQ(size.columns, c.columns)
        << c.drop_file_rows << " " << c.terminal_columns << "x" << c.terminal_rows;
    EXPECT_EQ(size.rows, c.rows) << c.drop_file_rows << " " << c.terminal_columns << "x"
                                 << c.terminal_rows;
  }
}

// A door's caller with 24 rows sees the page through a window of them; a
// user at a terminal of their own can make it larger, and is asked to.
TEST(CallerScreen, ShowsAllRowsOrAWindowOf24ToADoorsCaller) {
  struct Case {
    bool door;
    ScreenSize screen;
    int rows_shown;
    int smallest_rows;
  };
  const Case cases[] = {
      {true, {80, 25}, 25, 24},  {true, {132, 50}, 25, 24}, {true, {80, 24}, 24, 24},
      {true, {100, 24}, 24, 24}, {true, {80, 23}, 0, 24},   {true, {79, 25}, 0, 24},
      {false, {80, 25}, 25, 25}, {false, {80, 24}, 0, 25},  {false, {60, 30}, 0, 25},
  };
  for (const Case& c : cases) {
    Connection connection;
    connection.door = c.door;
    EXPECT_EQ(RowsShown(connection, c.screen), c.rows_shown)
        << c.door << " " << c.screen.columns << "x" << c.screen.rows;
    EXPECT_EQ(SmallestScreen(connection).columns, 80);
    EXPECT_EQ(SmallestScreen(connection).rows, c.smallest_rows);
  }
}

}  // namespace
}  // namespace quelm

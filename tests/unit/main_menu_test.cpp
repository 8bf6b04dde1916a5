/*
 * Plays scripted keystrokes through the whole program and checks the screen it leaves behind. A
 * table case gives the keys, the picture that should still stand in rows 1 to 18, the cursor and a
 * piece of text. RunScript queues the keys on a ScriptedPort and returns the exit code, the last
 * page presented and the number of unread keys. Rows and columns in the table and in RowText count
 * from 1, while TextPage's cursor and AttrAt count from 0, hence the + 1 in the checks. Separate
 * tests cover the waiting position, the banner's colour and the order of the entries.
 */
#include "shell/main_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screens/screens.h"
#include "scripted_port.h"

namespace quelm {
namespace {

using test::RowText;
using test::ScriptedPort;

// The cases rest on these scan codes being ASCII codes as well: 81 is 'Q', 83 is 'S' and 68 is
// 'D', so PgDn, Del and F10 are expected to act as those letters. The codes 72, 59 and 64 are 'H',
// ';' and '@', which match no menu entry.
constexpr std::uint8_t kPgDn = 81, kDel = 83, kF10 = 68, kUp = 72, kF1 = 59, kF6 = 64;

// A typed key, or an extended key given by its scan code.
struct Key {
  std::uint8_t code;
  std::uint8_t scan;
};
Key K(char c) {
  return {static_cast<std::uint8_t>(c), 0};
}
// The zero code marks an extended key and leaves the scan code as the one thing that tells it
// apart.
Key X(std::uint8_t scan) {
  return {0, scan};
}

struct ChainCase {
  // gtest appends this to the test's name, so it must be unique and free of blanks and dashes.
  const char* name;
  std::vector<Key> keys;
  const ScreenImage* screen;  // the picture under what the handlers wrote last
  int cursor_column, cursor_row;
  const char* text_at_cursor_row;  // text expected on the row of a written line, or ""
  int text_column, text_row;
};

struct Outcome {
  int exit_code;
  TextPage page;
  int keys_left;
};

// A script with too few keys does not hang: the port answers the next read with a Ctrl-Break, the
// program ends with 255, and the case fails on its exit code.
Outcome RunScript(const std::vector<Key>& keys) {
  ScriptedPort port;
  for (const Key& k : keys) port.Key(k.code, k.scan);
  const int exit_code = RunProgram(port);
  return {exit_code, port.last_presented(), static_cast<int>(port.KeysLeft())};
}

class DispatchTest : public ::testing::TestWithParam<ChainCase> {};

TEST_P(DispatchTest, EndsOnTheExpectedScreen) {
  const ChainCase& c = GetParam();
  const Outcome run = RunScript(c.keys);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.keys_left, 0) << "every key of the script is read";
  EXPECT_EQ(run.page.column + 1, c.cursor_column);
  EXPECT_EQ(run.page.row + 1, c.cursor_row);
  // An empty text skips this check, so the 0, 0 that goes with it is never used as a position.
  if (*c.text_at_cursor_row != '\0') {
    // Both column bounds are inclusive: "Exiting..." has 10 characters, so from column 3 it is
    // read up to 3 + 10 - 1 = 12.
    const int length = static_cast<int>(std::string(c.text_at_cursor_row).size());
    EXPECT_EQ(RowText(run.page, c.text_row, c.text_column, c.text_column + length - 1),
              c.text_at_cursor_row);
  }
  // Outside rows 19-23, where the handlers write, the picture is whole.
  for (int row = 1; row <= 18; ++row) {
    TextPage image;
    image.cells = *c.screen;
    EXPECT_EQ(RowText(run.page, row), RowText(image, row)) << "row " << row;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Chains, DispatchTest,
    ::testing::Values(
        ChainCase{"quit_upper", {K('Q')}, &ExitScreen, 1, 24, "Exiting...", 3, 23},
        ChainCase{"quit_lower", {K('q')}, &ExitScreen, 1, 24, "Exiting...", 3, 23},
        ChainCase{"unmatched_keys_redraw",
                  {K('\r'), K(27), K(' '), K('7'), K('N'), K('X'), K(3), K('q')},
                  &ExitScreen,
                  1,
                  24,
                  "Exiting...",
                  3,
                  23},
        ChainCase{"pgdn_is_q", {X(kPgDn)}, &ExitScreen, 1, 24, "Exiting...", 3, 23},
        ChainCase{"arrows_and_f1_to_f6_match_nothing",
                  {X(kUp), X(kF1), X(kF6), K('q')},
                  &ExitScreen,
                  1,
                  24,
                  "Exiting...",
                  3,
                  23},
        ChainCase{"network_then_q_ends_without_banner",
                  {K('d'), K('q')},
                  &NetworkInfoScreen,
                  28,
                  23,
                  "",
                  0,
                  0},
        ChainCase{"f10_is_d", {X(kF10), K('Q')}, &NetworkInfoScreen, 28, 23, "", 0, 0},
        ChainCase{"disclaimer_then_q", {K('T'), K('Q')}, &DisclaimerScreen, 28, 15, "", 0, 0},
        ChainCase{"notice_over_menu",
                  {K('s'), K('q')},
                  &MainMenuScreen,
                  48,
                  21,
                  "Not Implemented Yet",
                  25,
                  19},
        ChainCase{"del_is_s",
                  {X(kDel), K('q')},
                  &MainMenuScreen,
                  48,
                  21,
                  "Press ENTER to Continue",
                  25,
                  21},
        ChainCase{"network_disclaimer_notice_in_one_pass",
                  {K('D'), K('t'), K('s'), K('q')},
                  &DisclaimerScreen,
                  48,
                  21,
                  "Not Implemented Yet",
                  25,
                  19},
        ChainCase{"notice_over_network_page",
                  {K('d'), K('S'), K('Q')},
                  &NetworkInfoScreen,
                  48,
                  21,
                  "Not Implemented Yet",
                  25,
                  19},
        // The notice's 26 blanks wipe columns 25-50 of row 20, and not column 51.
        ChainCase{"notice_blanks_over_network_page",
                  {K('d'), K('S'), K('Q')},
                  &NetworkInfoScreen,
                  48,
                  21,
                  "                          r",
                  25,
                  20},
        ChainCase{"any_key_dismisses_then_menu_again",
                  {K('d'), K('\r'), K('q')},
                  &ExitScreen,
                  1,
                  24,
                  "Exiting...",
                  3,
                  23},
        ChainCase{"viewer_leaves_z_so_the_menu_returns",
                  {K('v'), K('Q'), K('q')},
                  &ExitScreen,
                  1,
                  24,
                  "Exiting...",
                  3,
                  23}),
    [](const auto& info) { return std::string(info.param.name); });

// The "^C" lands where the cursor was waiting, which is how the test learns the position: columns
// 1 to 33 of row 20 still match the menu, and the echo fills 34 and 35. The cursor then stands at
// the start of row 21.
TEST(MainMenu, WaitsAtColumn34Row20) {
  ScriptedPort port;
  const int exit_code = RunProgram(port);  // no keys: the script's end is a Ctrl-Break
  EXPECT_EQ(exit_code, 255);
  TextPage menu;
  menu.cells = MainMenuScreen;
  EXPECT_EQ(RowText(port.last_presented(), 20, 1, 33), RowText(menu, 20, 1, 33));
  EXPECT_EQ(RowText(port.last_presented(), 20, 34, 35), "^C");
  EXPECT_EQ(port.last_presented().row + 1, 21);
  EXPECT_EQ(port.last_presented().column + 1, 1);
}

// Column 2, row 22 counted from 0 is the banner's first letter, at column 3, row 23 in the table
// above.
TEST(MainMenu, ExitBannerRightAfterStartUpIsInTheStartUpColour) {
  const Outcome run = RunScript({K('q')});
  EXPECT_EQ(run.page.AttrAt(2, 22), 0x07);
}

// This reads the same cell as the test before it, so the two together pin down that the banner's
// colour depends on what ran earlier.
TEST(MainMenu, ExitBannerAfterTheNoticeIsWhite) {
  const Outcome run = RunScript({K('s'), K('\r'), K('q')});
  EXPECT_EQ(run.page.AttrAt(2, 22), 0x0F);
}

// The order matters because one pass can run several entries: the table's D, t, s script works as
// each key's entry comes later in this order than the one before. A reordered entry would change
// which keys still match after a handler returns.
TEST(MainMenu, EntriesAreTestedInTheirFixedOrder) {
  int count = 0;
  const MenuEntry* entries = MenuEntries(count);
  std::string order;
  for (int i = 0; i < count; ++i) order.push_back(static_cast<char>(entries[i].upper));
  EXPECT_EQ(order, "OAQVDTS");
  for (int i = 0; i < count; ++i) EXPECT_EQ(entries[i].lower, entries[i].upper - 'A' + 'a');
}

}  // namespace
}  // namespace quelm

/*
 * Feeds scripted keys to a Console and checks both what it returns and what it leaves on its page.
 * A ScriptedPort stands for the caller's keyboard; its keys are queued first and then drawn by
 * GetKey or ReadLine. MoveCursor, RowText and AttrAt count columns and rows from 1, while the
 * page's own row and column count from 0, so an expected row of 1 is the screen's second row. A
 * break and a runtime error both end in a thrown ProgramStop that carries the exit code.
 */
#include "console/console.h"

#include <gtest/gtest.h>

#include <string>

#include "scripted_port.h"

namespace quelm {
namespace {

using test::AttrAt;
using test::RowText;
using test::ScriptedPort;

constexpr char kBs = 8, kCtrlA = 1, kCtrlD = 4, kCtrlF = 6, kCtrlS = 19, kEsc = 27, kCtrlZ = 26;

struct LineCase {
  const char* name;
  std::string previous;  // a line entered before, for Ctrl-D and Ctrl-F
  std::string keys;      // ends with Enter
  // Cuts the text handed back, not the typing or its echo: with a limit of 20, all 30 characters
  // of cut_to_limit still show on the screen.
  int limit;
  std::string kept;
  // Only as many columns as this string has are compared, so the blanks at its end matter: "ab  "
  // proves that an erased third character is gone from the screen too.
  std::string shown;  // row 1 from column 1 after the edit
};

class ReadLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(ReadLineTest, KeepsTextAndEchoes) {
  const LineCase& c = GetParam();
  ScriptedPort port;
  if (!c.previous.empty()) port.Text(c.previous).Key('\r');
  port.Text(c.keys);
  Console console(port);
  BoundedText<40> text;
  // The earlier line goes on row 2 to keep row 1 clear for the edit under test. It must be read by
  // the same console, which remembers it as the template.
  if (!c.previous.empty()) {
    console.MoveCursor(1, 2);
    console.ReadLine(text, c.limit);
  }
  console.MoveCursor(1, 1);
  console.ReadLine(text, c.limit);
  EXPECT_EQ(text.view(), c.kept);
  EXPECT_EQ(RowText(console.page(), 1, 1, static_cast<int>(c.shown.size())), c.shown);
  EXPECT_EQ(console.page().row, 1) << "Enter ends the line with a line end";
  EXPECT_EQ(console.page().column, 0);
}

// Ctrl-D and Ctrl-F copy from the template at the place now reached. After "hello", a typed J
// stands in for the h, two Ctrl-D add e and l for "Jel", and one Ctrl-F adds the whole rest for
// "Jello". Text wiped by Escape can be brought back by Ctrl-F in the same line.
INSTANTIATE_TEST_SUITE_P(
    Editing, ReadLineTest,
    ::testing::Values(
        LineCase{"plain", "", "hello\r", 20, "hello", "hello "},
        LineCase{"backspace", "", std::string("helxy") + kBs + kBs + "lo\r", 20, "hello", "hello "},
        LineCase{"ctrl_s_like_backspace", "", std::string("abc") + kCtrlS + "\r", 20, "ab", "ab  "},
        LineCase{"escape_clears", "", std::string("abc") + kEsc + "xy\r", 20, "xy", "xy  "},
        LineCase{"ctrl_a_clears", "", std::string("abc") + kCtrlA + "z\r", 20, "z", "z   "},
        LineCase{"backspace_on_empty", "", std::string(1, kBs) + "a\r", 20, "a", "a "},
        LineCase{"cut_to_limit", "", "abcdefghijklmnopqrstuvwxyz1234\r", 20, "abcdefghijklmnopqrst",
                 "abcdefghijklmnopqrstuvwxyz1234"},
        LineCase{"controls_ignored", "", std::string("a") + kCtrlZ + "\tb\x02\r", 20, "ab", "ab"},
        LineCase{"ctrl_d_restores_one", "hello", std::string("J") + kCtrlD + kCtrlD + "\r", 20,
                 "Jel", "Jel  "},
        LineCase{"ctrl_f_restores_rest", "hello", std::string("J") + kCtrlF + "\r", 20, "Jello",
                 "Jello"},
        LineCase{"ctrl_f_after_erase", "", std::string("abc") + kEsc + kCtrlF + "\r", 20, "abc",
                 "abc"},
        // The line entered, not the longest typed, is the next line's template.
        LineCase{"ctrl_f_after_a_line_cut_by_backspace", std::string("hello") + kBs + kBs,
                 std::string(1, kCtrlF) + "\r", 20, "hel", "hel  "},
        LineCase{"ctrl_d_without_template", "", std::string(1, kCtrlD) + "x\r", 20, "x", "x "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadLine, HoldsAtMost126CharactersAndDropsTheRestUnechoed) {
  ScriptedPort port;
  // Of the 130 keys, 80 fill row 1 and 46 go on row 2. The last four leave no echo, so column 47
  // stays blank, and Enter is still taken after them.
  port.Text(std::string(130, 'x')).Text("\r");
  Console console(port);
  BoundedText<40> text;
  console.MoveCursor(1, 1);
  console.ReadLine(text, 40);
  EXPECT_EQ(text.size(), 40);
  EXPECT_EQ(RowText(console.page(), 2, 46, 47), "x ")
      << "126 characters from column 1 end at 46 of row 2";
}

// With the line full, a key is dropped; Backspace frees the last place for the next one.
TEST(ReadLine, AFullLineTakesAKeyAgainAfterBackspace) {
  ScriptedPort port;
  port.Text(std::string(126, 'x') + "z" + kBs + "y\r");
  Console console(port);
  BoundedText<40> text;
  console.MoveCursor(1, 1);
  console.ReadLine(text, 40);
  // The z is dropped, so Backspace removes the 126th x and y takes its place. Had z been stored,
  // Backspace would have removed only that, and y would not stand in column 46.
  EXPECT_EQ(RowText(console.page(), 2, 44, 47), "xxy ") << "the 126th place is column 46 of row 2";
}

TEST(ReadLine, IgnoresExtendedKeysAndDropsAPendingSecondCode) {
  ScriptedPort port;
  // Read as plain characters, the scan codes 72 and 75 would be H and K and would turn up in the
  // text. The first is already half read when ReadLine starts, the second arrives whole in the
  // middle of the line.
  port.Extended(72).Text("a").Extended(75).Text("b\r");
  Console console(port);
  EXPECT_EQ(console.GetKey(), 0);  // Up: its scan code 72 now waits
  BoundedText<20> text;
  console.ReadLine(text, 20);
  EXPECT_EQ(text.view(), "ab");
}

TEST(ReadLine, EchoesInTheCurrentColourOnTheBackground) {
  ScriptedPort port;
  port.Text("a\r");
  Console console(port);
  console.SetTextColor(15);
  console.MoveCursor(5, 3);
  BoundedText<20> text;
  console.ReadLine(text, 20);
  EXPECT_EQ(AttrAt(console.page(), 5, 3), 0x0F);
}

TEST(GetKey, ReturnsZeroThenTheScanCodeOfAnExtendedKey) {
  ScriptedPort port;
  port.Extended(79).Text("x");
  Console console(port);
  EXPECT_EQ(console.GetKey(), 0);
  EXPECT_EQ(console.GetKey(), 79);
  EXPECT_EQ(console.GetKey(), 'x');
  // Three calls took two keys from the port, because the console itself held back the scan code
  // between the first call and the second.
  EXPECT_EQ(port.keys_read(), 2);
}

TEST(Console, BreakAtAKeyWaitWritesCaretCAndStopsWith255) {
  ScriptedPort port;
  port.Break().Text("never read");
  Console console(port);
  console.SetTextColor(14);
  console.MoveCursor(34, 20);
  try {
    console.GetKey();
    FAIL() << "no stop";
  } catch (const ProgramStop& stop) {
    EXPECT_EQ(stop.exit_code, 255);
  }
  // The mark is written at the cursor in the current colour, and a line end follows: from screen
  // row 20 the cursor goes to row 21, which the page counts as 20.
  EXPECT_EQ(RowText(console.page(), 20, 34, 35), "^C");
  EXPECT_EQ(AttrAt(console.page(), 34, 20), 0x0E);
  EXPECT_EQ(console.page().column, 0);
  EXPECT_EQ(console.page().row, 20);
  EXPECT_EQ(port.KeysLeft(), 0u) << "the type-ahead is emptied";
}

TEST(Console, BreakNotedDuringOutputStopsAfterTheWrite) {
  ScriptedPort port;
  Console console(port);
  // The break is noted before the write begins, yet all of "abc" comes out before the stop is
  // thrown.
  port.NoteBreak();
  console.MoveCursor(1, 1);
  EXPECT_THROW(console.WriteText("abc"), ProgramStop);
  EXPECT_EQ(RowText(console.page(), 1, 1, 5), "abc^C");
}

TEST(Console, RuntimeStopWritesTheMessageAndCarriesTheErrorNumber) {
  ScriptedPort port;
  Console console(port);
  console.MoveCursor(1, 3);
  try {
    // The address is split into two halves of four hex digits, 0012 and ABCD, and the error number
    // is padded to three digits.
    console.RuntimeStop(5, 0x0012ABCD);
    FAIL();
  } catch (const ProgramStop& stop) {
    EXPECT_EQ(stop.exit_code, 5);
  }
  EXPECT_EQ(RowText(console.page(), 3, 1, 32), "Runtime error 005 at 0012:ABCD. ");
  EXPECT_EQ(console.page().row, 3);
}

TEST(Console, WriteWrapsAtColumn80AndScrollsAtTheLastRowInTheCurrentColour) {
  ScriptedPort port;
  Console console(port);
  console.SetTextColor(12);
  console.MoveCursor(1, 1);
  console.WriteText("top");
  console.MoveCursor(79, 25);
  // The b fills column 80 of the last row, which wraps and scrolls at once, without waiting for
  // another character. So "ab" is found on row 24, and the fresh row 25 is blank in colour 12.
  console.WriteText("ab");
  EXPECT_EQ(RowText(console.page(), 24, 79, 80), "ab");
  EXPECT_EQ(RowText(console.page(), 25), std::string(80, ' '));
  EXPECT_EQ(AttrAt(console.page(), 1, 25), 0x0C);
  EXPECT_NE(RowText(console.page(), 1, 1, 3), "top") << "the top row scrolled away";
  EXPECT_EQ(console.page().row, 24);
  EXPECT_EQ(console.page().column, 0);
}

TEST(Console, SetTextColorKeepsTheBackgroundAndMoveCursorIgnoresPlacesOffTheScreen) {
  ScriptedPort port;
  Console console(port);
  console.SetTextColor(8);
  EXPECT_EQ(console.attribute(), 0x08);
  console.MoveCursor(10, 10);
  // Each of these three moves has one coordinate out of range: column 81, row 26, column 0. None
  // is clipped to the edge or half obeyed, so the cursor stays at 10, 10, which the page counts as
  // 9, 9.
  console.MoveCursor(81, 1);
  console.MoveCursor(1, 26);
  console.MoveCursor(0, 5);
  EXPECT_EQ(console.page().column, 9);
  EXPECT_EQ(console.page().row, 9);
}

}  // namespace
}  // namespace quelm

// The main menu and its ways out, run as a user runs them: the real binary in a
// terminal, keys in, the screen, the terminal's modes and the exit code out.
#include <gtest/gtest.h>

#include "e2e/pty_session.h"

namespace quelm::e2e {
namespace {

constexpr int kLightRed = 12;
constexpr int kWhite = 15;
constexpr int kLightGrey = 7;
constexpr int kBlack = 0;

class MainMenuE2e : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(quelm.WaitForCursor({34, 20})); }

  // Whatever way the program ends, the user's terminal is as it was before.
  void ExpectTerminalRestored() {
    EXPECT_EQ(quelm.ModeChanges(), "");
    EXPECT_TRUE(quelm.Autowrap());
    EXPECT_TRUE(quelm.CursorVisible());
  }

  PtySession quelm;
};

TEST_F(MainMenuE2e, DrawsTheMenuOnTheNormalScreenWithoutScrolling) {
  EXPECT_TRUE(quelm.WaitQuiet());
  EXPECT_EQ(quelm.Text(26, 20, 7), "Select:");
  EXPECT_EQ(quelm.Cursor(), (Place{34, 20}));
  EXPECT_TRUE(quelm.CursorVisible());
  EXPECT_FALSE(quelm.AltScreen());
  EXPECT_EQ(quelm.ScrolledRows(), 0);
}

TEST_F(MainMenuE2e, QuitShowsTheExitBannerAndLeavesItOnScreen) {
  quelm.Send("Q");
  ASSERT_EQ(quelm.WaitExit(), ExitStatus::Code(0));
  EXPECT_EQ(quelm.Text(3, 23, 10), "Exiting...");
  // No colour was set before: the attribute found at start-up, 07h.
  EXPECT_EQ(quelm.CellFgPc(3, 23), kLightGrey);
  EXPECT_EQ(quelm.CellBgPc(3, 23), kBlack);
  EXPECT_EQ(quelm.Cursor(), (Place{1, 24}));
  EXPECT_EQ(quelm.ScrolledRows(), 0);
  ExpectTerminalRestored();
}

TEST_F(MainMenuE2e, NetworkPageDisclaimerAndNoticeChainAndQEndsWithoutTheBanner) {
  quelm.Send("D");
  ASSERT_TRUE(quelm.WaitForCursor({28, 23})) << "the network page";
  quelm.Send("t");
  ASSERT_TRUE(quelm.WaitForCursor({28, 15})) << "the disclaimer";
  quelm.Send("s");
  ASSERT_TRUE(quelm.WaitForCursor({48, 21})) << "the notice";
  quelm.Send("q");
  ASSERT_EQ(quelm.WaitExit(), ExitStatus::Code(0));

  EXPECT_EQ(quelm.Text(25, 19, 19), "Not Implemented Yet");
  EXPECT_EQ(quelm.CellFgPc(25, 19), kLightRed);
  EXPECT_EQ(quelm.Text(25, 20, 26), std::string(26, ' '));
  EXPECT_EQ(quelm.Text(25, 21, 23), "Press ENTER to Continue");
  EXPECT_EQ(quelm.CellFgPc(25, 21), kWhite);
  EXPECT_EQ(quelm.Text(5, 15, 23), "Press ENTER to continue") << "the disclaimer is under it";
  EXPECT_NE(quelm.Text(3, 23, 10), "Exiting...");
  EXPECT_EQ(quelm.Cursor(), (Place{48, 21}));
  ExpectTerminalRestored();
}

TEST_F(MainMenuE2e, PgDnIsReadAsTheScanCodeOfQAndQuits) {
  quelm.Send(keys::kPgDn);
  ASSERT_EQ(quelm.WaitExit(), ExitStatus::Code(0));
  EXPECT_EQ(quelm.Text(3, 23, 10), "Exiting...");
  EXPECT_EQ(quelm.Cursor(), (Place{1, 24}));
  ExpectTerminalRestored();
}

TEST_F(MainMenuE2e, QuitKeyBreaksWithCaretCAfterThePromptAndExitCode255) {
  quelm.Send(keys::kQuit);
  ASSERT_EQ(quelm.WaitExit(), ExitStatus::Code(255));
  EXPECT_EQ(quelm.Text(34, 20, 2), "^C");
  EXPECT_EQ(quelm.Text(26, 20, 7), "Select:") << "the menu stays on screen";
  EXPECT_EQ(quelm.Cursor(), (Place{1, 21}));
  ExpectTerminalRestored();
}

}  // namespace
}  // namespace quelm::e2e

// A door's caller whose window has 24 rows, as the board sized the door's
// terminal from it: the 80 x 25 page seen through a window of 24 rows that
// follows what is in use, through a board that re-encodes the output and
// turns each LF into CR LF. Every row in its place, nothing written over
// another row.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "e2e/pty_session.h"
#include "e2e/quelm_e2e.h"
#include "screens/screens.h"

namespace quelm::e2e {
namespace {

constexpr int kCallerRows = 24;
constexpr Place kMenuPrompt{34, 20};
constexpr Place kViewerPrompt{47, 19};
constexpr char kPause[] = "Press ENTER to continue";

const std::filesystem::path kPicture =
    std::filesystem::path(QUELM_FIXTURES_DIR) / "ansi" / "en_demo_ticker_status_bar.ans";

// The page that typing the picture onto a blank page leaves.
ScreenImage PictureImage() {
  std::ifstream in(std::filesystem::path(kPicture).replace_extension(".page"), std::ios::binary);
  const std::string page{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ScreenImage image{};
  EXPECT_GE(page.size(), image.size());
  std::copy_n(page.begin(), std::min(page.size(), image.size()), image.begin());
  return image;
}

PtyOptions CallerOf24Rows(std::vector<std::string> args) {
  PtyOptions options;
  options.rows = kCallerRows;
  options.board_cp437 = true;
  options.board_line_ends = true;
  options.args = std::move(args);
  return options;
}

// The menus and forms show their top 24 rows; a picture's pause shows rows 2
// to 25, the prompt on the caller's last row, and the menu after it comes
// back whole; the exit banner stays where it was drawn.
TEST(DoorWindow, ACallerOf24RowsSeesEveryPageAndThePausePrompt) {
  PtySession quelm(CallerOf24Rows({"--door"}));
  ASSERT_TRUE(quelm.WaitForCursor(kMenuPrompt));
  ASSERT_TRUE(quelm.WaitUntil([&] { return bool(ShowsImage(quelm, MainMenuScreen, 1, 24)); },
                              "the menu's top 24 rows"));

  quelm.Send("O");
  ASSERT_NO_FATAL_FAILURE(TypeInputs(quelm, kOrderInputs));
  ASSERT_TRUE(quelm.WaitForText(35, 20, kPause));
  EXPECT_TRUE(ShowsImage(quelm, OrderFormScreen, 1, 2));
  quelm.Send("\r");
  ASSERT_TRUE(quelm.WaitUntil([&] { return bool(ShowsImage(quelm, OrderReadMeScreen, 1, 24)); },
                              "the order's read-me"));
  quelm.Send("\r");
  ASSERT_TRUE(quelm.WaitForCursor(kMenuPrompt));

  std::filesystem::copy_file(kPicture, quelm.Folder() / "pic-01.ans");
  quelm.Send("V");
  ASSERT_TRUE(quelm.WaitForCursor(kViewerPrompt));
  ASSERT_TRUE(quelm.WaitUntil([&] { return bool(ShowsImage(quelm, ViewerMenuScreen, 1, 24)); },
                              "the viewer's top 24 rows"));
  quelm.Send("a");
  ASSERT_TRUE(quelm.WaitForText(3, kCallerRows, kPause));
  EXPECT_EQ(quelm.Cursor(), (Place{26, kCallerRows}));
  EXPECT_TRUE(ShowsImage(quelm, PictureImage(), 2, 24, Glyphs::kUnicode, 1));
  EXPECT_EQ(quelm.Text(kCallerRows).substr(25), std::string(55, ' ')) << quelm.Screen();

  quelm.Send("\r");
  ASSERT_TRUE(quelm.WaitForCursor(kViewerPrompt));
  ASSERT_TRUE(quelm.WaitUntil([&] { return bool(ShowsImage(quelm, ViewerMenuScreen, 1, 24)); },
                              "the viewer back whole"));
  quelm.Send("Q");
  ASSERT_TRUE(quelm.WaitForCursor(kMenuPrompt));
  quelm.Send("q");
  ASSERT_EQ(quelm.WaitExit(), ExitStatus::Code(0));
  EXPECT_TRUE(ShowsImage(quelm, ExitScreen, 1, 22));
  EXPECT_EQ(quelm.Cursor(), (Place{1, 24}));
  EXPECT_EQ(quelm.ScrolledRows(), 0);
  EXPECT_TRUE(quelm.NoBareLineFeed());
}

// A DOOR.SYS of 24 rows on the caller's line: the picture's pause must be on
// the caller's last row, not over the picture.
void SeesAPicturesPauseOnTheLastRow(PtyOptions options) {
  char pattern[] = "/tmp/quelm-drop-XXXXXX";
  const std::filesystem::path drop = std::filesystem::path(mkdtemp(pattern)) / "DOOR.SYS";
  std::ofstream(drop, std::ios::binary)
      << "COM1:\r\n57600\r\n8\r\n1\r\n57600\r\nY\r\nY\r\nY\r\nY\r\nBob Caller\r\n"
         "Anywhere\r\n1\r\n1\r\nx\r\n30\r\n1\r\n01/01/99\r\n15360\r\n256\r\nGR\r\n24\r\n";
  options.args = {"--dropfile", "DOOR.SYS"};
  options.copy_in = {drop};
  PtySession quelm(options);
  std::filesystem::remove_all(drop.parent_path());
  ASSERT_TRUE(quelm.WaitForCursor(kMenuPrompt));
  std::filesystem::copy_file(kPicture, quelm.Folder() / "pic-01.ans");
  quelm.Send("V");
  ASSERT_TRUE(quelm.WaitForCursor(kViewerPrompt));
  quelm.Send("a");
  ASSERT_TRUE(quelm.WaitForText(3, kCallerRows, kPause)) << quelm.Screen();
  EXPECT_TRUE(ShowsImage(quelm, PictureImage(), 2, 24, Glyphs::kUnicode, 1));
  EXPECT_EQ(quelm.Text(kCallerRows).substr(25), std::string(55, ' ')) << quelm.Screen();
}

// ENiGMA½ writes the caller's real height on DOOR.SYS's line 21 and sizes the
// door's pseudo-terminal alike: the two together are 24 rows.
TEST(DoorWindow, ADoorSysOf24WithATerminalOf24IsTheWindow) {
  SeesAPicturesPauseOnTheLastRow(CallerOf24Rows({}));
}

// On pipes, which tell no size, a DOOR.SYS 24 alone cannot be believed (most
// boards write it for every caller): the caller's terminal is asked, and its
// 24 rows are the window.
TEST(DoorWindow, ADoorSysOf24OnPipesAsksTheCallersTerminal) {
  PtyOptions options = CallerOf24Rows({});
  options.line = CallerLine::kPipes;
  options.controlling_terminal = false;
  options.stdin_redirect = Redirect::Null();
  options.stdout_redirect = Redirect::Null();
  SeesAPicturesPauseOnTheLastRow(options);
}

struct UnsizedLine {
  const char* name;
  CallerLine line;
  int rows;  // the caller's screen, 80 wide
  bool answers;
  int answer_delay_ms;
  std::vector<std::string> args;
  bool asked;  // the terminal is asked for its size
  int rows_shown;
};

class UnsizedLines : public testing::TestWithParam<UnsizedLine> {};

// A socket or pipes tell nothing of the caller's screen, so the door asks the
// caller's terminal, as boards do at logon: an answer of 24 rows, at once or
// late, gives the window of 24 rows; no answer within a second is 80 x 25.
// The answer is never typed into a field, and the sysop's --rows wins.
TEST_P(UnsizedLines, AskTheCallersTerminalForItsSize) {
  const UnsizedLine& c = GetParam();
  PtyOptions options;
  options.line = c.line;
  options.telnet = c.line == CallerLine::kSocket;
  options.rows = c.rows;
  options.answers = c.answers;
  options.answer_delay = Millis{c.answer_delay_ms};
  options.board_cp437 = true;
  options.controlling_terminal = false;
  options.stdin_redirect = Redirect::Null();
  options.stdout_redirect = Redirect::Null();
  options.args = c.args;
  PtySession quelm(options);
  ASSERT_TRUE(quelm.WaitForCursor(kMenuPrompt));
  quelm.Send("O");
  if (c.answer_delay_ms > 0) {
    // The answer comes while the caller types the first answer.
    ASSERT_TRUE(WaitForInput(quelm, kOrderInputs[0]));
    quelm.Send("Ra");
    ASSERT_TRUE(quelm.WaitUntil([&] { return !quelm.AnswersPending(); }, "the late answer"));
    ASSERT_TRUE(quelm.WaitQuiet());
    quelm.Send("y\r");
    ASSERT_NO_FATAL_FAILURE(TypeInputs(quelm, std::span(kOrderInputs).subspan(1)));
  } else {
    ASSERT_NO_FATAL_FAILURE(TypeInputs(quelm, kOrderInputs));
  }
  ASSERT_TRUE(quelm.WaitForText(35, 20, kPause));
  quelm.Send("\r");
  ASSERT_TRUE(
      quelm.WaitUntil([&] { return bool(ShowsImage(quelm, OrderReadMeScreen, 1, c.rows_shown)); },
                      "the order's read-me"));
  quelm.Send("\r");
  ASSERT_TRUE(quelm.WaitForCursor(kMenuPrompt));
  EXPECT_TRUE(ShowsImage(quelm, MainMenuScreen, 1, c.rows_shown));

  std::filesystem::copy_file(kPicture, quelm.Folder() / "pic-01.ans");
  quelm.Send("V");
  ASSERT_TRUE(quelm.WaitForCursor(kViewerPrompt));
  quelm.Send("a");
  ASSERT_TRUE(quelm.WaitForText(3, c.rows_shown, kPause)) << quelm.Screen();
  const int rows_up = kRows - c.rows_shown;
  EXPECT_TRUE(ShowsImage(quelm, PictureImage(), 1 + rows_up, 24, Glyphs::kUnicode, rows_up));
  EXPECT_EQ(quelm.Output().find("\x1b[6n") != std::string::npos, c.asked);
  quelm.HangUp();
  EXPECT_EQ(quelm.WaitExit(), ExitStatus::Code(255));
  std::string answers;
  std::string seen;
  for (const auto& entry : std::filesystem::directory_iterator(quelm.Folder() / "answers")) {
    seen += entry.path().filename().string() + " ";
    if (!std::filesystem::exists(entry.path() / kOrderFile)) continue;
    std::ifstream in(entry.path() / kOrderFile, std::ios::binary);
    answers.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  EXPECT_EQ(answers, Golden("order_form.golden")) << seen;
}

INSTANTIATE_TEST_SUITE_P(
    Door, UnsizedLines,
    testing::Values(
        UnsizedLine{
            "SocketOf24Answering", CallerLine::kSocket, 24, true, 0, {"--socket", "3"}, true, 24},
        UnsizedLine{
            "PipesOf24AnsweringLate", CallerLine::kPipes, 24, true, 2500, {"--door"}, true, 24},
        UnsizedLine{
            "SocketOf25Answering", CallerLine::kSocket, 25, true, 0, {"--socket", "3"}, true, 25},
        UnsizedLine{
            "SocketNeverAnswering", CallerLine::kSocket, 25, false, 0, {"--socket", "3"}, true, 25},
        UnsizedLine{"PipesToldTheRows",
                    CallerLine::kPipes,
                    25,
                    true,
                    0,
                    {"--door", "--rows", "24"},
                    false,
                    24}),
    [](const testing::TestParamInfo<UnsizedLine>& info) { return std::string(info.param.name); });

// A terminal that answers within the second is waited for: the page is drawn
// once, for the caller's rows, not first for 80 x 25. And only the answer to
// the door's own question sizes it: a later report of the cursor's place (a
// caller's terminal answering some other program) leaves the page as it is.
TEST(UnsizedLine, IsDrawnOnceForTheAnswerAndNoLaterReport) {
  PtyOptions options;
  options.line = CallerLine::kSocket;
  options.telnet = true;
  options.rows = kCallerRows;
  options.answer_delay = Millis{300};
  options.board_cp437 = true;
  options.controlling_terminal = false;
  options.stdin_redirect = Redirect::Null();
  options.stdout_redirect = Redirect::Null();
  options.args = {"--socket", "3"};
  PtySession quelm(options);
  ASSERT_TRUE(quelm.WaitUntil([&] { return !quelm.AnswersPending(); }, "the answer"));
  ASSERT_TRUE(quelm.WaitForCursor(kMenuPrompt));
  ASSERT_TRUE(quelm.WaitQuiet());
  const std::string& output = quelm.Output();
  const std::size_t question = output.find("\x1b[6n");
  ASSERT_NE(question, std::string::npos);
  const std::size_t clear = output.find("\x1b[2J");
  EXPECT_GT(clear, question);
  EXPECT_EQ(output.find("\x1b[2J", clear + 1), std::string::npos) << "the page drawn twice";
  quelm.Send("\x1b[10;40Rt");
  ASSERT_TRUE(quelm.WaitForCursor({28, 15})) << quelm.Screen();
  EXPECT_TRUE(ShowsImage(quelm, DisclaimerScreen, 1, 14));
  quelm.HangUp();
  EXPECT_EQ(quelm.WaitExit(), ExitStatus::Code(255));
}

struct WarnedAt {
  const char* name;
  bool at_a_pictures_pause;  // else at the menu
};

class IdleWarning : public testing::TestWithParam<WarnedAt> {};

// The idle warning goes on the caller's own last row, wherever the window
// stands on the page (the top 24 rows at the menu, rows 2 to 25 at a
// picture's pause), and the next key gives the row back to the page.
TEST_P(IdleWarning, IsOnTheCallersLastRow) {
  PtySession quelm(CallerOf24Rows({"--door", "--idle", "4s"}));
  ASSERT_TRUE(quelm.WaitForCursor(kMenuPrompt));
  ScreenImage page = MainMenuScreen;
  int first_row = 1;
  if (GetParam().at_a_pictures_pause) {
    std::filesystem::copy_file(kPicture, quelm.Folder() / "pic-01.ans");
    quelm.Send("V");
    ASSERT_TRUE(quelm.WaitForCursor(kViewerPrompt));
    quelm.Send("a");
    ASSERT_TRUE(quelm.WaitForText(3, kCallerRows, kPause));
    page = PictureImage();
    first_row = 2;
  }
  ASSERT_TRUE(quelm.WaitForText(1, kCallerRows, " No key for a while"));
  EXPECT_EQ(quelm.CellBgPc(80, kCallerRows), 4) << "the warning fills the row in red";
  EXPECT_TRUE(ShowsImage(quelm, page, first_row, first_row + kCallerRows - 2, Glyphs::kUnicode,
                         first_row - 1))
      << quelm.Screen();
  // The key leaves the picture for the viewer's menu; at the menu it does nothing.
  const ScreenImage& after_key = GetParam().at_a_pictures_pause ? ViewerMenuScreen : MainMenuScreen;
  quelm.Send("x");
  ASSERT_TRUE(quelm.WaitUntil([&] { return bool(ShowsImage(quelm, after_key, 1, kCallerRows)); },
                              "the last row given back"));
  EXPECT_EQ(quelm.WaitExit(), ExitStatus::Code(254));
}

INSTANTIATE_TEST_SUITE_P(DoorWindow, IdleWarning,
                         testing::Values(WarnedAt{"AtTheMenu", false},
                                         WarnedAt{"AtAPicturesPause", true}),
                         [](const testing::TestParamInfo<WarnedAt>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace quelm::e2e

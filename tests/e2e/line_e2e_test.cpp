// What crosses the line between the program and its caller, with a bulletin
// board's part played between them: no bare line feed in a whole session,
// code page 437 read back cell for cell, and keys and characters whose bytes
// a slow link hands on apart.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "e2e/pty_session.h"
#include "e2e/quelm_e2e.h"
#include "screens/screens.h"

namespace quelm::e2e {
namespace {

constexpr Place kMenuPrompt{34, 20};
constexpr Place kViewerPrompt{47, 19};
constexpr char kPause[] = "Press ENTER to continue";
constexpr Millis kSlowLinkGap{120};

std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A picture with box lines and blocks of the upper half of the code page, and
// the page that typing it onto a blank page leaves.
const std::filesystem::path kPicture =
    std::filesystem::path(QUELM_FIXTURES_DIR) / "ansi" / "en_demo_ticker_status_bar.ans";

ScreenImage PictureImage() {
  const std::string page = ReadBytes(std::filesystem::path(kPicture).replace_extension(".page"));
  ScreenImage image{};
  EXPECT_GE(page.size(), image.size());
  std::copy_n(page.begin(), std::min(page.size(), image.size()), image.begin());
  return image;
}

struct BoardCase {
  const char* name;
  bool cp437;
  std::string locale;
};
void PrintTo(const BoardCase& c, std::ostream* out) {
  *out << c.name;
}

class ThroughABoard : public testing::TestWithParam<BoardCase> {
 protected:
  PtyOptions Options() const {
    PtyOptions options;
    options.board_line_ends = true;
    options.board_cp437 = GetParam().cp437;
    options.lang = GetParam().locale;
    return options;
  }
};

// From a window one row short, through the information screens, the order
// form, a picture and the exit banner: every page in place, cell for cell,
// though the board turned each LF into CR LF; and not one bare LF was sent.
TEST_P(ThroughABoard, AWholeSessionKeepsEveryPageInPlaceAndSendsNoBareLineFeed) {
  PtyOptions options = Options();
  options.rows = 24;
  PtySession quelm(options);
  ASSERT_TRUE(quelm.WaitForText(1, 2, "quelm needs 80 x 25"));
  quelm.Resize(80, 25);
  ASSERT_TRUE(quelm.WaitForCursor(kMenuPrompt));
  EXPECT_TRUE(ShowsImage(quelm, MainMenuScreen));

  quelm.Send("D");
  ASSERT_TRUE(quelm.WaitForCursor({28, 23}));
  EXPECT_TRUE(ShowsImage(quelm, NetworkInfoScreen));
  quelm.Send("t");
  ASSERT_TRUE(quelm.WaitForCursor({28, 15}));
  EXPECT_TRUE(ShowsImage(quelm, DisclaimerScreen, 1, 14));
  quelm.Send("s");
  ASSERT_TRUE(quelm.WaitForCursor({48, 21}));
  EXPECT_EQ(quelm.Text(25, 19, 19), "Not Implemented Yet");
  quelm.Send("\r");
  ASSERT_TRUE(quelm.WaitForCursor(kMenuPrompt));

  quelm.Send("O");
  ASSERT_NO_FATAL_FAILURE(TypeInputs(quelm, kOrderInputs));
  ASSERT_TRUE(quelm.WaitForText(35, 20, kPause));
  quelm.Send("\r");
  ASSERT_TRUE(quelm.WaitUntil([&] { return bool(ShowsImage(quelm, OrderReadMeScreen)); },
                              "the order's read-me"));
  EXPECT_EQ(quelm.ReadFile(kOrderFile), Golden("order_form.golden"));
  quelm.Send("\r");
  ASSERT_TRUE(quelm.WaitForCursor(kMenuPrompt));

  std::filesystem::copy_file(kPicture, quelm.Folder() / "pic-01.ans");
  quelm.Send("V");
  ASSERT_TRUE(quelm.WaitForCursor(kViewerPrompt));
  EXPECT_TRUE(ShowsImage(quelm, ViewerMenuScreen));
  quelm.Send("a");
  ASSERT_TRUE(quelm.WaitForText(3, 25, kPause));
  EXPECT_TRUE(ShowsImage(quelm, PictureImage(), 1, 24));
  quelm.Send("\r");
  ASSERT_TRUE(quelm.WaitForCursor(kViewerPrompt));
  quelm.Send("Q");
  ASSERT_TRUE(quelm.WaitForCursor(kMenuPrompt));
  quelm.Send("q");
  ASSERT_EQ(quelm.WaitExit(), ExitStatus::Code(0));
  EXPECT_TRUE(ShowsImage(quelm, ExitScreen, 1, 22));

  EXPECT_TRUE(quelm.NoBareLineFeed());
  EXPECT_EQ(quelm.ScrolledRows(), 0);
  EXPECT_EQ(quelm.ModeChanges(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Boards, ThroughABoard,
    testing::Values(BoardCase{"Utf8CallerOfAUtf8Locale", false, "C.UTF-8"},
                    // The board reads code page 437 from the door, as ENiGMA½ does by
                    // default and Synchronet does for a caller in UTF-8.
                    BoardCase{"CodePage437", true, "en_US.CP437"}),
    [](const testing::TestParamInfo<BoardCase>& info) { return info.param.name; });

// At the main menu an arrow key whose bytes come apart is never Esc and
// letters: "[A" would have opened the application form with its 'A'. Esc
// and the arrow's scan code do nothing there, so the menu stays, and the
// next key is read as ever.
TEST(SlowLinkE2e, AnArrowKeySplitAtTheMenuIsNotTypedAsLetters) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> environment;
  };
  const Case cases[] = {
      {"a local terminal", {}},
      {"over ssh", {{"SSH_CONNECTION", "192.0.2.7 50022 192.0.2.1 22"}}},
      {"ESCDELAY set short", {{"ESCDELAY", "10"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtyOptions options;
    options.extra_env = c.environment;
    PtySession quelm(options);
    ASSERT_TRUE(quelm.WaitForCursor(kMenuPrompt));
    for (std::string_view key : {keys::kUp, keys::kRight, std::string_view("\x1bOA")}) {
      quelm.SendApart(key, kSlowLinkGap);
    }
    quelm.Send("D");
    ASSERT_TRUE(quelm.WaitForCursor({28, 23})) << "the menu read the D";
    EXPECT_FALSE(quelm.FileExists(kApplicationFile));
    quelm.Send("q");
    EXPECT_EQ(quelm.WaitExit(), ExitStatus::Code(0));
  }
}

// The city of the application typed as é must arrive as é (82h) in the form
// file however its bytes come: a UTF-8 character split by the link, code
// page 437 from a board's caller, or behind an old X10 mouse report, whose
// three bytes are not typed.
TEST(SlowLinkE2e, ACharacterInAnAnswerArrivesWholeHoweverItsBytesCome) {
  struct Case {
    const char* name;
    std::string locale;
    std::string before;
    std::string apart;
  };
  const Case cases[] = {
      {"UTF-8 split", "C.UTF-8", "Montr", "\xc3\xa9"},
      {"code page 437", "en_US.CP437", "Montr\x82", ""},
      {"after a mouse report", "C.UTF-8", "Montr\x1b[M !!", "\xc3\xa9"},
  };
  const std::string golden = Golden("application_form.golden");
  constexpr int kCity = 7;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtyOptions options;
    options.lang = c.locale;
    PtySession quelm(options);
    ASSERT_TRUE(quelm.WaitForCursor(kMenuPrompt));
    quelm.Send("A");
    ASSERT_NO_FATAL_FAILURE(TypeInputs(quelm, std::span(kApplicationInputs).first(kCity)));
    ASSERT_TRUE(WaitForInput(quelm, kApplicationInputs[kCity]));
    quelm.Send(c.before);
    quelm.SendApart(c.apart, kSlowLinkGap);
    quelm.Send("al\r");
    ASSERT_TRUE(WaitForInput(quelm, kApplicationInputs[kCity + 1]));
    EXPECT_EQ(quelm.ReadFile(kApplicationFile), FirstLines(golden, kCity + 1));
  }
}

}  // namespace
}  // namespace quelm::e2e

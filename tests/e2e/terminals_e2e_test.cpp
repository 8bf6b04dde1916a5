// The terminals the program meets: windows too small for the page, 24-bit and
// 16-colour output, and the locales that name how characters go out.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <regex>
#include <span>
#include <string>

#include "e2e/pty_session.h"
#include "e2e/quelm_e2e.h"
#include "screens/screens.h"

namespace quelm::e2e {
namespace {

constexpr Place kMenuPrompt{34, 20};

bool ShowsSizeNotice(const PtySession& quelm) {
  const std::string screen = quelm.Screen();
  return screen.find("80 x 25") != std::string::npos && screen.find("Select:") == std::string::npos;
}

TEST(TerminalsE2e, AWindowTooSmallShowsTheNoticeAndThePageWhenItGrows) {
  struct Size {
    int cols;
    int rows;
  };
  for (const Size size : {Size{79, 25}, Size{80, 24}, Size{60, 20}}) {
    SCOPED_TRACE(testing::Message() << size.cols << " x " << size.rows);
    PtyOptions options;
    options.cols = size.cols;
    options.rows = size.rows;
    PtySession quelm(options);
    ASSERT_TRUE(quelm.WaitUntil([&] { return ShowsSizeNotice(quelm); }, "the notice"));
    EXPECT_NE(quelm.Screen().find("larger"), std::string::npos) << quelm.Screen();

    quelm.Resize(80, 25);
    ASSERT_TRUE(quelm.WaitForCursor(kMenuPrompt));
    EXPECT_TRUE(ShowsImage(quelm, MainMenuScreen));
    quelm.Send("Q");
    EXPECT_EQ(quelm.WaitExit(), ExitStatus::Code(0));
  }
}

// Shrunk while an answer is half typed: the form, its echoes and the typed
// characters come back cell for cell, and the answer goes on.
TEST(TerminalsE2e, AFormComesBackWholeAfterTheWindowWasTooSmall) {
  PtySession quelm;
  ASSERT_TRUE(quelm.WaitForCursor(kMenuPrompt));
  quelm.Send("O");
  ASSERT_NO_FATAL_FAILURE(TypeInputs(quelm, std::span(kOrderInputs).first(3)));
  ASSERT_TRUE(WaitForInput(quelm, kOrderInputs[3]));
  for (std::string_view key : SplitKeys("(61")) quelm.Send(key);
  ASSERT_TRUE(quelm.WaitForCursor({51, 16}));
  ASSERT_TRUE(quelm.WaitQuiet());
  const ScreenShot before = TakeScreenShot(quelm);

  quelm.Resize(60, 20);
  ASSERT_TRUE(quelm.WaitUntil([&] { return ShowsSizeNotice(quelm); }, "the notice"));
  quelm.Resize(80, 25);
  ASSERT_TRUE(quelm.WaitUntil([&] { return bool(SameScreen(before, quelm)); }, "the form"))
      << SameScreen(before, quelm).message();

  for (std::string_view key : SplitKeys("3)555-0142\r")) quelm.Send(key);
  ASSERT_TRUE(WaitForInput(quelm, kOrderInputs[4]));
  EXPECT_EQ(quelm.Text(18, 7, 14), " (613)555-0142");
  EXPECT_EQ(quelm.CellFgPc(31, 7), kDarkGrey);
  EXPECT_EQ(quelm.ReadFile(kOrderFile), FirstLines(Golden("order_form.golden"), 4));
}

struct ColourCase {
  const char* name;
  bool truecolor;
  // The emulator's own 16 colours are left as they are for 24-bit output, so
  // that every colour read back is the one the program sent.
  bool vga_palette;
  // Patterns: how dark grey is sent, and a colour of the other kind of output.
  // The renderer sends only what changes, so either may share its SGR.
  const char* dark_grey;
  const char* never_sent;
  // A door's caller, whose bulletin-board terminal reads 90-97 as bold that
  // later colours keep: bright is bold there, on a dark colour.
  bool door = false;
};
void PrintTo(const ColourCase& c, std::ostream* out) {
  *out << c.name;
}

class Colours : public testing::TestWithParam<ColourCase> {
 protected:
  PtyOptions Options() const {
    PtyOptions options;
    options.truecolor = GetParam().truecolor;
    options.vga_palette = GetParam().vga_palette;
    if (GetParam().door) {
      options.args = {"--door"};
      options.board_cp437 = true;
    }
    return options;
  }
};

// The menu and the exit banner, with the most colours of the program's own
// screens, backgrounds included.
TEST_P(Colours, TheScreensReadBackAsThePcColours) {
  PtySession quelm(Options());
  ASSERT_TRUE(quelm.WaitForCursor(kMenuPrompt));
  EXPECT_TRUE(ShowsImage(quelm, MainMenuScreen));
  quelm.Send("Q");
  ASSERT_EQ(quelm.WaitExit(), ExitStatus::Code(0));
  EXPECT_TRUE(ShowsImage(quelm, ExitScreen, 1, 22));
  EXPECT_TRUE(std::regex_search(quelm.Output(), std::regex(GetParam().dark_grey)));
  EXPECT_FALSE(std::regex_search(quelm.Output(), std::regex(GetParam().never_sent)));
}

// Brown is the PC's AA5500h, not the terminal's dark yellow, beside yellow.
TEST_P(Colours, APicturesBrownIsThePcsBrown) {
  PtySession quelm(Options());
  std::ofstream(quelm.Folder() / "pic-01.ans", std::ios::binary) << "\x1b[2J\x1b[0;33mB\x1b[1;33mY";
  ASSERT_TRUE(quelm.WaitForCursor(kMenuPrompt));
  quelm.Send("V");
  ASSERT_TRUE(quelm.WaitForCursor({47, 19}));
  quelm.Send("A");
  ASSERT_TRUE(quelm.WaitForText(3, 25, "Press ENTER to continue"));
  EXPECT_EQ(quelm.Text(1, 1, 2), "BY") << quelm.Screen();
  EXPECT_EQ(quelm.CellFg(1, 1), (Rgb{0xAA, 0x55, 0x00}));
  EXPECT_EQ(quelm.CellFg(2, 1), (Rgb{0xFF, 0xFF, 0x55}));
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, Colours,
    testing::Values(ColourCase{"TrueColour", true, false, R"(\x1b\[([0-9;]*;)?38;2;85;85;85[;m])",
                               R"(\x1b\[([0-9;]*;)?9[0-7][;m])"},
                    ColourCase{"SixteenColours", false, true, R"(\x1b\[([0-9;]*;)?90[;m])",
                               "38;2;"},
                    ColourCase{"DoorOnTruecolour", true, true, R"(\x1b\[([0-9;]*;)?30;1[;m])",
                               R"(\x1b\[([0-9;]*;)?(9[0-7]|38|22|25)(;[0-9;]*)?m)", true}),
    [](const testing::TestParamInfo<ColourCase>& info) { return info.param.name; });

// The locale's code set decides how characters go out: UTF-8 unless one is
// named outright, so that the C locale of a cron job or a container still
// gets the code page's glyphs. A named 8-bit code set gets the nearest ASCII
// character to each, in the picture's colours.
TEST(TerminalsE2e, TheLocaleNamesTheCharacters) {
  struct Case {
    std::map<std::string, std::string> environment;
    Glyphs glyphs;
  };
  const Case cases[] = {
      {{}, Glyphs::kUnicode},
      {{{"LANG", "C"}}, Glyphs::kUnicode},
      {{{"LC_ALL", "POSIX"}, {"LANG", "en_US.ISO-8859-1"}}, Glyphs::kUnicode},
      {{{"LANG", "en_US.ISO-8859-1"}}, Glyphs::kAscii},
      {{{"LC_CTYPE", "C.ASCII"}, {"LANG", "C.UTF-8"}}, Glyphs::kAscii},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.environment));
    PtyOptions options;
    options.lang = "";
    options.extra_env = c.environment;
    PtySession quelm(options);
    ASSERT_TRUE(quelm.WaitForCursor(kMenuPrompt));
    ASSERT_TRUE(quelm.WaitQuiet());
    EXPECT_TRUE(ShowsImage(quelm, MainMenuScreen, 1, kRows, c.glyphs));
    if (c.glyphs == Glyphs::kUnicode) {
      EXPECT_EQ(quelm.Text(23, 18, 4), "\u250C\u2500\u2500\u2500");
      continue;
    }
    for (const Place corner : {Place{23, 18}, Place{56, 18}, Place{23, 22}, Place{56, 22}}) {
      EXPECT_EQ(quelm.CellChar(corner.col, corner.row), U'+') << testing::PrintToString(corner);
    }
    EXPECT_EQ(quelm.Text(24, 18, 4), "----");
    EXPECT_EQ(quelm.Text(23, 19, 1), "|");
    EXPECT_EQ(quelm.Text(15, 13, 16), "(O)rder a Screen");
    for (unsigned char byte : quelm.Output()) ASSERT_LT(byte, 0x80) << "a byte beyond ASCII sent";
  }
}

}  // namespace
}  // namespace quelm::e2e

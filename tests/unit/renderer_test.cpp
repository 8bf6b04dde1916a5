// The renderer's colours as the two kinds of terminal read them: xterm and its
// kind take 90-97 as bright and 30-37 as dark again; a bulletin board's caller's
// terminal keeps bold (and blink) on until a reset, so that each colour change
// there must say everything the cell needs.
#include "platform/renderer.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/bold_bright_terminal.h"

namespace quelm {
namespace {

constexpr int kSgrFromPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void Collect(void* bytes, const char* data, std::size_t count) {
  static_cast<std::string*>(bytes)->append(data, count);
}

// A renderer in 16 colours and code page 437, and what it sent for the last page.
struct Drawn {
  std::string bytes;
  OutputBuffer out{&Collect, &bytes};
  Renderer renderer{ColourMode::kSixteen, Charset::kCp437};

  const std::string& Page(const TextPage& page) {
    bytes.clear();
    renderer.Render(page, out);
    out.Flush();
    return bytes;
  }
};

// The letters A, B, C... along the top row, each in its colours, on a
// terminal whose cells and pen are not known yet.
std::string Render(ColourMode mode, const std::vector<std::uint8_t>& colours) {
  TextPage page;
  page.Fill(kBlank, 0x07);
  for (std::size_t i = 0; i < colours.size(); ++i) {
    page.CharAt(static_cast<int>(i), 0) = static_cast<std::uint8_t>('A' + i);
    page.AttrAt(static_cast<int>(i), 0) = colours[i];
  }
  std::string bytes;
  OutputBuffer out(&Collect, &bytes);
  Renderer renderer(mode, Charset::kCp437);
  renderer.Render(page, out);
  out.Flush();
  return bytes;
}

// The bulletin-board terminal's absolute SGR in force at each letter written.
std::map<char, std::string> PenAtEachLetter(const std::string& absolute) {
  std::map<char, std::string> pens;
  std::string pen;
  for (std::size_t i = 0; i < absolute.size(); ++i) {
    if (absolute[i] == '\x1b') {
      const std::size_t end = absolute.find_first_of("ABCDEFGHJKLMXm", i + 2);
      if (absolute[end] == 'm') pen = absolute.substr(i, end + 1 - i);
      i = end;
    } else if (absolute[i] >= 'A' && absolute[i] <= 'Z') {
      pens[absolute[i]] = pen;
    }
  }
  return pens;
}

std::string AbsoluteSgrOf(std::uint8_t colours) {
  const int foreground = colours & 0x0F;
  return "\x1b[0;" + std::to_string((foreground & 8 ? 90 : 30) + kSgrFromPc[foreground & 7]) + ";" +
         std::to_string(40 + kSgrFromPc[(colours >> 4) & 7]) + (colours & 0x80 ? ";5" : "") + "m";
}

// Each case ends something that a bulletin-board terminal keeps: bold after a
// bright colour, blink, or both; or keeps it on purpose.
const std::vector<std::vector<std::uint8_t>> kColourRuns = {
    {0x0F, 0x07},                    // bright white, then grey
    {0x09, 0x01, 0x09},              // bright blue, dark blue, bright again
    {0x08, 0x0C, 0x04},              // dark grey, bright red, red
    {0x8E, 0x0E, 0x06},              // blinking yellow, steady, brown
    {0x9F, 0x17, 0x4A, 0x42, 0xC2},  // on blue and red backgrounds
    {0x07, 0x0F, 0x0B, 0x03},        // bright on top of dark, bright to bright
};

TEST(Renderer, ABulletinBoardTerminalShowsEveryCellInItsColours) {
  for (const auto& run : kColourRuns) {
    SCOPED_TRACE(testing::PrintToString(run));
    BoldBrightTerminal terminal;
    const std::string bytes = Render(ColourMode::kBoldBright, run);
    const auto pens = PenAtEachLetter(terminal.Filter(bytes.data(), bytes.size()));
    for (std::size_t i = 0; i < run.size(); ++i) {
      EXPECT_EQ(pens.at(static_cast<char>('A' + i)), AbsoluteSgrOf(run[i])) << "cell " << i;
    }
    // Only what ANSI.SYS knows too: no 90-97, 22 or 25.
    EXPECT_EQ(terminal.NotShared(), "");
  }
}

// The local terminal's bytes stay as xterm takes them: bright as 90-97, back
// to dark with 30-37 alone, blink ended with 25.
TEST(Renderer, AnXtermGetsBrightAs90To97) {
  struct Case {
    std::vector<std::uint8_t> colours;
    const char* sent;
  };
  const Case cases[] = {
      {{0x0F, 0x07}, "\x1b[97mA\x1b[37mB"},
      {{0x8E, 0x0E, 0x06}, "\x1b[93;5mA\x1b[25mB\x1b[33mC"},
      // Steady again with both colours new: a reset is shorter than 25.
      {{0x9F, 0x42}, "A\x1b[0;32;41mB"},
  };
  for (const Case& c : cases) {
    EXPECT_NE(Render(ColourMode::kSixteen, c.colours).find(c.sent), std::string::npos)
        << testing::PrintToString(Render(ColourMode::kSixteen, c.colours));
  }
}

// The cursor goes from one cell to another by the shortest way there (writing
// over the cells on the way where that is shorter still); of ways as short,
// CUP before CNL, CHA before CUB and CUF, CUB before backspaces. A row is
// changed only by CUD, CUU, CNL and CUP, never by a line feed.
TEST(Renderer, TheCursorTakesTheShortestWay) {
  struct Case {
    int from_column, from_row, to_column, to_row;
    const char* move;
  };
  const Case cases[] = {
      {40, 5, 37, 5, "\b\b\b"},  {40, 5, 36, 5, "\x1b[4D"},    {40, 5, 33, 5, "\x1b[7D"},
      {10, 5, 6, 5, "\x1b[7G"},  {10, 5, 0, 5, "\r"},          {12, 8, 70, 8, "\x1b[71G"},
      {60, 8, 69, 8, "\x1b[9C"}, {10, 5, 12, 5, "  "},         {10, 5, 10, 6, "\x1b[B"},
      {10, 5, 10, 2, "\x1b[3A"}, {40, 10, 0, 12, "\x1b[2E"},   {10, 5, 0, 7, "\x1b[8H"},
      {40, 12, 0, 0, "\x1b[H"},  {5, 20, 70, 3, "\x1b[4;71H"}, {30, 2, 75, 24, "\x1b[25;76H"},
      {10, 5, 0, 6, "\x1b[E"},   {40, 5, 9, 5, "\x1b[10G"},    {10, 5, 13, 5, "   "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.from_column << "," << c.from_row << " to " << c.to_column << "," << c.to_row);
    // A letter in the pen's colours keeps the pen known; the cursor waits at `from`.
    TextPage page;
    page.Fill(kBlank, 0x07);
    page.CharAt(0, 0) = 'A';
    page.column = c.from_column;
    page.row = c.from_row;
    Drawn drawn;
    drawn.Page(page);
    page.CharAt(c.to_column, c.to_row) = 'X';
    page.column = c.to_column < kColumns - 1 ? c.to_column + 1 : c.to_column;
    page.row = c.to_row;
    const std::string& bytes = drawn.Page(page);
    EXPECT_EQ(bytes, std::string(c.move) + "X") << testing::PrintToString(bytes);
  }
}

// Blanks that replace text are erased with ECH, or with EL at the end of a
// row, where that and the move on after it are shorter than writing spaces.
TEST(Renderer, ARunOfBlanksIsErasedWhereThatIsShorter) {
  struct Case {
    std::vector<int> text;  // columns of row 5 that held a letter and now blank
    int letter_after;       // where an X is written afterwards, or -1
    int cursor_after;       // the cursor waits at the first letter before
    const char* bytes;
  };
  const Case cases[] = {
      {{20, 21, 22, 23, 24, 25, 26, 27, 28}, 30, 31, "\x1b[9X\x1b[31GX"},
      {{60, 79}, -1, 60, "\x1b[K"},
      {{60}, -1, 60, " \b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    TextPage page;
    page.Fill(kBlank, 0x07);
    for (int column : c.text) page.CharAt(column, 5) = 'a';
    page.column = c.text[0];
    page.row = 5;
    Drawn drawn;
    drawn.Page(page);
    for (int column : c.text) page.CharAt(column, 5) = kBlank;
    if (c.letter_after >= 0) page.CharAt(c.letter_after, 5) = 'X';
    page.column = c.cursor_after;
    const std::string& bytes = drawn.Page(page);
    EXPECT_EQ(bytes, c.bytes) << testing::PrintToString(bytes);
  }
}

// Over a full screen, a page that is mostly one background is erased in it
// first: then only its other cells are painted, and the top left corner, which
// erasing leaves alone, only where it shows otherwise.
TEST(Renderer, AnErasedPagePaintsOnlyWhatIsNotItsBackground) {
  TextPage page;
  page.Fill('x', 0x07);
  page.CharAt(0, 0) = 'A';
  Drawn drawn;
  drawn.Page(page);
  page.Fill(kBlank, 0x17);
  page.CharAt(0, 0) = 'A';
  page.AttrAt(0, 0) = 0x07;
  page.CharAt(10, 5) = 'H';
  page.CharAt(11, 5) = 'i';
  page.AttrAt(10, 5) = page.AttrAt(11, 5) = 0x1F;
  for (int column = 30; column < 40; ++column) page.AttrAt(column, 7) = 0x47;
  page.column = 12;
  page.row = 5;
  const std::string& bytes = drawn.Page(page);
  // The A is the way from the corner to where erasing starts.
  EXPECT_EQ(bytes, "A\x1b[44m\x1b[J\x1b[6;11H\x1b[97mHi\x1b[8;31H\x1b[41m\x1b[10X\x1b[6;13H")
      << testing::PrintToString(bytes);
}

// The screen is erased in the background of most of the page's blanks,
// counted over every row and every column.
TEST(Renderer, TheScreenIsErasedInTheBackgroundOfMostOfThePagesBlanks) {
  struct Case {
    const char* name;
    bool (*on_blue)(int column, int row);  // else on black, or not blank
    bool (*on_black)(int column, int row);
  };
  const Case cases[] = {
      // 960 blanks on black, 1040 on blue: the last row decides.
      {"rows", [](int, int row) { return row >= 12; }, [](int, int row) { return row < 12; }},
      // 600 blanks on blue in the odd columns, 400 on black in the even ones.
      {"columns", [](int column, int row) { return column % 2 == 1 && row < 15; },
       [](int column, int row) { return column % 2 == 0 && row < 10; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextPage page;
    page.Fill('A', 0x07);
    Drawn drawn;
    drawn.Page(page);
    page.Fill('x', 0x07);
    for (int row = 0; row < kRows; ++row) {
      for (int column = 0; column < kColumns; ++column) {
        if (c.on_blue(column, row))
          page.CharAt(column, row) = kBlank, page.AttrAt(column, row) = 0x17;
        if (c.on_black(column, row)) page.CharAt(column, row) = kBlank;
      }
    }
    const std::string& bytes = drawn.Page(page);
    EXPECT_NE(bytes.find("\x1b[44m\x1b[J"), std::string::npos) << testing::PrintToString(bytes);
  }
}

// Where the charset shows two bytes as the same character, a cell changed from
// one to the other is not sent again; one that shows otherwise is.
TEST(Renderer, BytesShownAsTheSameCharacterAreNotSentAgain) {
  struct Case {
    Charset charset;
    std::uint8_t before, after;
    std::uint8_t attribute_after;
    bool sent;
  };
  const Case cases[] = {
      {Charset::kAscii, 0xC4, '-', 0x07, false},  // a box line goes out as '-'
      {Charset::kAscii, 0xC4, '-', 0x0E, true},   // in another colour
      {Charset::kAscii, 0xC4, '=', 0x07, true},
      {Charset::kCp437, 0x07, 0xF9, 0x07, false},  // the bell's bullet goes out as the bullet
      {Charset::kCp437, 0x07, 0xFA, 0x07, true},
      {Charset::kUtf8, 0x00, 0xFF, 0x0E, false},  // both blank, on the same background
      {Charset::kUtf8, 0x00, 0xFF, 0x17, true},
      {Charset::kUtf8, 0xC4, '-', 0x07, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::vector<int>{c.before, c.after}));
    std::string bytes;
    OutputBuffer out(&Collect, &bytes);
    Renderer renderer(ColourMode::kSixteen, c.charset);
    TextPage page;
    page.Fill('x', 0x07);
    page.CharAt(5, 3) = c.before;
    renderer.Render(page, out);
    out.Flush();
    bytes.clear();
    page.CharAt(5, 3) = c.after;
    page.AttrAt(5, 3) = c.attribute_after;
    renderer.Render(page, out);
    out.Flush();
    EXPECT_EQ(!bytes.empty(), c.sent) << testing::PrintToString(bytes);
  }
}

// Renderers of different colour modes in one program each send their own
// colour sequences for the same change of colour.
TEST(Renderer, EachColourModeSendsItsOwnColours) {
  const std::vector<std::uint8_t> colours = {0x0C, 0x1A};
  const std::string sixteen = Render(ColourMode::kSixteen, colours);
  const std::string true_colour = Render(ColourMode::kTrueColour, colours);
  const std::string bold_bright = Render(ColourMode::kBoldBright, colours);
  EXPECT_NE(sixteen.find("91"), std::string::npos) << testing::PrintToString(sixteen);
  EXPECT_NE(true_colour.find("38;2;255;85;85"), std::string::npos)
      << testing::PrintToString(true_colour);
  EXPECT_NE(bold_bright.find("31;1"), std::string::npos) << testing::PrintToString(bold_bright);
  EXPECT_EQ(Render(ColourMode::kSixteen, colours), sixteen);
}

}  // namespace
}  // namespace quelm

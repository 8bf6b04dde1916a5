// The renderer's output read back by a real terminal emulator: whatever the
// page holds, and whatever the terminal showed before, the terminal ends up
// showing the page, cell for cell and colour for colour (a blank shows only its
// background). The bytes are also read by a small checker of the rules that
// no emulator enforces: no relative move or erase while the cursor's column is
// not known, no line feed at all (a bulletin board turns each into CR LF),
// only the sequences every supported terminal has, and lines deleted and
// inserted only for a terminal that is not a bulletin board's caller's. A
// bulletin board's caller's terminal reads colours its own way
// (support/bold_bright_terminal.h), and the page must show the same there.
#include <gtest/gtest.h>
#include <vterm.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <random>
#include <regex>
#include <string>
#include <utility>

#include "e2e/pty_session.h"
#include "platform/cp437.h"
#include "platform/renderer.h"
#include "support/bold_bright_terminal.h"

namespace quelm {
namespace {

constexpr std::uint32_t kVga[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                    0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                    0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
// SGR's colour numbers for the PC's 0-7.
constexpr int kSgrFromPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

bool IsBlank(std::uint8_t ch) {
  return ch == 0x00 || ch == 0x20 || ch == 0xFF;
}

class Emulator {
 public:
  // cp437: the bytes are the code page's, as a caller's terminal under a
  // bulletin board takes them, and are read through the code page.
  // bold_bright: colours are read as such a caller's terminal reads them.
  explicit Emulator(bool cp437 = false, int rows = kRows, bool bold_bright = false)
      : vt_(vterm_new(rows, kColumns)), cp437_(cp437), bold_bright_(bold_bright) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    static const VTermScreenCallbacks callbacks = [] {
      VTermScreenCallbacks c{};
      c.sb_pushline = &Emulator::PushLine;
      return c;
    }();
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    vterm_screen_reset(screen_, 1);
    // The terminal port switches autowrap off before the first page.
    Write("\x1b[?7l");
  }
  ~Emulator() { vterm_free(vt_); }
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  static void Feed(void* self, const char* bytes, std::size_t count) {
    auto* e = static_cast<Emulator*>(self);
    e->output.append(bytes, count);
    std::string passed(bytes, count);
    if (e->bold_bright_) passed = e->board_terminal.Filter(bytes, count);
    if (!e->cp437_) {
      vterm_input_write(e->vt_, passed.data(), passed.size());
      return;
    }
    for (const char c : passed) {
      char utf8[3];
      const auto byte = static_cast<std::uint8_t>(c);
      const int length = byte < 0x80 ? (utf8[0] = c, 1) : Cp437ToUtf8(byte, utf8);
      vterm_input_write(e->vt_, utf8, static_cast<std::size_t>(length));
    }
  }
  // Bytes that do not come from the renderer.
  void Write(const std::string& bytes) {
    const std::string passed =
        bold_bright_ ? board_terminal.Filter(bytes.data(), bytes.size()) : bytes;
    vterm_input_write(vt_, passed.data(), passed.size());
  }
  VTermScreenCell Cell(int column, int row) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
    return cell;
  }
  VTermPos Cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos;
  }

  std::string output;
  int scrolled_rows = 0;
  BoldBrightTerminal board_terminal;

 private:
  static int PushLine(int, const VTermScreenCell*, void* self) {
    ++static_cast<Emulator*>(self)->scrolled_rows;
    return 1;
  }
  VTerm* vt_;
  bool cp437_;
  bool bold_bright_;
  VTermScreen* screen_;
};

std::uint32_t Rgb(const VTermColor& colour) {
  return (std::uint32_t{colour.rgb.red} << 16) | (std::uint32_t{colour.rgb.green} << 8) |
         colour.rgb.blue;
}

bool ShowsColour(const VTermColor& colour, int pc, ColourMode mode) {
  if (mode == ColourMode::kTrueColour)
    return VTERM_COLOR_IS_RGB(&colour) && Rgb(colour) == kVga[pc];
  return VTERM_COLOR_IS_INDEXED(&colour) && colour.indexed.idx == kSgrFromPc[pc & 7] + (pc & 8);
}

struct Setup {
  ColourMode mode;
  Charset charset;
  Erasing erasing;
};

bool ShowsCell(const VTermScreenCell& cell, std::uint8_t ch, std::uint8_t attr,
               const Setup& setup) {
  const char32_t shown = cell.chars[0] == 0 ? U' ' : cell.chars[0];
  if (cell.attrs.reverse || cell.attrs.bold || cell.attrs.underline) return false;
  if (!ShowsColour(cell.bg, (attr >> 4) & 7, setup.mode)) return false;
  if (IsBlank(ch)) return shown == U' ' || shown == U'\u00A0';
  const bool colours =
      ShowsColour(cell.fg, attr & 0x0F, setup.mode) && cell.attrs.blink == ((attr & 0x80) != 0);
  // The code page's control bytes cannot go out as themselves: any other
  // character of the code page stands in for their glyphs.
  if (setup.charset == Charset::kCp437 && (ch < 0x20 || ch == 0x7F)) {
    const int stand_in = Cp437FromUnicode(shown);
    return stand_in >= 0x21 && stand_in != 0x7F && stand_in != 0xFF && colours;
  }
  const char32_t expected = setup.charset == Charset::kAscii
                                ? static_cast<char32_t>(kCp437ToAscii[ch])
                                : static_cast<char32_t>(kCp437ToUnicode[ch]);
  return shown == expected && colours;
}

// libvterm keeps the rows deleted at the top as scrollback; nothing else may
// scroll. A terminal may have fewer rows than the page: it shows the page's first.
void ExpectShows(const Emulator& terminal, const TextPage& page, const Setup& setup,
                 int rows_deleted_at_top, int rows = kRows) {
  int mismatches = 0;
  for (int row = 0; row < rows && mismatches < 5; ++row) {
    for (int column = 0; column < kColumns && mismatches < 5; ++column) {
      const VTermScreenCell cell = terminal.Cell(column, row);
      const std::uint8_t ch = page.CharAt(column, row);
      const std::uint8_t attr = page.AttrAt(column, row);
      if (!ShowsCell(cell, ch, attr, setup)) {
        ++mismatches;
        ADD_FAILURE() << "cell " << column << "," << row << ": byte " << int(ch) << " attr "
                      << int(attr) << " shows U+" << std::hex << unsigned(cell.chars[0]);
      }
    }
  }
  EXPECT_EQ(terminal.Cursor().col, page.column);
  EXPECT_EQ(terminal.Cursor().row, page.row < rows ? page.row : rows - 1);
  EXPECT_EQ(terminal.scrolled_rows, rows_deleted_at_top);
}

// Follows the cursor through the renderer's bytes, from one page to the next,
// and returns the first rule broken, or an empty string.
class RuleChecker {
 public:
  explicit RuleChecker(const Setup& setup, int rows = kRows)
      : allowed_(std::string("HGCDABEm") + (setup.erasing == Erasing::kOff ? "" : "XKJ") +
                 (setup.erasing == Erasing::kOff || setup.charset == Charset::kCp437 ? "" : "LM")),
        cp437_(setup.charset == Charset::kCp437),
        rows_(rows) {}
  std::string Check(const std::string& bytes);
  // The final bytes of every control sequence so far.
  std::string finals;
  int rows_deleted_at_top = 0;

 private:
  std::string allowed_;
  bool cp437_;  // every byte is a character of its own
  int rows_;
  int column = -1;
  int row = -1;
};

std::string RuleChecker::Check(const std::string& bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char byte = static_cast<unsigned char>(bytes[i]);
    if (byte == 0x1B && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      std::size_t end = i + 2;
      while (end < bytes.size() && (bytes[end] == ';' || std::isdigit(bytes[end]))) ++end;
      if (end == bytes.size()) return "a sequence cut short";
      const char final_byte = bytes[end];
      const std::string parameters = bytes.substr(i + 2, end - i - 2);
      const int first = parameters.empty() ? 1 : std::atoi(parameters.c_str());
      const std::size_t semicolon = parameters.find(';');
      i = end;
      finals += final_byte;
      if (allowed_.find(final_byte) == std::string::npos) {
        return std::string("CSI ") + final_byte;
      }
      if (final_byte == 'H') {
        row = first - 1;
        column = semicolon == std::string::npos ? 0 : std::atoi(&parameters[semicolon + 1]) - 1;
        // The terminal would put the cursor on its last row, over what is there.
        if (row >= rows_) return "a move below the last row";
      } else if (final_byte == 'G') {
        column = first - 1;
      } else if (final_byte == 'A' || final_byte == 'B' || final_byte == 'E') {
        if (row < 0) return "a vertical move from an unknown row";
        row += final_byte == 'A' ? -first : first;
        // CNL scrolls on some terminals where it would pass the last row.
        if (row >= rows_) return std::string("CSI ") + final_byte + " past the last row";
        if (final_byte == 'E') column = 0;
      } else if (final_byte == 'L' || final_byte == 'M') {
        if (row < 0) return "lines inserted or deleted at an unknown row";
        if (final_byte == 'M' && row == 0) rows_deleted_at_top += first;
        // Where the cursor's column is left differs between terminals.
        column = -1;
      } else if (final_byte != 'm' && column < 0) {
        return std::string("CSI ") + final_byte + " at an unknown column";
      } else if (final_byte == 'C') {
        column += first;
      } else if (final_byte == 'D') {
        column -= first;
      }
    } else if (byte == 0x1B) {
      return "a lone ESC";
    } else if (byte == '\r') {
      column = 0;
    } else if (byte == '\b') {
      if (column <= 0) return "a backspace from an unknown column";
      --column;
    } else if (byte < 0x20) {
      return "control byte " + std::to_string(byte);
    } else if (cp437_ || (byte & 0xC0) != 0x80) {  // a character, not the rest of one
      if (column < 0 || row < 0) return "a character at an unknown place";
      column = column + 1 < kColumns ? column + 1 : -1;
    }
  }
  return "";
}

// Code page 437's bytes from 80h to BFh are characters of their own, not the
// rest of a UTF-8 one: the cursor moves on for each.
TEST(RuleChecker, CountsEachCodePageByteAsACharacter) {
  RuleChecker checker({ColourMode::kSixteen, Charset::kCp437, Erasing::kBackgroundColour});
  EXPECT_EQ(checker.Check("\x1b[1;1H\xAC\xBE\b\b"), "");
}

// Rows of runs: blanks of every kind on one background (their foreground and
// blink differ, and cannot be seen), text, and box and block glyphs. Noise,
// long runs, or a picture: mostly blanks on one background.
TextPage RandomPage(std::mt19937& random) {
  enum Style { kNoise, kRuns, kPicture };
  const auto style = static_cast<Style>(random() % 3);
  const auto page_background = static_cast<std::uint8_t>(random() % 8 << 4);
  TextPage page;
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns;) {
      const int run = 1 + static_cast<int>(random() % (style == kNoise ? 3 : 30));
      const bool blanks = random() % 8 < (style == kPicture ? 7u : 4u);
      const bool on_page_background = style == kPicture && random() % 4 != 0;
      const auto background =
          on_page_background ? page_background : static_cast<std::uint8_t>(random() % 8 << 4);
      for (int i = 0; i < run && column < kColumns; ++i, ++column) {
        const std::uint8_t blank = "\x00\x20\xFF"[random() % 3];
        page.CharAt(column, row) = blanks ? blank : static_cast<std::uint8_t>(random());
        page.AttrAt(column, row) = static_cast<std::uint8_t>(
            background | (random() & 0x8F) | (style == kNoise ? (random() & 0x70) : 0));
      }
    }
  }
  page.column = static_cast<int>(random() % kColumns);
  page.row = static_cast<int>(random() % (kRows + 1));
  return page;
}

// One of the kinds of change a session makes: a few cells, a stretch of a row
// (to its end, or blank), cells at the last column and on the last row, a
// whole new page, back to an earlier page (a menu after a picture), which
// shows whether the renderer kept track of what it sent, or the page scrolled
// up under new rows, as by a picture that does not clear the screen.
void ChangePage(TextPage& page, TextPage& earlier, std::mt19937& random) {
  const int kind = static_cast<int>(random() % 7);
  if (kind == 0) {
    earlier = page;
    page = RandomPage(random);
    return;
  }
  if (kind == 5) {
    std::swap(page, earlier);
    return;
  }
  if (kind == 6) {
    const int rows = 1 + static_cast<int>(random() % (kRows - 1));
    const TextPage incoming = RandomPage(random);
    std::copy(page.cells.begin() + CellOffset(0, rows), page.cells.end(), page.cells.begin());
    std::copy(incoming.cells.begin(), incoming.cells.begin() + CellOffset(0, rows),
              page.cells.begin() + CellOffset(0, kRows - rows));
    return;
  }
  const int count = 1 + static_cast<int>(random() % 12);
  for (int i = 0; i < count; ++i) {
    int row = static_cast<int>(random() % kRows);
    int column = static_cast<int>(random() % kColumns);
    if (kind == 1) {
      page.cells[random() % kPageBytes] = static_cast<std::uint8_t>(random());
    } else if (kind == 2) {
      const bool blank = random() % 2 == 0;
      const std::uint8_t attr = static_cast<std::uint8_t>(random());
      const int end = random() % 2 == 0 ? kColumns : column + static_cast<int>(random() % 30);
      for (; column < end && column < kColumns; ++column) {
        page.CharAt(column, row) = blank ? kBlank : static_cast<std::uint8_t>(random());
        page.AttrAt(column, row) = attr;
      }
    } else {
      if (kind == 3) column = random() % 2 == 0 ? kColumns - 1 : 0;
      if (kind == 4) row = kRows - 1 - static_cast<int>(random() % 2);
      page.CharAt(column, row) = static_cast<std::uint8_t>(random());
      page.AttrAt(column, row) = static_cast<std::uint8_t>(random());
    }
  }
  page.column = random() % 4 == 0 ? kColumns - 1 : static_cast<int>(random() % kColumns);
  page.row = random() % 4 == 0 ? kRows - 1 + static_cast<int>(random() % 2)
                               : static_cast<int>(random() % kRows);
}

class RendererTest : public ::testing::TestWithParam<Setup> {
 protected:
  void Show(const TextPage& page) {
    const std::size_t before = terminal.output.size();
    renderer.Render(page, out);
    out.Flush();
    EXPECT_EQ(checker.Check(terminal.output.substr(before)), "");
    ExpectShows(terminal, page, GetParam(), checker.rows_deleted_at_top);
    EXPECT_EQ(terminal.board_terminal.NotShared(), "");
  }
  std::size_t BytesFor(const TextPage& page) {
    const std::size_t before = terminal.output.size();
    Show(page);
    return terminal.output.size() - before;
  }

  Emulator terminal{GetParam().charset == Charset::kCp437, kRows,
                    GetParam().mode == ColourMode::kBoldBright};
  RuleChecker checker{GetParam()};
  Renderer renderer{GetParam().mode, GetParam().charset, GetParam().erasing};
  OutputBuffer out{&Emulator::Feed, &terminal};
};

TEST_P(RendererTest, DrawsAnyPageAndEveryChangeAfterIt) {
  std::mt19937 random(1994);
  TextPage page = RandomPage(random);
  TextPage earlier = page;
  Show(page);
  for (int step = 0; step < 300 && !HasFailure(); ++step) {
    ChangePage(page, earlier, random);
    if (step % 50 == 49) renderer.Invalidate();
    Show(page);
  }
  // The erasing sequences were all put to the test, or never sent.
  const bool erasing = GetParam().erasing == Erasing::kBackgroundColour;
  for (char erase : {'X', 'K', 'J'}) {
    EXPECT_EQ(checker.finals.find(erase) != std::string::npos, erasing) << erase;
  }
  const bool scrolling = erasing && GetParam().charset != Charset::kCp437;
  for (char line : {'L', 'M'}) {
    EXPECT_EQ(checker.finals.find(line) != std::string::npos, scrolling) << line;
  }
}

// A menu, a picture over it (mostly blank: the whole screen is erased when
// the terminal can), the menu again, and the picture with a change.
TEST_P(RendererTest, APictureOverAMenuAndBack) {
  TextPage menu;
  menu.Fill(0xB1, 0x19);
  for (int row = 2; row < 20; ++row) {
    for (int column = 10; column < 70; ++column) menu.CharAt(column, row) = 'a' + row;
  }
  menu.column = 34;
  menu.row = 19;
  TextPage picture;
  picture.Fill(kBlank, 0x07);
  for (int row = 0; row < kRows; row += 3) {
    for (int column = row; column < row + 12; ++column) {
      picture.CharAt(column, row) = 0xDC;
      picture.AttrAt(column, row) = static_cast<std::uint8_t>(0x40 | (column & 0x0F));
    }
  }
  picture.row = kRows;
  Show(menu);
  const std::size_t erases_before = checker.finals.size();
  Show(picture);
  const bool erased = checker.finals.find('J', erases_before) != std::string::npos;
  EXPECT_EQ(erased, GetParam().erasing == Erasing::kBackgroundColour);
  Show(menu);
  Show(picture);
  picture.CharAt(40, 12) = 'x';
  picture.column = 0;
  picture.row = 0;
  Show(picture);
}

// Text moving from the top half of the screen to the foot: the rows at the
// foot are painted alike on the old screen and on an erased one, and the
// blanking of the top half still makes erasing first the shorter.
TEST_P(RendererTest, ErasesFirstWhereTheRowsToBlankCostMoreThanTheErasing) {
  TextPage top;
  top.Fill(kBlank, 0x07);
  TextPage foot = top;
  for (int row = 0; row < kRows / 2; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      top.CharAt(column, row) = static_cast<std::uint8_t>('a' + row);
      top.AttrAt(column, row) = 0x1E;
      foot.CharAt(column, kRows - 1 - row) = static_cast<std::uint8_t>('A' + row);
    }
  }
  Show(top);
  const std::size_t erases_before = checker.finals.size();
  Show(foot);
  const bool erased = checker.finals.find('J', erases_before) != std::string::npos;
  EXPECT_EQ(erased, GetParam().erasing == Erasing::kBackgroundColour);
}

// A picture that does not clear the screen scrolls the menu under it up: the
// rows that moved are scrolled, not sent again, where the terminal can.
TEST_P(RendererTest, RowsThatMovedUpAreScrolledNotSentAgain) {
  // A line, as text that runs off the foot scrolls, and several.
  for (const int moved : {1, 6}) {
    SCOPED_TRACE(moved);
    renderer.Invalidate();
    TextPage page;
    page.Fill(kBlank, 0x07);
    for (int row = 0; row < kRows; ++row) {
      for (int column = 0; column < 60; ++column) {
        page.CharAt(column, row) = static_cast<std::uint8_t>('A' + (row + column) % 26);
        page.AttrAt(column, row) = static_cast<std::uint8_t>(0x10 | (column / 4 % 16));
      }
    }
    Show(page);
    std::copy(page.cells.begin() + CellOffset(0, moved), page.cells.end(), page.cells.begin());
    for (int row = kRows - moved; row < kRows; ++row) {
      for (int column = 0; column < kColumns; ++column) {
        page.CharAt(column, row) = column == row ? 0xDB : kBlank;
        page.AttrAt(column, row) = 0x07;
      }
    }
    const bool scrolls =
        GetParam().erasing == Erasing::kBackgroundColour && GetParam().charset != Charset::kCp437;
    EXPECT_EQ(BytesFor(page) < 100u, scrolls);
  }
}

// Two colours taking turns along a row: in 24-bit colour, where a colour
// change is long, each colour's cells are painted in a pass of their own.
TEST_P(RendererTest, ColoursTakingTurnsAreChangedOncePerColourIn24Bit) {
  TextPage page;
  page.Fill(kBlank, 0x07);
  Show(page);
  for (int column = 10; column < 50; ++column) {
    page.CharAt(column, 5) = 0xDB;
    page.AttrAt(column, 5) = column % 2 == 0 ? 0x0C : 0x0E;
  }
  const std::size_t glyphs = 40 * (GetParam().charset == Charset::kUtf8 ? 3 : 1);
  const std::size_t bytes = BytesFor(page);
  if (GetParam().mode == ColourMode::kTrueColour) {
    EXPECT_LT(bytes, glyphs + 200);
  }
}

// Two colours coming back on row after row: in 24-bit colour the page is
// painted one colour at a time, each colour set once, the cursor moving
// between the cells of one; a colour change for every cell costs far more.
TEST_P(RendererTest, ColoursComingBackRowAfterRowAreSetOncePerPageIn24Bit) {
  TextPage page;
  page.Fill(kBlank, 0x07);
  Show(page);
  constexpr int kFirstRow = 2;
  constexpr int kLastRow = 21;
  for (int row = kFirstRow; row <= kLastRow; ++row) {
    for (const int column : {10, 40}) {
      page.CharAt(column, row) = 0xDB;
      page.AttrAt(column, row) = column == 10 ? 0x0C : 0x0E;
    }
  }
  const std::size_t cells = 2 * (kLastRow - kFirstRow + 1);
  const std::size_t glyphs = cells * (GetParam().charset == Charset::kUtf8 ? 3 : 1);
  const std::size_t bytes = BytesFor(page);
  if (GetParam().mode == ColourMode::kTrueColour) {
    // Two colour changes of 19 bytes at most, and a move of 8 at most to each cell.
    EXPECT_LE(bytes, glyphs + 2 * 19 + cells * 8);
  }
}

// Colours coming back row after row on a blue screen, two on blue and two
// on red, the pen in use the first one's: of the colours left, the one that
// takes the shortest change comes next, so that red is set once, not once for
// each of its colours.
TEST_P(RendererTest, TheNextColourIsTheOneOfTheShortestChange) {
  TextPage page;
  page.Fill(kBlank, 0x17);
  page.CharAt(0, 0) = 0xDB;
  page.AttrAt(0, 0) = 0x1C;
  page.column = 1;
  Show(page);
  const std::size_t before = terminal.output.size();
  for (int row = 2; row <= 21; ++row) {
    page.CharAt(10, row) = page.CharAt(30, row) = page.CharAt(50, row) = 0xDB;
    page.AttrAt(10, row) = 0x1C;  // light red on blue
    page.AttrAt(30, row) = 0x41;  // blue on red: a short change of foreground
    page.AttrAt(50, row) = 0x1F;  // white on blue: a long one
  }
  page.CharAt(70, 22) = 0xDB;
  page.AttrAt(70, 22) = 0x4E;  // yellow on red
  Show(page);
  if (GetParam().mode != ColourMode::kTrueColour) return;
  std::size_t backgrounds = 0;
  for (std::size_t at = before; (at = terminal.output.find("48;2;", at)) != std::string::npos;
       ++at) {
    ++backgrounds;
  }
  EXPECT_EQ(backgrounds, 1u);
}

// Blanks beside characters on their background go with them, in the pass of
// the pen in use where it suits them, not in a pass of their own.
TEST_P(RendererTest, BlanksGoWithTheCharactersOnTheirBackgroundIn24Bit) {
  TextPage page;
  page.Fill(kBlank, 0x07);
  for (int row = 2; row <= 21; ++row) {
    page.CharAt(10, row) = 'x';
    page.AttrAt(10, row) = 0x0F;
  }
  page.CharAt(0, 0) = 'x';
  page.AttrAt(0, 0) = 0x0F;
  page.column = 1;
  Show(page);
  for (int row = 2; row <= 21; ++row) {
    page.CharAt(10, row) = kBlank;
    page.CharAt(11, row) = 'W';
    page.AttrAt(11, row) = 0x0F;
    page.CharAt(40, row) = 'R';
    page.AttrAt(40, row) = 0x0C;
  }
  const std::size_t bytes = BytesFor(page);
  if (GetParam().mode == ColourMode::kTrueColour) {
    // A blank, W and R on each row, one colour change of 17 bytes, a move of
    // 5 bytes at most to each blank and each R, and the cursor's move back.
    EXPECT_LE(bytes, 3 * 20 + 17 + 40 * 5 + 8u);
  }
}

// After a page painted one colour at a time, in 24-bit colour, the pen is the
// last character's: text typed on after it changes no colour.
TEST_P(RendererTest, TextTypedOnAfterThePageTakesThePenAsItIsIn24Bit) {
  TextPage page;
  page.Fill(kBlank, 0x07);
  Show(page);
  for (int row = 2; row <= 21; ++row) {
    for (const int column : {10, 40}) {
      page.CharAt(column, row) = 0xDB;
      page.AttrAt(column, row) = column == 10 ? 0x0C : 0x0E;
    }
  }
  page.CharAt(60, 22) = 'A';
  page.AttrAt(60, 22) = 0x0C;
  // A blank after it is no character: the pen left is still the letter's.
  page.AttrAt(10, 23) = 0x10;
  page.column = 61;
  page.row = 22;
  Show(page);
  page.CharAt(61, 22) = 'b';
  page.AttrAt(61, 22) = 0x0C;
  page.column = 62;
  const std::size_t bytes = BytesFor(page);
  if (GetParam().mode == ColourMode::kTrueColour) {
    EXPECT_EQ(bytes, 1u);
  }
}

// A terminal of 24 rows shows the page's first 24 and gets nothing below
// them, whatever the page holds and however it changes: no move, character or
// scroll that would put a row over another.
TEST_P(RendererTest, ATerminalOf24RowsGetsNothingBelowThem) {
  constexpr int kShortRows = kRows - 1;
  Emulator short_terminal(GetParam().charset == Charset::kCp437, kShortRows,
                          GetParam().mode == ColourMode::kBoldBright);
  RuleChecker rules(GetParam(), kShortRows);
  Renderer short_renderer(GetParam().mode, GetParam().charset, GetParam().erasing);
  short_renderer.ShowRows(kShortRows);
  OutputBuffer to_short(&Emulator::Feed, &short_terminal);
  std::mt19937 random(24);
  TextPage page = RandomPage(random);
  TextPage earlier = page;
  for (int step = 0; step < 200 && !HasFailure(); ++step) {
    const std::size_t before = short_terminal.output.size();
    short_renderer.Render(page, to_short);
    to_short.Flush();
    EXPECT_EQ(rules.Check(short_terminal.output.substr(before)), "") << "step " << step;
    ExpectShows(short_terminal, page, GetParam(), rules.rows_deleted_at_top, kShortRows);
    ChangePage(page, earlier, random);
  }
}

TEST_P(RendererTest, StartsFromWhateverTheTerminalShows) {
  std::mt19937 random(7);
  terminal.Write("\x1b[1;4;7;5;31;44mleft over\r\n\x1b[K\x1b[2;5Hmore");
  Show(RandomPage(random));
}

// What the terminal was last told of colour and cursor is lost too: the
// window-size notice resets both behind the renderer's back.
TEST_P(RendererTest, AfterAnInvalidateTheWholePageIsDrawnWhateverTheTerminalHeld) {
  TextPage page;
  page.Fill('x', 0x1E);
  page.CharAt(0, 0) = 'T';
  Show(page);
  terminal.Write("\x1b[0m\x1b[2J\x1b[HThis window is too small.");
  renderer.Invalidate();
  Show(page);
}

TEST_P(RendererTest, AnUnchangedPageSendsAtMostACursorMove) {
  TextPage page;
  page.Fill('x', 0x1E);
  Show(page);
  EXPECT_EQ(BytesFor(page), 0u);
  page.column = 5;
  EXPECT_LE(BytesFor(page), 4u);
}

TEST_P(RendererTest, BlanksAreNotResentForColoursThatCannotBeSeen) {
  TextPage page;
  page.Fill(kBlank, 0x17);
  Show(page);
  for (int column = 0; column < kColumns; ++column) {
    page.CharAt(column, 3) = "\x00\x20\xFF"[column % 3];
    page.AttrAt(column, 3) = static_cast<std::uint8_t>(0x10 | (column & 0x8F));
  }
  EXPECT_EQ(BytesFor(page), 0u);
}

// A new row of blanks costs one erase, wherever the row ends.
TEST_P(RendererTest, ABlankRowIsErasedOrWrittenAsSpaces) {
  TextPage page;
  page.Fill('#', 0x1F);
  Show(page);
  for (int column = 0; column < kColumns; ++column) page.CharAt(column, 10) = kBlank;
  page.row = 10;
  const bool erasing = GetParam().erasing == Erasing::kBackgroundColour;
  EXPECT_LE(BytesFor(page), erasing ? 16u : 90u);
}

// The cheap moves near the last row and column: after the last column the
// cursor's column is not known, and a line feed on the last row would scroll.
// Each case names the bytes of the moves that a good choice needs.
TEST_P(RendererTest, MovesNearTheLastRowAndColumn) {
  struct Case {
    const char* what;
    int changes[3][2];  // column, row; -1 ends
    int cursor[2];
    std::size_t move_bytes;
  };
  const Case cases[] = {
      // CUP, CNL.
      {"end of one row, start of the next", {{79, 3}, {0, 4}, {-1, 0}}, {1, 4}, 11},
      // CUP, CHA.
      {"end of the last row", {{79, 24}, {-1, 0}, {-1, 0}}, {79, 24}, 14},
      // CUP, CR.
      {"last row's end, then the top", {{79, 24}, {0, 0}, {-1, 0}}, {0, 24}, 10},
      // CUP, CUD CHA, CUD CHA, CR.
      {"last column down the rows", {{79, 22}, {79, 23}, {79, 24}}, {0, 25}, 25},
      // CUP, CNL, CUF.
      {"first column of the last rows", {{0, 23}, {0, 24}, {-1, 0}}, {5, 24}, 12},
      // CUP, CHA, CUF.
      {"back along the last row", {{70, 24}, {3, 24}, {-1, 0}}, {75, 24}, 17},
  };
  const std::size_t glyph_bytes = GetParam().charset == Charset::kUtf8 ? 3 : 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TextPage page;
    page.Fill('.', 0x07);
    renderer.Invalidate();
    Show(page);
    std::size_t glyphs = 0;
    for (const auto& change : c.changes) {
      if (change[0] < 0) break;
      page.CharAt(change[0], change[1]) = 0xDB;
      ++glyphs;
    }
    page.column = c.cursor[0];
    page.row = c.cursor[1];
    EXPECT_LE(BytesFor(page), c.move_bytes + glyphs * glyph_bytes);
  }
}

TEST_P(RendererTest, TheBottomRightCellNeverScrolls) {
  TextPage page;
  page.Fill(0xDB, 0x4E);
  page.CharAt(0, 0) = 'T';
  page.row = kRows;
  Show(page);
}

const Setup kSetups[] = {
    {ColourMode::kSixteen, Charset::kUtf8, Erasing::kBackgroundColour},
    {ColourMode::kTrueColour, Charset::kUtf8, Erasing::kBackgroundColour},
    {ColourMode::kSixteen, Charset::kUtf8, Erasing::kOff},
    {ColourMode::kTrueColour, Charset::kAscii, Erasing::kOff},
    {ColourMode::kSixteen, Charset::kAscii, Erasing::kBackgroundColour},
    {ColourMode::kSixteen, Charset::kCp437, Erasing::kBackgroundColour},
    {ColourMode::kTrueColour, Charset::kCp437, Erasing::kOff},
    {ColourMode::kBoldBright, Charset::kCp437, Erasing::kBackgroundColour},
    {ColourMode::kBoldBright, Charset::kUtf8, Erasing::kBackgroundColour},
    {ColourMode::kBoldBright, Charset::kCp437, Erasing::kOff},
};

INSTANTIATE_TEST_SUITE_P(Setups, RendererTest, ::testing::ValuesIn(kSetups), [](const auto& info) {
  const Setup& s = info.param;
  return std::string(s.mode == ColourMode::kSixteen      ? "Sixteen"
                     : s.mode == ColourMode::kBoldBright ? "BoldBright"
                                                         : "TrueColour") +
         (s.charset == Charset::kUtf8    ? "Utf8"
          : s.charset == Charset::kCp437 ? "Cp437"
                                         : "Ascii") +
         (s.erasing == Erasing::kOff ? "NoErase" : "Erase");
});

// Each charset's bytes for a row of box lines, blocks, a letter of the upper
// half and the glyphs of two control bytes, and what the terminal shows.
TEST(Renderer, EachCharsetSendsItsOwnBytesForTheCodePage) {
  struct Case {
    Charset charset;
    std::string sent;
    std::u32string shown;
  };
  const std::uint8_t line[] = {0xDA, 0xC4, 0xBF, 0xB3, 0xDB, 0xFE, 0x82, 'a', 0x07, 0x1B};
  const Case cases[] = {
      {Charset::kUtf8, "┌─┐│█■éa•←", U"┌─┐│█■éa•←"},
      {Charset::kCp437,
       "\xDA\xC4\xBF\xB3\xDB\xFE\x82"
       "a\xF9<",
       U"┌─┐│█■éa∙<"},
      {Charset::kAscii, "+-+|#*ea*<", U"+-+|#*ea*<"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.charset));
    Emulator terminal(c.charset == Charset::kCp437);
    Renderer renderer(ColourMode::kSixteen, c.charset);
    OutputBuffer out(&Emulator::Feed, &terminal);
    TextPage page;
    page.Fill(' ', 0x07);
    for (int i = 0; i < 10; ++i) page.CharAt(i, 0) = line[i];
    page.column = 10;
    renderer.Render(page, out);
    out.Flush();
    EXPECT_NE(terminal.output.find(c.sent), std::string::npos);
    std::u32string shown;
    for (int i = 0; i < 10; ++i) shown.push_back(terminal.Cell(i, 0).chars[0]);
    EXPECT_EQ(shown, c.shown);
  }
}

// The program erases runs of blanks only where TERM names a terminal that
// erases in the background colour: GNU screen by default does not, while tmux,
// which may call itself screen, does.
TEST(TerminalPort, ErasesOnlyWhereTheTerminalFillsInColour) {
  const std::regex erase("\x1b\\[([0-9]*X|K|J)");
  struct Case {
    const char* term;
    bool inside_tmux;
    bool erases;
  };
  for (const Case c : {Case{"xterm-256color", false, true}, Case{"screen", false, false},
                       Case{"screen.xterm-256color", false, false}, Case{"screen", true, true}}) {
    SCOPED_TRACE(std::string(c.term) + (c.inside_tmux ? " in tmux" : ""));
    e2e::PtyOptions options;
    options.term = c.term;
    if (c.inside_tmux) options.extra_env["TMUX"] = "/tmp/tmux-0/default,1,0";
    e2e::PtySession quelm(options);
    ASSERT_TRUE(quelm.WaitForCursor({34, 20}));
    EXPECT_EQ(quelm.Text(26, 20, 7), "Select:");
    EXPECT_EQ(std::regex_search(quelm.Output(), erase), c.erases);
  }
}

}  // namespace
}  // namespace quelm

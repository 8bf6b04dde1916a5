// The renderer's output read back by a real terminal emulator: whatever the
// page holds, and whatever the terminal showed before, the terminal ends up
// showing the page, cell for cell and colour for colour.
#include <gtest/gtest.h>
#include <vterm.h>

#include <random>
#include <string>

#include "platform/cp437.h"
#include "platform/renderer.h"

namespace quelm {
namespace {

constexpr std::uint32_t kVga[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                    0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                    0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
// SGR's colour numbers for the PC's 0-7.
constexpr int kSgrFromPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

class Emulator {
 public:
  Emulator() : vt_(vterm_new(kRows, kColumns)) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
  }
  ~Emulator() { vterm_free(vt_); }
  static void Feed(void* self, const char* bytes, std::size_t count) {
    auto* e = static_cast<Emulator*>(self);
    e->bytes_written += count;
    vterm_input_write(e->vt_, bytes, count);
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
  std::size_t bytes_written = 0;

 private:
  VTerm* vt_;
  VTermScreen* screen_;
};

std::uint32_t Rgb(const VTermColor& colour) {
  return (std::uint32_t{colour.rgb.red} << 16) | (std::uint32_t{colour.rgb.green} << 8) |
         colour.rgb.blue;
}

void ExpectShows(const Emulator& terminal, const TextPage& page, ColourMode mode) {
  int mismatches = 0;
  for (int row = 0; row < kRows && mismatches < 5; ++row) {
    for (int column = 0; column < kColumns && mismatches < 5; ++column) {
      const VTermScreenCell cell = terminal.Cell(column, row);
      const std::uint8_t ch = page.CharAt(column, row);
      const std::uint8_t attr = page.AttrAt(column, row);
      const char32_t expected_char = kCp437ToUnicode[ch];
      const char32_t shown = cell.chars[0] == 0 ? U' ' : cell.chars[0];
      bool ok = shown == expected_char && cell.attrs.blink == ((attr & 0x80) != 0);
      if (mode == ColourMode::kTrueColour) {
        ok = ok && VTERM_COLOR_IS_RGB(&cell.fg) && VTERM_COLOR_IS_RGB(&cell.bg) &&
             Rgb(cell.fg) == kVga[attr & 0x0F] && Rgb(cell.bg) == kVga[(attr >> 4) & 7];
      } else {
        const int fg = kSgrFromPc[attr & 7] + (attr & 8);
        const int bg = kSgrFromPc[(attr >> 4) & 7];
        ok = ok && VTERM_COLOR_IS_INDEXED(&cell.fg) && cell.fg.indexed.idx == fg &&
             VTERM_COLOR_IS_INDEXED(&cell.bg) && cell.bg.indexed.idx == bg;
      }
      if (!ok) {
        ++mismatches;
        ADD_FAILURE() << "cell " << column << "," << row << ": byte " << int(ch) << " attr "
                      << int(attr) << " shows U+" << std::hex << unsigned(shown);
      }
    }
  }
  EXPECT_EQ(terminal.Cursor().col, page.column);
  EXPECT_EQ(terminal.Cursor().row, page.row);
}

TextPage RandomPage(std::mt19937& random) {
  TextPage page;
  for (auto& byte : page.cells) byte = static_cast<std::uint8_t>(random());
  page.column = static_cast<int>(random() % kColumns);
  page.row = static_cast<int>(random() % kRows);
  return page;
}

class RendererTest : public ::testing::TestWithParam<ColourMode> {};

TEST_P(RendererTest, DrawsAnyPageAndEveryChangeAfterIt) {
  std::mt19937 random(1994);
  Emulator terminal;
  Renderer renderer(GetParam());
  OutputBuffer out(&Emulator::Feed, &terminal);
  TextPage page = RandomPage(random);
  renderer.Render(page, out);
  out.Flush();
  ExpectShows(terminal, page, GetParam());
  for (int step = 0; step < 20; ++step) {
    const int changes = step % 4 == 0 ? 2000 : static_cast<int>(random() % 40);
    for (int i = 0; i < changes; ++i) {
      page.cells[random() % kPageBytes] = static_cast<std::uint8_t>(random());
    }
    page.column = static_cast<int>(random() % kColumns);
    page.row = static_cast<int>(random() % kRows);
    renderer.Render(page, out);
    out.Flush();
    ExpectShows(terminal, page, GetParam());
  }
}

TEST_P(RendererTest, AnUnchangedPageSendsAtMostACursorMove) {
  Emulator terminal;
  Renderer renderer(GetParam());
  OutputBuffer out(&Emulator::Feed, &terminal);
  TextPage page;
  page.Fill('x', 0x1E);
  renderer.Render(page, out);
  out.Flush();
  const std::size_t first = terminal.bytes_written;
  renderer.Render(page, out);
  out.Flush();
  EXPECT_EQ(terminal.bytes_written, first);
  page.column = 5;
  renderer.Render(page, out);
  out.Flush();
  EXPECT_LE(terminal.bytes_written - first, 8u);
}

TEST_P(RendererTest, TheBottomRightCellNeverScrolls) {
  Emulator terminal;
  // The program switches autowrap off before it draws.
  Emulator::Feed(&terminal, "\x1b[?7l", 5);
  Renderer renderer(GetParam());
  OutputBuffer out(&Emulator::Feed, &terminal);
  TextPage page;
  page.Fill(0xDB, 0x4E);
  page.CharAt(0, 0) = 'T';
  renderer.Render(page, out);
  out.Flush();
  ExpectShows(terminal, page, GetParam());
}

// What the terminal was last told of colour and cursor is lost too: the
// window-size notice resets both behind the renderer's back.
TEST_P(RendererTest, AfterAnInvalidateTheWholePageIsDrawnWhateverTheTerminalHeld) {
  Emulator terminal;
  Renderer renderer(GetParam());
  OutputBuffer out(&Emulator::Feed, &terminal);
  TextPage page;
  page.Fill('x', 0x1E);
  page.CharAt(0, 0) = 'T';
  renderer.Render(page, out);
  out.Flush();
  static constexpr char kElsewhere[] = "\x1b[0m\x1b[2J\x1b[HThis window is too small.";
  Emulator::Feed(&terminal, kElsewhere, sizeof kElsewhere - 1);
  renderer.Invalidate();
  renderer.Render(page, out);
  out.Flush();
  ExpectShows(terminal, page, GetParam());
}

TEST(Renderer, AnAsciiTerminalGetsTheNearestCharacters) {
  Emulator terminal;
  Renderer renderer(ColourMode::kSixteen, Charset::kAscii);
  OutputBuffer out(&Emulator::Feed, &terminal);
  TextPage page;
  page.Fill(' ', 0x07);
  const std::uint8_t line[] = {0xDA, 0xC4, 0xBF, 0xB3, 0xDB, 0xFE, 0x82, 'a'};
  for (int i = 0; i < 8; ++i) page.CharAt(i, 0) = line[i];
  renderer.Render(page, out);
  out.Flush();
  std::string shown;
  for (int i = 0; i < 8; ++i) shown.push_back(static_cast<char>(terminal.Cell(i, 0).chars[0]));
  EXPECT_EQ(shown, "+-+|#*ea");
}

INSTANTIATE_TEST_SUITE_P(Colours, RendererTest,
                         ::testing::Values(ColourMode::kSixteen, ColourMode::kTrueColour),
                         [](const auto& info) {
                           return info.param == ColourMode::kSixteen ? "sixteen" : "truecolour";
                         });

}  // namespace
}  // namespace quelm

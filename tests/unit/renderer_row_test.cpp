// How the renderer paints the cells of a row that changed: runs of text in
// their colours, the blanks that end them, and glyphs of several bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/renderer.h"

namespace quelm {
namespace {

void Collect(void* bytes, const char* data, std::size_t count) {
  static_cast<std::string*>(bytes)->append(data, count);
}

// A renderer and what it sent for the last page.
struct Drawn {
  explicit Drawn(Charset charset = Charset::kCp437, ColourMode mode = ColourMode::kSixteen)
      : renderer(mode, charset) {}
  std::string bytes;
  OutputBuffer out{&Collect, &bytes};
  Renderer renderer;

  const std::string& Page(const TextPage& page) {
    bytes.clear();
    renderer.Render(page, out);
    out.Flush();
    return bytes;
  }
};

// A cell to change on row 5.
struct Cell {
  int column;
  std::uint8_t character, attribute;
};

// A page of x's with row 5 changed to `after`, the cursor waiting at `from`
// and left at `to`.
std::string RowChange(const std::vector<Cell>& after, int from, int to) {
  TextPage page;
  page.Fill('x', 0x07);
  page.column = from;
  page.row = 5;
  Drawn drawn;
  drawn.Page(page);
  for (const Cell& cell : after) {
    page.CharAt(cell.column, 5) = cell.character;
    page.AttrAt(cell.column, 5) = cell.attribute;
  }
  page.column = to;
  return drawn.Page(page);
}

// Cells `from`..`to`-1 of one character and attribute.
std::vector<Cell> Cells(int from, int to, std::uint8_t character, std::uint8_t attribute) {
  std::vector<Cell> cells;
  for (int column = from; column < to; ++column) cells.push_back({column, character, attribute});
  return cells;
}

std::vector<Cell> operator+(std::vector<Cell> a, const std::vector<Cell>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Text is written on while the pen suits it; a colour changes once for the
// cells that share it; the cells before one may be written over where that is
// shorter than a move; blanks after the text are painted in their background,
// each background a run of its own, erased or written as spaces, whichever is shorter.
TEST(RendererRow, EachRunOfCellsGoesOutWithOneColourChange) {
  struct Case {
    const char* name;
    std::vector<Cell> after;
    int from, to;
    const char* bytes;
  };
  const Case cases[] = {
      {"one colour change a run", Cells(10, 13, 'A', 0x0F) + Cells(13, 15, 'D', 0x0E), 10, 15,
       "\x1b[97mAAA\x1b[93mDD"},
      {"cells written over on the way", Cells(12, 13, 'X', 0x07), 10, 40, "xxX\x1b[41G"},
      {"blanks that end the text", Cells(10, 12, 'A', 0x07) + Cells(12, 16, kBlank, 0x17), 10, 16,
       "AA\x1b[44m    "},
      {"a background change within blanks",
       Cells(10, 18, kBlank, 0x07) + Cells(18, 26, kBlank, 0x17), 10, 26,
       "        \x1b[44m\x1b[8X\x1b[8C"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = RowChange(c.after, c.from, c.to);
    EXPECT_EQ(bytes, c.bytes) << testing::PrintToString(bytes);
  }
}

// A glyph of two or three bytes in UTF-8 goes out whole, and the next glyph
// right after it.
TEST(RendererRow, GlyphsOfSeveralBytesGoOutWhole) {
  TextPage page;
  page.Fill(kBlank, 0x07);
  const std::uint8_t characters[] = {0xC4, 0xC4, 0x81, 'A', 0xDB};
  for (int i = 0; i < 5; ++i) page.CharAt(3 + i, 2) = characters[i];
  Drawn drawn(Charset::kUtf8);
  const std::string& bytes = drawn.Page(page);
  EXPECT_NE(bytes.find("\xe2\x94\x80\xe2\x94\x80\xc3\xbc"
                       "A\xe2\x96\x88"),
            std::string::npos)
      << testing::PrintToString(bytes);
}

// The top left corner, written over on the way to where erasing starts, is
// known to show the page's cell in its colours: it is not painted again,
// although it showed another colour before.
TEST(RendererRow, TheCornerWrittenOnTheWayToErasingIsNotPaintedAgain) {
  TextPage page;
  page.Fill('x', 0x07);
  page.AttrAt(0, 0) = 0x0E;
  page.column = 0;
  page.row = 0;
  Drawn drawn;
  drawn.Page(page);
  page.Fill(kBlank, 0x17);
  page.CharAt(0, 0) = 'A';
  page.AttrAt(0, 0) = 0x07;
  page.column = 1;
  EXPECT_EQ(drawn.Page(page), "A\x1b[44m\x1b[J");
  EXPECT_EQ(drawn.Page(page), "");
}

// In 24-bit colour a colour change is long, and a row whose colours take
// turns goes out one colour at a time: both whole.
TEST(RendererRow, LongColourChangesGoOutWhole) {
  TextPage page;
  page.Fill('x', 0x07);
  page.column = 0;
  page.row = 3;
  Drawn drawn(Charset::kCp437, ColourMode::kTrueColour);
  drawn.Page(page);
  page.CharAt(20, 3) = 'A';
  page.AttrAt(20, 3) = 0x1C;
  EXPECT_EQ(drawn.Page(page), "\x1b[21G\x1b[38;2;255;85;85;48;2;0;0;170mA\r");
  for (int column = 30; column < 40; ++column) {
    page.CharAt(column, 3) = static_cast<std::uint8_t>('a' + column % 2);
    page.AttrAt(column, 3) = column % 2 ? 0x1C : 0x2E;
  }
  // The pen in use first.
  EXPECT_EQ(drawn.Page(page),
            "\x1b[32Gb\x1b[Cb\x1b[Cb\x1b[Cb\x1b[Cb"
            "\x1b[31G\x1b[38;2;255;255;85;48;2;0;170;0ma\x1b[Ca\x1b[Ca\x1b[Ca\x1b[Ca\r");
}

}  // namespace
}  // namespace quelm

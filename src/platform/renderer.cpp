#include "platform/renderer.h"

#include "platform/cp437.h"

namespace quelm {

namespace {

// The PC numbers its colours blue, green, red from bit 0; SGR numbers them red, green, blue.
constexpr int kSgrFromPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr std::uint32_t kVgaPalette[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

void PutRgb(std::uint32_t rgb, OutputBuffer& out) {
  out.PutNumber((rgb >> 16) & 0xFF);
  out.Put(';');
  out.PutNumber((rgb >> 8) & 0xFF);
  out.Put(';');
  out.PutNumber(rgb & 0xFF);
}

}  // namespace

void Renderer::Render(const TextPage& page, OutputBuffer& out) {
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      const int at = CellOffset(column, row);
      const std::uint8_t ch = page.cells[at];
      const std::uint8_t attribute = page.cells[at + 1];
      if (valid_ && shown_[at] == ch && shown_[at + 1] == attribute) continue;
      MoveTo(column, row, out);
      SetAttribute(attribute, out);
      if (charset_ == Charset::kAscii) {
        out.Put(kCp437ToAscii[ch]);
      } else {
        char utf8[4];
        out.Put(utf8, static_cast<std::size_t>(Cp437ToUtf8(ch, utf8)));
      }
      shown_[at] = ch;
      shown_[at + 1] = attribute;
      // With autowrap off the cursor stays on the last column.
      column_ = column + 1 < kColumns ? column + 1 : -1;
    }
  }
  valid_ = true;
  const int cursor_row = page.row < kRows ? page.row : kRows - 1;
  MoveTo(page.column, cursor_row, out);
}

void Renderer::MoveTo(int column, int row, OutputBuffer& out) {
  if (column == column_ && row == row_) return;
  out.PutLiteral("\x1b[");
  out.PutNumber(static_cast<unsigned>(row + 1));
  out.Put(';');
  out.PutNumber(static_cast<unsigned>(column + 1));
  out.Put('H');
  column_ = column;
  row_ = row;
}

void Renderer::SetAttribute(std::uint8_t attribute, OutputBuffer& out) {
  if (attribute == attribute_) return;
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 0x07;
  out.PutLiteral("\x1b[0;");
  if (mode_ == ColourMode::kTrueColour) {
    out.PutLiteral("38;2;");
    PutRgb(kVgaPalette[foreground], out);
    out.PutLiteral(";48;2;");
    PutRgb(kVgaPalette[background], out);
  } else {
    out.PutNumber(static_cast<unsigned>((foreground & 8 ? 90 : 30) + kSgrFromPc[foreground & 7]));
    out.Put(';');
    out.PutNumber(static_cast<unsigned>(40 + kSgrFromPc[background]));
  }
  if (attribute & 0x80) out.PutLiteral(";5");
  out.Put('m');
  attribute_ = attribute;
}

}  // namespace quelm

#include "plain_interpreter.h"

#include <algorithm>

namespace quelm::bench {

void PlainInterpreter::Write(const std::uint8_t* bytes, std::size_t count, TextPage& page,
                             KeyQueue& keys) {
  page.column = std::clamp(page.column, 0, kColumns - 1);
  page.row = std::clamp(page.row, 0, kRows);
  for (std::size_t i = 0; i < count; ++i) Console(bytes[i], page, keys);
}

void PlainInterpreter::Console(std::uint8_t byte, TextPage& page, KeyQueue& keys) {
  switch (byte) {
    case 0x09:
      for (int n = 8 - dos_column_ % 8; n > 0; --n) {
        ++dos_column_;
        Driver(' ', page, keys);
      }
      return;
    case 0x0D:
      dos_column_ = 0;
      break;
    case 0x08:
      --dos_column_;
      break;
    default:
      if (byte >= 0x20 && byte != 0x7F) ++dos_column_;
      break;
  }
  Driver(byte, page, keys);
}

void PlainInterpreter::Driver(std::uint8_t byte, TextPage& page, KeyQueue& keys) {
  switch (state_) {
    case kText:
      if (byte == 0x1B) {
        state_ = kEscape;
      } else {
        Draw(byte, page);
      }
      return;
    case kEscape:
      if (byte == '[') {
        state_ = kParameters;
        last_ = 0;
        parameters_[0] = 0;
      } else if (byte != 0x1B) {
        state_ = kText;
        Draw(byte, page);
      }
      return;
    case kQuoted:
      if (byte == quote_) {
        --last_;
        state_ = kParameters;
      } else {
        parameters_[last_] = byte;
        parameters_[++last_] = 0;
      }
      return;
    case kParameters:
      break;
  }
  switch (byte) {
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
      parameters_[last_] = static_cast<std::uint8_t>(parameters_[last_] * 10 + (byte - '0'));
      return;
    case ';':
      parameters_[++last_] = 0;
      return;
    case '=':
    case '?':
      return;
    case '"':
    case '\'':
      quote_ = byte;
      state_ = kQuoted;
      return;
    case 'A':
    case 'B':
    case 'C':
    case 'D':
    case 'H':
    case 'f':
    case 'J':
    case 'K':
    case 'm':
    case 's':
    case 'u':
    case 'h':
    case 'l':
    case 'n':
    case 'R':
    case 'p':
    case 'q':
      state_ = kText;
      Command(byte, page, keys);
      return;
    default:
      state_ = kText;
      Draw(byte, page);
      return;
  }
}

std::uint8_t* PlainInterpreter::Cell(TextPage& page) {
  if (page.row == kRows) return below_.data();
  return &page.cells[CellOffset(page.column, page.row)];
}

void PlainInterpreter::LineFeed(TextPage& page) {
  if (++page.row < kRows) return;
  page.row = kRows - 1;
  page.ScrollUp(attribute_);
}

void PlainInterpreter::Draw(std::uint8_t byte, TextPage& page) {
  switch (byte) {
    case 0x0D:
      page.column = 0;
      return;
    case 0x0A:
      LineFeed(page);
      return;
    case 0x08:
      if (page.column > 0) --page.column;
      return;
    case 0x07:
      return;
    default: {
      std::uint8_t* cell = Cell(page);
      cell[0] = byte;
      cell[1] = attribute_;
      if (page.column < kColumns - 1) {
        ++page.column;
      } else if (wrap_) {
        page.column = 0;
        LineFeed(page);
      }
      return;
    }
  }
}

void PlainInterpreter::Command(std::uint8_t final_byte, TextPage& page, KeyQueue& keys) {
  const int count = parameters_[0] == 0 ? 1 : parameters_[0];
  switch (final_byte) {
    case 'A':
      page.row = std::max(page.row - count, 0);
      return;
    case 'B':
      page.row = std::min(page.row + count, kRows);
      return;
    case 'C':
      page.column = std::min(page.column + count, kColumns - 1);
      return;
    case 'D':
      page.column = std::max(page.column - count, 0);
      return;
    case 'H':
    case 'f': {
      if (count > kRows) return;
      const int column = last_ >= 1 && parameters_[1] != 0 ? parameters_[1] : 1;
      page.row = count - 1;
      page.column = std::min(column - 1, kColumns - 1);
      return;
    }
    case 'J':
      page.Fill(' ', attribute_);
      page.column = page.row = 0;
      return;
    case 'K':
      if (page.row == kRows) {
        below_ = {' ', attribute_};
        return;
      }
      for (int c = page.column; c < kColumns; ++c) {
        page.CharAt(c, page.row) = ' ';
        page.AttrAt(c, page.row) = attribute_;
      }
      return;
    case 'm':
      for (int i = 0; i <= last_; ++i) {
        const int p = parameters_[i];
        static const std::uint8_t kPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
        if (p == 0) attribute_ = 0x07;
        if (p == 1) attribute_ |= 0x08;
        if (p == 4) attribute_ = static_cast<std::uint8_t>((attribute_ & 0xF8) | 0x01);
        if (p == 5) attribute_ |= 0x80;
        if (p == 7) attribute_ = static_cast<std::uint8_t>((attribute_ & 0x88) | 0x70);
        if (p == 8) attribute_ &= 0x88;
        if (p >= 30 && p <= 37) {
          attribute_ = static_cast<std::uint8_t>((attribute_ & 0xF8) | kPc[p - 30]);
        }
        if (p >= 40 && p <= 47) {
          attribute_ = static_cast<std::uint8_t>((attribute_ & 0x8F) | kPc[p - 40] << 4);
        }
      }
      return;
    case 's':
      saved_column_ = page.column;
      saved_row_ = page.row;
      return;
    case 'u':
      page.column = saved_column_;
      page.row = saved_row_;
      return;
    case 'h':
    case 'l':
      if (parameters_[0] == 7) wrap_ = final_byte == 'h';
      if (parameters_[0] == 2 || parameters_[0] == 3) {
        page.Fill(' ', 0x07);
        page.column = page.row = 0;
      }
      return;
    case 'n': {
      const int row = page.row + 1, column = page.column + 1;
      const std::uint8_t answer[] = {0x1B,
                                     '[',
                                     static_cast<std::uint8_t>('0' + row / 10),
                                     static_cast<std::uint8_t>('0' + row % 10),
                                     ';',
                                     static_cast<std::uint8_t>('0' + column / 10),
                                     static_cast<std::uint8_t>('0' + column % 10),
                                     'R',
                                     0x0D};
      for (std::uint8_t key : answer) keys.QueueKey(key);
      return;
    }
    default:  // R, q, and p, which this console never lets a file use
      return;
  }
}

}  // namespace quelm::bench

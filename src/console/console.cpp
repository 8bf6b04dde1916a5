#include "console/console.h"

#include <cstdio>

namespace quelm {

namespace {

constexpr std::uint8_t kCtrlA = 1;
constexpr std::uint8_t kCtrlD = 4;
constexpr std::uint8_t kCtrlF = 6;
constexpr std::uint8_t kBackspaceKey = 8;
constexpr std::uint8_t kEnterKey = 13;
constexpr std::uint8_t kCtrlS = 19;
constexpr std::uint8_t kEscapeKey = 27;

}  // namespace

Console::Console(ConsolePort& port) : port_(port) {
  page_.Fill(kBlank, kLightGreyOnBlack);
}

void Console::PutScreen(const ScreenImage& image) {
  page_.cells = image;
}

void Console::MoveCursor(int column, int row) {
  if (column < 1 || column > kColumns || row < 1 || row > kRows) return;
  page_.column = column - 1;
  page_.row = row - 1;
}

void Console::SetTextColor(int colour) {
  attribute_ = static_cast<std::uint8_t>((attribute_ & 0x70) | (colour & 0x0F));
}

void Console::WriteText(std::string_view text) {
  for (char c : text) PutGlyph(static_cast<std::uint8_t>(c));
  CheckBreak();
}

void Console::WriteChar(std::uint8_t ch) {
  PutGlyph(ch);
  CheckBreak();
}

void Console::EndLine() {
  page_.column = 0;
  LineFeed();
  CheckBreak();
}

// A Ctrl-Break noted while a key is on its way is acted on at the next
// output, once the key has been dealt with: an answer that a form has read is
// always written before the program stops.
std::uint8_t Console::GetKey() {
  if (scan_pending_) {
    scan_pending_ = false;
    return pending_scan_;
  }
  PcKey key;
  if (!port_.WaitKey(page_, key)) BreakStop();
  if (key.code == 0) {
    scan_pending_ = true;
    pending_scan_ = key.scan;
  }
  return key.code;
}

void Console::Execute(const char* path, const char* tail) {
  port_.Present(page_);
  port_.Execute(path, tail, page_);
}

void Console::RuntimeStop(int error, std::uintptr_t location) {
  char message[48];
  std::snprintf(message, sizeof message, "Runtime error %03d at %04X:%04X.", error % 1000,
                static_cast<unsigned>((location >> 16) & 0xFFFF),
                static_cast<unsigned>(location & 0xFFFF));
  for (const char* p = message; *p != '\0'; ++p) PutGlyph(static_cast<std::uint8_t>(*p));
  page_.column = 0;
  LineFeed();
  throw ProgramStop{error};
}

void Console::BreakStop() {
  port_.FlushTypeAhead();
  scan_pending_ = false;
  PutGlyph('^');
  PutGlyph('C');
  page_.column = 0;
  LineFeed();
  throw ProgramStop{kBreakExitCode};
}

void Console::PutGlyph(std::uint8_t ch) {
  if (page_.row >= kRows) page_.row = kRows - 1;
  page_.CharAt(page_.column, page_.row) = ch;
  page_.AttrAt(page_.column, page_.row) = attribute_;
  if (++page_.column == kColumns) {
    page_.column = 0;
    LineFeed();
  }
}

void Console::Backspace() {
  if (page_.column > 0) --page_.column;
}

void Console::LineFeed() {
  if (page_.row >= kRows - 1) {
    page_.row = kRows - 1;
    page_.ScrollUp(attribute_);
  } else {
    ++page_.row;
  }
}

void Console::CheckBreak() {
  if (port_.TakeBreak()) BreakStop();
}

std::string_view Console::ReadEditedLine() {
  scan_pending_ = false;
  line_length_ = 0;
  for (;;) {
    PcKey key;
    if (!port_.WaitKey(page_, key)) BreakStop();
    const std::uint8_t c = key.code;
    if (c == 0) continue;  // an extended key, both its codes, means nothing here
    if (c == kEnterKey) {
      // The line end is echoed without a look at the Ctrl-Break note, which
      // waits for the next output, after the answer has been stored.
      template_length_ = line_length_;
      page_.column = 0;
      LineFeed();
      return {line_, static_cast<std::size_t>(line_length_)};
    }
    if (c >= 32) {
      TypeIntoLine(c);
    } else if (c == kBackspaceKey || c == kCtrlS) {
      EraseLastOfLine();
    } else if (c == kEscapeKey || c == kCtrlA) {
      while (line_length_ > 0) EraseLastOfLine();
    } else if (c == kCtrlD) {
      if (line_length_ < template_length_) TypeIntoLine(line_[line_length_]);
    } else if (c == kCtrlF) {
      while (line_length_ < template_length_) TypeIntoLine(line_[line_length_]);
    }
  }
}

void Console::TypeIntoLine(std::uint8_t ch) {
  if (line_length_ == kLineBufferSize) return;
  line_[line_length_++] = static_cast<char>(ch);
  if (line_length_ > template_length_) template_length_ = line_length_;
  WriteChar(ch);
}

void Console::EraseLastOfLine() {
  if (line_length_ == 0) return;
  --line_length_;
  Backspace();
  WriteChar(kBlank);
  Backspace();
}

}  // namespace quelm

#include "platform/windows/console_screen.h"

#include <cstdio>

#include "platform/cp437.h"
#include "platform/windows/control_note.h"

namespace quelm {

namespace {

constexpr DWORD kInputEdits =
    ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_MOUSE_INPUT;

// The keys that come without a character, as xterm sends them: the cursor
// and editing keys, and the function keys. A modifier goes in as xterm's
// second parameter, "1;" put in where the key has no number of its own.
struct KeySequence {
  WORD virtual_key;
  const char* number;  // "" where the plain key has no parameter
  char final_byte;
  bool ss3;  // ESC O when plain (F1-F4), ESC [ 1 ; m with a modifier
};

constexpr KeySequence kKeySequences[] = {
    {VK_UP, "", 'A', false},      {VK_DOWN, "", 'B', false},    {VK_RIGHT, "", 'C', false},
    {VK_LEFT, "", 'D', false},    {VK_HOME, "", 'H', false},    {VK_END, "", 'F', false},
    {VK_INSERT, "2", '~', false}, {VK_DELETE, "3", '~', false}, {VK_PRIOR, "5", '~', false},
    {VK_NEXT, "6", '~', false},   {VK_F1, "", 'P', true},       {VK_F2, "", 'Q', true},
    {VK_F3, "", 'R', true},       {VK_F4, "", 'S', true},       {VK_F5, "15", '~', false},
    {VK_F6, "17", '~', false},    {VK_F7, "18", '~', false},    {VK_F8, "19", '~', false},
    {VK_F9, "20", '~', false},    {VK_F10, "21", '~', false},   {VK_F11, "23", '~', false},
    {VK_F12, "24", '~', false},
};

// xterm's modifier parameter: 1 plus Shift 1, Alt 2, Ctrl 4; 1 for none.
int ModifierParameter(DWORD state) {
  int parameter = 1;
  if (state & SHIFT_PRESSED) parameter += 1;
  if (state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) parameter += 2;
  if (state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) parameter += 4;
  return parameter;
}

bool IsKeyDown(const INPUT_RECORD& record) {
  return record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown;
}

bool IsTypedCharacter(const INPUT_RECORD& record) {
  return IsKeyDown(record) && record.Event.KeyEvent.uChar.UnicodeChar != 0;
}

bool IsSequenceKey(const INPUT_RECORD& record) {
  std::uint8_t unused[16];
  return IsKeyDown(record) && record.Event.KeyEvent.uChar.UnicodeChar == 0 &&
         SequenceForKey(record.Event.KeyEvent.wVirtualKeyCode,
                        record.Event.KeyEvent.dwControlKeyState, unused, sizeof unused) > 0;
}

// One character as UTF-8: how many bytes (1 to 4).
int EncodeUtf8(std::uint32_t c, std::uint8_t* out) {
  if (c < 0x80) {
    out[0] = static_cast<std::uint8_t>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<std::uint8_t>(0xC0 | (c >> 6));
    out[1] = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = static_cast<std::uint8_t>(0xE0 | (c >> 12));
    out[1] = static_cast<std::uint8_t>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = static_cast<std::uint8_t>(0xF0 | (c >> 18));
  out[1] = static_cast<std::uint8_t>(0x80 | ((c >> 12) & 0x3F));
  out[2] = static_cast<std::uint8_t>(0x80 | ((c >> 6) & 0x3F));
  out[3] = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
  return 4;
}

}  // namespace

bool TakeConsoleInput(HANDLE input, char* message, std::size_t size) {
  DWORD mode = 0;
  if (!GetConsoleMode(input, &mode)) {
    std::snprintf(message, size, "quelm cannot read the console's keys (error %lu)",
                  GetLastError());
    return false;
  }
  g_control_note.console_input = input;
  g_control_note.input_mode = mode;
  g_control_note.input_taken = true;
  g_control_note.console_taken = true;
  const DWORD ours = (mode & ~kInputEdits) | ENABLE_VIRTUAL_TERMINAL_INPUT | ENABLE_WINDOW_INPUT |
                     ENABLE_EXTENDED_FLAGS;
  if (!SetConsoleMode(input, ours)) {
    g_control_note.input_taken = false;
    std::snprintf(message, size,
                  "quelm needs the console of Windows 10 or later (it refused virtual-terminal "
                  "input)");
    return false;
  }
  return true;
}

bool TakeConsoleOutput(HANDLE output, char* message, std::size_t size) {
  CONSOLE_SCREEN_BUFFER_INFO information{};
  if (!GetConsoleScreenBufferInfo(output, &information)) {
    std::snprintf(message, size, "quelm cannot write to the console (error %lu)", GetLastError());
    return false;
  }
  return true;
}

void DrawConsoleCells(HANDLE output, const TextPage& page, int rows, bool blank_window) {
  CONSOLE_SCREEN_BUFFER_INFO information{};
  if (!GetConsoleScreenBufferInfo(output, &information)) return;
  const SMALL_RECT window = information.srWindow;
  const int width = window.Right - window.Left + 1;
  const int height = window.Bottom - window.Top + 1;
  if (blank_window) {
    for (int row = 0; row < height; ++row) {
      const COORD start{window.Left, static_cast<SHORT>(window.Top + row)};
      DWORD filled = 0;
      FillConsoleOutputCharacterW(output, L' ', static_cast<DWORD>(width), start, &filled);
      FillConsoleOutputAttribute(output, kLightGreyOnBlack, static_cast<DWORD>(width), start,
                                 &filled);
    }
  }
  const int columns = width < kColumns ? width : kColumns;
  const int shown_rows = rows < height ? rows : height;
  if (columns <= 0 || shown_rows <= 0) return;
  static CHAR_INFO cells[kRows * kColumns];
  for (int row = 0; row < shown_rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      CHAR_INFO& cell = cells[row * columns + column];
      cell.Char.UnicodeChar = static_cast<WCHAR>(kCp437ToUnicode[page.CharAt(column, row)]);
      cell.Attributes = static_cast<WORD>(page.AttrAt(column, row) & 0x7F);
    }
  }
  SMALL_RECT area{window.Left, window.Top, static_cast<SHORT>(window.Left + columns - 1),
                  static_cast<SHORT>(window.Top + shown_rows - 1)};
  WriteConsoleOutputW(output, cells,
                      COORD{static_cast<SHORT>(columns), static_cast<SHORT>(shown_rows)},
                      COORD{0, 0}, &area);
  const int cursor_row = page.row < shown_rows ? page.row : shown_rows - 1;
  const int cursor_column = page.column < columns ? page.column : columns - 1;
  SetConsoleCursorPosition(output, COORD{static_cast<SHORT>(window.Left + cursor_column),
                                         static_cast<SHORT>(window.Top + cursor_row)});
}

int SequenceForKey(WORD virtual_key, DWORD control_state, std::uint8_t* out, std::size_t size) {
  // Wine's console, reading a Unix terminal, hands Escape over without its
  // character; Windows' always with it.
  if (virtual_key == VK_ESCAPE) {
    if (size < 1) return 0;
    out[0] = 0x1B;
    return 1;
  }
  for (const KeySequence& key : kKeySequences) {
    if (key.virtual_key != virtual_key) continue;
    const int modifier = ModifierParameter(control_state);
    const char* number = key.number[0] != '\0' || modifier == 1 ? key.number : "1";
    char text[16];
    const int length = modifier == 1 ? std::snprintf(text, sizeof text, "\x1b%c%s%c",
                                                     key.ss3 ? 'O' : '[', number, key.final_byte)
                                     : std::snprintf(text, sizeof text, "\x1b[%s;%d%c", number,
                                                     modifier, key.final_byte);
    if (length <= 0 || static_cast<std::size_t>(length) > size) return 0;
    for (int i = 0; i < length; ++i) out[i] = static_cast<std::uint8_t>(text[i]);
    return length;
  }
  return 0;
}

bool MeasureConsole(HANDLE output, int& columns, int& rows) {
  CONSOLE_SCREEN_BUFFER_INFO information{};
  if (!GetConsoleScreenBufferInfo(output, &information)) return false;
  columns = information.srWindow.Right - information.srWindow.Left + 1;
  rows = information.srWindow.Bottom - information.srWindow.Top + 1;
  return true;
}

bool ConsoleKeys::Waiting(HANDLE input) {
  for (;;) {
    INPUT_RECORD record{};
    DWORD count = 0;
    if (!PeekConsoleInputW(input, &record, 1, &count) || count == 0) return false;
    if (IsTypedCharacter(record) || IsSequenceKey(record)) return true;
    ReadConsoleInputW(input, &record, 1, &count);
    if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) g_control_note.resized = 1;
  }
}

// A key held down may come as one event with a repeat count; what does not
// fit is dropped, as a full keyboard buffer drops it.
long ConsoleKeys::Read(HANDLE input, std::uint8_t* bytes, std::size_t size) {
  constexpr std::size_t kLongestKey = 8;  // "ESC [ 2 4 ; 8 ~" and the like
  std::size_t length = 0;
  while (length + kLongestKey <= size && Waiting(input)) {
    INPUT_RECORD record{};
    DWORD count = 0;
    if (!ReadConsoleInputW(input, &record, 1, &count) || count == 0) break;
    const wchar_t unit = record.Event.KeyEvent.uChar.UnicodeChar;
    const int repeats =
        record.Event.KeyEvent.wRepeatCount > 0 ? record.Event.KeyEvent.wRepeatCount : 1;
    if (unit == 0) {
      for (int i = 0; i < repeats && length + kLongestKey <= size; ++i) {
        length += static_cast<std::size_t>(SequenceForKey(record.Event.KeyEvent.wVirtualKeyCode,
                                                          record.Event.KeyEvent.dwControlKeyState,
                                                          bytes + length, size - length));
      }
      continue;
    }
    if (unit >= 0xD800 && unit < 0xDC00) {
      high_surrogate_ = unit;
      continue;
    }
    std::uint32_t character = unit;
    if (unit >= 0xDC00 && unit < 0xE000) {
      if (high_surrogate_ == 0) continue;
      character = 0x10000 + ((static_cast<std::uint32_t>(high_surrogate_) - 0xD800) << 10) +
                  (unit - 0xDC00);
    }
    high_surrogate_ = 0;
    for (int i = 0; i < repeats && length + 4 <= size; ++i) {
      length += static_cast<std::size_t>(EncodeUtf8(character, bytes + length));
    }
  }
  return static_cast<long>(length);
}

}  // namespace quelm

#include "platform/windows/console_screen.h"

#include <cstdio>

#include "platform/windows/control_note.h"

namespace quelm {

namespace {

constexpr DWORD kInputEdits =
    ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_MOUSE_INPUT;

bool IsTypedCharacter(const INPUT_RECORD& record) {
  return record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown &&
         record.Event.KeyEvent.uChar.UnicodeChar != 0;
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

bool TakeConsoleOutput(HANDLE output, UINT code_page, char* message, std::size_t size) {
  DWORD mode = 0;
  if (!GetConsoleMode(output, &mode)) {
    std::snprintf(message, size, "quelm cannot write to the console (error %lu)", GetLastError());
    return false;
  }
  g_control_note.console_output = output;
  g_control_note.output_mode = mode;
  g_control_note.output_code_page = GetConsoleOutputCP();
  const DWORD ours = mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING |
                     DISABLE_NEWLINE_AUTO_RETURN;
  if (!SetConsoleMode(output, ours)) {
    std::snprintf(message, size,
                  "quelm needs the console of Windows 10 or later (it refused virtual-terminal "
                  "output)");
    return false;
  }
  g_control_note.output_taken = true;
  g_control_note.console_taken = true;
  if (code_page != 0) SetConsoleOutputCP(code_page);
  return true;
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
    if (IsTypedCharacter(record)) return true;
    ReadConsoleInputW(input, &record, 1, &count);
    if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) g_control_note.resized = 1;
  }
}

// A key held down may come as one event with a repeat count; what does not
// fit is dropped, as a full keyboard buffer drops it.
long ConsoleKeys::Read(HANDLE input, std::uint8_t* bytes, std::size_t size) {
  std::size_t length = 0;
  while (length + 4 <= size && Waiting(input)) {
    INPUT_RECORD record{};
    DWORD count = 0;
    if (!ReadConsoleInputW(input, &record, 1, &count) || count == 0) break;
    const wchar_t unit = record.Event.KeyEvent.uChar.UnicodeChar;
    const int repeats =
        record.Event.KeyEvent.wRepeatCount > 0 ? record.Event.KeyEvent.wRepeatCount : 1;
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

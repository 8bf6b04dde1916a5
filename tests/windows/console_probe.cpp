// The smallest programs that show how wine's console differs from Windows'
// where quelm meets it; the README's "What is tested where" gives the steps.
// Each is a few calls of the console's own, nothing of quelm's.
//
//     quelm_console_probe sequences  escape sequences written with
//                                    virtual-terminal output on, then the
//                                    cells read back: Windows takes them as
//                                    orders (the cells hold "AB", the B red),
//                                    wine keeps them as characters.
//     quelm_console_probe colours    five cells, 1 to 5, written through the
//                                    console's cells: dark grey on blue, light
//                                    grey on blue, light grey on black, light
//                                    grey on blue, light grey on black; their
//                                    attributes read back below them. The
//                                    cells hold them right on both; wine, run
//                                    in a Unix terminal, draws 2 on black and
//                                    5 on blue there.
//     quelm_console_probe keys       each key the console hands over, and each
//                                    change of its window, for ten seconds.
//                                    From a Unix terminal wine hands Escape
//                                    over without its character, drops
//                                    Ctrl-Z, gives Ctrl-C as a break, ends the
//                                    program at Ctrl-\ and tells of no resize;
//                                    Windows hands each key over as a key and
//                                    tells of a resized window.
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

void Say(HANDLE output, const char* text) {
  DWORD written = 0;
  WriteConsoleA(output, text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
}

int Sequences(HANDLE output) {
  DWORD mode = 0;
  GetConsoleMode(output, &mode);
  if (!SetConsoleMode(output,
                      mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
    std::printf("the console refused virtual-terminal output\n");
    return 1;
  }
  SetConsoleCursorPosition(output, COORD{0, 0});
  Say(output, "A\x1b[31mB\x1b[0m");
  CHAR_INFO cells[8] = {};
  SMALL_RECT area{0, 0, 7, 0};
  ReadConsoleOutputW(output, cells, COORD{8, 1}, COORD{0, 0}, &area);
  SetConsoleMode(output, mode);
  SetConsoleCursorPosition(output, COORD{0, 2});
  for (const CHAR_INFO& cell : cells) {
    std::printf("U+%04X/%02X ", cell.Char.UnicodeChar, cell.Attributes & 0xFF);
  }
  std::printf("\n");
  return 0;
}

int Colours(HANDLE output) {
  constexpr WORD kAttributes[] = {0x18, 0x17, 0x07, 0x17, 0x07};
  CHAR_INFO cells[5] = {};
  for (int i = 0; i < 5; ++i) {
    cells[i].Char.UnicodeChar = static_cast<WCHAR>(L'1' + i);
    cells[i].Attributes = kAttributes[i];
  }
  SMALL_RECT area{0, 0, 4, 0};
  WriteConsoleOutputW(output, cells, COORD{5, 1}, COORD{0, 0}, &area);
  CHAR_INFO back[5] = {};
  ReadConsoleOutputW(output, back, COORD{5, 1}, COORD{0, 0}, &area);
  SetConsoleCursorPosition(output, COORD{0, 2});
  for (const CHAR_INFO& cell : back) std::printf("%02X ", cell.Attributes & 0xFF);
  std::printf("\n");
  Sleep(500);
  return 0;
}

BOOL WINAPI OnControl(DWORD event) {
  std::printf("control event %lu\n", event);
  std::fflush(stdout);
  return TRUE;
}

int Keys(HANDLE input) {
  SetConsoleCtrlHandler(OnControl, TRUE);
  DWORD mode = 0;
  GetConsoleMode(input, &mode);
  SetConsoleMode(input, ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS);
  const ULONGLONG until = GetTickCount64() + 10000;
  while (GetTickCount64() < until) {
    if (WaitForSingleObject(input, 100) != WAIT_OBJECT_0) continue;
    INPUT_RECORD record{};
    DWORD count = 0;
    if (!ReadConsoleInputW(input, &record, 1, &count) || count == 0) break;
    if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
      std::printf("window %d x %d\n", record.Event.WindowBufferSizeEvent.dwSize.X,
                  record.Event.WindowBufferSizeEvent.dwSize.Y);
      std::fflush(stdout);
    }
    if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) continue;
    std::printf("key %02X character U+%04X\n", record.Event.KeyEvent.wVirtualKeyCode,
                record.Event.KeyEvent.uChar.UnicodeChar);
    std::fflush(stdout);
  }
  SetConsoleMode(input, mode);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const char* what = argc == 2 ? argv[1] : "";
  if (std::strcmp(what, "sequences") == 0) return Sequences(GetStdHandle(STD_OUTPUT_HANDLE));
  if (std::strcmp(what, "colours") == 0) return Colours(GetStdHandle(STD_OUTPUT_HANDLE));
  if (std::strcmp(what, "keys") == 0) return Keys(GetStdHandle(STD_INPUT_HANDLE));
  std::printf("usage: quelm_console_probe sequences|colours|keys\n");
  return 2;
}

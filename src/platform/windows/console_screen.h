// The Windows console as the program's terminal (Windows 10 and later): its
// virtual-terminal output takes the renderer's sequences as a terminal does,
// and its virtual-terminal input hands over each key as the sequence a
// terminal sends, so that the same key decoder reads it. The modes and the
// output code page are noted in the control note before they change, so that
// every way out gives them back.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace quelm {

// Keys as sequences, nothing echoed or edited, Ctrl-C a key like any other,
// and the window's changes reported. False, with a message and nothing
// changed, when the console cannot.
bool TakeConsoleInput(HANDLE input, char* message, std::size_t size);

// Sequences understood, no line feed added to a carriage return, and the code
// page of the characters written (0 leaves it). False, with a message and
// nothing changed, when the console cannot.
bool TakeConsoleOutput(HANDLE output, UINT code_page, char* message, std::size_t size);

// The console's window, in cells.
bool MeasureConsole(HANDLE output, int& columns, int& rows);

// Typed characters from the console's input, UTF-16 made UTF-8.
class ConsoleKeys {
 public:
  // Takes away the events ahead of the next typed character (a key let go, a
  // shift key, the mouse, the focus), noting a resize; true when a typed
  // character is next.
  bool Waiting(HANDLE input);
  // The typed characters there: how many bytes, 0 when none is.
  long Read(HANDLE input, std::uint8_t* bytes, std::size_t size);

 private:
  wchar_t high_surrogate_ = 0;  // the first half of a character beyond the BMP
};

}  // namespace quelm

// The Windows console as the program's terminal. The page goes into the
// console's cells through its own calls, a character and an attribute a cell
// as the PC's screen holds them: every console takes those alike, where
// escape sequences are drawn only by those whose virtual-terminal output
// works (wine's console keeps them as characters, so the page reaches a
// terminal behind it broken). Its virtual-terminal input hands over each key
// as the sequence a terminal sends, and a console that sends a key without a
// character instead has it made into that sequence here, so that the same key
// decoder reads both. The modes are noted in the control note before they
// change, so that every way out gives them back.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "console/text_page.h"

namespace quelm {

// Keys as sequences, nothing echoed or edited, Ctrl-C a key like any other,
// and the window's changes reported. False, with a message and nothing
// changed, when the console cannot.
bool TakeConsoleInput(HANDLE input, char* message, std::size_t size);

// The console's output as it is: the page goes into its cells, which need no
// mode and no code page. False, with a message, when it is no console.
bool TakeConsoleOutput(HANDLE output, char* message, std::size_t size);

// Shows the first `rows` rows of the page at the window's top left, as far as
// the window is wide, the cursor at the page's; blanks the whole window first
// when asked. Blinking is left out: a console shows attribute bit 7 as a
// bright background, which the page's cell does not have.
void DrawConsoleCells(HANDLE output, const TextPage& page, int rows, bool blank_window);

// The sequence that a terminal sends for a key that comes without a
// character (a cursor key, a function key; Escape, as wine's console hands it
// over), by its virtual-key code and the state of Shift, Ctrl and Alt: how
// many bytes, 0 for a key that has none.
int SequenceForKey(WORD virtual_key, DWORD control_state, std::uint8_t* out, std::size_t size);

// The console's window, in cells.
bool MeasureConsole(HANDLE output, int& columns, int& rows);

// Typed characters from the console's input, UTF-16 made UTF-8.
class ConsoleKeys {
 public:
  // Takes away the events ahead of the next typed key (a key let go, a
  // shift key, the mouse, the focus), noting a resize; true when a typed
  // character, or a key that has a sequence, is next.
  bool Waiting(HANDLE input);
  // The typed keys there, as UTF-8 and sequences: how many bytes, 0 when none is.
  long Read(HANDLE input, std::uint8_t* bytes, std::size_t size);

 private:
  wchar_t high_surrogate_ = 0;  // the first half of a character beyond the BMP
};

}  // namespace quelm

// The line to the caller, as the terminal's session (terminal_port.h) needs it
// from the system: the bytes of keys in and of the page out, the window's
// size, the breaks and resizes that the system notes, and the picture's child,
// whose output is waited for together with the keys. Each port implements it
// over what its system offers: a terminal or a door's descriptors, a console,
// a socket or pipes; signals or a console's events; a child process or a
// stand-in for one.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/text_page.h"
#include "platform/connection.h"
#include "platform/picture_folders.h"

namespace quelm {

// What a wait is for.
struct LineWaitFor {
  bool keys = false;          // key bytes, or the end of the line
  bool child_output = false;  // the child's output, or its end
  bool writable = false;      // room for more of the page
};

// What a wait found. Nothing found before the time ran out: something was
// noted (a break, a resize) or the wait was cut short; the caller looks at
// the notes and waits again.
struct LineReady {
  bool failed = false;  // the system cannot wait at all
  bool timed_out = false;
  bool keys = false;
  bool child_output = false;
  bool writable = false;
};

// What a read or a write returns when the caller, or the child's output, is gone.
inline constexpr long kLineEnded = -1;
// A wait for as long as it takes.
inline constexpr int kWaitForever = -1;

class Line {
 public:
  // Takes over the line that the connection names, with the terminal modes
  // that the program needs, and notes a change of window so that the first
  // page measures it. False, with one line in message and nothing changed,
  // when it cannot. A door's socket that turns out to be a terminal loses
  // its telnet.
  virtual bool Open(Connection& connection, char* message, std::size_t size) = 0;
  // Gives the line back with the modes that it had, after the page written
  // has gone out, or at once when the line has stopped taking it.
  virtual void Close(bool at_once) = 0;
  // The byte that the terminal's quit key sends; -1 when it has none.
  virtual int QuitByte() = 0;

  // Waits until one of the things asked for is there, the time runs out
  // (milliseconds; kWaitForever), or something is noted.
  virtual LineReady Wait(LineWaitFor what, int timeout_ms) = 0;
  // Reads the key bytes that are there: how many, 0 when none are, kLineEnded
  // when the caller is gone.
  virtual long ReadKeys(std::uint8_t* bytes, std::size_t size) = 0;
  // Writes without waiting: how many bytes the line took, 0 when it takes none
  // now, kLineEnded when the caller is gone.
  virtual long Write(const char* bytes, std::size_t count) = 0;

  // A line that shows the page's cells itself, through the calls of the
  // console it writes to, rather than through the renderer's sequences: the
  // console that a sequence might not reach as a terminal would take it.
  virtual bool DrawsCells() { return false; }
  // Shows the first `rows` rows of the page at the window's top left, the
  // cursor at the page's (on the last of them at the lowest); blanks the rest
  // of the window first when asked.
  virtual void DrawCells(const TextPage& /*page*/, int /*rows*/, bool /*blank_window*/) {}

  // True from the start, and after a resize, until the window is measured.
  virtual bool WindowChanged() = 0;
  // The window's size, where the line knows it.
  virtual bool MeasureWindow(int& columns, int& rows) = 0;
  // The breaks noted so far: the system's interrupts and stops, and those
  // noted from keys. The count only grows.
  virtual int Breaks() = 0;
  virtual void NoteBreak() = 0;

  // Starts the command interpreter's child on the command tail, its console
  // output a stream that the line reads; false when it cannot be started.
  virtual bool StartChild(const char* tail, const PictureFolders& folders) = 0;
  // Reads the child's output: how many bytes, 0 when none are there now,
  // kLineEnded at its end.
  virtual long ReadChild(std::uint8_t* bytes, std::size_t size) = 0;
  // The child's Ctrl-Break: it ends the picture, not the program.
  virtual void BreakChild() = 0;
  // Ends the child at once: nobody is left to see the picture.
  virtual void EndChild() = 0;
  // Waits for the child to end and lets its output go.
  virtual void FinishChild() = 0;

 protected:
  ~Line() = default;
};

}  // namespace quelm

// What the console needs of the machine it runs on: a screen to show the page
// on, a keyboard, the Ctrl-Break note and the load-and-execute service. The
// terminal stands behind it in the program; tests put a script there.
#pragma once

#include "console/text_page.h"

namespace quelm {

class ConsolePort {
 public:
  virtual ~ConsolePort() = default;

  // Brings the real screen up to date with the page.
  virtual void Present(const TextPage& page) = 0;

  // Shows the page and waits for one key. Returns false, without a key, when a
  // Ctrl-Break is noted instead.
  virtual bool WaitKey(const TextPage& page, PcKey& key) = 0;

  // True once for every Ctrl-Break noted since the last call.
  virtual bool TakeBreak() = 0;

  // Empties the keyboard's type-ahead.
  virtual void FlushTypeAhead() = 0;

  // Runs a program as a child with the program's own handlers withdrawn, its
  // console output drawn onto the page; returns when it has ended. A program
  // that cannot be started does nothing.
  virtual void Execute(const char* path, const char* tail, TextPage& page) = 0;
};

}  // namespace quelm

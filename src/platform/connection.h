// How the program reaches its user: the controlling terminal, or, as a door,
// the descriptors that bulletin-board software hands it.
#pragma once

#include "platform/options.h"

namespace quelm {

struct Connection {
  // false: /dev/tty, as a program started from a shell.
  bool door = false;
  int input_fd = 0;
  int output_fd = 1;
  // The caller is on a socket that speaks telnet.
  bool telnet = false;
  CharsetChoice charset = CharsetChoice::kDefault;
  // The caller's screen as the sysop or the drop file gives it; 0: not given.
  int columns = 0;
  int rows = 0;
  int idle_seconds = 0;       // 0: no limit
  int time_left_seconds = 0;  // 0: not limited
};

struct ScreenSize {
  int columns = 0;
  int rows = 0;
};

// The size of the caller's screen. A given size wins; a terminal's size is
// believed when it is known; otherwise, and on a door's 80 x 24 terminal
// (boards that give every door such a pseudo-terminal are common, while their
// callers' programs show 25 rows), it is the 80 x 25 screen.
ScreenSize CallerScreen(const Connection& connection, bool is_terminal, int terminal_columns,
                        int terminal_rows);

}  // namespace quelm

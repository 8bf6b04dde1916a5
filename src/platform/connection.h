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
  // The caller is on the board's socket, board_socket.
  bool socket = false;
  // That socket as the board numbered it: a WinSock handle on Windows; on
  // Unix, input_fd and output_fd too where it can be a descriptor.
  SocketNumber board_socket = kNoSocket;
  // The line speaks telnet: the board passes the caller's own connection.
  bool telnet = false;
  CharsetChoice charset = CharsetChoice::kDefault;
  // The caller's screen as the sysop gives it; 0: not given.
  int columns = 0;
  int rows = 0;
  // DOOR.SYS's screen length; 0: none. Most boards write 24 there for every
  // caller, whose programs show 25 rows.
  int drop_file_rows = 0;
  int idle_seconds = 0;       // 0: no limit
  int time_left_seconds = 0;  // 0: not limited
};

struct ScreenSize {
  int columns = 0;
  int rows = 0;
};

// The size of the caller's screen. A given size wins, then the drop file's
// screen length; a terminal's size (the line's, or what the caller's terminal
// answered) is believed when it is known; otherwise it is the 80 x 25 screen. A drop file's 24
// counts as 25, unless the terminal says 24 too: the two together are the caller's own 24 rows.
ScreenSize CallerScreen(const Connection& connection, bool is_terminal, int terminal_columns,
                        int terminal_rows);

// Whether a door whose line cannot tell the window's size (a socket, pipes,
// a 0 x 0 pseudo-terminal) should ask the caller's terminal for it: when
// neither the sysop nor the drop file says (a drop file's 24 says nothing
// that can be believed alone).
bool SizeWorthAsking(const Connection& connection);

// How many of the page's rows the caller's screen shows: all 25; or 24, through
// a window that follows what is in use (page_window.h), for a door's caller
// whose screen has one row fewer (boards size a door's terminal from the
// caller's own window, and 80 x 24 is the default of many a caller's
// program); 0 when the page does not fit. Outside door mode the user can make
// the window larger.
int RowsShown(const Connection& connection, ScreenSize screen);

// The smallest screen that shows the page, as the notice of a smaller one names it.
ScreenSize SmallestScreen(const Connection& connection);

}  // namespace quelm

/* The floor that the program's memory is measured against: the least a
   program can do and still be a full-screen terminal program. It opens the
   terminal, sets raw mode, writes a screen and waits for a key. */
#include <fcntl.h>
#include <stdio.h>
#include <termios.h>
#include <unistd.h>

int main(void) {
  int tty = open("/dev/tty", O_RDWR);
  if (tty < 0) return 1;
  struct termios saved, raw;
  tcgetattr(tty, &saved);
  raw = saved;
  cfmakeraw(&raw);
  tcsetattr(tty, TCSANOW, &raw);
  char screen[4096];
  int n = snprintf(screen, sizeof screen, "\x1b[H\x1b[0;37;44m");
  for (int row = 0; row < 25; ++row) {
    for (int column = 0; column < 80; ++column) screen[n++] = (char)('A' + (row + column) % 26);
    if (row < 24) {
      screen[n++] = '\r';
      screen[n++] = '\n';
    }
  }
  n += snprintf(screen + n, sizeof screen - (size_t)n, "\x1b[0m\x1b[H");
  if (write(tty, screen, (size_t)n) != n) return 1;
  char key;
  if (read(tty, &key, 1) != 1) return 1;
  tcsetattr(tty, TCSANOW, &saved);
  return 0;
}

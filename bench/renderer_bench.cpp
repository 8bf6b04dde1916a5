// The renderer against ncurses on the pages of a whole session: bytes sent to
// the terminal and CPU time, both writing to a pipe that is drained after
// every step.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "page_script.h"
#include "platform/cp437.h"
#include "platform/renderer.h"

namespace quelm::bench {
namespace {

const std::vector<TextPage>& SessionPages() {
  static const std::vector<TextPage> pages = RecordSessionPages(QUELM_PICTURES_DIR);
  return pages;
}

// A pipe standing for the terminal; what arrives is counted and thrown away.
class TerminalPipe {
 public:
  TerminalPipe() {
    if (pipe(fds_) != 0) std::abort();
    fcntl(fds_[0], F_SETFL, O_NONBLOCK);
    fcntl(fds_[1], F_SETPIPE_SZ, 1 << 20);
  }
  ~TerminalPipe() {
    close(fds_[0]);
    close(fds_[1]);
  }
  int write_fd() const { return fds_[1]; }
  void Drain() {
    char buffer[65536];
    for (ssize_t n; (n = read(fds_[0], buffer, sizeof buffer)) > 0;)
      bytes += static_cast<std::size_t>(n);
  }
  std::size_t bytes = 0;

 private:
  int fds_[2];
};

void WriteToPipe(void* pipe, const char* bytes, std::size_t count) {
  if (write(static_cast<TerminalPipe*>(pipe)->write_fd(), bytes, count) < 0) std::abort();
}

void BM_Quelm(benchmark::State& state) {
  const std::vector<TextPage>& pages = SessionPages();
  TerminalPipe terminal;
  OutputBuffer out(&WriteToPipe, &terminal);
  Renderer renderer(ColourMode::kSixteen);
  std::size_t first_pass = 0;
  for (auto _ : state) {
    renderer.Invalidate();
    for (const TextPage& page : pages) {
      renderer.Render(page, out);
      out.Flush();
      terminal.Drain();
    }
    if (first_pass == 0) first_pass = terminal.bytes;
  }
  state.counters["bytes_written"] = static_cast<double>(first_pass);
  state.counters["steps"] = static_cast<double>(pages.size());
}

// The curses colour numbers run red, green, blue from bit 0, the PC's blue, green, red.
constexpr short kCursesFromPc[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

void BM_Ncurses(benchmark::State& state) {
  const std::vector<TextPage>& pages = SessionPages();
  std::setlocale(LC_ALL, "C.UTF-8");
  TerminalPipe terminal;
  FILE* out = fdopen(dup(terminal.write_fd()), "w");
  FILE* in = std::fopen("/dev/null", "r");
  SCREEN* screen = newterm("xterm-256color", out, in);
  set_term(screen);
  start_color();
  for (int bg = 0; bg < 8; ++bg) {
    for (int fg = 0; fg < 16; ++fg) {
      init_pair(static_cast<short>(1 + fg + 16 * bg),
                static_cast<short>(kCursesFromPc[fg & 7] + (fg & 8)), kCursesFromPc[bg]);
    }
  }
  std::size_t first_pass = 0;
  for (auto _ : state) {
    clearok(curscr, TRUE);
    for (const TextPage& page : pages) {
      for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kColumns; ++column) {
          const std::uint8_t attr = page.AttrAt(column, row);
          const wchar_t glyph[2] = {static_cast<wchar_t>(kCp437ToUnicode[page.CharAt(column, row)]),
                                    0};
          cchar_t cell;
          setcchar(&cell, glyph, (attr & 0x80) ? A_BLINK : A_NORMAL,
                   static_cast<short>(1 + (attr & 0x0F) + 16 * ((attr >> 4) & 7)), nullptr);
          mvadd_wch(row, column, &cell);
        }
      }
      move(page.row < kRows ? page.row : kRows - 1, page.column);
      wnoutrefresh(stdscr);
      doupdate();
      terminal.Drain();
    }
    if (first_pass == 0) first_pass = terminal.bytes;
  }
  endwin();
  delscreen(screen);
  std::fclose(out);
  std::fclose(in);
  terminal.Drain();
  state.counters["bytes_written"] = static_cast<double>(first_pass);
  state.counters["steps"] = static_cast<double>(pages.size());
}

BENCHMARK(BM_Quelm)->Name("renderer/quelm")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ncurses)->Name("renderer/ncurses")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quelm::bench

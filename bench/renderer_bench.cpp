// The renderer against ncurses on the pages of a whole session: bytes sent to
// the terminal and CPU time per page, both writing to a pipe that is drained,
// outside the timing, after every page.
//
// The same work on both sides: ncurses is set to 80 x 25 (the pipe has no
// window size, so it is told) and checked to be there; it is given each page
// as its own cells (cchar_t, made beforehand) put into its window outside the
// timing, and charged only for doupdate, which works out and writes the
// changes, as the renderer is charged for Render and its write. Both start the
// session with a full repaint. Both get the same pages, in which a blank
// cell's foreground (which shows nowhere) is set to the one before it, so that
// neither side's bytes depend on colours that cannot be seen.
//
// How it could mislead: ncurses targets the xterm-256color description and
// may use sequences our renderer does not (and the other way round); its
// bytes would differ on another description. The timing leaves out ncurses's
// copying into its window, which a real ncurses program also pays for.
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "harness.h"
#include "page_script.h"
#include "platform/cp437.h"
#include "platform/renderer.h"

namespace quelm::bench {
namespace {

bool Invisible(std::uint8_t glyph) {
  return glyph == 0x20 || glyph == 0x00 || glyph == 0xFF;
}

const std::vector<TextPage>& SessionPages() {
  static const std::vector<TextPage> pages = [] {
    std::vector<TextPage> recorded = RecordSessionPages(QUELM_PICTURES_DIR);
    for (TextPage& page : recorded) {
      std::uint8_t foreground = 0x07;
      for (int i = 0; i < kPageBytes; i += 2) {
        if (Invisible(page.cells[i])) {
          page.cells[i + 1] = static_cast<std::uint8_t>((page.cells[i + 1] & 0xF0) | foreground);
        } else {
          foreground = page.cells[i + 1] & 0x0F;
        }
      }
    }
    return recorded;
  }();
  return pages;
}

double ThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// A pipe standing for the terminal; what arrives is counted and thrown away.
class TerminalPipe {
 public:
  TerminalPipe() {
    if (pipe(fds_) != 0) Fail("pipe");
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

struct Pass {
  double seconds = 0;
  std::size_t bytes = 0;
};

constexpr int kPasses = 4;

Pass QuelmPasses() {
  TerminalPipe terminal;
  OutputBuffer out(&WriteToPipe, &terminal);
  Renderer renderer(ColourMode::kSixteen);
  Pass pass;
  for (int p = 0; p < kPasses; ++p) {
    renderer.Invalidate();
    for (const TextPage& page : SessionPages()) {
      const double start = ThreadSeconds();
      renderer.Render(page, out);
      out.Flush();
      pass.seconds += ThreadSeconds() - start;
      terminal.Drain();
    }
    if (p == 0) pass.bytes = terminal.bytes;
  }
  return pass;
}

// The curses colour numbers run red, green, blue from bit 0, the PC's blue, green, red.
constexpr short kCursesFromPc[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

using CursesPage = std::vector<cchar_t>;

std::vector<CursesPage> CursesPages() {
  std::vector<CursesPage> pages;
  for (const TextPage& page : SessionPages()) {
    CursesPage cells(kRows * kColumns);
    for (int row = 0; row < kRows; ++row) {
      for (int column = 0; column < kColumns; ++column) {
        const std::uint8_t attr = page.AttrAt(column, row);
        const wchar_t glyph[2] = {static_cast<wchar_t>(kCp437ToUnicode[page.CharAt(column, row)]),
                                  0};
        setcchar(&cells[row * kColumns + column], glyph, (attr & 0x80) ? A_BLINK : A_NORMAL,
                 static_cast<short>(1 + (attr & 0x0F) + 16 * ((attr >> 4) & 7)), nullptr);
      }
    }
    pages.push_back(std::move(cells));
  }
  return pages;
}

Pass NcursesPasses() {
  static const std::vector<CursesPage> pages = CursesPages();
  std::setlocale(LC_ALL, "C.UTF-8");
  TerminalPipe terminal;
  FILE* out = fdopen(dup(terminal.write_fd()), "w");
  FILE* in = std::fopen("/dev/null", "r");
  setenv("LINES", "25", 1);
  setenv("COLUMNS", "80", 1);
  use_env(TRUE);
  SCREEN* screen = newterm("xterm-256color", out, in);
  if (screen == nullptr) Fail("ncurses: newterm failed");
  set_term(screen);
  if (LINES != kRows || COLS != kColumns) Fail("ncurses is not on 80 x 25");
  start_color();
  for (int bg = 0; bg < 8; ++bg) {
    for (int fg = 0; fg < 16; ++fg) {
      init_pair(static_cast<short>(1 + fg + 16 * bg),
                static_cast<short>(kCursesFromPc[fg & 7] + (fg & 8)), kCursesFromPc[bg]);
    }
  }
  terminal.Drain();
  terminal.bytes = 0;
  Pass pass;
  const std::vector<TextPage>& text_pages = SessionPages();
  for (int p = 0; p < kPasses; ++p) {
    clearok(curscr, TRUE);
    for (std::size_t i = 0; i < pages.size(); ++i) {
      for (int row = 0; row < kRows; ++row) {
        mvwadd_wchnstr(stdscr, row, 0, &pages[i][row * kColumns], kColumns);
      }
      wmove(stdscr, std::min(text_pages[i].row, kRows - 1), text_pages[i].column);
      wnoutrefresh(stdscr);
      const double start = ThreadSeconds();
      doupdate();
      pass.seconds += ThreadSeconds() - start;
      terminal.Drain();
    }
    if (p == 0) pass.bytes = terminal.bytes;
  }
  endwin();
  delscreen(screen);
  std::fclose(out);
  std::fclose(in);
  return pass;
}

struct Registered {
  Registered() {
    Register({"renderer", 0, [](int round) {
                Pass ours, theirs;
                Alternating(round, {[&] {
                                      ours = QuelmPasses();
                                      return 0.0;
                                    },
                                    [&] {
                                      theirs = NcursesPasses();
                                      return 0.0;
                                    }});
                const double pages = static_cast<double>(SessionPages().size() * kPasses);
                return std::vector<Row>{
                    {"renderer: CPU per page of a session",
                     "us",
                     false,
                     {"quelm", "ncurses"},
                     {ours.seconds / pages * 1e6, theirs.seconds / pages * 1e6}},
                    {"renderer: bytes for a whole session (" +
                         std::to_string(SessionPages().size()) + " pages)",
                     "bytes",
                     false,
                     {"quelm", "ncurses"},
                     {static_cast<double>(ours.bytes), static_cast<double>(theirs.bytes)}}};
              }});
  }
} registered;

}  // namespace
}  // namespace quelm::bench

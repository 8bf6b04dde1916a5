// Types the whole walk through the program (session_script.h) into a program
// in a pseudo-terminal, reads libvterm's screen back after each step and
// waits for it to be the page that the program's core draws at those keys;
// writes the pages the terminal showed to OUT. Exit status 0 when every page
// came out cell for cell, the program ended with 0 and the terminal's modes
// are as they were; 1, with the first page that differs, when not.
//
//     quelm_terminal_pages [--wine] [--break ctrl-c|quit] OUT PROGRAM [ARGUMENT...]
//
// With --break, the main menu only, then the key that breaks (Ctrl-C, or the
// terminal's quit key Ctrl-\\): the program ends with 255, "^C" after the prompt.
//
// The Linux build's pages are the ones the Windows console tests compare the
// console's cells with. With --wine, PROGRAM is wine running quelm.exe, which
// draws onto the terminal what the console's cells hold, and the walk allows
// for what wine's console does otherwise with a Unix terminal than Windows'
// with its keyboard and screen (quelm_console_probe shows each): Ctrl-Z,
// which it drops, is typed as n; each page is compared with the page as
// wine's way of sending colours draws it (some of the picture's backgrounds
// wrong); and the terminal's own colours are taken for the light grey on
// black that wine draws with them. Should wine one day draw the picture
// right, this fails there, and the model of its fault is to go. The
// variables that wine reads pass through to the program.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/pty_session.h"
#include "platform/cp437.h"
#include "scratch_dir.h"
#include "session_script.h"
#include "shell/main_menu.h"

namespace quelm {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPassedOn[] = {"WINEPREFIX", "WINEDEBUG", "WINELOADER"};
// Wine starts its console and the program's first page slowly on a busy machine.
constexpr e2e::Millis kStepPatience{30000};

// The core's page after each step; a walk cut short ends on a wait for a
// key, the page there its last.
std::vector<TextPage> ReferencePages(const std::vector<std::string>& steps, bool whole) {
  test::ScratchDir folder;
  fs::copy_file(fs::path(QUELM_PICTURES_DIR) / test::kScriptPicture,
                folder.path() / test::kScriptPicture);
  test::ReferencePort port(steps);
  if (RunProgram(port) != 0 && whole) std::fprintf(stderr, "the core's walk did not end with 0\n");
  std::vector<TextPage> pages = port.Pages();
  if (!whole && pages.size() > steps.size()) pages.resize(steps.size());
  return pages;
}

// The screen as a page: each character in code page 437, each cell's colours
// as the PC's colour numbers (0Eh where the terminal shows one the PC has not).
TextPage ScreenPage(const e2e::PtySession& session) {
  TextPage page;
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      const int ch = Cp437FromUnicode(session.CellChar(column + 1, row + 1));
      const int fg = session.CellFgPc(column + 1, row + 1);
      const int bg = session.CellBgPc(column + 1, row + 1);
      page.CharAt(column, row) = static_cast<std::uint8_t>(ch < 0 ? '?' : ch);
      page.AttrAt(column, row) =
          fg < 0 || bg < 0 || bg > 7
              ? 0x0E
              : static_cast<std::uint8_t>(fg | bg << 4 |
                                          (session.CellBlink(column + 1, row + 1) ? 0x80 : 0));
    }
  }
  const e2e::Place cursor = session.Cursor();
  page.column = cursor.col - 1;
  page.row = cursor.row - 1;
  return test::AsShown(page);
}

struct Run {
  bool wine = false;
  std::string break_keys;  // --break: the main menu only, then these keys
  fs::path out;
  std::vector<std::string> program;
};

bool ReadArguments(int argc, char** argv, Run& run) {
  int at = 1;
  if (at < argc && std::strcmp(argv[at], "--wine") == 0) {
    run.wine = true;
    ++at;
  }
  if (at + 1 < argc && std::strcmp(argv[at], "--break") == 0) {
    const std::string key = argv[at + 1];
    if (key != "ctrl-c" && key != "quit") return false;
    run.break_keys = key == "ctrl-c" ? "\x03" : "\x1c";
    at += 2;
  }
  if (argc - at < 2) return false;
  run.out = fs::absolute(argv[at++]);
  // The program starts in a folder of its own: a path is made absolute, a
  // bare name is looked for in PATH.
  const std::string program = argv[at++];
  run.program.push_back(program.find('/') == std::string::npos ? program
                                                               : fs::absolute(program).string());
  for (; at < argc; ++at) run.program.emplace_back(argv[at]);
  return true;
}

e2e::PtyOptions OptionsFor(const Run& run) {
  e2e::PtyOptions options;
  options.program = run.program[0];
  options.args.assign(run.program.begin() + 1, run.program.end());
  options.copy_in = {fs::path(QUELM_PICTURES_DIR) / test::kScriptPicture};
  options.pc_default_colours = run.wine;
  for (const char* name : kPassedOn) {
    if (const char* value = std::getenv(name)) options.extra_env[name] = value;
  }
  return options;
}

std::vector<std::string> Steps(const Run& run) {
  std::vector<std::string> steps = test::SessionScript();
  if (!run.break_keys.empty()) steps.resize(1);
  if (run.wine) {
    for (std::string& step : steps) {
      if (step == "\x1a") step = "n";
    }
  }
  return steps;
}

// The page as wine draws the console's cells onto a terminal. It keeps the
// colours it last sent, and sends a change cell by cell, row by row; but a
// change to a light grey foreground it sends as a reset, which takes the
// background back to the terminal's own too, and it sends the background
// only when it differs from the one it last sent, and never for light grey
// on black. So a cell that turns light grey over the same background shows
// on black, and light grey on black after light grey on a colour shows on
// that colour (quelm_console_probe colours).
TextPage AsWineDrawsIt(const TextPage& page) {
  TextPage drawn = page;
  std::uint8_t sent = kLightGreyOnBlack;
  int foreground = 7;
  int background = 0;
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      const std::uint8_t attribute = page.AttrAt(column, row);
      if ((attribute & 0x0F) != (sent & 0x0F)) {
        foreground = attribute & 0x0F;
        if (foreground == 7) background = 0;
      }
      if ((attribute & 0xF0) != (sent & 0xF0) && attribute != kLightGreyOnBlack) {
        background = attribute >> 4;
      }
      sent = attribute;
      drawn.AttrAt(column, row) = static_cast<std::uint8_t>(foreground | background << 4);
    }
  }
  return test::AsShown(drawn);
}

int Walk(const Run& run) {
  const std::vector<std::string> steps = Steps(run);
  std::vector<TextPage> wanted = ReferencePages(steps, run.break_keys.empty());
  if (run.wine) {
    for (TextPage& page : wanted) page = AsWineDrawsIt(page);
  }
  if (wanted.size() != steps.size()) {
    std::fprintf(stderr, "the core waited %zu times for %zu steps\n", wanted.size(), steps.size());
    return 1;
  }
  e2e::PtySession session(OptionsFor(run));
  std::vector<TextPage> shown;
  for (std::size_t step = 0; step < steps.size(); ++step) {
    session.Send(steps[step]);
    TextPage page;
    const bool same = session.WaitUntil(
        [&] {
          page = ScreenPage(session);
          return session.UnreadInput() == 0 && test::SamePage(page, wanted[step]);
        },
        "the page", kStepPatience);
    if (!same) {
      page = ScreenPage(session);
      std::fprintf(stderr, "after step %zu (keys \"%s\") the terminal shows otherwise:\n%s", step,
                   test::Visible(steps[step]).c_str(),
                   test::Differences(wanted[step], "core", page, "terminal").c_str());
      return 1;
    }
    shown.push_back(page);
  }
  if (!run.break_keys.empty()) session.Send(run.break_keys);
  const int code = run.break_keys.empty() ? 0 : 255;
  const e2e::ExitStatus status = session.WaitExit(kStepPatience);
  if (!(status == e2e::ExitStatus::Code(code))) {
    std::fprintf(stderr, "the program did not end with %d: %s\n", code,
                 testing::PrintToString(status).c_str());
    return 1;
  }
  if (!run.break_keys.empty() && session.Text(34, 20, 2) != "^C") {
    std::fprintf(stderr, "the break left no ^C after the prompt:\n%s\n", session.Screen().c_str());
    return 1;
  }
  if (const std::string changes = session.ModeChanges(); !changes.empty()) {
    std::fprintf(stderr, "the terminal's modes were not given back: %s\n", changes.c_str());
    return 1;
  }
  test::WriteBytes(run.out, test::PagesAsBytes(shown));
  return 0;
}

}  // namespace
}  // namespace quelm

int main(int argc, char** argv) {
  quelm::Run run;
  if (!quelm::ReadArguments(argc, argv, run)) {
    std::fprintf(stderr, "usage: %s [--wine] [--break ctrl-c|quit] OUT PROGRAM [ARGUMENT...]\n",
                 argv[0]);
    return 2;
  }
  return quelm::Walk(run);
}

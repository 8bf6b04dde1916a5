// Types the whole walk through the program (session_script.h) into a program
// in a pseudo-terminal, reads libvterm's screen back after each step and
// waits for it to be the page that the program's core draws at those keys;
// writes the pages the terminal showed to OUT. Exit status 0 when every page
// came out cell for cell, the program ended with 0 and the terminal's modes
// are as they were; 1, with the first page that differs, when not.
//
//     quelm_terminal_pages [--pc-default-colours] [--first N] OUT PROGRAM [ARGUMENT...]
//
// With --first, only the walk's first N steps, back at the main menu, and
// then PgDn, which quits there as Q does.
// The Linux build's pages are the ones the Windows console tests compare the
// console's cells with; run on quelm.exe under wine, it shows what wine draws
// onto a terminal. The variables that wine reads pass through to the program.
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

std::vector<TextPage> ReferencePages(const std::vector<std::string>& steps) {
  test::ScratchDir folder;
  fs::copy_file(fs::path(QUELM_PICTURES_DIR) / test::kScriptPicture,
                folder.path() / test::kScriptPicture);
  test::ReferencePort port(steps);
  if (RunProgram(port) != 0) std::fprintf(stderr, "the core's walk did not end with 0\n");
  return port.Pages();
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
  bool pc_default_colours = false;
  std::size_t first = 0;  // 0: the whole walk
  fs::path out;
  std::vector<std::string> program;
};

bool ReadArguments(int argc, char** argv, Run& run) {
  int at = 1;
  if (at < argc && std::strcmp(argv[at], "--pc-default-colours") == 0) {
    run.pc_default_colours = true;
    ++at;
  }
  if (at + 1 < argc && std::strcmp(argv[at], "--first") == 0) {
    run.first = std::strtoul(argv[at + 1], nullptr, 10);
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
  options.pc_default_colours = run.pc_default_colours;
  for (const char* name : kPassedOn) {
    if (const char* value = std::getenv(name)) options.extra_env[name] = value;
  }
  return options;
}

std::vector<std::string> Steps(const Run& run) {
  std::vector<std::string> steps = test::SessionScript();
  if (run.first == 0 || run.first >= steps.size()) return steps;
  steps.resize(run.first);
  steps.emplace_back(e2e::keys::kPgDn);
  return steps;
}

int Walk(const Run& run) {
  const std::vector<std::string> steps = Steps(run);
  const std::vector<TextPage> wanted = ReferencePages(steps);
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
                   steps[step].c_str(),
                   test::Differences(wanted[step], "core", page, "terminal").c_str());
      return 1;
    }
    shown.push_back(page);
  }
  const e2e::ExitStatus status = session.WaitExit(kStepPatience);
  if (!(status == e2e::ExitStatus::Code(0))) {
    std::fprintf(stderr, "the program did not end with 0: %s\n",
                 testing::PrintToString(status).c_str());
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
    std::fprintf(stderr, "usage: %s [--pc-default-colours] [--first N] OUT PROGRAM [ARGUMENT...]\n",
                 argv[0]);
    return 2;
  }
  return quelm::Walk(run);
}

// quelm: the main menu, the forms and the picture viewer of the Quelm group.
#include <cstdio>

#include "platform/options.h"
#include "platform/posix/posix_line.h"
#include "platform/terminal_port.h"
#include "shell/main_menu.h"
#include "shell/start_up.h"

int main(int argc, char** argv) {
  static quelm::StartSettings settings;
  char message[512] = {};
  switch (quelm::SettleStart(argc, argv, settings, message, sizeof message)) {
    case quelm::StartOutcome::kHelp:
      std::fputs(quelm::UsageText(), stdout);
      return 0;
    case quelm::StartOutcome::kVersion:
      std::printf("%s\n", quelm::VersionText());
      return 0;
    case quelm::StartOutcome::kMisuse:
      std::fprintf(stderr, "%s\n%s", message, quelm::UsageText());
      return 2;
    case quelm::StartOutcome::kCannotRun:
      std::fprintf(stderr, "%s\n", message);
      return 1;
    case quelm::StartOutcome::kRun:
      break;
  }
  static quelm::PosixLine line;
  static quelm::TerminalPort port(line, settings.connection);
  // After the current folder: a folder named on the command line, then the
  // pictures installed with the program, so that it shows them wherever it is started.
  port.picture_folders().Add(settings.pictures_folder);
  port.picture_folders().Add(QUELM_INSTALLED_PICTURES);
  if (!port.Open(message, sizeof message)) {
    std::fprintf(stderr, "%s\n", message);
    return 1;
  }
  const int exit_code = quelm::RunProgram(port, settings.answers, settings.hook);
  port.Close();
  return port.ExitCode(exit_code);
}

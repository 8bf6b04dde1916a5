#include "shell/program.h"

#include <cstdio>

#include "platform/terminal_port.h"
#include "shell/main_menu.h"
#include "shell/start_up.h"

namespace quelm {

int RunFromCommandLine(int argc, const char* const* argv, Line& line,
                       const char* installed_pictures) {
  static StartSettings settings;
  char message[512] = {};
  switch (SettleStart(argc, argv, settings, message, sizeof message)) {
    case StartOutcome::kHelp:
      std::fputs(UsageText(), stdout);
      return 0;
    case StartOutcome::kVersion:
      std::printf("%s\n", VersionText());
      return 0;
    case StartOutcome::kMisuse:
      std::fprintf(stderr, "%s\n%s", message, UsageText());
      return 2;
    case StartOutcome::kCannotRun:
      std::fprintf(stderr, "%s\n", message);
      return 1;
    case StartOutcome::kRun:
      break;
  }
  static TerminalPort port(line, settings.connection);
  // After the current folder: a folder named on the command line, then the
  // pictures installed with the program, so that it shows them wherever it is started.
  port.picture_folders().Add(settings.pictures_folder);
  port.picture_folders().Add(installed_pictures);
  if (!port.Open(message, sizeof message)) {
    std::fprintf(stderr, "%s\n", message);
    return 1;
  }
  const int exit_code = RunProgram(port, settings.answers, settings.hook);
  port.Close();
  return port.ExitCode(exit_code);
}

}  // namespace quelm

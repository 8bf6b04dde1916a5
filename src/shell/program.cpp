#include "shell/program.h"

#include <cstdio>
#include <cstring>

#include "platform/detached_program.h"
#include "platform/sysop_log.h"
#include "platform/terminal_port.h"
#include "platform/this_run.h"
#include "shell/main_menu.h"
#include "shell/start_up.h"

namespace quelm {

namespace {

// A sysop whose board clears the screen at once, or keeps no door's standard
// error, learns here why the door would not start.
void LogRefusal(const SysopLog& log, const char* message) {
  constexpr char kOwnName[] = "quelm: ";
  if (std::strncmp(message, kOwnName, sizeof kOwnName - 1) == 0) message += sizeof kOwnName - 1;
  LogEvent(log, {"refused at start: ", message});
}

}  // namespace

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
      LogRefusal(settings.log, message);
      std::fprintf(stderr, "%s\n%s", message, UsageText());
      return 2;
    case StartOutcome::kCannotRun:
      LogRefusal(settings.log, message);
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
    LogRefusal(settings.log, message);
    std::fprintf(stderr, "%s\n", message);
    return 1;
  }
  // The line as opened: a door's socket may have fallen back to standard
  // input and output, which standard error may share.
  SettleOutput(port.connection(), settings.hook.program);
  const NumberText process(ProcessNumber());
  LogEvent(settings.log, {"session start: process ", process.text});
  LogAtAbruptEnd(&settings.log);
  const int exit_code = RunProgram(port, settings.answers, settings.hook);
  port.Close();
  LogAtAbruptEnd(nullptr);
  const int session_exit_code = port.ExitCode(exit_code);
  const NumberText status(session_exit_code);
  LogEvent(settings.log, {"session end: exit status ", status.text});
  return session_exit_code;
}

}  // namespace quelm

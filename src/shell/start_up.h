// Before the console starts: the command line, the drop file of a door, and
// from them how the program reaches its caller and where the forms go.
#pragma once

#include <cstddef>

#include "platform/connection.h"
#include "platform/sysop_log.h"
#include "session/answer_folder.h"
#include "session/form_state.h"

namespace quelm {

struct StartSettings {
  Connection connection;
  AnswerFolder answers;
  FormHook hook;
  // Named as early as the command line allows, so that a start refused
  // after that is logged too.
  SysopLog log;
  const char* pictures_folder = nullptr;
};

enum class StartOutcome {
  kRun,
  kHelp,      // the usage to standard output, exit 0
  kVersion,   // the version to standard output, exit 0
  kMisuse,    // the message and the usage to standard error, exit 2
  kCannotRun  // the message to standard error, exit 1: a bad drop file, or an
              // --on-form program that cannot be run
};

// Reads the command line and any drop file; `message` holds the line to
// print for a misuse or a start that cannot go on. Nothing is written here.
StartOutcome SettleStart(int argc, const char* const* argv, StartSettings& settings, char* message,
                         std::size_t size);

}  // namespace quelm

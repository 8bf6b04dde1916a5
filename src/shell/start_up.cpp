#include "shell/start_up.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>

#include "platform/detached_program.h"
#include "platform/dos_file.h"
#include "platform/drop_file.h"
#include "platform/this_run.h"

namespace quelm {

namespace {

// No descriptor reaches past an int; -1 is none.
int DescriptorOf(SocketNumber socket) {
  return socket <= static_cast<SocketNumber>(std::numeric_limits<int>::max())
             ? static_cast<int>(socket)
             : -1;
}

CallerStamp StampNow(int node, const char* alias) {
  CallerStamp stamp;
  const std::tm local = LocalTime(std::time(nullptr));
  stamp.year = local.tm_year + 1900;
  stamp.month = local.tm_mon + 1;
  stamp.day = local.tm_mday;
  stamp.hour = local.tm_hour;
  stamp.minute = local.tm_min;
  stamp.second = local.tm_sec;
  stamp.node = node;
  stamp.alias = alias;
  stamp.process = ProcessNumber();
  return stamp;
}

// The program is found now, so that a sysop's mistake shows at once, on the
// command line's terms, and never as a caller's form that nobody hears of.
bool SettleHook(const char* program, const Connection& connection, FormHook& hook, char* message,
                std::size_t size) {
  char why[kProgramPathLimit + 128];
  if (!FindDetachedProgram(program, connection, hook.program, why, sizeof why)) {
    std::snprintf(message, size, "quelm: cannot run --on-form program %s: %s", program, why);
    return false;
  }
  return true;
}

// The log: where the command line says, or in the data folder, from the
// root, so that the sysop's program, wherever it is, writes to it too.
void NameLog(const Options& options, SysopLog& log) {
  log.path[0] = '\0';
  log.node = options.node;
  log.makes_folder = options.log == nullptr && options.data_folder == nullptr;
  const char* data_folder = options.data_folder;
  if (data_folder == nullptr && options.door) data_folder = kDoorDataFolder;
  char path[kLogPathLimit];
  if (options.log != nullptr) {
    if (std::strcmp(options.log, "-") == 0) return;
    std::snprintf(path, sizeof path, "%s", options.log);
  } else if (data_folder == nullptr || std::snprintf(path, sizeof path, "%s/%s", data_folder,
                                                     kLogName) >= static_cast<int>(sizeof path)) {
    return;
  }
  FullPath(path, log.path, sizeof log.path);
}

}  // namespace

StartOutcome SettleStart(int argc, const char* const* argv, StartSettings& settings, char* message,
                         std::size_t size) {
  Options options;
  const CommandLine command_line = ParseCommandLine(argc, argv, options, message, size);
  if (command_line != CommandLine::kHelp && command_line != CommandLine::kVersion) {
    NameLog(options, settings.log);
  }
  settings.hook.program.log = &settings.log;
  switch (command_line) {
    case CommandLine::kHelp:
      return StartOutcome::kHelp;
    case CommandLine::kVersion:
      return StartOutcome::kVersion;
    case CommandLine::kMisuse:
      return StartOutcome::kMisuse;
    case CommandLine::kRun:
      break;
  }
  DropFacts facts;
  if (options.drop_file != nullptr && !ReadDropFile(options.drop_file, facts, message, size)) {
    return StartOutcome::kCannotRun;
  }
  // The command line's node wins over the drop file's, for the log and the
  // sysop's program as for the session's folder.
  const int node = options.node > 0 ? options.node : facts.node;
  settings.log.node = settings.hook.node = node;
  AliasText(facts.alias, settings.hook.alias, sizeof settings.hook.alias);
  std::snprintf(settings.log.alias, sizeof settings.log.alias, "%s", settings.hook.alias);
  Connection& connection = settings.connection;
  connection.door = options.door;
  connection.charset = options.charset;
  connection.columns = options.columns;
  connection.rows = options.rows;
  connection.drop_file_rows = facts.screen_rows;
  if (options.socket != kNoSocket) {
    facts.link = DoorLink::kSocket;
    facts.socket = options.socket;
  }
  if (connection.door && facts.link == DoorLink::kSocket) {
    connection.socket = true;
    connection.board_socket = facts.socket;
    connection.input_fd = connection.output_fd = DescriptorOf(facts.socket);
  }
  // Most boards hand a socket door the caller's telnet connection; Synchronet
  // on Unix hands it the bytes with telnet already undone.
  connection.telnet = connection.door && (options.telnet == TelnetChoice::kDefault
                                              ? connection.socket
                                              : options.telnet == TelnetChoice::kOn);
  if (options.idle_seconds >= 0) {
    connection.idle_seconds = options.idle_seconds;
  } else if (connection.door) {
    connection.idle_seconds = kDoorIdleSeconds;
  }
  if (connection.door && facts.minutes_left > 0) {
    connection.time_left_seconds = facts.minutes_left * 60;
  }
  const char* data_folder = options.data_folder;
  if (data_folder == nullptr && connection.door) data_folder = kDoorDataFolder;
  // The data folder must take the answers before the caller sees a page, or
  // the first answer would end the session: one named on the command line,
  // and a door's own once it is there (else the first answer makes it).
  if (data_folder != nullptr) {
    int fault = FolderFault(data_folder);
    if (fault == ENOENT && options.data_folder == nullptr) fault = 0;
    if (fault != 0) {
      std::snprintf(message, size, "quelm: data folder %s: %s", data_folder, std::strerror(fault));
      return StartOutcome::kCannotRun;
    }
  }
  if (data_folder != nullptr) {
    NameAnswerFolder(data_folder, StampNow(node, facts.alias), settings.answers);
  }
  if (options.on_form != nullptr &&
      !SettleHook(options.on_form, connection, settings.hook, message, size)) {
    return StartOutcome::kCannotRun;
  }
  settings.hook.program.log = &settings.log;
  settings.pictures_folder = options.pictures_folder;
  return StartOutcome::kRun;
}

}  // namespace quelm

#include "shell/start_up.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>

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
bool SettleHook(const char* program, const Connection& connection, int node, const char* alias,
                FormHook& hook, char* message, std::size_t size) {
  char why[128];
  if (!FindDetachedProgram(program, connection, hook.program, why, sizeof why)) {
    std::snprintf(message, size, "quelm: cannot run --on-form program %s: %s", program, why);
    return false;
  }
  hook.node = node;
  std::snprintf(hook.alias, sizeof hook.alias, "%s", alias);
  return true;
}

}  // namespace

StartOutcome SettleStart(int argc, const char* const* argv, StartSettings& settings, char* message,
                         std::size_t size) {
  Options options;
  switch (ParseCommandLine(argc, argv, options, message, size)) {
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
  // A data folder named on the command line must take the answers before
  // the caller sees a page, or the first answer would end the session.
  if (options.data_folder != nullptr) {
    if (const int fault = FolderFault(options.data_folder); fault != 0) {
      std::snprintf(message, size, "quelm: data folder %s: %s", options.data_folder,
                    std::strerror(fault));
      return StartOutcome::kCannotRun;
    }
  }
  const int node = options.node > 0 ? options.node : facts.node;
  const char* data_folder = options.data_folder;
  if (data_folder == nullptr && connection.door) data_folder = kDoorDataFolder;
  if (data_folder != nullptr) {
    NameAnswerFolder(data_folder, StampNow(node, facts.alias), settings.answers);
  }
  if (options.on_form != nullptr &&
      !SettleHook(options.on_form, connection, node, facts.alias, settings.hook, message, size)) {
    return StartOutcome::kCannotRun;
  }
  settings.pictures_folder = options.pictures_folder;
  return StartOutcome::kRun;
}

}  // namespace quelm

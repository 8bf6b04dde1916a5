#include "platform/options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef QUELM_VERSION
#define QUELM_VERSION "1.0.0"
#endif

namespace quelm {

namespace {

enum class Setting {
  kHelp,
  kVersion,
  kDoor,
  kDropFile,
  kSocket,
  kNode,
  kCharset,
  kTelnet,
  kRows,
  kColumns,
  kIdle,
  kData,
  kPictures,
  kOnForm,
  kLog
};

struct OptionRow {
  const char* name;
  bool takes_value;
  Setting setting;
};

constexpr OptionRow kOptionRows[] = {
    {"--help", false, Setting::kHelp},        {"-h", false, Setting::kHelp},
    {"--version", false, Setting::kVersion},  {"--door", false, Setting::kDoor},
    {"--dropfile", true, Setting::kDropFile}, {"--socket", true, Setting::kSocket},
    {"--node", true, Setting::kNode},         {"--charset", true, Setting::kCharset},
    {"--telnet", true, Setting::kTelnet},     {"--rows", true, Setting::kRows},
    {"--cols", true, Setting::kColumns},      {"--idle", true, Setting::kIdle},
    {"--data", true, Setting::kData},         {"--pictures", true, Setting::kPictures},
    {"--on-form", true, Setting::kOnForm},    {"--log", true, Setting::kLog},
};

struct CharsetName {
  const char* name;
  CharsetChoice choice;
};

constexpr CharsetName kCharsetNames[] = {
    {"utf8", CharsetChoice::kUtf8},
    {"utf-8", CharsetChoice::kUtf8},
    {"cp437", CharsetChoice::kCp437},
    {"ascii", CharsetChoice::kAscii},
};

constexpr char kUsage[] =
    "Usage: quelm [OPTION]...\n"
    "The Quelm group's caller program: forms, information screens and ANSI art.\n"
    "Without options it runs on the controlling terminal.\n"
    "\n"
    "Door mode, for bulletin-board software:\n"
    "  --door             talk to the caller over standard input and output\n"
    "  --dropfile PATH    read DOOR32.SYS, DOOR.SYS or DORINFOx.DEF for the connection,\n"
    "                     the node, the caller's alias and time left (implies --door)\n"
    "  --socket FD        talk telnet over the inherited socket FD (implies --door)\n"
    "  --node N           the node number, where no drop file gives it\n"
    "  --telnet on|off    whether the line speaks telnet (default: on for a socket);\n"
    "                     off for a socket that carries the caller's bytes as typed\n"
    "\n"
    "Any mode:\n"
    "  --charset SET      utf8, cp437 or ascii: the characters sent and read\n"
    "                     (default: cp437 in door mode, else from the locale)\n"
    "  --rows N           the caller's screen rows, whatever the terminal reports\n"
    "  --cols N           the caller's screen columns, likewise\n"
    "  --idle TIME        end the session after TIME without a key: minutes, or\n"
    "                     seconds with an s (90s); 0 never (default: 5 in door mode)\n"
    "  --data DIR         write each session's forms into a folder of its own under\n"
    "                     DIR (default in door mode: ./answers)\n"
    "  --pictures DIR     look for the pictures in DIR after the current folder\n"
    "  --on-form PROGRAM  when a form with an answer ends, start PROGRAM with the\n"
    "                     full path of a copy of the form file and complete or\n"
    "                     partial, and QUELM_FORM, QUELM_NODE and QUELM_ALIAS set;\n"
    "                     never waited for\n"
    "  --log PATH         the sysop's log, or - for none (default: quelm.log in the\n"
    "                     data folder)\n"
    "  -h, --help         show this help and exit\n"
    "  --version          show the version and exit\n"
    "\n"
    "Exit status: 0 quit, 1 cannot start, 2 bad command line, 253 time used up,\n"
    "254 idle limit, 255 Ctrl-Break or hang-up, others a form file error.\n";

constexpr char kVersion[] = "quelm " QUELM_VERSION;

bool Equal(const char* a, const char* b) {
  return std::strcmp(a, b) == 0;
}

// A whole decimal number within the bounds; nothing else may follow it.
bool ReadNumber(const char* text, long low, long high, int& value) {
  if (*text == '\0') return false;
  char* end = nullptr;
  const long number = std::strtol(text, &end, 10);
  if (*end != '\0' || number < low || number > high) return false;
  value = static_cast<int>(number);
  return true;
}

}  // namespace

// Read digit by digit: strtol stops at 2^31 - 1 where a long has 32 bits,
// and says so only in errno.
bool ReadSocketNumber(const char* text, std::size_t length, SocketNumber& socket) {
  if (length == 0) return false;
  SocketNumber number = 0;
  for (std::size_t i = 0; i < length; ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return false;
    const auto digit = static_cast<SocketNumber>(c - '0');
    if (number > (kNoSocket - digit) / 10) return false;
    number = number * 10 + digit;
  }
  if (number == kNoSocket) return false;
  socket = number;
  return true;
}

namespace {

bool ReadIdle(const char* text, int& seconds) {
  char digits[16];
  const std::size_t length = std::strlen(text);
  if (length == 0 || length >= sizeof digits) return false;
  std::memcpy(digits, text, length + 1);
  const bool in_seconds = digits[length - 1] == 's';
  if (in_seconds) digits[length - 1] = '\0';
  int value = 0;
  if (!ReadNumber(digits, 0, in_seconds ? 24 * 3600 : 24 * 60, value)) return false;
  seconds = in_seconds ? value : value * 60;
  return true;
}

bool ReadCharset(const char* text, CharsetChoice& choice) {
  for (const CharsetName& entry : kCharsetNames) {
    if (Equal(entry.name, text)) {
      choice = entry.choice;
      return true;
    }
  }
  return false;
}

bool ReadTelnet(const char* text, TelnetChoice& choice) {
  if (Equal(text, "on")) {
    choice = TelnetChoice::kOn;
  } else if (Equal(text, "off")) {
    choice = TelnetChoice::kOff;
  } else {
    return false;
  }
  return true;
}

bool ReadPath(const char* text, const char*& path) {
  if (*text == '\0' || std::strlen(text) > kPathOptionLimit) return false;
  path = text;
  return true;
}

// Stores one option's value; false when the value is not one it takes.
bool Apply(Setting setting, const char* value, Options& options) {
  switch (setting) {
    case Setting::kDoor:
      options.door = true;
      return true;
    case Setting::kDropFile:
      options.door = true;
      return ReadPath(value, options.drop_file);
    case Setting::kSocket:
      options.door = true;
      return ReadSocketNumber(value, std::strlen(value), options.socket);
    case Setting::kNode:
      return ReadNumber(value, 1, 65535, options.node);
    case Setting::kCharset:
      return ReadCharset(value, options.charset);
    case Setting::kTelnet:
      return ReadTelnet(value, options.telnet);
    case Setting::kRows:
      return ReadNumber(value, 1, 999, options.rows);
    case Setting::kColumns:
      return ReadNumber(value, 1, 999, options.columns);
    case Setting::kIdle:
      return ReadIdle(value, options.idle_seconds);
    case Setting::kData:
      return ReadPath(value, options.data_folder);
    case Setting::kPictures:
      return ReadPath(value, options.pictures_folder);
    case Setting::kOnForm:
      return ReadPath(value, options.on_form);
    case Setting::kLog:
      return ReadPath(value, options.log);
    case Setting::kHelp:
    case Setting::kVersion:
      return true;
  }
  return false;
}

const OptionRow* FindOption(const char* name, std::size_t length) {
  for (const OptionRow& row : kOptionRows) {
    if (std::strlen(row.name) == length && std::strncmp(row.name, name, length) == 0) return &row;
  }
  return nullptr;
}

}  // namespace

// Options take their value as the next argument or after an equals sign.
// --help and --version win over everything else on the line, misuse included,
// so that they always answer.
CommandLine ParseCommandLine(int argc, const char* const* argv, Options& options, char* message,
                             std::size_t size) {
  CommandLine outcome = CommandLine::kRun;
  bool misused = false;
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    const char* equals = std::strchr(argument, '=');
    const std::size_t name_length =
        equals != nullptr ? static_cast<std::size_t>(equals - argument) : std::strlen(argument);
    const OptionRow* row = argument[0] == '-' ? FindOption(argument, name_length) : nullptr;
    if (row == nullptr) {
      if (!misused) {
        std::snprintf(
            message, size,
            argument[0] == '-' ? "quelm: unknown option '%s'" : "quelm: unexpected argument '%s'",
            argument);
      }
      misused = true;
      continue;
    }
    if (row->setting == Setting::kHelp) return CommandLine::kHelp;
    if (row->setting == Setting::kVersion) outcome = CommandLine::kVersion;
    const char* value = nullptr;
    if (row->takes_value) {
      value = equals != nullptr ? equals + 1 : (i + 1 < argc ? argv[++i] : nullptr);
      if (value == nullptr) {
        if (!misused) std::snprintf(message, size, "quelm: option '%s' needs a value", row->name);
        misused = true;
        continue;
      }
    } else if (equals != nullptr) {
      if (!misused) std::snprintf(message, size, "quelm: option '%s' takes no value", row->name);
      misused = true;
      continue;
    }
    if (!Apply(row->setting, value, options) && !misused) {
      std::snprintf(message, size, "quelm: invalid value '%s' for option '%s'", value, row->name);
      misused = true;
    }
  }
  if (outcome == CommandLine::kVersion) return outcome;
  return misused ? CommandLine::kMisuse : CommandLine::kRun;
}

const char* UsageText() {
  return kUsage;
}

const char* VersionText() {
  return kVersion;
}

}  // namespace quelm

// The command line. Without options the program runs on its controlling
// terminal exactly as it always has; the options are for a sysop who runs it
// as a door under bulletin-board software, and for odd terminals.
#pragma once

#include <cstddef>

namespace quelm {

// The character set the screen goes out in and typed characters come in.
enum class CharsetChoice { kDefault, kUtf8, kCp437, kAscii };

// Whether the caller's line speaks telnet; by default a socket does, and
// standard input and output do not.
enum class TelnetChoice { kDefault, kOn, kOff };

inline constexpr int kPathOptionLimit = 200;

// The largest socket a board can hand down: a descriptor on Unix, a WinSock
// handle on Windows, which a board with many connections open numbers in
// the millions.
inline constexpr long kLargestSocket = 0x7FFFFFFF;

struct Options {
  // A door talks to its caller over standard input and output or a socket,
  // never over /dev/tty.
  bool door = false;
  const char* drop_file = nullptr;
  int socket_fd = -1;
  int node = 0;  // 0: not given
  CharsetChoice charset = CharsetChoice::kDefault;
  TelnetChoice telnet = TelnetChoice::kDefault;
  int rows = 0;  // 0: not given
  int columns = 0;
  int idle_seconds = -1;  // -1: not given; 0: no limit
  const char* data_folder = nullptr;
  const char* pictures_folder = nullptr;
  // The sysop's program that hears of each form.
  const char* on_form = nullptr;
};

enum class CommandLine {
  kRun,
  kHelp,     // print the usage to standard output, exit 0
  kVersion,  // print the version to standard output, exit 0
  kMisuse    // print the message and the usage to standard error, exit 2
};

// Reads argv into options. On misuse, message holds one line naming the fault.
CommandLine ParseCommandLine(int argc, const char* const* argv, Options& options, char* message,
                             std::size_t size);

// The usage text that --help prints, every option with a line of its own.
const char* UsageText();

// "quelm X.Y.Z".
const char* VersionText();

// The idle limit of a door when the command line does not give one.
inline constexpr int kDoorIdleSeconds = 5 * 60;

// The folder of the forms' answers in door mode when the command line does not give one.
inline constexpr char kDoorDataFolder[] = "answers";

}  // namespace quelm

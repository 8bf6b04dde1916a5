// The command line. Without options the program runs on its controlling
// terminal exactly as it always has; the options are for a sysop who runs it
// as a door under bulletin-board software, and for odd terminals.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quelm {

// The character set the screen goes out in and typed characters come in.
enum class CharsetChoice { kDefault, kUtf8, kCp437, kAscii };

// Whether the caller's line speaks telnet; by default a socket does, and
// standard input and output do not.
enum class TelnetChoice { kDefault, kOn, kOff };

inline constexpr int kPathOptionLimit = 200;

// A socket that a board hands down, by its number: a descriptor on Unix, a
// WinSock SOCKET on Windows, which is as wide as a pointer (a board with many
// connections open numbers them in the millions, and nothing keeps them below
// 2^32). The largest number is no socket, as INVALID_SOCKET is none.
using SocketNumber = std::uint64_t;
inline constexpr SocketNumber kNoSocket = ~SocketNumber{0};

// A socket's number in decimal, each of the `length` characters a digit;
// false for anything else, kNoSocket and beyond included.
bool ReadSocketNumber(const char* text, std::size_t length, SocketNumber& socket);

struct Options {
  // A door talks to its caller over standard input and output or a socket,
  // never over /dev/tty.
  bool door = false;
  const char* drop_file = nullptr;
  SocketNumber socket = kNoSocket;  // kNoSocket: not given
  int node = 0;                     // 0: not given
  CharsetChoice charset = CharsetChoice::kDefault;
  TelnetChoice telnet = TelnetChoice::kDefault;
  int rows = 0;  // 0: not given
  int columns = 0;
  int idle_seconds = -1;  // -1: not given; 0: no limit
  const char* data_folder = nullptr;
  const char* pictures_folder = nullptr;
  // The sysop's program that hears of each form.
  const char* on_form = nullptr;
  // The sysop's log; "-": none; not given: in the data folder.
  const char* log = nullptr;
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

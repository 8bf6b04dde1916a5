// The platform's portable parts know no operating system: only each port's
// folder under src/platform/ and the entry points include a system's headers
// or ask which system they are built for, so that a new port replaces a folder
// and nothing else.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace quelm {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPorts[] = {"posix", "windows", "web"};

// Headers of one system or another, by name or by folder.
constexpr std::string_view kSystemHeaders[] = {
    "unistd.h",  "termios.h", "signal.h",  "fcntl.h",     "poll.h",     "dlfcn.h",    "sched.h",
    "strings.h", "pthread.h", "spawn.h",   "dirent.h",    "pwd.h",      "grp.h",      "netdb.h",
    "pty.h",     "util.h",    "utmp.h",    "windows.h",   "winsock2.h", "ws2tcpip.h", "io.h",
    "conio.h",   "direct.h",  "process.h", "emscripten.h"};
constexpr std::string_view kSystemHeaderFolders[] = {"sys/",     "linux/", "asm/",  "arpa/",
                                                     "netinet/", "net/",   "mach/", "emscripten/"};

// The macros by which a compiler says which system it builds for. A processor's
// own (__SSE2__, __x86_64__) may be asked for.
constexpr std::string_view kSystemMacros[] = {
    "__linux__",  "__linux",     "__gnu_linux__", "__unix__",       "__unix",
    "__APPLE__",  "__MACH__",    "__ELF__",       "_WIN32",         "_WIN64",
    "__CYGWIN__", "__MINGW32__", "__MINGW64__",   "__EMSCRIPTEN__", "__FreeBSD__",
    "__NetBSD__", "__OpenBSD__", "__ANDROID__",   "__sun",          "_POSIX_VERSION"};

enum class Place { kEntryPoint, kPortable, kPort };

struct SourceFile {
  fs::path path;
  Place place;
  std::string port;  // the port's folder name, for kPort
};

std::vector<SourceFile> SourceFiles(const fs::path& source) {
  std::vector<SourceFile> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(source)) {
    if (!entry.is_regular_file()) continue;
    SourceFile file{entry.path(), Place::kPortable, ""};
    const fs::path relative = fs::relative(entry.path(), source);
    std::vector<std::string> parts;
    for (const fs::path& part : relative) parts.push_back(part.string());
    if (parts.size() == 1) file.place = Place::kEntryPoint;
    for (const char* port : kPorts) {
      if (parts.size() > 2 && parts[0] == "platform" && parts[1] == port) {
        file.place = Place::kPort;
        file.port = port;
      }
    }
    files.push_back(file);
  }
  return files;
}

// The directive of a preprocessor line ("include", "if", ...) and what follows it.
bool Directive(const std::string& line, std::string& name, std::string& rest) {
  std::size_t at = line.find_first_not_of(" \t");
  if (at == std::string::npos || line[at] != '#') return false;
  at = line.find_first_not_of(" \t", at + 1);
  if (at == std::string::npos) return false;
  std::size_t end = at;
  while (end < line.size() && std::isalpha(static_cast<unsigned char>(line[end]))) ++end;
  name = line.substr(at, end - at);
  rest = line.substr(end);
  return true;
}

bool IsSystemHeader(std::string_view header) {
  for (std::string_view name : kSystemHeaders) {
    if (header == name) return true;
  }
  for (std::string_view folder : kSystemHeaderFolders) {
    if (header.starts_with(folder)) return true;
  }
  return false;
}

bool IsIdentifierByte(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// The first system macro named as a whole word in text; empty when none.
std::string_view SystemMacroIn(const std::string& text) {
  for (std::string_view macro : kSystemMacros) {
    for (std::size_t at = text.find(macro); at != std::string::npos;
         at = text.find(macro, at + 1)) {
      const std::size_t end = at + macro.size();
      const bool starts = at == 0 || !IsIdentifierByte(text[at - 1]);
      const bool ends = end == text.size() || !IsIdentifierByte(text[end]);
      if (starts && ends) return macro;
    }
  }
  return {};
}

// The port whose headers an include names ("platform/posix/..."); empty when none.
std::string PortIncluded(const std::string& rest) {
  for (const char* port : kPorts) {
    if (rest.find(std::string("\"platform/") + port + "/") != std::string::npos) return port;
  }
  return "";
}

// What a file breaks of the rules above, one line each.
std::vector<std::string> Breaches(const SourceFile& file) {
  std::vector<std::string> breaches;
  std::ifstream in(file.path);
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    std::string name, rest;
    if (!Directive(line, name, rest)) continue;
    const std::string where = file.path.string() + ":" + std::to_string(number) + ": ";
    if (name == "include") {
      const std::size_t open = rest.find('<');
      const std::size_t close = rest.find('>');
      if (file.place == Place::kPortable && open != std::string::npos &&
          close != std::string::npos &&
          IsSystemHeader(std::string_view(rest).substr(open + 1, close - open - 1))) {
        breaches.push_back(where + "a system's header in a portable file: " + line);
      }
      const std::string port = PortIncluded(rest);
      if (!port.empty() && file.place != Place::kEntryPoint && port != file.port) {
        breaches.push_back(where + "the " + port + " port's header outside it: " + line);
      }
    } else if (file.place == Place::kPortable &&
               (name == "if" || name == "ifdef" || name == "ifndef" || name == "elif" ||
                name == "elifdef" || name == "elifndef")) {
      if (!SystemMacroIn(rest).empty()) {
        breaches.push_back(where + "asks which system it is built for: " + line);
      }
    }
  }
  return breaches;
}

TEST(PortLayering, OnlyThePortsAndTheEntryPointsKnowTheSystem) {
  const std::vector<SourceFile> files = SourceFiles(fs::path(QUELM_SOURCE_DIR) / "src");
  int ports = 0, portable = 0;
  for (const SourceFile& file : files) {
    ports += file.place == Place::kPort;
    portable += file.place == Place::kPortable;
    for (const std::string& breach : Breaches(file)) ADD_FAILURE() << breach;
  }
  // The folders are where the rules expect them.
  EXPECT_GT(ports, 0);
  EXPECT_GT(portable, 0);
}

// The checks themselves, on lines written for them.
TEST(PortLayering, TheChecksSeeWhatTheyLookFor) {
  EXPECT_TRUE(IsSystemHeader("unistd.h"));
  EXPECT_TRUE(IsSystemHeader("sys/ioctl.h"));
  EXPECT_FALSE(IsSystemHeader("cstdio"));
  EXPECT_FALSE(IsSystemHeader("csignal"));
  EXPECT_EQ(SystemMacroIn(" defined(__linux__) && defined(__x86_64__)"), "__linux__");
  EXPECT_EQ(SystemMacroIn(" _WIN32"), "_WIN32");
  EXPECT_EQ(SystemMacroIn(" defined(__SSE2__)"), "");
  EXPECT_EQ(SystemMacroIn(" QUELM__linux__X"), "");
  std::string name, rest;
  ASSERT_TRUE(Directive("  #  ifdef __APPLE__", name, rest));
  EXPECT_EQ(name, "ifdef");
  EXPECT_EQ(SystemMacroIn(rest), "__APPLE__");
  EXPECT_EQ(PortIncluded(" \"platform/posix/signal_note.h\""), "posix");
  EXPECT_EQ(PortIncluded(" \"platform/renderer.h\""), "");
}

}  // namespace
}  // namespace quelm

#include "platform/options.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace quelm {
namespace {

struct Parsed {
  CommandLine outcome;
  Options options;
  std::string message;
};

Parsed Parse(std::vector<const char*> args) {
  args.insert(args.begin(), "quelm");
  Parsed parsed{};
  char message[256] = {};
  parsed.outcome = ParseCommandLine(static_cast<int>(args.size()), args.data(), parsed.options,
                                    message, sizeof message);
  parsed.message = message;
  return parsed;
}

TEST(Options, NoArgumentsChangeNothing) {
  const Parsed parsed = Parse({});
  EXPECT_EQ(parsed.outcome, CommandLine::kRun);
  EXPECT_FALSE(parsed.options.door);
  EXPECT_EQ(parsed.options.drop_file, nullptr);
  EXPECT_EQ(parsed.options.socket, kNoSocket);
  EXPECT_EQ(parsed.options.charset, CharsetChoice::kDefault);
  EXPECT_EQ(parsed.options.idle_seconds, -1);
  EXPECT_EQ(parsed.options.data_folder, nullptr);
  EXPECT_EQ(parsed.options.pictures_folder, nullptr);
  EXPECT_EQ(parsed.options.on_form, nullptr);
  EXPECT_EQ(parsed.options.rows, 0);
  EXPECT_EQ(parsed.options.node, 0);
}

TEST(Options, ValuesAreReadInBothSpellings) {
  const Parsed parsed =
      Parse({"--dropfile", "/bbs/node3/DOOR32.SYS", "--charset=ascii", "--rows", "30", "--cols=100",
             "--idle", "90s", "--data", "/srv/answers", "--pictures=/opt/art", "--node", "7",
             "--on-form=/usr/local/bin/tell-sysop", "--telnet=off"});
  ASSERT_EQ(parsed.outcome, CommandLine::kRun) << parsed.message;
  EXPECT_TRUE(parsed.options.door);
  EXPECT_STREQ(parsed.options.drop_file, "/bbs/node3/DOOR32.SYS");
  EXPECT_EQ(parsed.options.charset, CharsetChoice::kAscii);
  EXPECT_EQ(parsed.options.rows, 30);
  EXPECT_EQ(parsed.options.columns, 100);
  EXPECT_EQ(parsed.options.idle_seconds, 90);
  EXPECT_STREQ(parsed.options.data_folder, "/srv/answers");
  EXPECT_STREQ(parsed.options.pictures_folder, "/opt/art");
  EXPECT_EQ(parsed.options.node, 7);
  EXPECT_STREQ(parsed.options.on_form, "/usr/local/bin/tell-sysop");
  EXPECT_EQ(parsed.options.telnet, TelnetChoice::kOff);
  EXPECT_EQ(Parse({"--telnet", "on"}).options.telnet, TelnetChoice::kOn);
  EXPECT_EQ(Parse({}).options.telnet, TelnetChoice::kDefault);
}

TEST(Options, EachValueIsChecked) {
  struct Case {
    std::vector<const char*> args;
    CharsetChoice charset;
    int idle_seconds;
    SocketNumber socket;
    bool door;
  };
  const Case cases[] = {
      {{"--charset", "cp437"}, CharsetChoice::kCp437, -1, kNoSocket, false},
      {{"--charset", "utf8"}, CharsetChoice::kUtf8, -1, kNoSocket, false},
      {{"--charset", "utf-8"}, CharsetChoice::kUtf8, -1, kNoSocket, false},
      {{"--idle", "0"}, CharsetChoice::kDefault, 0, kNoSocket, false},
      {{"--idle", "10"}, CharsetChoice::kDefault, 600, kNoSocket, false},
      {{"--idle=3s"}, CharsetChoice::kDefault, 3, kNoSocket, false},
      {{"--socket", "5"}, CharsetChoice::kDefault, -1, 5, true},
      // A WinSock handle of a board with many connections open.
      {{"--socket", "4194308"}, CharsetChoice::kDefault, -1, 4194308, true},
      // A SOCKET is as wide as a pointer: 2^32 + 5, and the largest below INVALID_SOCKET.
      {{"--socket", "4294967301"}, CharsetChoice::kDefault, -1, 4294967301u, true},
      {{"--socket", "18446744073709551614"}, CharsetChoice::kDefault, -1, kNoSocket - 1, true},
      {{"--door"}, CharsetChoice::kDefault, -1, kNoSocket, true},
  };
  for (const Case& c : cases) {
    const Parsed parsed = Parse(c.args);
    ASSERT_EQ(parsed.outcome, CommandLine::kRun) << c.args[0] << ": " << parsed.message;
    EXPECT_EQ(parsed.options.charset, c.charset) << c.args[0];
    EXPECT_EQ(parsed.options.idle_seconds, c.idle_seconds) << c.args[0];
    EXPECT_EQ(parsed.options.socket, c.socket) << c.args[0];
    EXPECT_EQ(parsed.options.door, c.door) << c.args[0];
  }
}

TEST(Options, MisuseIsOneLineNamingTheFault) {
  struct Case {
    std::vector<const char*> args;
    const char* message;
  };
  const Case cases[] = {
      {{"--frobnicate"}, "quelm: unknown option '--frobnicate'"},
      {{"-x"}, "quelm: unknown option '-x'"},
      {{"DOOR32.SYS"}, "quelm: unexpected argument 'DOOR32.SYS'"},
      {{"--dropfile"}, "quelm: option '--dropfile' needs a value"},
      {{"--door=yes"}, "quelm: option '--door' takes no value"},
      {{"--charset", "latin1"}, "quelm: invalid value 'latin1' for option '--charset'"},
      {{"--rows", "25x"}, "quelm: invalid value '25x' for option '--rows'"},
      {{"--cols", "0"}, "quelm: invalid value '0' for option '--cols'"},
      {{"--idle", "-1"}, "quelm: invalid value '-1' for option '--idle'"},
      {{"--idle", "s"}, "quelm: invalid value 's' for option '--idle'"},
      {{"--socket", "-1"}, "quelm: invalid value '-1' for option '--socket'"},
      {{"--socket", "18446744073709551615"},
       "quelm: invalid value '18446744073709551615' for option '--socket'"},
      {{"--socket", "18446744073709551621"},
       "quelm: invalid value '18446744073709551621' for option '--socket'"},
      {{"--socket", "+5"}, "quelm: invalid value '+5' for option '--socket'"},
      {{"--node", ""}, "quelm: invalid value '' for option '--node'"},
      {{"--data="}, "quelm: invalid value '' for option '--data'"},
      {{"--on-form"}, "quelm: option '--on-form' needs a value"},
      {{"--telnet", "no"}, "quelm: invalid value 'no' for option '--telnet'"},
      // The first fault is the one named.
      {{"--bad", "--worse"}, "quelm: unknown option '--bad'"},
  };
  for (const Case& c : cases) {
    const Parsed parsed = Parse(c.args);
    EXPECT_EQ(parsed.outcome, CommandLine::kMisuse) << c.args[0];
    EXPECT_EQ(parsed.message, c.message);
  }
}

TEST(Options, HelpAndVersionAnswerWhateverElseIsGiven) {
  EXPECT_EQ(Parse({"--help"}).outcome, CommandLine::kHelp);
  EXPECT_EQ(Parse({"-h"}).outcome, CommandLine::kHelp);
  EXPECT_EQ(Parse({"--bogus", "--help"}).outcome, CommandLine::kHelp);
  EXPECT_EQ(Parse({"--version"}).outcome, CommandLine::kVersion);
  EXPECT_EQ(Parse({"--door", "--version"}).outcome, CommandLine::kVersion);
  EXPECT_EQ(std::strncmp(VersionText(), "quelm ", 6), 0);
}

TEST(Options, TheUsageListsEveryOption) {
  const std::string usage = UsageText();
  for (const char* option :
       {"--door", "--dropfile PATH", "--socket FD", "--node N", "--telnet on|off", "--charset SET",
        "--rows N", "--cols N", "--idle TIME", "--data DIR", "--pictures DIR", "--on-form PROGRAM",
        "--log PATH", "--help", "--version"}) {
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  }
}

}  // namespace
}  // namespace quelm

#include "platform/telnet.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

using namespace std::string_literals;
using namespace std::string_view_literals;

namespace quelm {
namespace {

std::string Filtered(TelnetReader& reader, std::string bytes) {
  const std::size_t kept =
      reader.Filter(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size());
  return bytes.substr(0, kept);
}

TEST(Telnet, CommandsAreTakenOutOfTheKeys) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"abc", "abc"},
      {"\xff\xfb\x01q", "q"},  // IAC WILL ECHO
      {"a\xff\xfd\x03"
       "b\xff\xfe\x22",
       "ab"},                      // DO SGA, DONT LINEMODE
      {"\xff\xf1\xff\xf6x", "x"},  // NOP, AYT
      {"\xff\xff", "\xff"},        // a data byte FFh
      {"\xff\xfa\x1f\x00\x50\x00\x19\xff\xf0"
       "d"s,
       "d"},  // NAWS 80 x 25
      // A subnegotiation holding IAC IAC and bytes that look like commands.
      {"\xff\xfa\x18\x00xterm\xff\xff\xfb\x01\xff\xf0"
       "e"s,
       "e"},
      {"\r\n", "\r"},  // Enter as CR LF
      {"\r\0"
       "a"s,
       "\ra"},  // Enter as CR NUL
      {"\r\r", "\r\r"},
      {"\n", "\n"},
      {"\x1b[A", "\x1b[A"},
  };
  for (const Case& c : cases) {
    TelnetReader reader;
    EXPECT_EQ(Filtered(reader, c.in), c.out) << testing::PrintToString(c.in);
  }
}

// A command can be cut anywhere between two reads.
TEST(Telnet, ACommandCutBetweenReadsIsFinishedByTheNext) {
  const std::string stream =
      "a\xff\xfb\x01"
      "b\xff\xfa\x1f\x00\x50\xff\xff\x19\xff\xf0"
      "c\r\0d\xff\xff"s;
  for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
    TelnetReader reader;
    std::string out = Filtered(reader, stream.substr(0, cut));
    out += Filtered(reader, stream.substr(cut));
    EXPECT_EQ(out, "abc\rd\xff") << "cut at " << cut;
  }
}

TEST(Telnet, FFhIsDoubledOnTheWayOut) {
  const std::string in =
      "a\xff\xff"
      "b";
  char out[16];
  std::size_t written = 0;
  EXPECT_EQ(EscapeTelnet(in.data(), in.size(), out, sizeof out, written), in.size());
  EXPECT_EQ(std::string(out, written),
            "a\xff\xff\xff\xff"
            "b");
  // Never half an escape: a doubled byte that does not fit waits whole.
  EXPECT_EQ(EscapeTelnet(in.data(), in.size(), out, 2, written), 1u);
  EXPECT_EQ(std::string(out, written), "a");
}

// A CR goes out as telnet's own carriage return, CR NUL, unless an LF
// follows it: never a bare CR on the wire.
TEST(Telnet, EveryCrIsFollowedByLfOrNul) {
  struct Case {
    std::string_view in;
    std::string_view out;
  };
  const Case cases[] = {
      {"\rab"sv, "\r\0ab"sv}, {"a\r\nb"sv, "a\r\nb"sv},       {"\r\r\n"sv, "\r\0\r\n"sv},
      {"ab\r"sv, "ab\r\0"sv}, {"\r\xff"sv, "\r\0\xff\xff"sv},
  };
  for (const Case& c : cases) {
    char out[16];
    std::size_t written = 0;
    EXPECT_EQ(EscapeTelnet(c.in.data(), c.in.size(), out, sizeof out, written), c.in.size());
    EXPECT_EQ(std::string_view(out, written), c.out);
  }
  // A CR and its NUL go out together or wait together.
  char out[2];
  std::size_t written = 0;
  EXPECT_EQ(EscapeTelnet("a\rb", 3, out, sizeof out, written), 1u);
  EXPECT_EQ(std::string_view(out, written), "a");
}

}  // namespace
}  // namespace quelm

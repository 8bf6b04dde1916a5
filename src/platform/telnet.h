// A caller on a socket speaks telnet. The board has negotiated with the
// caller's program before the door starts, so the door only has to keep
// telnet's commands out of the keys and its own FFh bytes from being read as
// commands; it sends no command of its own.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quelm {

inline constexpr std::uint8_t kTelnetIac = 0xFF;

class TelnetReader {
 public:
  // Takes the commands out of bytes read from the socket, in place: IAC and
  // its verb and option, a whole subnegotiation, and the NUL or LF that
  // telnet sends after a CR for the Enter key. IAC IAC is one FFh. A command
  // cut between two reads is finished by the next. Returns the count of
  // bytes left.
  std::size_t Filter(std::uint8_t* bytes, std::size_t count);

 private:
  enum class State : std::uint8_t { kData, kAfterCr, kCommand, kOption, kSub, kSubCommand };

  State state_ = State::kData;
};

// The bytes as telnet sends them: every FFh doubled, and every CR followed by
// LF or NUL, since a bare CR is not telnet's (RFC 854). Returns how many of
// `count` were taken; the output holds at most `room` bytes.
std::size_t EscapeTelnet(const char* bytes, std::size_t count, char* out, std::size_t room,
                         std::size_t& written);

}  // namespace quelm

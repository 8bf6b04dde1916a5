#include "platform/telnet.h"

namespace quelm {

namespace {

constexpr std::uint8_t kSe = 240;  // end of subnegotiation
constexpr std::uint8_t kSb = 250;  // start of subnegotiation
constexpr std::uint8_t kWill = 251;
constexpr std::uint8_t kDont = 254;
constexpr std::uint8_t kCr = 13;
constexpr std::uint8_t kLf = 10;
constexpr std::uint8_t kNul = 0;

}  // namespace

std::size_t TelnetReader::Filter(std::uint8_t* bytes, std::size_t count) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t b = bytes[i];
    switch (state_) {
      case State::kAfterCr:
        state_ = State::kData;
        if (b == kNul || b == kLf) break;
        [[fallthrough]];
      case State::kData:
        if (b == kTelnetIac) {
          state_ = State::kCommand;
        } else {
          bytes[kept++] = b;
          if (b == kCr) state_ = State::kAfterCr;
        }
        break;
      case State::kCommand:
        if (b == kTelnetIac) {
          bytes[kept++] = b;
          state_ = State::kData;
        } else if (b == kSb) {
          state_ = State::kSub;
        } else if (b >= kWill && b <= kDont) {
          state_ = State::kOption;
        } else {
          state_ = State::kData;  // a command of its own: NOP, AYT, GA and the like
        }
        break;
      case State::kOption:
        state_ = State::kData;
        break;
      case State::kSub:
        if (b == kTelnetIac) state_ = State::kSubCommand;
        break;
      case State::kSubCommand:
        state_ = b == kSe ? State::kData : State::kSub;
        break;
    }
  }
  return kept;
}

// What follows a byte on the wire: a second FFh, a NUL after a CR that no LF
// follows (one at the end of the bytes gets its NUL, which an LF after it
// does no harm to), or nothing.
std::size_t EscapeTelnet(const char* bytes, std::size_t count, char* out, std::size_t room,
                         std::size_t& written) {
  std::size_t taken = 0;
  written = 0;
  while (taken < count) {
    const auto byte = static_cast<std::uint8_t>(bytes[taken]);
    const bool lone_cr = byte == kCr && (taken + 1 == count || bytes[taken + 1] != kLf);
    const bool doubled = byte == kTelnetIac || lone_cr;
    if (written + (doubled ? 2 : 1) > room) break;
    out[written++] = bytes[taken];
    if (byte == kTelnetIac) out[written++] = bytes[taken];
    if (lone_cr) out[written++] = kNul;
    ++taken;
  }
  return taken;
}

}  // namespace quelm

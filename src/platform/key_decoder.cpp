#include "platform/key_decoder.h"

#include <cstring>

#include "platform/cp437.h"

namespace quelm {

namespace {

struct SequenceKey {
  const char* sequence;  // the bytes after ESC
  std::uint8_t scan;
};

constexpr SequenceKey kSequences[] = {
    {"[A", 72},   {"[B", 80},   {"[C", 77},   {"[D", 75},   {"OA", 72},    {"OB", 80},
    {"OC", 77},   {"OD", 75},   {"[H", 71},   {"[F", 79},   {"OH", 71},    {"OF", 79},
    {"[1~", 71},  {"[4~", 79},  {"[7~", 71},  {"[8~", 79},  {"[2~", 82},   {"[3~", 83},
    {"[5~", 73},  {"[6~", 81},  {"OP", 59},   {"OQ", 60},   {"OR", 61},    {"OS", 62},
    {"[11~", 59}, {"[12~", 60}, {"[13~", 61}, {"[14~", 62}, {"[15~", 63},  {"[17~", 64},
    {"[18~", 65}, {"[19~", 66}, {"[20~", 67}, {"[21~", 68}, {"[23~", 133}, {"[24~", 134},
};

bool IsFinal(std::uint8_t b) {
  return b >= 0x40 && b <= 0x7E;
}

}  // namespace

TerminalFamily FamilyFromTerm(const char*) {
  return TerminalFamily::kXterm;
}

KeyDecoder::KeyDecoder(TerminalFamily family, int quit_byte)
    : family_(family), quit_byte_(quit_byte) {}

bool KeyDecoder::Waiting() const {
  return pending_length_ > 0;
}

void KeyDecoder::Timeout(KeySink& sink) {
  if (pending_length_ > 0 && pending_[0] == 0x1B) sink.Key({27, 0});
  pending_length_ = 0;
}

void KeyDecoder::Feed(const std::uint8_t* bytes, std::size_t count, KeySink& sink) {
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t b = bytes[i];
    if (pending_length_ == 0) {
      if (quit_byte_ >= 0 && b == quit_byte_) {
        sink.Break();
      } else if (b == 0x1B || b >= 0x80) {
        pending_[pending_length_++] = b;
      } else {
        sink.Key({b == 0x7F ? std::uint8_t{8} : b, 0});
      }
      continue;
    }
    if (pending_length_ < static_cast<int>(sizeof pending_)) pending_[pending_length_++] = b;
    if (pending_[0] >= 0x80) {
      const int need = pending_[0] >= 0xF0 ? 4 : pending_[0] >= 0xE0 ? 3 : 2;
      if (pending_length_ < need) continue;
      char32_t cp = pending_[0] & (0x3F >> (need - 1));
      for (int k = 1; k < need; ++k) cp = (cp << 6) | (pending_[k] & 0x3F);
      const int byte = Cp437FromUnicode(cp);
      if (byte >= 0) sink.Key({static_cast<std::uint8_t>(byte), 0});
      pending_length_ = 0;
      continue;
    }
    // ESC: a sequence ends at its final byte.
    if (pending_length_ == 2 && pending_[1] != '[' && pending_[1] != 'O') {
      sink.Key({27, 0});
      pending_length_ = 0;
      Feed(&b, 1, sink);
      continue;
    }
    if (pending_length_ < 3 || !IsFinal(b)) continue;
    if (pending_[1] == '[' && pending_length_ == 3 && b == '[') continue;
    for (const SequenceKey& key : kSequences) {
      if (std::strlen(key.sequence) == static_cast<std::size_t>(pending_length_ - 1) &&
          std::memcmp(key.sequence, pending_ + 1, static_cast<std::size_t>(pending_length_ - 1)) ==
              0)
        sink.Key({0, key.scan});
    }
    pending_length_ = 0;
  }
  (void)family_;
}

}  // namespace quelm

// Turns the bytes a terminal sends into the PC keyboard's character and scan
// codes. Escape sequences are looked up in a table with one row per key per
// family of terminals.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/text_page.h"

namespace quelm {

enum class TerminalFamily { kXterm, kVt220, kRxvt, kLinux, kTmux, kScreen };

// The family that a TERM value names; xterm for anything unknown or null.
TerminalFamily FamilyFromTerm(const char* term);

class KeySink {
 public:
  virtual ~KeySink() = default;
  virtual void Key(PcKey key) = 0;
  // The terminal's quit character: the Ctrl-Break of this console.
  virtual void Break() = 0;
};

class KeyDecoder {
 public:
  // quit_byte is the terminal's quit character, or -1 when it has none.
  KeyDecoder(TerminalFamily family, int quit_byte);

  // Decodes bytes; each whole key goes to the sink. An escape sequence or a
  // UTF-8 character that is cut short waits for the next bytes.
  void Feed(const std::uint8_t* bytes, std::size_t count, KeySink& sink);

  // True while bytes of an unfinished sequence wait.
  bool Waiting() const;

  // Called when no byte followed within the short pause: what waits is resolved
  // (a lone ESC is the Esc key).
  void Timeout(KeySink& sink);

 private:
  // The implementation's own state: fixed buffers only.
  TerminalFamily family_;
  int quit_byte_;
  std::uint8_t pending_[32] = {};
  int pending_length_ = 0;
};

}  // namespace quelm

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
  // The terminal's answer to a question for the cursor's place (CSI 6n),
  // rows and columns from 1; it is never a key.
  virtual void CursorPlace(int /*row*/, int /*column*/) {}
};

// How the terminal sends characters beyond ASCII: as UTF-8; a byte each in
// ISO 8859-1, where the locale names that code set; or a byte each in code
// page 437, as a bulletin board's callers type. A board hands its door the
// caller's bytes as they come, so a UTF-8 caller's é is C3 A9 whatever the
// door was told: in every charset a well-formed UTF-8 character is read as
// the one character it is, and only a byte that does not begin one is read
// as the charset's own (a UTF-8 terminal's stray byte as code page 437).
enum class InputCharset { kUtf8, kLatin1, kCp437 };

// What the decoder waits for, which decides how long the terminal layer lets it wait.
enum class KeyWait {
  kNothing,
  // A byte that is a key of its own unless the rest of a sequence follows
  // quickly: a lone ESC, the Esc key; in a one-byte charset, a byte that
  // could begin a UTF-8 character.
  kEscape,
  kRest,  // the rest of a sequence or a character that has begun, however slow the link
};

class KeyDecoder {
 public:
  // quit_byte is the terminal's quit character, or -1 when it has none.
  KeyDecoder(TerminalFamily family, int quit_byte, InputCharset charset = InputCharset::kUtf8);

  // Decodes bytes; each whole key goes to the sink. An escape sequence or a
  // UTF-8 character that is cut short waits for the next bytes. A byte can
  // release the keys that waited before it as well as its own (ESC, or the
  // first three bytes of a UTF-8 character, then a byte that cannot follow),
  // so one call may give up to kMostHeldKeys keys more than it was given bytes.
  void Feed(const std::uint8_t* bytes, std::size_t count, KeySink& sink);
  static constexpr int kMostHeldKeys = 3;

  KeyWait Wait() const;
  bool Waiting() const { return Wait() != KeyWait::kNothing; }

  // Called when no byte came within the wait: what waits is resolved. A lone
  // ESC is the Esc key; but a '[' or 'O' soon after it still begins that
  // ESC's sequence, so that an arrow key split by a slow link is never typed
  // as letters. A sequence cut short is dropped; the bytes of a UTF-8
  // character cut short are characters of their own.
  void Timeout(KeySink& sink);

 private:
  enum class State : std::uint8_t { kGround, kEscape, kLateEscape, kSequence, kMouse, kUtf8 };

  void Take(std::uint8_t b, KeySink& sink);
  void Ground(std::uint8_t b, KeySink& sink);
  void AfterEscape(std::uint8_t b, KeySink& sink);
  void AfterLateEscape(std::uint8_t b, KeySink& sink);
  void InSequence(std::uint8_t b, KeySink& sink);
  void InMouseReport();
  void InUtf8(std::uint8_t b, KeySink& sink);
  bool StartUtf8(std::uint8_t lead);
  void OneByteCharacter(std::uint8_t b, KeySink& sink);
  void ReleaseUtf8Bytes(KeySink& sink);
  void FinishSequence(KeySink& sink);
  void Resolve(KeySink& sink);
  void Append(std::uint8_t b);

  TerminalFamily family_;
  int quit_byte_;
  InputCharset charset_;
  State state_ = State::kGround;
  // ESC and what followed it.
  std::uint8_t pending_[32] = {};
  int pending_length_ = 0;
  // The ESC of the sequence was already given as the Esc key.
  bool escape_given_ = false;
  // The bytes of an X10 mouse report still to come.
  int mouse_left_ = 0;
  // The UTF-8 character being read: its bytes and bits so far, the bytes
  // still to come, and the range the next byte must lie in, which rules out
  // overlong forms, surrogates and values past U+10FFFF.
  std::uint8_t utf8_bytes_[4] = {};
  int utf8_length_ = 0;
  char32_t code_point_ = 0;
  int utf8_left_ = 0;
  std::uint8_t next_low_ = 0x80;
  std::uint8_t next_high_ = 0xBF;
};

}  // namespace quelm

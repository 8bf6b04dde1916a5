// How the program talks to its terminal, chosen once at start-up: which bytes
// stand for characters each way, and how long a lone ESC waits for the rest of
// a key's sequence.
#pragma once

#include "platform/key_decoder.h"
#include "platform/options.h"
#include "platform/renderer.h"

namespace quelm {

struct Characters {
  Charset output = Charset::kUtf8;
  InputCharset input = InputCharset::kUtf8;
  bool operator==(const Characters&) const = default;
};

// A lone ESC waits this long for the rest of a sequence on a terminal of this
// machine, where a key's bytes come in one write: short, so that Esc is quick.
inline constexpr int kLocalEscapeDelayMs = 50;
// Over ssh and from a board the bytes of one key can come tens of milliseconds apart.
inline constexpr int kRemoteEscapeDelayMs = 300;
// Once ESC [ or ESC O, or the first byte of a UTF-8 character, has come, the
// rest is waited for this long between bytes before what came is dropped. No
// link is that slow within one key; a key that never ends must not hold the
// keys behind it for long.
inline constexpr int kRestOfKeyLimitMs = 1000;

struct TerminalSettings {
  Characters characters;
  int escape_delay_ms = kLocalEscapeDelayMs;
};

// The characters that a charset sends, and what the terminal that shows them
// sends back. An ASCII terminal today is most likely a UTF-8 one whose font
// lacks the glyphs.
Characters CharactersFor(Charset charset);

// The characters that the locale's code set names, looked up as setlocale
// does (LC_ALL, then LC_CTYPE, then LANG; empty counts as unset), without
// loading the locale. UTF-8 unless another code set is named explicitly
// ("en_US.ISO-8859-1", "C.ASCII"): the C and POSIX locales, an unset locale
// and one without a code set get UTF-8, which every terminal of today speaks.
Characters CharactersFromLocale(const char* lc_all, const char* lc_ctype, const char* lang);

// ESCDELAY in milliseconds, as ncurses reads it, where it is a number from 0
// to 10000; otherwise the default for the link (remote: over ssh or from a board).
int EscapeDelayMs(const char* escdelay, bool remote);

// The settings from the environment: the locale's characters and ESCDELAY,
// SSH_CONNECTION for a remote link. A door (the caller at the far end of a
// bulletin board's line) gets code page 437, the boards' custom, and the
// remote delay unless ESCDELAY says otherwise.
TerminalSettings SettingsFromEnvironment(bool door = false);

// The same, with the charset that the command line chose, if it chose one.
TerminalSettings SettingsFromEnvironment(bool door, CharsetChoice charset);

}  // namespace quelm

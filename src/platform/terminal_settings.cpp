/*
 * Works out which bytes stand for characters each way and how long a lone ESC waits. The
 * one-argument SettingsFromEnvironment decides both: a door takes code page 437 without a look at
 * the locale, while other sessions go through CharactersFromLocale, which cuts the code set out of
 * the locale's name and compares it loosely. The two-argument form runs that first and then
 * replaces only the characters, so the delay still follows the link and ESCDELAY.
 */
#include "platform/terminal_settings.h"

#include <cstdlib>
#include <initializer_list>
#include <string_view>

namespace quelm {

namespace {

// The code set's name with case, '-' and '_' left out: "ISO-8859-1" and
// "iso88591" are one name.
bool SameCodeSet(std::string_view name, std::string_view plain) {
  // Counts the characters of plain matched so far. Only name is folded, so plain must be given in
  // lower case without '-' or '_'.
  std::size_t at = 0;
  for (char c : name) {
    if (c == '-' || c == '_') continue;
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // The length is tested first, so that a longer name never reads past the end of plain.
    if (at == plain.size() || plain[at] != c) return false;
    ++at;
  }
  // A name that stops early, such as "utf" against "utf8", fails here.
  return at == plain.size();
}

bool IsOneOf(std::string_view name, std::initializer_list<std::string_view> plains) {
  for (std::string_view plain : plains) {
    if (SameCodeSet(name, plain)) return true;
  }
  return false;
}

// "language_TERRITORY.codeset@modifier": the part between the dot and the at sign.
std::string_view CodeSetOf(std::string_view locale) {
  const std::size_t dot = locale.find('.');
  if (dot == std::string_view::npos) return {};
  const std::string_view rest = locale.substr(dot + 1);
  // Without an at sign find gives npos and substr keeps the whole rest; "de_DE.ISO-8859-15@euro"
  // gives "ISO-8859-15".
  return rest.substr(0, rest.find('@'));
}

}  // namespace

Characters CharactersFor(Charset charset) {
  switch (charset) {
    case Charset::kCp437:
      return {Charset::kCp437, InputCharset::kCp437};
    case Charset::kAscii:
      return {Charset::kAscii, InputCharset::kUtf8};
    case Charset::kUtf8:
      break;
  }
  return {Charset::kUtf8, InputCharset::kUtf8};
}

Characters CharactersFromLocale(const char* lc_all, const char* lc_ctype, const char* lang) {
  const char* locale = nullptr;
  for (const char* value : {lc_all, lc_ctype, lang}) {
    // The first value that is set decides alone, even when it names no code set: LC_ALL=C with
    // LANG=en_US.ISO-8859-1 gives UTF-8.
    if (value != nullptr && *value != '\0') {
      locale = value;
      break;
    }
  }
  const std::string_view code_set = CodeSetOf(locale == nullptr ? "" : locale);
  if (code_set.empty() || IsOneOf(code_set, {"utf8"})) return CharactersFor(Charset::kUtf8);
  if (IsOneOf(code_set, {"cp437", "ibm437", "437"})) return CharactersFor(Charset::kCp437);
  // Any other code set: ASCII shows on every terminal, and the keyboard sends
  // a byte a character, most likely in ISO 8859-1 or a code set close to it.
  return {Charset::kAscii, InputCharset::kLatin1};
}

int EscapeDelayMs(const char* escdelay, bool remote) {
  if (escdelay != nullptr && *escdelay != '\0') {
    char* end = nullptr;
    const long value = std::strtol(escdelay, &end, 10);
    // The end test turns away "50ms", and the range test also catches a number too large for long,
    // which strtol returns as LONG_MAX.
    if (*end == '\0' && value >= 0 && value <= 10000) return static_cast<int>(value);
  }
  return remote ? kRemoteEscapeDelayMs : kLocalEscapeDelayMs;
}

TerminalSettings SettingsFromEnvironment(bool door) {
  TerminalSettings settings;
  settings.characters = door ? CharactersFor(Charset::kCp437)
                             : CharactersFromLocale(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"),
                                                    std::getenv("LANG"));
  const char* ssh = std::getenv("SSH_CONNECTION");
  const bool remote = door || (ssh != nullptr && *ssh != '\0');
  settings.escape_delay_ms = EscapeDelayMs(std::getenv("ESCDELAY"), remote);
  return settings;
}

TerminalSettings SettingsFromEnvironment(bool door, CharsetChoice charset) {
  TerminalSettings settings = SettingsFromEnvironment(door);
  switch (charset) {
    case CharsetChoice::kUtf8:
      settings.characters = CharactersFor(Charset::kUtf8);
      break;
    case CharsetChoice::kCp437:
      settings.characters = CharactersFor(Charset::kCp437);
      break;
    case CharsetChoice::kAscii:
      settings.characters = CharactersFor(Charset::kAscii);
      break;
    // Keeps what the door or the locale decided.
    case CharsetChoice::kDefault:
      break;
  }
  return settings;
}

}  // namespace quelm

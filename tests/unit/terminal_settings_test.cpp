/*
 * Checks which character sets and Esc delay a terminal session ends up with, by running tables of
 * cases through the functions that choose them. Most of the tests pass the locale strings, charset
 * or delay in as arguments. The door test goes through SettingsFromEnvironment, so it first puts
 * the process's own variables into a known state. The expected results are pairs of an output
 * Charset and the InputCharset read with it.
 */
#include "platform/terminal_settings.h"

#include <gtest/gtest.h>

#include "environment.h"

namespace quelm {
namespace {

constexpr Characters kUtf8{Charset::kUtf8, InputCharset::kUtf8};
constexpr Characters kCp437{Charset::kCp437, InputCharset::kCp437};
// ASCII is paired with Latin-1 input when a locale leads to it, but with UTF-8 input when it is
// chosen by name, so this constant fits only the locale's cases.
constexpr Characters kAsciiLatin1{Charset::kAscii, InputCharset::kLatin1};

// The first of LC_ALL, LC_CTYPE and LANG that is set and not empty decides;
// only a code set named outright turns UTF-8 off.
TEST(TerminalSettings, TheLocaleGivesUtf8UnlessItNamesAnotherCodeSet) {
  // A nullptr is an unset variable and "" a set but empty one; both pass the decision on. "C" does
  // not: in LC_ALL it gives UTF-8 even when LC_CTYPE names ISO-8859-1.
  struct Case {
    const char* lc_all;
    const char* lc_ctype;
    const char* lang;
    Characters expected;
  };
  const Case cases[] = {
      {nullptr, nullptr, nullptr, kUtf8},
      {"", "", "", kUtf8},
      {"C", nullptr, nullptr, kUtf8},
      {"POSIX", nullptr, nullptr, kUtf8},
      {nullptr, nullptr, "en_US", kUtf8},
      {nullptr, nullptr, "de_DE@euro", kUtf8},
      {"C.UTF-8", nullptr, nullptr, kUtf8},
      {nullptr, "en_GB.utf8", nullptr, kUtf8},
      {nullptr, nullptr, "sr_RS.UTF-8@latin", kUtf8},
      {nullptr, nullptr, "en_US.ISO-8859-1", kAsciiLatin1},
      {nullptr, nullptr, "fr_FR.iso885915@euro", kAsciiLatin1},
      {"C.ASCII", nullptr, nullptr, kAsciiLatin1},
      {nullptr, nullptr, "ru_RU.KOI8-R", kAsciiLatin1},
      {nullptr, nullptr, "en_US.CP437", kCp437},
      {nullptr, nullptr, "en_US.IBM437", kCp437},
      // the order of precedence
      {"en_US.ISO-8859-1", "C.UTF-8", "C.UTF-8", kAsciiLatin1},
      {"", "en_US.ISO-8859-1", "C.UTF-8", kAsciiLatin1},
      {"C", "en_US.ISO-8859-1", nullptr, kUtf8},
      {nullptr, "", "en_US.ISO-8859-1", kAsciiLatin1},
  };
  for (const Case& c : cases) {
    // std::string must not be built from a null pointer, so an unset variable is shown as "-",
    // which also tells it from an empty one.
    SCOPED_TRACE(std::string(c.lc_all ? c.lc_all : "-") + " " + (c.lc_ctype ? c.lc_ctype : "-") +
                 " " + (c.lang ? c.lang : "-"));
    EXPECT_EQ(CharactersFromLocale(c.lc_all, c.lc_ctype, c.lang), c.expected);
  }
}

TEST(TerminalSettings, EachCharsetReadsWhatItsTerminalSends) {
  EXPECT_EQ(CharactersFor(Charset::kUtf8), kUtf8);
  EXPECT_EQ(CharactersFor(Charset::kCp437), kCp437);
  EXPECT_EQ(CharactersFor(Charset::kAscii), (Characters{Charset::kAscii, InputCharset::kUtf8}));
}

// A door gets code page 437 and the longer Esc delay whatever the locale; the
// command line's charset wins over both the door's and the locale's.
TEST(TerminalSettings, ADoorAndTheCommandLineChooseOverTheLocale) {
  struct Case {
    bool door;
    CharsetChoice choice;
    Characters expected;
  };
  const Case cases[] = {
      {false, CharsetChoice::kDefault, kAsciiLatin1},
      {true, CharsetChoice::kDefault, kCp437},
      {true, CharsetChoice::kUtf8, kUtf8},
      {false, CharsetChoice::kCp437, kCp437},
      {true, CharsetChoice::kAscii, Characters{Charset::kAscii, InputCharset::kUtf8}},
  };
  // LANG names a Latin-1 locale so that a row which ignores it is seen to do so. An inherited
  // LC_ALL or LC_CTYPE would outrank LANG, and an inherited ESCDELAY would replace the expected
  // delays.
  test::SetVariable("LANG", "en_US.ISO-8859-1");
  test::ClearVariable("LC_ALL");
  test::ClearVariable("LC_CTYPE");
  test::ClearVariable("ESCDELAY");
  test::ClearVariable("SSH_CONNECTION");
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.door << " " << static_cast<int>(c.choice));
    const TerminalSettings settings = SettingsFromEnvironment(c.door, c.choice);
    EXPECT_EQ(settings.characters, c.expected);
    EXPECT_EQ(settings.escape_delay_ms, c.door ? kRemoteEscapeDelayMs : kLocalEscapeDelayMs);
  }
}

TEST(TerminalSettings, EscDelayIsHonouredWhereItIsAFewSecondsAtMost) {
  // The remote flag matters only for the fallback. Values outside 0 to 10000 are refused, not
  // clamped, and trailing text spoils a number: "25ms" gives the default, not 25.
  struct Case {
    const char* escdelay;
    bool remote;
    int expected;
  };
  const Case cases[] = {
      {nullptr, false, kLocalEscapeDelayMs},
      {nullptr, true, kRemoteEscapeDelayMs},
      {"", true, kRemoteEscapeDelayMs},
      {"25", false, 25},
      {"25", true, 25},
      {"0", false, 0},
      {"1000", false, 1000},
      {"10000", true, 10000},
      {"10001", false, kLocalEscapeDelayMs},
      {"-5", false, kLocalEscapeDelayMs},
      {"25ms", true, kRemoteEscapeDelayMs},
      {"fast", false, kLocalEscapeDelayMs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.escdelay ? c.escdelay : "(unset)");
    EXPECT_EQ(EscapeDelayMs(c.escdelay, c.remote), c.expected);
  }
}

}  // namespace
}  // namespace quelm

#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace quelm {
namespace {

constexpr int kQuit = 0x1C;  // Ctrl-\, the usual quit character

// What the sink was given: a key, or a Ctrl-Break.
struct Seen {
  bool is_break;
  std::uint8_t code;
  std::uint8_t scan;
  bool operator==(const Seen&) const = default;
};

void PrintTo(const Seen& seen, std::ostream* os) {
  if (seen.is_break) {
    *os << "Break";
  } else if (seen.code == 0) {
    *os << "0/" << int{seen.scan};
  } else {
    *os << "char " << int{seen.code};
  }
}

// A typed character, or an extended key given by its scan code.
Seen K(int code) {
  return {false, static_cast<std::uint8_t>(code), 0};
}
Seen X(int scan) {
  return {false, 0, static_cast<std::uint8_t>(scan)};
}
const Seen kBreak{true, 0, 0};

class RecordingSink : public KeySink {
 public:
  void Key(PcKey key) override { seen.push_back({false, key.code, key.scan}); }
  void Break() override { seen.push_back(kBreak); }
  std::vector<Seen> seen;
};

// Bytes that arrive in bursts: after each burst comes a pause long enough for
// every wait to end, in which the terminal layer calls Timeout as often as the
// decoder waits.
struct Case {
  std::vector<std::string> bursts;
  std::vector<Seen> keys;
};

std::string Printable(const std::vector<std::string>& bursts) {
  std::string text;
  for (const std::string& burst : bursts) {
    if (!text.empty()) text += " <pause> ";
    for (unsigned char c : burst) {
      if (c >= 0x20 && c < 0x7F) {
        text += static_cast<char>(c);
      } else {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", c);
        text += hex;
      }
    }
  }
  return text;
}

void FeedPart(KeyDecoder& decoder, const std::string& burst, std::size_t from, std::size_t to,
              KeySink& sink) {
  if (to > from) {
    decoder.Feed(reinterpret_cast<const std::uint8_t*>(burst.data()) + from, to - from, sink);
  }
}

// Each burst goes in as two Feed calls cut at `cut` (0: in one), or a byte at
// a time; a sequence split across reads must decode as if it came whole.
std::vector<Seen> Decode(TerminalFamily family, const std::vector<std::string>& bursts,
                         std::size_t cut, bool byte_by_byte, int quit = kQuit,
                         InputCharset charset = InputCharset::kUtf8) {
  KeyDecoder decoder(family, quit, charset);
  RecordingSink sink;
  for (const std::string& burst : bursts) {
    if (byte_by_byte) {
      for (std::size_t i = 0; i < burst.size(); ++i) FeedPart(decoder, burst, i, i + 1, sink);
    } else {
      const std::size_t at = std::min(cut, burst.size());
      FeedPart(decoder, burst, 0, at, sink);
      FeedPart(decoder, burst, at, burst.size(), sink);
    }
    for (int i = 0; i < 2 && decoder.Waiting(); ++i) decoder.Timeout(sink);
    EXPECT_FALSE(decoder.Waiting()) << "after the pause nothing waits";
  }
  return sink.seen;
}

void ExpectDecodes(TerminalFamily family, const std::vector<Case>& cases,
                   InputCharset charset = InputCharset::kUtf8) {
  for (const Case& c : cases) {
    SCOPED_TRACE(Printable(c.bursts));
    std::size_t longest = 0;
    for (const std::string& burst : c.bursts) longest = std::max(longest, burst.size());
    EXPECT_EQ(Decode(family, c.bursts, 0, false, kQuit, charset), c.keys);
    for (std::size_t cut = 1; cut < longest; ++cut) {
      EXPECT_EQ(Decode(family, c.bursts, cut, false, kQuit, charset), c.keys)
          << "cut after byte " << cut;
    }
    EXPECT_EQ(Decode(family, c.bursts, 0, true, kQuit, charset), c.keys) << "a byte at a time";
  }
}

TEST(KeyDecoder, ControlCharactersComeAsTheKeyboardTypesThem) {
  ExpectDecodes(TerminalFamily::kXterm,
                {
                    {{"\x03\x13\x1a"}, {K(3), K(19), K(26)}},  // Ctrl-C, Ctrl-S, Ctrl-Z
                    {{"\r\n\t"}, {K(13), K(10), K(9)}},
                    {{"\x7f\x08"}, {K(8), K(8)}},      // Backspace either way
                    {{std::string("\0", 1)}, {X(3)}},  // Ctrl-@ is Ctrl-2 on the PC
                    {{"aZ~ "}, {K('a'), K('Z'), K('~'), K(' ')}},
                });
}

TEST(KeyDecoder, QuitCharacterIsABreakWhereverItComes) {
  ExpectDecodes(TerminalFamily::kXterm, {
                                            {{"a\x1c"
                                              "b"},
                                             {K('a'), kBreak, K('b')}},
                                            {{"\x1b[\x1c"
                                              "A"},
                                             {kBreak, X(72)}},
                                            {{"\x1b\x1c"}, {kBreak, K(27)}},
                                            {{"\xc3\x1c\xa9"}, {kBreak, K(0x82)}},
                                        });
}

TEST(KeyDecoder, QuitCharacterIsTheOneTheTerminalHas) {
  const std::vector<std::string> typed = {"\x03\x1c"};
  EXPECT_EQ(Decode(TerminalFamily::kXterm, typed, 0, false, 3), (std::vector{kBreak, K(0x1C)}));
  EXPECT_EQ(Decode(TerminalFamily::kXterm, typed, 0, false, -1), (std::vector{K(3), K(0x1C)}));
}

TEST(KeyDecoder, EscapeAloneAltAndSequencesCutShort) {
  ExpectDecodes(TerminalFamily::kXterm,
                {
                    {{"\x1b"}, {K(27)}},
                    {{"\x1b", "[A"}, {K(27), K('['), K('A')}},
                    {{"\x1b\x1b[A"}, {K(27), X(72)}},
                    {{"\x1b\x1b"}, {K(27), K(27)}},
                    // Alt with a letter, a digit and the other keys of the PC's Alt table
                    {{"\x1bq"}, {X(16)}},
                    {{"\x1bQ"}, {X(16)}},
                    {{"\x1b"
                      "a\x1bl\x1bz\x1bm"},
                     {X(30), X(38), X(44), X(50)}},
                    {{"\x1b"
                      "1\x1b"
                      "0\x1b-\x1b="},
                     {X(120), X(129), X(130), X(131)}},
                    {{"\x1b!"}, {X(120)}},
                    {{"\x1b\r\x1b\x7f"}, {X(28), X(14)}},
                    {{"\x1b["}, {X(26)}},
                    {{"\x1bO"}, {X(24)}},
                    // ESC before what has no Alt form is the Esc key, then the byte
                    {{"\x1b "}, {K(27), K(' ')}},
                    {{"\x1b\x01"}, {K(27), K(1)}},
                    {{"\x1b\xc3\xa9"}, {K(27), K(0x82)}},
                    // a sequence cut short by a byte no sequence holds
                    {{"\x1b[\r"}, {X(26), K(13)}},
                    {{"\x1b[1\r"}, {K(13)}},
                    {{"\x1b[1;5\x1b[B"}, {X(80)}},
                    {{"\x1b[1"}, {}},
                });
}

// A character typed as UTF-8 is its code page 437 byte, or nothing where the
// code page has none, whatever the charset: a board hands a UTF-8 caller's
// bytes to its door as they come.
TEST(KeyDecoder, Utf8BecomesCodePage437OrNothingInEveryCharset) {
  for (InputCharset charset : {InputCharset::kUtf8, InputCharset::kCp437, InputCharset::kLatin1}) {
    SCOPED_TRACE(static_cast<int>(charset));
    ExpectDecodes(TerminalFamily::kXterm,
                  {
                      {{"\xc3\xa9"}, {K(0x82)}},      // é
                      {{"\xe2\x96\x88"}, {K(0xDB)}},  // █
                      {{"\xc2\xa0"}, {K(0xFF)}},      // no-break space
                      {{"a\xe2\x82\xac"
                        "b"},
                       {K('a'), K('b')}},  // € is not in the code page
                      {{"\xf0\x9f\x98\x80"}, {}},
                      {{"\xc3\xa9\x1b[A\xc3\xa9"}, {K(0x82), X(72), K(0x82)}},
                  },
                  charset);
  }
}

// Code page 437 shows glyphs at its control codes, but a character typed as
// one of them is no key: ♪ is not Enter, ← not Esc, ☺ not Ctrl-A, ◘ not
// Backspace, § not Ctrl-U. ⌂ at 7Fh is typed as itself. The bytes after a
// lead that narrows its next byte's range (E0, ED, F0, F4) take the full range.
TEST(KeyDecoder, Utf8CharactersAreNeverControlKeys) {
  const Seen a = K('a'), z = K('z');
  for (InputCharset charset : {InputCharset::kUtf8, InputCharset::kCp437, InputCharset::kLatin1}) {
    SCOPED_TRACE(static_cast<int>(charset));
    ExpectDecodes(TerminalFamily::kXterm,
                  {
                      {{"a\xe2\x99\xaaz"}, {a, z}},      // ♪ 0Dh
                      {{"a\xe2\x86\x90z"}, {a, z}},      // ← 1Bh
                      {{"a\xe2\x98\xbaz"}, {a, z}},      // ☺ 01h
                      {{"a\xe2\x97\x98z"}, {a, z}},      // ◘ 08h
                      {{"a\xc2\xa7\xc2\xb6z"}, {a, z}},  // § 15h, ¶ 14h
                      {{"\xe2\x8c\x82"}, {K(0x7F)}},     // ⌂
                      {{"a\xed\x9e\xa3z"}, {a, z}},      // 힣, not in the code page
                      {{"a\xf4\x8f\xbf\xbfz"}, {a, z}},  // U+10FFFF
                      {{"a\xe0\xa0\x80z"}, {a, z}},      // U+0800
                      {{"a\xf0\x90\x80\x80z"}, {a, z}},  // U+10000
                  },
                  charset);
  }
}

TEST(KeyDecoder, Latin1CharactersAreNeverControlKeys) {
  ExpectDecodes(TerminalFamily::kXterm,
                {
                    {{"a\xa7\xb6z"}, {K('a'), K('z')}},  // § and ¶
                    {{"\x85\x9b"}, {}},                  // C1 controls
                },
                InputCharset::kLatin1);
}

// A byte that begins no well-formed UTF-8 character is a code page 437 byte,
// as a board's caller most likely meant it, on a UTF-8 terminal as on a code
// page 437 one; the bytes after it are read afresh.
TEST(KeyDecoder, BytesThatBeginNoCharacterAreCodePage437) {
  for (InputCharset charset : {InputCharset::kUtf8, InputCharset::kCp437}) {
    SCOPED_TRACE(static_cast<int>(charset));
    ExpectDecodes(TerminalFamily::kXterm,
                  {
                      {{"\x82\xdb\xff"}, {K(0x82), K(0xDB), K(0xFF)}},
                      {{"\x80"
                        "a"},
                       {K(0x80), K('a')}},
                      {{"\xc3"
                        "a"},
                       {K(0xC3), K('a')}},
                      {{"\xc3"}, {K(0xC3)}},  // nothing followed before the pause
                      {{"\xc3\xc3\xa9"}, {K(0xC3), K(0x82)}},
                      {{"\xc0\xaf"
                        "z"},
                       {K(0xC0), K(0xAF), K('z')}},  // overlong
                      {{"\xe0\x80\xaf"
                        "z"},
                       {K(0xE0), K(0x80), K(0xAF), K('z')}},
                      {{"\xf0\x80\x80\xaf"
                        "z"},
                       {K(0xF0), K(0x80), K(0x80), K(0xAF), K('z')}},
                      {{"\xed\xa0\x80"
                        "z"},
                       {K(0xED), K(0xA0), K(0x80), K('z')}},  // surrogate
                      {{"\xf4\x90\x80\x80"
                        "z"},
                       {K(0xF4), K(0x90), K(0x80), K(0x80), K('z')}},  // past U+10FFFF
                      {{"\xe2\x96"
                        "z"},
                       {K(0xE2), K(0x96), K('z')}},
                      {{"\xff"
                        "z"},
                       {K(0xFF), K('z')}},
                      {{"\xc3\x1b[A"}, {K(0xC3), X(72)}},
                      {{"\xc3", "\xa9"}, {K(0xC3), K(0xA9)}},  // the pause came between
                  },
                  charset);
  }
}

// Where the locale is not UTF-8 the terminal sends one ISO 8859-1 byte a
// character, unless the bytes make a UTF-8 character.
TEST(KeyDecoder, Latin1BytesBecomeCodePage437OrNothing) {
  KeyDecoder decoder(TerminalFamily::kXterm, kQuit, InputCharset::kLatin1);
  RecordingSink sink;
  const std::string bytes =
      "\xe9"
      "a\xa0\xa4\x1b[A\xc3";  // é, a, no-break space, ¤, Up, Ã
  decoder.Feed(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), sink);
  EXPECT_EQ(decoder.Wait(), KeyWait::kEscape) << "Ã could begin a UTF-8 character";
  decoder.Timeout(sink);
  EXPECT_EQ(sink.seen, (std::vector<Seen>{K(0x82), K('a'), K(0xFF), X(72)}));
  EXPECT_FALSE(decoder.Waiting());
}

// Over a slow link the bytes of one key come apart. Between these bursts only
// the short pause for a lone ESC passes: the rest of a key that has begun is
// waited for, and a '[' or 'O' after an ESC that was already the Esc key
// still begins its sequence, so that no arrow key is typed as letters.
TEST(KeyDecoder, KeysSplitBySlowLinksAreReadWhole) {
  const struct {
    std::vector<std::string> bursts;
    std::vector<Seen> keys;
  } cases[] = {
      {{"\x1b[", "A"}, {X(72)}},          {{"\x1bO", "B"}, {X(80)}},
      {{"\x1b[1;", "5", "A"}, {X(141)}},  {{"\x1b[1", "8~"}, {X(65)}},
      {{"\x1b", "[A"}, {K(27), X(72)}},   {{"\x1b", "[", "A"}, {K(27), X(72)}},
      {{"\x1b", "O"}, {K(27), K('O')}},  // nothing followed: the letter after all
      {{"\x1b", "x"}, {K(27), K('x')}},   {{"\x1b", "[1"}, {K(27)}},
      {{"\xc3", "\xa9"}, {K(0x82)}},      {{"\xe2", "\x96", "\x88"}, {K(0xDB)}},
      {{"\x1b[M", " !", "!c"}, {K('c')}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Printable(c.bursts));
    KeyDecoder decoder(TerminalFamily::kXterm, kQuit);
    RecordingSink sink;
    for (const std::string& burst : c.bursts) {
      decoder.Feed(reinterpret_cast<const std::uint8_t*>(burst.data()), burst.size(), sink);
      if (decoder.Wait() == KeyWait::kEscape) decoder.Timeout(sink);
    }
    while (decoder.Waiting()) decoder.Timeout(sink);
    EXPECT_EQ(sink.seen, c.keys);
  }
}

// Old X10 mouse reports carry three raw bytes of any value: none is typed.
TEST(KeyDecoder, MouseReportsAreDroppedWhole) {
  ExpectDecodes(TerminalFamily::kXterm, {
                                            {{"\x1b[M !!a"}, {K('a')}},
                                            {{"\x1b[M#\xff\xff"
                                              "b"},
                                             {K('b')}},
                                            {{"\x1b[M\x1b[Ac"}, {K('c')}},
                                            {{"\x1b[M ", "d"}, {K('d')}},
                                        });
}

// The terminal's answer to the door's question for the cursor's place, which
// tells it the caller's screen: a report of its own, never keys, whole even
// when a slow link splits it. CSI 1;2R stays xterm's Shift-F3.
TEST(KeyDecoder, CursorPlaceReportsAreNeverKeys) {
  struct PlaceSink : RecordingSink {
    void CursorPlace(int row, int column) override { places.push_back({row, column}); }
    std::vector<std::pair<int, int>> places;
  };
  struct PlaceCase {
    std::vector<std::string> bursts;
    std::vector<Seen> keys;
    std::vector<std::pair<int, int>> places;
  };
  const PlaceCase cases[] = {
      {{"\x1b[24;80R"}, {}, {{24, 80}}},
      {{"a\x1b[25;132Rb"}, {K('a'), K('b')}, {{25, 132}}},
      {{"\x1b[2", "4;8", "0R", "x"}, {K('x')}, {{24, 80}}},
      {{"\x1b[1;2R"}, {X(0x56)}, {}},
      {{"\x1b[24;R", "\x1b[24R", "\x1b[1000;80R"}, {}, {}},
  };
  for (const PlaceCase& c : cases) {
    KeyDecoder decoder(TerminalFamily::kXterm, kQuit);
    PlaceSink sink;
    for (const std::string& burst : c.bursts) {
      decoder.Feed(reinterpret_cast<const std::uint8_t*>(burst.data()), burst.size(), sink);
    }
    while (decoder.Waiting()) decoder.Timeout(sink);
    EXPECT_EQ(sink.seen, c.keys) << Printable(c.bursts);
    EXPECT_EQ(sink.places, c.places) << Printable(c.bursts);
  }
}

// A board's caller types code page 437: every byte is its own character,
// and one that could begin a UTF-8 character waits only the short pause for
// the rest.
TEST(KeyDecoder, CodePage437BytesAreTheirOwnCharacters) {
  KeyDecoder decoder(TerminalFamily::kXterm, kQuit, InputCharset::kCp437);
  RecordingSink sink;
  const std::string bytes =
      "\x82\xdb\xff"
      "a\x1b[A\xc3";
  decoder.Feed(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), sink);
  EXPECT_EQ(decoder.Wait(), KeyWait::kEscape);
  decoder.Timeout(sink);
  EXPECT_EQ(sink.seen, (std::vector<Seen>{K(0x82), K(0xDB), K(0xFF), K('a'), X(72), K(0xC3)}));
  EXPECT_FALSE(decoder.Waiting());
}

TEST(KeyDecoder, UnknownSequencesAreDroppedWhole) {
  ExpectDecodes(TerminalFamily::kXterm, {
                                            {{"\x1b[99~x"}, {K('x')}},
                                            {{"\x1b[?1;2cy"}, {K('y')}},
                                            {{"\x1bOZq"}, {K('q')}},
                                            {{"\x1b[1;5Y"}, {}},
                                            {{"\x1b[<0;10;5Mm"}, {K('m')}},
                                            {{"\x1b[9;5u"}, {}},
                                            {{"\x1b[" + std::string(40, '1') + "~k"}, {K('k')}},
                                            {{"\x1b[200~hi\x1b[201~"}, {K('h'), K('i')}},
                                        });
}

TEST(KeyDecoder, Xterm) {
  ExpectDecodes(
      TerminalFamily::kXterm,
      {
          {{"\x1b[A\x1bOA\x1b[B\x1bOB"}, {X(72), X(72), X(80), X(80)}},
          {{"\x1b[C\x1bOC\x1b[D\x1bOD"}, {X(77), X(77), X(75), X(75)}},
          {{"\x1b[H\x1bOH\x1b[F\x1bOF"}, {X(71), X(71), X(79), X(79)}},
          {{"\x1b[2~\x1b[3~\x1b[5~\x1b[6~"}, {X(82), X(83), X(73), X(81)}},
          {{"\x1bOP\x1bOQ\x1bOR\x1bOS"}, {X(59), X(60), X(61), X(62)}},
          {{"\x1b[15~\x1b[17~\x1b[18~\x1b[19~"}, {X(63), X(64), X(65), X(66)}},
          {{"\x1b[20~\x1b[21~\x1b[23~\x1b[24~"}, {X(67), X(68), X(133), X(134)}},
          {{"\x1b[Z"}, {X(15)}},
          {{"a\x1b[Ab"}, {K('a'), X(72), K('b')}},
          // modifier parameters: 2 Shift, 3 Alt, 5 Ctrl; Alt before Ctrl before Shift
          {{"\x1b[1;2P\x1b[1;5P\x1b[1;3P\x1b[1;2S"}, {X(84), X(94), X(104), X(87)}},
          {{"\x1b[15;2~\x1b[21;5~\x1b[21;3~"}, {X(88), X(103), X(113)}},
          {{"\x1b[23;2~\x1b[24;2~\x1b[23;5~\x1b[24;5~"}, {X(135), X(136), X(137), X(138)}},
          {{"\x1b[23;3~\x1b[24;3~"}, {X(139), X(140)}},
          {{"\x1b[1;5A\x1b[1;5B\x1b[1;5C\x1b[1;5D"}, {X(141), X(145), X(116), X(115)}},
          {{"\x1b[1;5H\x1b[1;5F\x1b[5;5~\x1b[6;5~"}, {X(119), X(117), X(132), X(118)}},
          {{"\x1b[2;5~\x1b[3;5~"}, {X(146), X(147)}},
          {{"\x1b[1;3A\x1b[1;3B\x1b[1;3C\x1b[1;3D"}, {X(152), X(160), X(157), X(155)}},
          {{"\x1b[1;3H\x1b[1;3F\x1b[5;3~\x1b[6;3~"}, {X(151), X(159), X(153), X(161)}},
          {{"\x1b[2;3~\x1b[3;3~"}, {X(162), X(163)}},
          {{"\x1b[1;2A\x1b[1;6A\x1b[1;7A\x1b[1;9A"}, {X(72), X(141), X(152), X(152)}},
          {{"\x1bO2Q\x1bO5A"}, {X(85), X(141)}},   // older xterms
          {{"\x1b[25~\x1b[34~"}, {X(86), X(93)}},  // its VT220 keyboard: Shift adds ten
      });
}

TEST(KeyDecoder, Vt220) {
  ExpectDecodes(TerminalFamily::kVt220,
                {
                    {{"\x1b[1~\x1b[4~"}, {X(71), X(79)}},  // Find and Select
                    {{"\x1b[2~\x1b[3~\x1b[5~\x1b[6~"}, {X(82), X(83), X(73), X(81)}},
                    {{"\x1b[A\x1bOA\x1b[D\x1bOD"}, {X(72), X(72), X(75), X(75)}},
                    {{"\x1bOP\x1bOQ\x1bOR\x1bOS"}, {X(59), X(60), X(61), X(62)}},
                    {{"\x1b[17~\x1b[18~\x1b[19~\x1b[20~"}, {X(64), X(65), X(66), X(67)}},
                    {{"\x1b[21~\x1b[23~\x1b[24~"}, {X(68), X(133), X(134)}},
                    {{"\x1b[25~\x1b[26~\x1b[28~\x1b[34~"}, {X(86), X(87), X(88), X(93)}},
                    // the numeric keypad in application mode
                    {{"\x1bOM\x1bOp\x1bOy\x1bOk\x1bOn"}, {K(13), K('0'), K('9'), K('+'), K('.')}},
                });
}

TEST(KeyDecoder, Rxvt) {
  ExpectDecodes(
      TerminalFamily::kRxvt,
      {
          {{"\x1b[7~\x1b[8~"}, {X(71), X(79)}},
          {{"\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~"}, {X(59), X(60), X(61), X(62), X(63)}},
          {{"\x1b[a\x1b[b\x1b[c\x1b[d"}, {X(72), X(80), X(77), X(75)}},
          {{"\x1bOa\x1bOb\x1bOc\x1bOd"}, {X(141), X(145), X(116), X(115)}},
          {{"\x1b[2^\x1b[3^\x1b[3$\x1b[5^\x1b[6^"}, {X(146), X(147), X(83), X(132), X(118)}},
          {{"\x1b[7^\x1b[8^\x1b[7$\x1b[7@"}, {X(119), X(117), X(71), X(119)}},
          {{"\x1b[11^\x1b[21^\x1b[23^\x1b[24^"}, {X(94), X(103), X(137), X(138)}},
          {{"\x1b[23$\x1b[24$\x1b[23@"}, {X(135), X(136), X(137)}},
          // Shift-F1 and Shift-F2 are F11 and F12; Shift-F3..F10 follow
          {{"\x1b[25~\x1b[26~\x1b[28~\x1b[29~"}, {X(86), X(87), X(88), X(89)}},
          {{"\x1b[31~\x1b[32~\x1b[33~\x1b[34~"}, {X(90), X(91), X(92), X(93)}},
          {{"\x1b[25^\x1b[34^"}, {X(96), X(103)}},  // Ctrl+Shift: Ctrl wins
          {{"\x1b[Z\x08"}, {X(15), K(8)}},
          {{"\x1b\x1b[A"}, {K(27), X(72)}},  // rxvt's Alt-Up
          {{"\x1b[25$x"}, {K('x')}},         // Shift-F13: no PC key
      });
}

TEST(KeyDecoder, LinuxConsole) {
  ExpectDecodes(TerminalFamily::kLinux,
                {
                    {{"\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E"}, {X(59), X(60), X(61), X(62), X(63)}},
                    {{"\x1b[17~\x1b[21~\x1b[23~\x1b[24~"}, {X(64), X(68), X(133), X(134)}},
                    {{"\x1b[1~\x1b[4~\x1b[2~\x1b[3~\x1b[5~\x1b[6~"},
                     {X(71), X(79), X(82), X(83), X(73), X(81)}},
                    {{"\x1b[A\x1b[B\x1b[C\x1b[D"}, {X(72), X(80), X(77), X(75)}},
                    {{"\x1b[25~\x1b[26~\x1b[28~\x1b[29~"}, {X(84), X(85), X(86), X(87)}},
                    {{"\x1b[31~\x1b[32~\x1b[33~\x1b[34~"}, {X(88), X(89), X(90), X(91)}},
                    {{"\x1b[G\x1b[P\x1b[[Zx"}, {K('x')}},  // keypad 5, Pause, unknown
                    {{"\x1bx"}, {X(45)}},
                });
}

TEST(KeyDecoder, Tmux) {
  ExpectDecodes(TerminalFamily::kTmux, {
                                           {{"\x1b[1~\x1b[4~"}, {X(71), X(79)}},
                                           {{"\x1bOP\x1bOQ\x1bOR\x1bOS\x1b[15~\x1b[24~"},
                                            {X(59), X(60), X(61), X(62), X(63), X(134)}},
                                           {{"\x1b[A\x1bOA\x1b[2~\x1b[3~\x1b[5~\x1b[6~\x1b[Z"},
                                            {X(72), X(72), X(82), X(83), X(73), X(81), X(15)}},
                                           {{"\x1b[1;5A\x1b[1;2P\x1b[15;5~\x1b[5;3~\x1b[2;5~"},
                                            {X(141), X(84), X(98), X(153), X(146)}},
                                           {{"\x1b[1;5H\x1b[1;3F"}, {X(119), X(159)}},
                                           {{"\x1b[200~ab\x1b[201~"}, {K('a'), K('b')}},
                                           {{"\x1b[25~"}, {}},  // tmux has no F13 to send
                                       });
}

TEST(KeyDecoder, GnuScreen) {
  ExpectDecodes(
      TerminalFamily::kScreen,
      {
          {{"\x1b[1~\x1b[4~"}, {X(71), X(79)}},
          {{"\x1bOP\x1bOS\x1b[15~\x1b[17~\x1b[24~"}, {X(59), X(62), X(63), X(64), X(134)}},
          {{"\x1bOA\x1b[A\x1b[2~\x1b[3~\x1b[5~\x1b[6~"},
           {X(72), X(72), X(82), X(83), X(73), X(81)}},
          {{"\x1b[7~"}, {X(71)}},     // passed on from an rxvt outside
          {{"\x1b[1;5C"}, {X(116)}},  // passed on from an xterm outside
          {{"\x1b[25~"}, {}},         // means Shift-F1 or Shift-F3 by the terminal outside
      });
}

TEST(KeyDecoder, FamilyDecidesWhereTerminalsDisagree) {
  const std::vector<std::string> shift_f = {"\x1b[25~\x1b[34~"};
  const std::vector<Seen> ten_on = {X(86), X(93)};  // Shift-F3, Shift-F10
  EXPECT_EQ(Decode(TerminalFamily::kXterm, shift_f, 0, false), ten_on);
  EXPECT_EQ(Decode(TerminalFamily::kVt220, shift_f, 0, false), ten_on);
  EXPECT_EQ(Decode(TerminalFamily::kRxvt, shift_f, 0, false), ten_on);
  EXPECT_EQ(Decode(TerminalFamily::kLinux, shift_f, 0, false),
            (std::vector{X(84), X(91)}));  // Shift-F1, Shift-F8
  EXPECT_EQ(Decode(TerminalFamily::kTmux, shift_f, 0, false), std::vector<Seen>{});
  EXPECT_EQ(Decode(TerminalFamily::kScreen, shift_f, 0, false), std::vector<Seen>{});
}

TEST(KeyDecoder, WaitsOnlyForWhatIsUnfinished) {
  KeyDecoder decoder(TerminalFamily::kXterm, kQuit);
  RecordingSink sink;
  const auto feed = [&](const char* bytes) {
    decoder.Feed(reinterpret_cast<const std::uint8_t*>(bytes),
                 std::char_traits<char>::length(bytes), sink);
  };
  feed("a");
  EXPECT_FALSE(decoder.Waiting());
  feed("\x1b");
  EXPECT_EQ(decoder.Wait(), KeyWait::kEscape);
  feed("[1;");
  EXPECT_EQ(decoder.Wait(), KeyWait::kRest);
  feed("5A");
  EXPECT_FALSE(decoder.Waiting());
  feed("\xe2\x96");
  EXPECT_EQ(decoder.Wait(), KeyWait::kRest);
  decoder.Timeout(sink);
  EXPECT_FALSE(decoder.Waiting());
  // What never became a character is typed as code page 437 bytes.
  EXPECT_EQ(sink.seen, (std::vector{K('a'), X(141), K(0xE2), K(0x96)}));
}

TEST(KeyDecoder, FamilyFromTerm) {
  struct TermCase {
    const char* term;
    TerminalFamily family;
  };
  const TermCase cases[] = {
      {nullptr, TerminalFamily::kXterm},
      {"", TerminalFamily::kXterm},
      {"xterm-256color", TerminalFamily::kXterm},
      {"st-256color", TerminalFamily::kXterm},
      {"linux", TerminalFamily::kLinux},
      {"rxvt-unicode-256color", TerminalFamily::kRxvt},
      {"rxvt", TerminalFamily::kRxvt},
      {"Eterm-color", TerminalFamily::kRxvt},
      {"screen", TerminalFamily::kScreen},
      {"screen.xterm-256color", TerminalFamily::kScreen},
      {"tmux-256color", TerminalFamily::kTmux},
      {"vt220", TerminalFamily::kVt220},
      {"vt100", TerminalFamily::kVt220},
      {"vt102", TerminalFamily::kVt220},
  };
  for (const TermCase& c : cases) {
    EXPECT_EQ(FamilyFromTerm(c.term), c.family) << (c.term ? c.term : "(null)");
  }
}

}  // namespace
}  // namespace quelm

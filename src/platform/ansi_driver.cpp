#include "platform/ansi_driver.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quelm {
namespace {

constexpr std::uint8_t kEscape = 0x1B;
constexpr std::uint8_t kCarriageReturn = 0x0D;
constexpr std::uint8_t kLineFeed = 0x0A;
constexpr std::uint8_t kBackspace = 0x08;
constexpr std::uint8_t kBell = 0x07;
constexpr std::uint8_t kTab = 0x09;
constexpr std::uint8_t kDelete = 0x7F;
constexpr int kTabWidth = 8;

// How DOS's console output treats a byte before the driver sees it.
enum class ConsoleClass : std::uint8_t { kCounted, kUncounted, kCarriageReturn, kBackspace, kTab };

constexpr std::array<ConsoleClass, 256> MakeConsoleClasses() {
  std::array<ConsoleClass, 256> classes{};
  for (int byte = 0; byte < 256; ++byte) {
    classes[byte] =
        byte >= 0x20 && byte != kDelete ? ConsoleClass::kCounted : ConsoleClass::kUncounted;
  }
  classes[kCarriageReturn] = ConsoleClass::kCarriageReturn;
  classes[kBackspace] = ConsoleClass::kBackspace;
  classes[kTab] = ConsoleClass::kTab;
  return classes;
}
constexpr std::array<ConsoleClass, 256> kConsoleClasses = MakeConsoleClasses();

enum class Command : std::uint8_t {
  kCursorUp,
  kCursorDown,
  kCursorForward,
  kCursorBack,
  kCursorPosition,
  kEraseDisplay,
  kEraseLine,
  kGraphicRendition,
  kSaveCursor,
  kRestoreCursor,
  kSetMode,
  kResetMode,
  kStatusReport,
  kCursorReport,
  kKeyReassignment,
  kExtendedKeys,
};

struct Final {
  std::uint8_t letter;
  Command command;
};

// The final letters the driver knows; any other byte ends a sequence and is drawn.
constexpr Final kFinals[] = {
    {'A', Command::kCursorUp},         {'B', Command::kCursorDown},
    {'C', Command::kCursorForward},    {'D', Command::kCursorBack},
    {'H', Command::kCursorPosition},   {'f', Command::kCursorPosition},
    {'J', Command::kEraseDisplay},     {'K', Command::kEraseLine},
    {'m', Command::kGraphicRendition}, {'s', Command::kSaveCursor},
    {'u', Command::kRestoreCursor},    {'h', Command::kSetMode},
    {'l', Command::kResetMode},        {'n', Command::kStatusReport},
    {'R', Command::kCursorReport},     {'p', Command::kKeyReassignment},
    {'q', Command::kExtendedKeys},
};

// What a byte does between ESC [ and the final letter.
enum class ParameterClass : std::uint8_t { kOther, kDigit, kSeparator, kIgnored, kQuote, kFinal };

constexpr std::array<ParameterClass, 256> MakeParameterClasses() {
  std::array<ParameterClass, 256> classes{};
  for (int digit = '0'; digit <= '9'; ++digit) classes[digit] = ParameterClass::kDigit;
  classes[';'] = ParameterClass::kSeparator;
  classes['='] = ParameterClass::kIgnored;
  classes['?'] = ParameterClass::kIgnored;
  classes['"'] = ParameterClass::kQuote;
  classes['\''] = ParameterClass::kQuote;
  for (const Final& final : kFinals) classes[final.letter] = ParameterClass::kFinal;
  return classes;
}
constexpr std::array<ParameterClass, 256> kParameterClasses = MakeParameterClasses();

constexpr std::array<Command, 256> MakeCommands() {
  std::array<Command, 256> commands{};
  for (const Final& final : kFinals) commands[final.letter] = final.command;
  return commands;
}
constexpr std::array<Command, 256> kCommands = MakeCommands();

// The relative cursor moves, the commands art uses most after colours, as
// the steps each takes per count, so that all four take one path.
struct CursorMove {
  std::int8_t columns = 0;
  std::int8_t rows = 0;
};

constexpr std::array<CursorMove, 256> MakeCursorMoves() {
  std::array<CursorMove, 256> moves{};
  moves['A'] = {0, -1};
  moves['B'] = {0, 1};
  moves['C'] = {1, 0};
  moves['D'] = {-1, 0};
  return moves;
}
constexpr std::array<CursorMove, 256> kCursorMoves = MakeCursorMoves();

// What the last byte of a sequence read whole does, in one lookup (after the
// test for a colour): the commands art sends most have a path each, the rest
// go through the command switch, a byte the driver does not know ends the
// sequence and is drawn, and anything else (a control byte, `=`, `?`, a
// quote) is left to the byte-at-a-time parser.
enum class Ending : std::uint8_t {
  kByteAtATime,
  kDrawn,
  kGraphicRendition,
  kCursorMove,
  kCursorPosition,
  kSaveCursor,
  kOtherCommand,
};

constexpr std::array<Ending, 256> MakeEndings() {
  std::array<Ending, 256> endings{};
  for (int byte = 0; byte < 256; ++byte) {
    const bool drawn = kParameterClasses[byte] == ParameterClass::kOther &&
                       kConsoleClasses[byte] == ConsoleClass::kCounted;
    endings[byte] = drawn ? Ending::kDrawn : Ending::kByteAtATime;
  }
  for (const Final& final : kFinals) endings[final.letter] = Ending::kOtherCommand;
  endings['m'] = Ending::kGraphicRendition;
  for (std::uint8_t move : {'A', 'B', 'C', 'D'}) endings[move] = Ending::kCursorMove;
  endings['H'] = Ending::kCursorPosition;
  endings['f'] = Ending::kCursorPosition;
  endings['s'] = Ending::kSaveCursor;
  return endings;
}
constexpr std::array<Ending, 256> kEndings = MakeEndings();

// One graphic rendition parameter as the attribute byte sees it: the bits it
// keeps, then the bits it sets.
struct Rendition {
  std::uint8_t keep = 0xFF;
  std::uint8_t set = 0x00;
};

// The ANSI colour numbers in the PC's order of colour bits.
constexpr std::uint8_t kPcColours[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr std::array<Rendition, 256> MakeRenditions() {
  std::array<Rendition, 256> renditions{};
  renditions[0] = {0x00, kLightGreyOnBlack};
  renditions[1] = {0xFF, 0x08};
  renditions[4] = {0xF8, 0x01};
  renditions[5] = {0xFF, 0x80};
  renditions[7] = {0xF8, 0x70};
  renditions[8] = {0x88, 0x00};
  for (int colour = 0; colour < 8; ++colour) {
    renditions[30 + colour] = {0xF8, kPcColours[colour]};
    renditions[40 + colour] = {0x8F, static_cast<std::uint8_t>(kPcColours[colour] << 4)};
  }
  return renditions;
}
constexpr std::array<Rendition, 256> kRenditions = MakeRenditions();

std::uint8_t Render(std::uint8_t attribute, std::uint8_t parameter) {
  const Rendition rendition = kRenditions[parameter];
  return static_cast<std::uint8_t>((attribute & rendition.keep) | rendition.set);
}

// The cursor-down command may leave the cursor here, one row below the screen.
constexpr int kRowBelowScreen = kRows;
constexpr int kLastColumn = kColumns - 1;
constexpr int kLastRow = kRows - 1;

#if defined(__SSE2__)
// Most runs of text in art are short, of every length, and lie within the row:
// with 16-byte registers (every x86-64 has them) up to eight glyphs are found
// and drawn at once, with no branch for each byte to mispredict at the run's end.
constexpr bool kEightAtATime = true;

__m128i EachByte(std::uint8_t value) {
  return _mm_set1_epi8(static_cast<char>(value));
}

// Draws the glyphs among the eight bytes at `bytes` that come before the first
// byte of any other kind, into cells that have room for eight, and returns
// how many it drew. The cells past them are left alone, without reading them
// back: a read that overlaps the store of the run before it would wait for
// that store, and art meets that at nearly every run.
int DrawUpToEightGlyphs(const std::uint8_t* bytes, std::uint8_t* cells, std::uint8_t attribute) {
  const __m128i eight = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes));
  // Bytes compare as signed, so 80h is added to each side of "at least 20h".
  const __m128i at_least_20h =
      _mm_cmpgt_epi8(_mm_xor_si128(eight, EachByte(0x80)), EachByte(0x1F ^ 0x80));
  const __m128i delete_bytes = _mm_cmpeq_epi8(eight, EachByte(kDelete));
  const auto glyphs =
      static_cast<unsigned>(_mm_movemask_epi8(_mm_andnot_si128(delete_bytes, at_least_20h)));
  const int run = std::countr_one(glyphs & 0xFFu);
  const __m128i drawn = _mm_unpacklo_epi8(eight, EachByte(attribute));
  if (run == 8) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cells), drawn);
    return run;
  }
  // Every shorter length takes the same path, as art sends runs of every
  // length in no order: three stores of a cell each, the k-th of cell
  // min(k, run - 1), and two of four cells, at the run's start and ending at
  // its end, where the run has four. A store the run is too short for lands
  // in cells of no use, chosen by masks, which a compiler does not make
  // branches.
  std::uint8_t nowhere[8];
  const auto useful = reinterpret_cast<std::uintptr_t>(cells);
  const auto useless = reinterpret_cast<std::uintptr_t>(nowhere);
  const auto into = [&](int width) {
    const auto reached = static_cast<std::uintptr_t>(-static_cast<std::intptr_t>(run >= width));
    return reinterpret_cast<std::uint8_t*>((useful & reached) | (useless & ~reached));
  };
  std::uint8_t* const single = into(1);
  const int last = std::max(run - 1, 0);
  for (int k = 0; k < 3; ++k) {
    const int at = std::min(k, last);
    const auto cell = static_cast<std::uint16_t>(bytes[at] | attribute << 8);
    std::memcpy(single + 2 * at, &cell, sizeof cell);
  }
  std::uint8_t* const four = into(4);
  const int four_from = std::max(run - 4, 0);
  std::uint32_t tail_bytes;
  std::memcpy(&tail_bytes, bytes + four_from, sizeof tail_bytes);
  const __m128i tail =
      _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(tail_bytes)), EachByte(attribute));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(four), drawn);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(four + 2 * four_from), tail);
  return run;
}

// How many saves, ESC [ s, the 48 bytes at `bytes` start with: sixteen
// when all of them are saves. Counted, not looped over, so that a pause of
// any length costs one mispredicted branch, at its end.
int SavesAt(const std::uint8_t* bytes) {
  // The save's three bytes from each of the three places a 16-byte piece
  // of saves can start at.
  const __m128i from_escape = _mm_setr_epi8(kEscape, '[', 's', kEscape, '[', 's', kEscape, '[', 's',
                                            kEscape, '[', 's', kEscape, '[', 's', kEscape);
  const __m128i from_bracket = _mm_setr_epi8('[', 's', kEscape, '[', 's', kEscape, '[', 's',
                                             kEscape, '[', 's', kEscape, '[', 's', kEscape, '[');
  const __m128i from_s = _mm_setr_epi8('s', kEscape, '[', 's', kEscape, '[', 's', kEscape, '[', 's',
                                       kEscape, '[', 's', kEscape, '[', 's');
  const auto matching = [bytes](int piece, __m128i pattern) {
    const __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * piece));
    return static_cast<std::uint64_t>(
               static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(sixteen, pattern))))
           << (16 * piece);
  };
  const std::uint64_t matched =
      matching(0, from_escape) | matching(1, from_bracket) | matching(2, from_s);
  return std::countr_one(matched) / 3;
}
#else
constexpr bool kEightAtATime = false;
int DrawUpToEightGlyphs(const std::uint8_t*, std::uint8_t*, std::uint8_t) {
  return 0;
}
int SavesAt(const std::uint8_t*) {
  return 0;
}
#endif

bool IsGlyph(std::uint8_t byte) {
  return kConsoleClasses[byte] == ConsoleClass::kCounted;
}

// A glyph that the byte after it, or the end of the bytes, leaves on its own.
bool IsLoneGlyph(const std::uint8_t* next, const std::uint8_t* end) {
  return IsGlyph(next[0]) && (next + 1 == end || !IsGlyph(next[1]));
}

std::uint8_t DecimalDigit(int value) {
  return static_cast<std::uint8_t>('0' + value);
}

}  // namespace

// The helpers of the common paths are drawn into this loop whole, so that the
// cursor stays in registers from one run of text to the next.
[[gnu::flatten]] void AnsiDriver::Write(const std::uint8_t* bytes, std::size_t count,
                                        TextPage& page, KeyQueue& keys) {
  Screen screen{&page,
                std::clamp(page.column, 0, kLastColumn),
                std::clamp(page.row, 0, kRowBelowScreen),
                0,
                nullptr,
                attribute_,
                dos_column_,
                &keys};
  screen.row_cells = RowCells(screen, screen.row);
  const std::uint8_t* next = bytes;
  const std::uint8_t* const end = bytes + count;
  // Any byte that the fast paths leave goes through DOS's console output and
  // the driver's parser one by one.
  while (next != end) {
    if (state_ == ParseState::kText) {
      next = DrawTextAndSequences(next, end, screen);
      if (next == end) break;
    }
    ConsoleOutput(*next++, screen);
  }
  PutRowsInOrder(screen);
  attribute_ = screen.attribute;
  dos_column_ = screen.dos_column;
  page.column = screen.column;
  page.row = screen.row;
}

// Text, line ends, and sequences of numbers that are whole within the bytes
// are taken here at once, the parser's state staying that of text throughout;
// returns at the first byte that must go through the parser, or at the end.
const std::uint8_t* AnsiDriver::DrawTextAndSequences(const std::uint8_t* next,
                                                     const std::uint8_t* end, Screen& screen) {
  while (next != end) {
    const std::uint8_t byte = *next;
    if (byte == kEscape) {
      const std::uint8_t* const after = RunWholeSequence(next, end, screen);
      if (after == nullptr) return next;
      next = after;
    } else if (byte == kCarriageReturn) {
      screen.dos_column = 0;
      screen.column = 0;
      ++next;
    } else if (byte == kLineFeed) {
      LineFeed(screen);
      ++next;
    } else if (kEightAtATime && end - next >= 8 && screen.column <= kColumns - 8) {
      // A run of glyphs, most often one to three of them between two
      // sequences, in no order art drawn once lets the processor learn: up
      // to seven are drawn by one path, whatever their number.
      const int run =
          DrawUpToEightGlyphs(next, screen.row_cells + screen.column * 2, screen.attribute);
      if (run == 0) return next;
      if (run == 8) {
        next = DrawGlyphRun(next, end, screen);
        continue;
      }
      screen.column += run;
      screen.dos_column = static_cast<std::uint8_t>(screen.dos_column + run);
      next += run;
    } else if (IsLoneGlyph(next, end) && screen.column < kLastColumn) {
      // Art that changes colour at nearly every cell sends one glyph between
      // two sequences more often than any other run: it is stored as the
      // byte-at-a-time parser stores it, without the run's machinery.
      screen.row_cells[screen.column * 2] = byte;
      screen.row_cells[screen.column * 2 + 1] = screen.attribute;
      ++screen.column;
      ++screen.dos_column;
      ++next;
    } else {
      const std::uint8_t* const after = DrawGlyphRun(next, end, screen);
      if (after == next) return next;
      next = after;
    }
  }
  return next;
}

// Text between sequences is mostly bytes that DOS counts and the driver draws
// as they are, so those are drawn here a row at a time without the parser.
const std::uint8_t* AnsiDriver::DrawGlyphRun(const std::uint8_t* next, const std::uint8_t* end,
                                             Screen& screen) {
  // The usual case, a short run that ends within the row, without the row loop.
  if (kEightAtATime && end - next >= 8 && screen.column <= kColumns - 8) {
    const int run =
        DrawUpToEightGlyphs(next, screen.row_cells + screen.column * 2, screen.attribute);
    if (run < 8) {
      screen.column += run;
      screen.dos_column = static_cast<std::uint8_t>(screen.dos_column + run);
      return next + run;
    }
    // A longer run is drawn again, from its start, by the row loop.
  }
  const std::uint8_t* const start = next;
  const std::uint8_t attribute = screen.attribute;
  int column = screen.column;
  while (next != end) {
    std::uint8_t* cell = screen.row_cells + column * 2;
    const std::uint8_t* const row_end =
        next + std::min<std::ptrdiff_t>(kColumns - column, end - next);
    const std::uint8_t* glyph = next;
    while (kEightAtATime && row_end - glyph >= 8) {
      const int run = DrawUpToEightGlyphs(glyph, cell, attribute);
      glyph += run;
      cell += 2 * run;
      if (run < 8) break;
    }
    while (glyph != row_end && kConsoleClasses[*glyph] == ConsoleClass::kCounted) {
      cell[0] = *glyph++;
      cell[1] = attribute;
      cell += 2;
    }
    column += static_cast<int>(glyph - next);
    next = glyph;
    if (column < kColumns) break;
    if (!wrap_) {
      // Without wrap the last column takes every further character in turn,
      // so only the last of them stays.
      column = kLastColumn;
      while (glyph != end && kConsoleClasses[*glyph] == ConsoleClass::kCounted) ++glyph;
      if (glyph != next) cell[-2] = glyph[-1];
      next = glyph;
      break;
    }
    column = 0;
    LineFeed(screen);
  }
  screen.column = column;
  screen.dos_column = static_cast<std::uint8_t>(screen.dos_column + (next - start));
  return next;
}

void AnsiDriver::ConsoleOutput(std::uint8_t byte, Screen& screen) {
  switch (kConsoleClasses[byte]) {
    case ConsoleClass::kCounted:
      ++screen.dos_column;
      break;
    case ConsoleClass::kUncounted:
      break;
    case ConsoleClass::kCarriageReturn:
      screen.dos_column = 0;
      break;
    case ConsoleClass::kBackspace:
      --screen.dos_column;
      break;
    case ConsoleClass::kTab:
      // DOS keeps TAB from the driver; its stops follow DOS's count, not the cursor.
      for (int blanks = kTabWidth - screen.dos_column % kTabWidth; blanks > 0; --blanks) {
        ++screen.dos_column;
        DriverInput(kBlank, screen);
      }
      return;
  }
  DriverInput(byte, screen);
}

void AnsiDriver::DriverInput(std::uint8_t byte, Screen& screen) {
  switch (state_) {
    case ParseState::kText:
      if (byte == kEscape) {
        state_ = ParseState::kEscape;
      } else {
        Draw(byte, screen);
      }
      return;
    case ParseState::kEscape:
      if (byte == '[') {
        StartParameters();
        return;
      }
      // The ESC is dropped, and the byte taken afresh: ESC ESC [ still starts a sequence.
      state_ = ParseState::kText;
      DriverInput(byte, screen);
      return;
    case ParseState::kParameters:
      ParameterByte(byte, screen);
      return;
    case ParseState::kQuoted:
      QuotedByte(byte);
      return;
  }
}

void AnsiDriver::StartParameters() {
  state_ = ParseState::kParameters;
  last_parameter_ = 0;
  parameters_[0] = 0;
}

// An `m` applies its numbers once the sequence is whole, so that the many
// numbers of sequences the driver does not know (24-bit colours) cost no
// colour work.
const std::uint8_t* AnsiDriver::RunWholeSequence(const std::uint8_t* escape,
                                                 const std::uint8_t* end, Screen& screen) {
  if (end - escape < 2 || escape[1] != '[') return nullptr;
  std::uint8_t index = 0;
  const std::uint8_t* next = escape + 2;
  // A number of up to three digits and the byte after it are read without
  // looking for the end of the bytes at each digit.
  while (end - next >= 4) {
    std::uint8_t value = 0;
    for (int digits = 0; digits < 3; ++digits) {
      const auto digit = static_cast<std::uint8_t>(*next - '0');
      if (digit > 9) break;
      value = static_cast<std::uint8_t>(value * 10 + digit);
      ++next;
    }
    const std::uint8_t byte = *next;
    if (static_cast<std::uint8_t>(byte - '0') <= 9) break;
    parameters_[index] = value;
    if (byte != ';') return EndSequence(escape, next, end, index, screen);
    ++index;
    ++next;
  }
  return ReadSequenceDigitByDigit(escape, end, screen);
}

const std::uint8_t* AnsiDriver::ReadSequenceDigitByDigit(const std::uint8_t* escape,
                                                         const std::uint8_t* end, Screen& screen) {
  std::uint8_t index = 0;
  std::uint8_t value = 0;
  for (const std::uint8_t* next = escape + 2; next != end; ++next) {
    const std::uint8_t byte = *next;
    const auto digit = static_cast<std::uint8_t>(byte - '0');
    if (digit <= 9) {
      value = static_cast<std::uint8_t>(value * 10 + digit);
      continue;
    }
    parameters_[index] = value;
    if (byte != ';') return EndSequence(escape, next, end, index, screen);
    ++index;
    value = 0;
  }
  return nullptr;
}

// The numbers are left in the driver's buffer as the byte-at-a-time parser
// leaves them, since a later quoted string can step back onto them.
const std::uint8_t* AnsiDriver::EndSequence(const std::uint8_t* escape, const std::uint8_t* last,
                                            const std::uint8_t* end, std::uint8_t last_parameter,
                                            Screen& screen) {
  const std::uint8_t byte = *last;
  // DOS counted every byte of a sequence but the ESC.
  const auto counted = static_cast<std::uint8_t>(last - escape);
  // Colours, the commonest sequences by far, before the lookup.
  if (byte == 'm') {
    last_parameter_ = last_parameter;
    screen.dos_column = static_cast<std::uint8_t>(screen.dos_column + counted);
    screen.attribute = Rendered(screen.attribute, last_parameter);
    return last + 1;
  }
  const Ending ending = kEndings[byte];
  if (ending == Ending::kByteAtATime) return nullptr;
  last_parameter_ = last_parameter;
  if (ending == Ending::kDrawn) {
    // A letter the driver does not know (newer editors send ESC[...t for
    // 24-bit colour by the thousand, as often as colours) ends the sequence
    // and is drawn as text: the glyph run that follows takes it, and counts it.
    screen.dos_column = static_cast<std::uint8_t>(screen.dos_column + counted - 1);
    return last;
  }
  screen.dos_column = static_cast<std::uint8_t>(screen.dos_column + counted);
  switch (ending) {
    case Ending::kCursorMove: {
      const CursorMove move = kCursorMoves[byte];
      MoveCursor(move.columns, move.rows, screen);
      return last + 1;
    }
    case Ending::kCursorPosition:
      SetCursorPosition(screen);
      screen.row_cells = RowCells(screen, screen.row);
      return last + 1;
    case Ending::kSaveCursor:
      saved_column_ = screen.column;
      saved_row_ = screen.row;
      return AfterRepeatedSaves(last + 1, end, screen);
    case Ending::kOtherCommand:
      RunCommand(byte, screen);
      return last + 1;
    case Ending::kDrawn:
    case Ending::kGraphicRendition:
    case Ending::kByteAtATime:
      break;
  }
  return nullptr;
}

// Animations save the cursor again and again with nothing between, a saving
// that changes nothing but DOS's count: the repeats are passed over here, on
// the save's own path, so that no other sequence pays to look for them.
const std::uint8_t* AnsiDriver::AfterRepeatedSaves(const std::uint8_t* next,
                                                   const std::uint8_t* end, Screen& screen) {
  constexpr int kSavesAtOnce = 16;
  constexpr int kSaveBytes = 3;
  // Long pauses up to sixteen saves at a time; the count ends the loop.
  while (kEightAtATime && end - next >= kSavesAtOnce * kSaveBytes) {
    const int saves = SavesAt(next);
    next += kSaveBytes * saves;
    screen.dos_column = static_cast<std::uint8_t>(screen.dos_column + 2 * saves);
    if (saves < kSavesAtOnce) return next;
  }
  constexpr std::uint8_t kSave[] = {kEscape, '[', 's'};
  while (end - next >= kSaveBytes && std::memcmp(next, kSave, kSaveBytes) == 0) {
    next += kSaveBytes;
    screen.dos_column = static_cast<std::uint8_t>(screen.dos_column + 2);
  }
  // What they would leave in the parameter buffer, a 0 first, no sequence
  // reads: each starts by setting it so.
  return next;
}

// Every sequence starts its first number and the buffer's index afresh, so
// they count only while one is being read; the numbers after the first last
// from one sequence to the next, as a quoted string can step back onto them.
bool AnsiDriver::SameStateAs(const AnsiDriver& other) const {
  const bool in_sequence = state_ == ParseState::kParameters || state_ == ParseState::kQuoted;
  const bool same_start = !in_sequence || (parameters_[0] == other.parameters_[0] &&
                                           last_parameter_ == other.last_parameter_);
  return attribute_ == other.attribute_ && wrap_ == other.wrap_ &&
         saved_column_ == other.saved_column_ && saved_row_ == other.saved_row_ &&
         state_ == other.state_ && quote_ == other.quote_ && dos_column_ == other.dos_column_ &&
         std::equal(parameters_.begin() + 1, parameters_.end(), other.parameters_.begin() + 1) &&
         same_start && below_screen_ == other.below_screen_;
}

void AnsiDriver::ParameterByte(std::uint8_t byte, Screen& screen) {
  switch (kParameterClasses[byte]) {
    case ParameterClass::kDigit: {
      std::uint8_t& parameter = parameters_[last_parameter_];
      parameter = static_cast<std::uint8_t>(parameter * 10 + (byte - '0'));
      return;
    }
    case ParameterClass::kSeparator:
      NextParameter();
      return;
    case ParameterClass::kIgnored:
      return;
    case ParameterClass::kQuote:
      quote_ = byte;
      state_ = ParseState::kQuoted;
      return;
    case ParameterClass::kFinal:
      state_ = ParseState::kText;
      RunCommand(byte, screen);
      return;
    case ParameterClass::kOther:
      state_ = ParseState::kText;
      Draw(byte, screen);
      return;
  }
}

// Each character of a quoted string takes a parameter of its own; the closing
// quote steps back onto the last of them, as the DOS driver does.
void AnsiDriver::QuotedByte(std::uint8_t byte) {
  if (byte == quote_) {
    --last_parameter_;
    state_ = ParseState::kParameters;
    return;
  }
  parameters_[last_parameter_] = byte;
  NextParameter();
}

void AnsiDriver::NextParameter() {
  ++last_parameter_;
  parameters_[last_parameter_] = 0;
}

void AnsiDriver::Draw(std::uint8_t byte, Screen& screen) {
  switch (byte) {
    case kCarriageReturn:
      screen.column = 0;
      return;
    case kLineFeed:
      LineFeed(screen);
      return;
    case kBackspace:
      if (screen.column > 0) --screen.column;
      return;
    case kBell:
      return;
    default:
      PutGlyph(byte, screen);
      return;
  }
}

void AnsiDriver::PutGlyph(std::uint8_t byte, Screen& screen) {
  std::uint8_t* cell = screen.row_cells + screen.column * 2;
  cell[0] = byte;
  cell[1] = screen.attribute;
  if (screen.column < kLastColumn) {
    ++screen.column;
  } else if (wrap_) {
    screen.column = 0;
    LineFeed(screen);
  }
}

// Scrolling turns the page's rows round rather than moving them: art that
// scrolls does so at nearly every line, and the rows are put back in order
// once, at the end of the write.
void AnsiDriver::LineFeed(Screen& screen) {
  if (++screen.row < kRows) {
    screen.row_cells = RowCells(screen, screen.row);
    return;
  }
  screen.row = kLastRow;
  if (++screen.top_row == kRows) screen.top_row = 0;
  screen.row_cells = RowCells(screen, kLastRow);
  FillRow(screen.row_cells, kBlank, screen.attribute);
}

std::uint8_t* AnsiDriver::RowCells(const Screen& screen, int row) {
  if (row == kRowBelowScreen) return below_screen_.data();
  int stored_row = screen.top_row + row;
  if (stored_row >= kRows) stored_row -= kRows;
  return screen.page->cells.data() + CellOffset(0, stored_row);
}

void AnsiDriver::ClearPage(Screen& screen, std::uint8_t attribute) {
  screen.page->Fill(kBlank, attribute);
  screen.top_row = 0;
  screen.column = 0;
  screen.row = 0;
}

void AnsiDriver::PutRowsInOrder(Screen& screen) {
  if (screen.top_row == 0) return;
  std::uint8_t* const cells = screen.page->cells.data();
  const auto wrapped_bytes = static_cast<std::size_t>(CellOffset(0, screen.top_row));
  std::array<std::uint8_t, kPageBytes> wrapped_rows;
  std::memcpy(wrapped_rows.data(), cells, wrapped_bytes);
  std::memmove(cells, cells + wrapped_bytes, kPageBytes - wrapped_bytes);
  std::memcpy(cells + kPageBytes - wrapped_bytes, wrapped_rows.data(), wrapped_bytes);
  screen.top_row = 0;
}

void AnsiDriver::RunCommand(std::uint8_t final_byte, Screen& screen) {
  const int first = parameters_[0];
  const int count = first == 0 ? 1 : first;
  switch (kCommands[final_byte]) {
    case Command::kCursorUp:
      screen.row = std::max(screen.row - count, 0);
      break;
    case Command::kCursorDown:
      screen.row = std::min(screen.row + count, kRowBelowScreen);
      break;
    case Command::kCursorForward:
      screen.column = std::min(screen.column + count, kLastColumn);
      return;
    case Command::kCursorBack:
      screen.column = std::max(screen.column - count, 0);
      return;
    case Command::kCursorPosition:
      SetCursorPosition(screen);
      break;
    case Command::kEraseDisplay:
      ClearPage(screen, screen.attribute);
      break;
    case Command::kEraseLine:
      FillRow(screen.row_cells + screen.column * 2, kBlank, screen.attribute, screen.column);
      return;
    case Command::kGraphicRendition:
      SelectGraphicRendition(screen);
      return;
    case Command::kSaveCursor:
      saved_column_ = screen.column;
      saved_row_ = screen.row;
      return;
    case Command::kRestoreCursor:
      screen.column = saved_column_;
      screen.row = saved_row_;
      break;
    case Command::kSetMode:
      SetMode(true, screen);
      break;
    case Command::kResetMode:
      SetMode(false, screen);
      break;
    case Command::kStatusReport:
      ReportStatus(screen);
      return;
    case Command::kCursorReport:
    case Command::kExtendedKeys:
      return;
    case Command::kKeyReassignment:
      // A picture must never redefine a key, as the "ANSI bombs" did on DOS.
      return;
  }
  // The cursor is on another row, or the page was cleared.
  screen.row_cells = RowCells(screen, screen.row);
}

// Up stops at the top row and down at the row below the screen, left and
// right at the screen's edges.
void AnsiDriver::MoveCursor(int columns, int rows, Screen& screen) {
  const int count = parameters_[0] == 0 ? 1 : parameters_[0];
  screen.column = std::clamp(screen.column + columns * count, 0, kLastColumn);
  // Left and right stay on the cursor's row, and are given their row again
  // rather than tested for, since art mixes the four moves in no order.
  screen.row = std::clamp(screen.row + rows * count, 0, kRowBelowScreen);
  screen.row_cells = RowCells(screen, screen.row);
}

void AnsiDriver::SetCursorPosition(Screen& screen) const {
  const int row = parameters_[0] == 0 ? 1 : parameters_[0];
  if (row > kRowBelowScreen) return;
  const int given_column = last_parameter_ >= 1 ? parameters_[1] : 0;
  const int column = given_column == 0 ? 1 : given_column;
  screen.row = row - 1;
  screen.column = std::min(column - 1, kLastColumn);
}

void AnsiDriver::SelectGraphicRendition(Screen& screen) const {
  screen.attribute = Rendered(screen.attribute, last_parameter_);
}

std::uint8_t AnsiDriver::Rendered(std::uint8_t attribute, std::uint8_t last_parameter) const {
  for (int index = 0; index <= last_parameter; ++index) {
    attribute = Render(attribute, parameters_[index]);
  }
  return attribute;
}

void AnsiDriver::SetMode(bool set, Screen& screen) {
  switch (parameters_[0]) {
    case 7:
      wrap_ = set;
      return;
    case 2:
    case 3:
      // Setting an 80-column text mode, either way round, starts a fresh screen.
      ClearPage(screen, kLightGreyOnBlack);
      return;
    default:
      return;
  }
}

void AnsiDriver::ReportStatus(const Screen& screen) const {
  const int row = screen.row + 1;
  const int column = screen.column + 1;
  const std::uint8_t report[] = {kEscape,
                                 '[',
                                 DecimalDigit(row / 10),
                                 DecimalDigit(row % 10),
                                 ';',
                                 DecimalDigit(column / 10),
                                 DecimalDigit(column % 10),
                                 'R',
                                 kCarriageReturn};
  for (std::uint8_t key : report) screen.keys->QueueKey(key);
}

void AnsiDriver::FillRow(std::uint8_t* cell, std::uint8_t character, std::uint8_t attribute,
                         int from_column) {
  const std::uint8_t four_cells[8] = {character, attribute, character, attribute,
                                      character, attribute, character, attribute};
  int column = from_column;
  for (; column + 4 <= kColumns; column += 4, cell += 8) std::memcpy(cell, four_cells, 8);
  for (; column < kColumns; ++column, cell += 2) std::memcpy(cell, four_cells, 2);
}

}  // namespace quelm

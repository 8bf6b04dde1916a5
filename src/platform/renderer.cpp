#include "platform/renderer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/cp437.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quelm {

namespace {

// ---------------------------------------------------------------------------
// Glyphs: the bytes each character goes out as, and which characters look alike.

// Eight bytes, so that a glyph is found by a shift.
struct alignas(8) Glyph {
  char bytes[3];
  std::uint8_t length;
  std::uint8_t look;  // equal for bytes that show the same character
  bool blank;         // shows nothing but its background
  std::uint8_t seen;  // the attribute's bits that show: a blank's background alone
};
using GlyphTable = std::array<Glyph, 256>;
// A glyph's bytes are put as one copy of its first four bytes, its length
// counted: a fixed copy is a store where one of its length is a call.
constexpr std::size_t kGlyphCopied = 4;
static_assert(offsetof(Glyph, bytes) == 0 && offsetof(Glyph, length) < kGlyphCopied);

constexpr void EncodeUtf8(char16_t cp, Glyph& glyph) {
  if (cp < 0x80) {
    glyph.bytes[glyph.length++] = static_cast<char>(cp);
  } else if (cp < 0x800) {
    glyph.bytes[glyph.length++] = static_cast<char>(0xC0 | (cp >> 6));
    glyph.bytes[glyph.length++] = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    glyph.bytes[glyph.length++] = static_cast<char>(0xE0 | (cp >> 12));
    glyph.bytes[glyph.length++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    glyph.bytes[glyph.length++] = static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// A terminal that takes the code page's bytes still acts on the control bytes
// (ESC, CR, LF, BEL...), so the glyphs of 00h-1Fh and 7Fh go out as the
// nearest character above them: a bullet, a block, a corner, else ASCII.
constexpr std::uint8_t Cp437Substitute(int b) {
  switch (b) {
    case 0x07:
      return 0xF9;  // bullet
    case 0x08:
    case 0x0A:
      return 0xDB;  // inverse bullet and circle: a full block
    case 0x16:
      return 0xFE;  // black rectangle: a small square
    case 0x1C:
      return 0xC0;  // right angle
    default:
      return static_cast<std::uint8_t>(kCp437ToAscii[b]);
  }
}

constexpr bool IsControlByte(int b) {
  return b < 0x20 || b == 0x7F;
}

// 00h, 20h and FFh all show blank, so every blank goes out as the one-byte space.
constexpr GlyphTable MakeGlyphs(Charset charset) {
  GlyphTable table{};
  for (int b = 0; b < 256; ++b) {
    Glyph& glyph = table[b];
    const char ascii = kCp437ToAscii[b];
    glyph.blank = charset == Charset::kAscii
                      ? ascii == ' '
                      : kCp437ToUnicode[b] == u' ' || kCp437ToUnicode[b] == u'\u00A0';
    glyph.seen = glyph.blank ? 0x70 : 0xFF;
    if (glyph.blank || charset == Charset::kAscii) {
      glyph.bytes[glyph.length++] = glyph.blank ? ' ' : ascii;
      glyph.look = static_cast<std::uint8_t>(glyph.bytes[0]);
    } else if (charset == Charset::kCp437) {
      const std::uint8_t sent =
          IsControlByte(b) ? Cp437Substitute(b) : static_cast<std::uint8_t>(b);
      glyph.bytes[glyph.length++] = static_cast<char>(sent);
      glyph.look = sent;
    } else {
      EncodeUtf8(kCp437ToUnicode[b], glyph);
      glyph.look = static_cast<std::uint8_t>(b);
    }
  }
  return table;
}

constexpr GlyphTable kUtf8Glyphs = MakeGlyphs(Charset::kUtf8);
constexpr GlyphTable kCp437Glyphs = MakeGlyphs(Charset::kCp437);
constexpr GlyphTable kAsciiGlyphs = MakeGlyphs(Charset::kAscii);

// In the order of Charset.
constexpr const GlyphTable* kGlyphTables[] = {&kUtf8Glyphs, &kCp437Glyphs, &kAsciiGlyphs};

// Where every look but a blank's is the byte itself, cells whose bytes differ
// look different unless both are blank.
constexpr bool LooksAreTheBytes(const GlyphTable& glyphs) {
  for (int b = 0; b < 256; ++b) {
    if (!glyphs[b].blank && glyphs[b].look != b) return false;
  }
  return true;
}

constexpr bool kLooksAreTheBytes[] = {LooksAreTheBytes(kUtf8Glyphs), LooksAreTheBytes(kCp437Glyphs),
                                      LooksAreTheBytes(kAsciiGlyphs)};

constexpr bool IsBlankByte(int b) {
  return b == 0x00 || b == kBlank || b == 0xFF;
}

constexpr bool BlanksAreTheThreeBytes(const GlyphTable& glyphs) {
  for (int b = 0; b < 256; ++b) {
    if (glyphs[b].blank != IsBlankByte(b)) return false;
  }
  return true;
}
static_assert(BlanksAreTheThreeBytes(kUtf8Glyphs) && BlanksAreTheThreeBytes(kCp437Glyphs) &&
              BlanksAreTheThreeBytes(kAsciiGlyphs));

// ---------------------------------------------------------------------------
// Sixteen cells at a time, their characters apart from their attributes, in
// vector registers where the processor has them (the compiler makes plain
// words of them where it has not): a page compared cell by cell costs more
// than painting what changed on it.

typedef std::uint8_t Lanes __attribute__((vector_size(16)));

struct SixteenCells {
  Lanes characters;
  Lanes attributes;
};

SixteenCells LoadCells(const std::uint8_t* cells) {
  Lanes low;
  Lanes high;
  std::memcpy(&low, cells, sizeof low);
  std::memcpy(&high, cells + sizeof low, sizeof high);
  return {
      __builtin_shufflevector(low, high, 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30),
      __builtin_shufflevector(low, high, 1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29,
                              31)};
}

Lanes Blanks(Lanes characters) {
  return reinterpret_cast<Lanes>((characters == 0x00) | (characters == kBlank) |
                                 (characters == 0xFF));
}

// A bit for each lane, from lanes all ones or all zeros.
std::uint32_t LaneBits(Lanes lanes) {
#if defined(__SSE2__)
  return static_cast<std::uint32_t>(_mm_movemask_epi8(reinterpret_cast<__m128i>(lanes)));
#else
  // Each byte's bit lands in the top byte of the product, none on another.
  std::uint64_t halves[2];
  std::memcpy(halves, &lanes, sizeof halves);
  const auto byte_bits = [](std::uint64_t half) {
    return static_cast<std::uint32_t>(((half & 0x8040201008040201) * 0x0101010101010101) >> 56);
  };
  return byte_bits(halves[0]) | byte_bits(halves[1]) << 8;
#endif
}

// ---------------------------------------------------------------------------
// Colours: the SGR parameter that selects each foreground and background.

struct Piece {
  char text[16];
  std::uint8_t length;
};

struct Palette {
  std::array<Piece, 16> foreground;
  std::array<Piece, 8> background;
  // The foreground's bright half is bold ("1") on top of the dark colour's
  // piece, and bold and blinking end only with a reset.
  bool bright_by_bold;
  std::uint8_t id;  // the ColourMode
};

// The PC numbers its colours blue, green, red from bit 0; SGR numbers them red, green, blue.
constexpr int kSgrFromPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr std::uint32_t kVgaPalette[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

constexpr void AppendNumber(Piece& piece, unsigned value) {
  char digits[10]{};
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0) piece.text[piece.length++] = digits[--n];
}

// "38;2;r;g;b" or "48;2;r;g;b".
constexpr Piece RgbPiece(unsigned selector, std::uint32_t rgb) {
  Piece piece{};
  AppendNumber(piece, selector);
  for (unsigned value : {2u, (rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF}) {
    piece.text[piece.length++] = ';';
    AppendNumber(piece, value);
  }
  return piece;
}

constexpr Piece NumberPiece(unsigned value) {
  Piece piece{};
  AppendNumber(piece, value);
  return piece;
}

constexpr Palette MakePalette(ColourMode mode) {
  Palette palette{};
  palette.bright_by_bold = mode == ColourMode::kBoldBright;
  palette.id = static_cast<std::uint8_t>(mode);
  for (int colour = 0; colour < 16; ++colour) {
    const bool bright = (colour & 8) != 0 && !palette.bright_by_bold;
    const unsigned sixteen = (bright ? 90 : 30) + kSgrFromPc[colour & 7];
    palette.foreground[colour] =
        mode == ColourMode::kTrueColour ? RgbPiece(38, kVgaPalette[colour]) : NumberPiece(sixteen);
  }
  for (int colour = 0; colour < 8; ++colour) {
    palette.background[colour] = mode == ColourMode::kTrueColour
                                     ? RgbPiece(48, kVgaPalette[colour])
                                     : NumberPiece(40 + kSgrFromPc[colour]);
  }
  return palette;
}

constexpr Palette kSixteenColours = MakePalette(ColourMode::kSixteen);
constexpr Palette kTrueColours = MakePalette(ColourMode::kTrueColour);
constexpr Palette kBoldBrightColours = MakePalette(ColourMode::kBoldBright);

// In the order of ColourMode.
constexpr const Palette* kPalettes[] = {&kSixteenColours, &kBoldBrightColours, &kTrueColours};

// ---------------------------------------------------------------------------
// Sequences, built before they are sent so that their lengths can be weighed.

class Sequence {
 public:
  Sequence() = default;
  explicit Sequence(std::string_view text) { Put(text); }

  // The longest sequence built fits; a byte is checked all the same, which
  // lets the compiler see that none is written past the end.
  void Put(char c) {
    assert(length_ < static_cast<int>(sizeof bytes_));
    if (length_ < static_cast<int>(sizeof bytes_)) bytes_[length_++] = c;
  }
  void Put(std::string_view text) {
    assert(length_ + text.size() <= sizeof bytes_);
    std::memcpy(bytes_ + length_, text.data(), text.size());
    length_ += static_cast<int>(text.size());
  }
  void Put(const Piece& piece) { Put(std::string_view(piece.text, piece.length)); }
  // "ESC[nX" with the number left out where it would be 1.
  void PutControl(char final_byte, int count) {
    Put("\x1b[");
    if (count != 1) PutNumber(count);
    Put(final_byte);
  }
  void PutRepeated(char c, int count) {
    for (int i = 0; i < count; ++i) Put(c);
  }
  // Counts, rows and columns: below 1000.
  void PutNumber(int value) {
    assert(value >= 0 && value < 1000);
    if (value >= 100) Put(static_cast<char>('0' + value / 100));
    if (value >= 10) Put(static_cast<char>('0' + value / 10 % 10));
    Put(static_cast<char>('0' + value % 10));
  }

  // The longest is a full truecolour SGR, 41 bytes.
  using Bytes = char[48];
  const char* bytes() const { return bytes_; }
  int length() const { return length_; }

 private:
  Bytes bytes_;
  int length_ = 0;
};

// A control sent on its own.
Sequence ControlWithCount(char final_byte, int count) {
  Sequence sequence;
  sequence.PutControl(final_byte, count);
  return sequence;
}

// ---------------------------------------------------------------------------
// Moves: what each way of moving the cursor costs, by arithmetic, so that only
// the way chosen is ever built.

constexpr int Digits(int value) {
  return value < 10 ? 1 : value < 100 ? 2 : 3;
}

// The length of ControlWithCount's sequence.
constexpr int CountedLength(int count) {
  return count == 1 ? 3 : 3 + Digits(count);
}

// Ways along a row. from_column is -1 where the cursor's column is not known:
// only moves to an absolute column are reliable then.
enum class Across : std::uint8_t {
  kStay,
  kReturn,            // CR, to the first column
  kToColumn,          // CHA
  kReturnAndForward,  // CR, then CUF from the first column
  kForward,           // CUF
  kBack,              // CUB
  kBackspaces,        // BS, for a few columns
};

struct Horizontal {
  Across how;
  int length;
};

// Of ways equally long, the first in this order is taken.
Horizontal HorizontalWay(int from_column, int to_column) {
  if (from_column == to_column) return {Across::kStay, 0};
  if (to_column == 0) return {Across::kReturn, 1};
  Horizontal best{Across::kToColumn, CountedLength(to_column + 1)};
  const auto consider = [&best](Across how, int length) {
    if (length < best.length) best = {how, length};
  };
  consider(Across::kReturnAndForward, 1 + CountedLength(to_column));
  if (from_column < 0) return best;
  if (to_column > from_column) {
    consider(Across::kForward, CountedLength(to_column - from_column));
    return best;
  }
  const int back = from_column - to_column;
  consider(Across::kBack, CountedLength(back));
  if (back <= 4) consider(Across::kBackspaces, back);
  return best;
}

// Bulletin boards turn every line feed into CR LF, and RI is not in every
// terminal that a board's callers use, so rows are changed with CUD, CUU and
// CNL (down to the first column in one sequence) alone: never a bare LF.
enum class Path : std::uint8_t { kAbsolute, kRelative, kNextLine };

struct Move {
  Path path;
  Horizontal across;  // after CUD/CUU or CNL
  int length;
};

Move MoveWay(int from_column, int from_row, int to_column, int to_row) {
  // CUP, leaving out what defaults to 1.
  const int absolute = 3 + (to_row > 0 || to_column > 0 ? Digits(to_row + 1) : 0) +
                       (to_column > 0 ? 1 + Digits(to_column + 1) : 0);
  Move best{Path::kAbsolute, {Across::kStay, 0}, absolute};
  if (from_row < 0) return best;
  const int down = to_row - from_row;
  const Horizontal across = HorizontalWay(from_column, to_column);
  const int relative = (down != 0 ? CountedLength(down > 0 ? down : -down) : 0) + across.length;
  if (relative < best.length) best = {Path::kRelative, across, relative};
  if (down <= 0) return best;
  const Horizontal from_start = HorizontalWay(0, to_column);
  const int next_line = CountedLength(down) + from_start.length;
  if (next_line < best.length) best = {Path::kNextLine, from_start, next_line};
  return best;
}

void PutHorizontal(Sequence& sequence, Across how, int from_column, int to_column) {
  switch (how) {
    case Across::kStay:
      return;
    case Across::kReturn:
      sequence.Put('\r');
      return;
    case Across::kToColumn:
      sequence.PutControl('G', to_column + 1);
      return;
    case Across::kReturnAndForward:
      sequence.Put('\r');
      sequence.PutControl('C', to_column);
      return;
    case Across::kForward:
      sequence.PutControl('C', to_column - from_column);
      return;
    case Across::kBack:
      sequence.PutControl('D', from_column - to_column);
      return;
    case Across::kBackspaces:
      sequence.PutRepeated('\b', from_column - to_column);
      return;
  }
}

Sequence MoveSequence(const Move& move, int from_column, int from_row, int to_column, int to_row) {
  Sequence sequence;
  const int down = to_row - from_row;
  switch (move.path) {
    case Path::kAbsolute:
      sequence.Put("\x1b[");
      if (to_row > 0 || to_column > 0) sequence.PutNumber(to_row + 1);
      if (to_column > 0) {
        sequence.Put(';');
        sequence.PutNumber(to_column + 1);
      }
      sequence.Put('H');
      return sequence;
    case Path::kRelative:
      if (down != 0) sequence.PutControl(down > 0 ? 'B' : 'A', down > 0 ? down : -down);
      PutHorizontal(sequence, move.across.how, from_column, to_column);
      return sequence;
    case Path::kNextLine:
      sequence.PutControl('E', down);
      PutHorizontal(sequence, move.across.how, 0, to_column);
      return sequence;
  }
  return sequence;
}

// ---------------------------------------------------------------------------
// The pen.

constexpr std::uint8_t kForegroundBits = 0x0F;
constexpr std::uint8_t kBackgroundBits = 0x70;
constexpr std::uint8_t kBlinkBit = 0x80;

// What a cell asks of the pen, as the attribute bits that matter and their
// values; each colour reads -1 where anything will do.
struct Need {
  std::uint8_t value;
  std::uint8_t mask;
  int foreground() const { return mask & kForegroundBits ? value & kForegroundBits : -1; }
  int background() const { return mask & kBackgroundBits ? (value >> 4) & 7 : -1; }
  int blink() const { return mask & kBlinkBit ? value >> 7 : -1; }
};
constexpr Need kAnyPen{0, 0};

constexpr Need BackgroundOnly(int background) {
  return {static_cast<std::uint8_t>(background << 4), kBackgroundBits};
}

bool Meets(const Pen& pen, const Need& need) {
  return (((pen.value ^ need.value) | ~pen.known) & need.mask) == 0;
}

// The pen takes the need's values of the bits.
void Take(Pen& pen, const Need& need, std::uint8_t bits) {
  pen.value = static_cast<std::uint8_t>((pen.value & ~bits) | (need.value & bits));
  pen.known |= bits;
}

// The SGR parameters that change the pen to meet the need, after a reset ("0")
// when asked for.
// Counts what would be put, for weighing an SGR without building it.
struct Counted {
  int length = 0;
  void Put(char) { ++length; }
  void Put(std::string_view text) { length += static_cast<int>(text.size()); }
  void Put(const Piece& piece) { length += piece.length; }
};

template <typename Out>
void SgrChanging(const Palette& palette, Pen& pen, const Need& need, bool reset, Out& sequence) {
  sequence.Put("\x1b[");
  bool first = true;
  const auto add = [&](auto parameter) {
    if (!first) sequence.Put(';');
    first = false;
    sequence.Put(parameter);
  };
  // After a reset the terminal's own colours are in use, which are none of the palette's.
  if (reset) {
    add('0');
    pen = Pen{0, kBlinkBit};
  }
  const int foreground = need.foreground();
  const int pen_foreground = pen.foreground();
  if (foreground >= 0 && pen_foreground != foreground) {
    if (!palette.bright_by_bold || pen_foreground < 0 || (pen_foreground ^ foreground) & 7) {
      add(palette.foreground[foreground]);
    }
    if (palette.bright_by_bold && (foreground & 8) &&
        !(pen_foreground >= 0 && pen_foreground & 8)) {
      add('1');
    }
    Take(pen, need, kForegroundBits);
  }
  if (need.background() >= 0 && pen.background() != need.background()) {
    add(palette.background[need.background()]);
    Take(pen, need, kBackgroundBits);
  }
  if (need.blink() >= 0 && pen.blink() != need.blink()) {
    add(need.blink() ? "5" : "25");
    Take(pen, need, kBlinkBit);
  }
  sequence.Put('m');
}

// Where bold stands for bright, a dark foreground or steady text after bright
// or blinking text takes a reset. Outside a reset the pen's foreground is known
// whenever bold is on: only a reset makes it unknown, and ends bold too.
bool EndsBoldOrBlink(const Palette& palette, const Pen& pen, const Need& need) {
  if (!palette.bright_by_bold) return false;
  const bool bold = pen.foreground() >= 0 && (pen.foreground() & 8);
  const bool dark = need.foreground() >= 0 && !(need.foreground() & 8);
  return (bold && dark) || (pen.blink() == 1 && need.blink() == 0);
}

// Whether the shortest SGR that makes the pen meet the need starts with a
// reset. While bold, underline or reverse may be on (blink unknown) it must; a
// reset also ends blinking in one byte fewer than "25" once both colours
// change anyway.
bool SgrResets(const Palette& palette, const Pen& pen, const Need& need) {
  if (pen.blink() < 0 || EndsBoldOrBlink(palette, pen, need)) return true;
  if (pen.blink() != 1 || need.blink() != 0) return false;
  Pen kept_on = pen;
  Pen reset = pen;
  Counted changes;
  Counted after_reset;
  SgrChanging(palette, kept_on, need, false, changes);
  SgrChanging(palette, reset, need, true, after_reset);
  return after_reset.length < changes.length;
}

// The shortest SGR from a pen to a need and the pen it leaves, kept once
// worked out: a page changes among few colours, and working one out costs
// more than finding it again. Room outside the stack, shared by every
// renderer, since a program draws on one thread.
struct SgrChange {
  std::uint32_t key = ~std::uint32_t{0};
  std::uint8_t palette = 0;
  Pen pen;
  Sequence sequence;
};
SgrChange sgr_changes[64];

// Out of line, so that finding a change kept costs only the finding.
[[gnu::noinline]] void WorkOut(const Palette& palette, const Pen& pen, const Need& need,
                               std::uint32_t key, SgrChange& change) {
  change.key = key;
  change.palette = palette.id;
  change.pen = pen;
  change.sequence = Sequence();
  SgrChanging(palette, change.pen, need, SgrResets(palette, pen, need), change.sequence);
}

const SgrChange& SgrFor(const Palette& palette, const Pen& pen, const Need& need) {
  const std::uint32_t key =
      static_cast<std::uint32_t>(pen.value | pen.known << 8 | need.value << 16) |
      static_cast<std::uint32_t>(need.mask) << 24;
  SgrChange& change = sgr_changes[((key + palette.id) * 2654435761u) >> 26];
  if (change.key != key || change.palette != palette.id) WorkOut(palette, pen, need, key, change);
  return change;
}

// About what changing the pen to meet the need costs, enough to choose
// between needs by; 0 where the pen meets the need already.
int ChangeCost(const Palette& palette, const Pen& pen, const Need& need) {
  int cost = 0;
  if (need.foreground() >= 0 && pen.foreground() != need.foreground()) {
    cost += 1 + palette.foreground[need.foreground()].length;
  }
  if (need.background() >= 0 && pen.background() != need.background()) {
    cost += 1 + palette.background[need.background()].length;
  }
  if (need.blink() >= 0 && pen.blink() != need.blink()) cost += 2;
  return cost;
}

// The shortest SGR's length, 0 where the pen meets the need already; the pen
// is changed with it.
int SgrCost(const Palette& palette, Pen& pen, const Need& need) {
  if (Meets(pen, need)) return 0;
  const SgrChange& change = SgrFor(palette, pen, need);
  pen = change.pen;
  return change.sequence.length();
}

// ---------------------------------------------------------------------------
// Where bytes go: the terminal, or nowhere when a plan is only weighed. A
// weighed plan's bytes are kept while they fit, so that the plan chosen need
// not be painted again; a plan that has grown past its limit is abandoned.

// Room past the end of every buffer bytes are put in, so that putting a
// sequence or a glyph is a copy of a fixed size, whatever its length, and a
// run of cells is written straight in.
constexpr std::size_t kSlack = 256;

struct KeptBytes {
  KeptBytes(char* storage, std::size_t capacity) : bytes(storage), capacity(capacity) {}
  char* bytes;  // with kSlack bytes of room past the capacity
  std::size_t capacity;
  std::size_t length = 0;
  bool complete = true;  // known once the sink putting the bytes is gone
};

// Room for the bytes of a row, and of most pages.
template <std::size_t kCapacity>
struct Kept : KeptBytes {
  Kept() : KeptBytes(storage, kCapacity) {}
  Kept(const Kept&) = delete;
  char storage[kCapacity + kSlack];
};

// Bytes go into the kept ones while they fit, else into a scratch buffer that
// is handed on to the terminal, or only counted, as it fills.
class ByteSink {
 public:
  explicit ByteSink(OutputBuffer* out) : out_(out) {}
  // kept may be null: the bytes are only counted.
  ByteSink(KeptBytes* kept, std::size_t limit)
      : to_(kept != nullptr ? kept : &scratch_), limit_(limit) {
    assert(to_->length == 0);
  }
  ByteSink(const ByteSink&) = delete;
  ~ByteSink() {
    if (out_ != nullptr || to_->length > to_->capacity) Spill();
  }

  // Where up to kSlack bytes may be written, to be counted with Advance.
  char* Room() {
    if (to_->length > to_->capacity) Spill();
    return to_->bytes + to_->length;
  }
  void Advance(std::size_t count) { to_->length += count; }

  void Put(const char* bytes, std::size_t count) {
    for (std::size_t part; count > 0; bytes += part, count -= part) {
      part = std::min(count, kSlack);
      std::memcpy(Room(), bytes, part);
      Advance(part);
    }
  }
  void Put(const Sequence& sequence) {
    std::memcpy(Room(), sequence.bytes(), sizeof(Sequence::Bytes));
    Advance(static_cast<std::size_t>(sequence.length()));
  }
  std::size_t count() const { return counted_ + to_->length; }
  // Bytes that another painter sent for this one, which only counts.
  void Count(std::size_t count) { counted_ += count; }
  bool Over() const { return count() > limit_; }

 private:
  // The kept bytes outgrew their room, or the scratch buffer is full.
  void Spill() {
    if (to_ != &scratch_) to_->complete = false;
    if (out_ != nullptr) out_->Put(scratch_.bytes, scratch_.length);
    counted_ += to_->length;
    to_ = &scratch_;
    scratch_.length = 0;
  }

  OutputBuffer* out_ = nullptr;
  Kept<kSlack> scratch_;
  KeptBytes* to_ = &scratch_;
  std::size_t limit_ = SIZE_MAX;
  std::size_t counted_ = 0;
};

struct Style {
  const GlyphTable& glyphs;
  const Palette& palette;
  bool erasing;
  // A 24-bit colour change costs several times a move over a few cells, so
  // that painting a row one colour at a time can pay; with the short
  // 16-colour changes it seldom does, and the weighing costs more time.
  bool by_colour;
  int rows;  // the page's rows that the terminal shows, from the top
  bool looks_are_bytes;
};

Style StyleOf(ColourMode mode, Charset charset, Erasing erasing, int rows) {
  return {*kGlyphTables[static_cast<int>(charset)],
          *kPalettes[static_cast<int>(mode)],
          erasing == Erasing::kBackgroundColour,
          mode == ColourMode::kTrueColour,
          rows,
          kLooksAreTheBytes[static_cast<int>(charset)]};
}

// The cheaper way to a cell on the cursor's row: a cursor move, or writing
// over the cells on the way, whose bytes and colour changes may cost less.
struct Way {
  int cost;
  bool rewrite;
  Move move;
};

// A run of the page's blanks on one background, from a blank that differs: its
// end, the last blank in it that differs, and the next cell after it that does.
struct BlankRun {
  int end;
  int last;
  int next;
};

enum class BlankWay { kSpaces, kEraseCharacters, kEraseLine };

struct BlankCount {
  int background;
  int count;
};

// The bits of the columns before each column, word by word.
struct ColumnsBefore {
  std::uint64_t word[2];
};
constexpr auto kColumnsBefore = [] {
  std::array<ColumnsBefore, kColumns + 1> before{};
  for (int column = 0; column <= kColumns; ++column) {
    for (int c = 0; c < column; ++c) before[column].word[c >> 6] |= std::uint64_t{1} << (c & 63);
  }
  return before;
}();

// The cells of a row that the terminal shows other than the page, a bit a
// column: worked out once a row, and cleared as cells are painted.
class RowMask {
 public:
  bool Test(int column) const { return (bits_[column >> 6] >> (column & 63)) & 1; }
  void Set(int column) { bits_[column >> 6] |= std::uint64_t{1} << (column & 63); }
  void SetWord(int word, std::uint64_t bits) { bits_[word] = bits; }
  // Sixteen bits from a column that is a multiple of 16.
  void SetSixteen(int column, std::uint32_t bits) {
    bits_[column >> 6] |= std::uint64_t{bits} << (column & 63);
  }
  void Clear(int column) { bits_[column >> 6] &= ~(std::uint64_t{1} << (column & 63)); }
  void Clear(int from, int to) {
    assert(from >= 0 && to <= kColumns);
    bits_[0] &= kColumnsBefore[from].word[0] | ~kColumnsBefore[to].word[0];
    bits_[1] &= kColumnsBefore[from].word[1] | ~kColumnsBefore[to].word[1];
  }
  // The first column from `from` on whose bit is set, or kColumns.
  int Next(int from) const { return First(bits_[0], bits_[1], from); }
  // The first column from `from` on whose bit is clear: kColumns at the
  // latest, since the bits past the last column are never set.
  int NextClear(int from) const { return First(~bits_[0], ~bits_[1], from); }
  // The last column from..to-1 whose bit is set, or -1.
  int Last(int from, int to) const {
    const std::uint64_t high = bits_[1] & Span(1, from, to);
    if (high != 0) return 127 - std::countl_zero(high);
    const std::uint64_t low = bits_[0] & Span(0, from, to);
    return low != 0 ? 63 - std::countl_zero(low) : -1;
  }
  int Count() const { return BitsSet(bits_[0]) + BitsSet(bits_[1]); }
  // Every column the other does not have.
  RowMask Others() const {
    RowMask others;
    others.bits_[0] = ~bits_[0];
    others.bits_[1] = ~bits_[1] & kColumnsBefore[kColumns].word[1];
    return others;
  }
  bool operator==(const RowMask&) const = default;

 private:
  static int First(std::uint64_t low, std::uint64_t high, int from) {
    assert(from >= 0 && from <= kColumns);
    low &= ~kColumnsBefore[from].word[0];
    if (low != 0) return std::countr_zero(low);
    high &= ~kColumnsBefore[from].word[1];
    return high != 0 ? 64 + std::countr_zero(high) : kColumns;
  }
  // std::popcount is a library call where the processor's own is not asked for.
  static int BitsSet(std::uint64_t bits) {
    bits -= (bits >> 1) & 0x5555555555555555;
    bits = (bits & 0x3333333333333333) + ((bits >> 2) & 0x3333333333333333);
    bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0F;
    return static_cast<int>((bits * 0x0101010101010101) >> 56);
  }
  // The bits of columns from..to-1 that fall in the word.
  static std::uint64_t Span(int word, int from, int to) {
    assert(from >= 0 && to <= kColumns);
    return kColumnsBefore[to].word[word] & ~kColumnsBefore[from].word[word];
  }

  std::uint64_t bits_[2] = {};
};

// ---------------------------------------------------------------------------
// The painter brings the shown screen to the page, one row at a time.

class Painter {
 public:
  Painter(const Style& style, const TextPage& page, ShownScreen& shown, ByteSink& sink)
      : glyphs_(style.glyphs),
        palette_(style.palette),
        erasing_(style.erasing),
        by_colour_(style.by_colour),
        rows_(style.rows),
        looks_are_bytes_(style.looks_are_bytes),
        page_(page),
        shown_(shown),
        sink_(&sink) {}

  void PaintPage();
  void PaintPageByColour();
  bool APenComesBack() const;
  // A page is painted row by row, from the top, then finished.
  void PaintRow(int row, const RowMask& differing);
  void FinishPage();
  // Where the cursor and the pen stand, between rows.
  struct Standing {
    int column, row;
    Pen pen;
    bool operator==(const Standing&) const = default;
  };
  Standing Stands() const { return {shown_.column, shown_.row, shown_.pen}; }
  // Where it stands as another painter stood before the row, with the same
  // cells to paint, it would send the same bytes and be left as that one was.
  bool Follow(const Standing& before, const Standing& after, int row, std::size_t bytes);
  void EraseScreen(int background);
  void ScrollUp(int rows, int background);
  RowMask DifferingIn(int row) const;
  bool CellDiffers(int column, int row) const;

 private:
  bool RowUnchanged(int row) const;
  const Glyph& GlyphAt(int column, int row) const { return glyphs_[page_.CharAt(column, row)]; }
  Need NeedAt(int column, int row) const;
  Need NeedWithNext(int column, int row, const Need& need) const;
  bool Differs(int column, int row) const;

  void PaintRow(int row);
  void PaintRowInOrder(int row);
  void PaintRowByColour(int row);
  struct CellsByPen;
  int PenAt(int column, int row) const;
  int NextPen(const RowMask (&left)[kRows], CellsByPen& cells) const;
  void PaintPen(int pen, RowMask (&left)[kRows], const CellsByPen& cells);
  struct RowTrial;
  void TryRow(int row, void (Painter::*plan)(int), RowTrial& trial, std::size_t limit);
  void Take(int row, const RowTrial& trial);
  bool HasPen(int column, int row, const Need& pen) const;
  bool AColourReturns(int row) const;
  void PaintCell(int column, int row);
  int WriteAlong(int column, int end, int row, bool blanks_apart);
  int PaintBlanks(int column, int row);
  BlankRun BlankRunAt(int column, int row) const;
  BlankWay CheapestWayForBlanks(int column, int row, const BlankRun& run,
                                int erase_characters) const;
  int SpacesCost(int from, int last) const;

  Way WayAlong(int row, int from_column, int to_column, Pen pen, const Need& need) const;
  int RewriteCost(int row, int from, int to, Pen& pen, int limit) const;
  // The cursor is most often where the next cell is painted already.
  void GoTo(int column, int row, const Need& need) {
    if (shown_.column != column || shown_.row != row) MoveTo(column, row, need);
  }
  void MoveTo(int column, int row, const Need& need);
  void Write(int column, int row);
  void SetPen(const Need& need) {
    if (!Meets(shown_.pen, need)) ChangePen(need);
  }
  void ChangePen(const Need& need);
  void Remember(int row, int from, int to);

  const GlyphTable& glyphs_;
  const Palette& palette_;
  bool erasing_;
  bool by_colour_;
  int rows_;
  bool looks_are_bytes_;
  const TextPage& page_;
  ShownScreen& shown_;
  ByteSink* sink_;
  // The cells that differ on the row being painted.
  RowMask differing_;
  int differing_row_ = -1;
};

Need Painter::NeedAt(int column, int row) const {
  const std::uint8_t seen = GlyphAt(column, row).seen;
  return {static_cast<std::uint8_t>(page_.AttrAt(column, row) & seen), seen};
}

// A blank that changes the background can set the foreground and blink of the
// character after it in the same SGR, a few bytes shorter than an SGR of its own.
Need Painter::NeedWithNext(int column, int row, const Need& need) const {
  if (need.foreground() >= 0 || Meets(shown_.pen, need)) return need;
  int next = column + 1;
  while (next < kColumns && GlyphAt(next, row).blank) ++next;
  if (next == kColumns || !Differs(next, row)) return need;
  const Need next_need = NeedAt(next, row);
  // The same background, and the character's foreground and blink.
  return next_need.background() == need.background() ? next_need : need;
}

bool Painter::Differs(int column, int row) const {
  return row == differing_row_ ? differing_.Test(column) : CellDiffers(column, row);
}

// Whether the terminal shows the cell other than the page does: a blank's
// foreground and blink cannot be seen.
bool Painter::CellDiffers(int column, int row) const {
  if (!shown_.cells_known) return true;
  const int at = CellOffset(column, row);
  if (page_.cells[at] == shown_.cells[at] && page_.cells[at + 1] == shown_.cells[at + 1]) {
    return false;
  }
  const Glyph& wanted = glyphs_[page_.cells[at]];
  if (wanted.look != glyphs_[shown_.cells[at]].look) return true;
  const int changed = page_.cells[at + 1] ^ shown_.cells[at + 1];
  return (wanted.blank ? changed & 0x70 : changed) != 0;
}

RowMask Painter::DifferingIn(int row) const {
  RowMask differing;
  if (!shown_.cells_known) return differing.Others();
  if (RowUnchanged(row)) return differing;
  const std::uint8_t* page = &page_.cells[CellOffset(0, row)];
  const std::uint8_t* shown = &shown_.cells[CellOffset(0, row)];
  for (int column = 0; column < kColumns; column += 16) {
    const SixteenCells wanted = LoadCells(page + column * 2);
    const SixteenCells showing = LoadCells(shown + column * 2);
    const Lanes wanted_blank = Blanks(wanted.characters);
    const auto same_bytes = reinterpret_cast<Lanes>(wanted.characters == showing.characters);
    const Lanes same_look = same_bytes | (wanted_blank & Blanks(showing.characters));
    // A blank shows its background alone.
    const Lanes seen = ~wanted_blank | kBackgroundBits;
    const auto recoloured =
        reinterpret_cast<Lanes>(((wanted.attributes ^ showing.attributes) & seen) != 0);
    std::uint32_t bits = LaneBits(~same_look | recoloured);
    if (!looks_are_bytes_) {
      // Other bytes may show the same character: those left are looked up.
      for (std::uint32_t other = bits & ~LaneBits(same_look | recoloured); other != 0;
           other &= other - 1) {
        const int c = column + std::countr_zero(other);
        if (glyphs_[page[c * 2]].look == glyphs_[shown[c * 2]].look) bits &= ~(1u << (c - column));
      }
    }
    differing.SetSixteen(column, bits);
  }
  return differing;
}

bool Painter::RowUnchanged(int row) const {
  const int at = CellOffset(0, row);
  return shown_.cells_known && std::memcmp(&page_.cells[at], &shown_.cells[at], kColumns * 2) == 0;
}

void Painter::PaintPage() {
  for (int row = 0; row < rows_ && !sink_->Over(); ++row) PaintRow(row, DifferingIn(row));
  FinishPage();
}

bool Painter::Follow(const Standing& before, const Standing& after, int row, std::size_t bytes) {
  if (!(Stands() == before)) return false;
  sink_->Count(bytes);
  shown_.column = after.column;
  shown_.row = after.row;
  shown_.pen = after.pen;
  Remember(row, 0, kColumns);
  return true;
}

void Painter::FinishPage() {
  shown_.cells_known = true;
  // The driver can leave the cursor one row below the page; it shows on the last.
  GoTo(page_.column, page_.row < rows_ ? page_.row : rows_ - 1, kAnyPen);
}

// Erasing from the top left corner would, on tmux and VTE, push the old screen
// into the scrollback; from the second column it does not, and the corner is
// then painted as any other cell.
void Painter::EraseScreen(int background) {
  GoTo(1, 0, kAnyPen);
  SetPen(BackgroundOnly(background));
  sink_->Put(Sequence("\x1b[J"));
  const std::uint8_t corner_char = shown_.cells[0];
  const std::uint8_t corner_attribute = shown_.cells[1];
  // The blank cell, doubled until it fills the screen.
  shown_.cells[0] = kBlank;
  shown_.cells[1] = static_cast<std::uint8_t>(background << 4);
  for (std::size_t filled = 2; filled < kPageBytes; filled *= 2) {
    std::memcpy(&shown_.cells[filled], &shown_.cells[0], std::min(filled, kPageBytes - filled));
  }
  if (shown_.cells_known) {
    shown_.cells[0] = corner_char;
    shown_.cells[1] = corner_attribute;
  } else {
    // What the corner shows is not known: make it differ from the page.
    shown_.cells[0] = GlyphAt(0, 0).blank ? 'x' : kBlank;
  }
  shown_.cells_known = true;
}

// Rows leave at the page's top by being deleted there and come in at its foot
// as inserted blank rows, in the pen's background: on a terminal taller than
// the page, what lies below it stays where it was, and nothing is pushed into
// the scrollback as a scroll of the whole screen would on some terminals.
void Painter::ScrollUp(int rows, int background) {
  GoTo(0, 0, kAnyPen);
  sink_->Put(ControlWithCount('M', rows));
  // Terminals differ on where deleting and inserting leave the cursor's column.
  shown_.column = -1;
  GoTo(0, rows_ - rows, kAnyPen);
  SetPen(BackgroundOnly(background));
  sink_->Put(ControlWithCount('L', rows));
  shown_.column = -1;
  const int kept = (rows_ - rows) * kColumns * 2;
  std::memmove(&shown_.cells[0], &shown_.cells[CellOffset(0, rows)],
               static_cast<std::size_t>(kept));
  for (int at = kept; at < CellOffset(0, rows_); at += 2) {
    shown_.cells[at] = kBlank;
    shown_.cells[at + 1] = static_cast<std::uint8_t>(background << 4);
  }
}

// What painting a row one way would send, and where it would leave the
// cursor and the pen.
struct Painter::RowTrial {
  Kept<8192> kept;
  std::size_t count = 0;
  bool over = false;
  int column = -1;
  int row = -1;
  Pen pen;
};

// A row is painted from left to right, or, in 24-bit colour, one colour at a
// time where its colours alternate so often that moving over the other
// colours' cells costs less than changing colour for each: whichever is shorter.
void Painter::PaintRow(int row, const RowMask& differing) {
  if (RowUnchanged(row)) return;
  differing_ = differing;
  differing_row_ = row;
  // While the terminal's cells are not known every cell is painted, in order.
  if (!by_colour_ || !shown_.cells_known || !AColourReturns(row)) {
    PaintRowInOrder(row);
  } else {
    RowTrial in_order;
    TryRow(row, &Painter::PaintRowInOrder, in_order, SIZE_MAX);
    RowTrial by_colour;
    TryRow(row, &Painter::PaintRowByColour, by_colour, in_order.count - 1);
    Take(row, by_colour.over ? in_order : by_colour);
  }
  // Every cell now looks as the page's; holding the page's own bytes lets the
  // next page's unchanged rows be passed over whole.
  Remember(row, 0, kColumns);
}

// Paints the row by the plan into the trial, up to about the limit, and puts
// the painter back as it was.
void Painter::TryRow(int row, void (Painter::*plan)(int), RowTrial& trial, std::size_t limit) {
  const int at = CellOffset(0, row);
  std::array<std::uint8_t, kColumns * 2> cells;
  std::memcpy(cells.data(), &shown_.cells[at], cells.size());
  const int column = shown_.column;
  const int cursor_row = shown_.row;
  const Pen pen = shown_.pen;
  const RowMask differing = differing_;
  ByteSink* const sink = sink_;
  ByteSink trial_sink(&trial.kept, limit);
  sink_ = &trial_sink;
  (this->*plan)(row);
  sink_ = sink;
  trial.count = trial_sink.count();
  trial.over = trial_sink.Over();
  trial.column = shown_.column;
  trial.row = shown_.row;
  trial.pen = shown_.pen;
  std::memcpy(&shown_.cells[at], cells.data(), cells.size());
  shown_.column = column;
  shown_.row = cursor_row;
  shown_.pen = pen;
  differing_ = differing;
}

// Sends what the trial painted and takes the terminal's state it leaves.
void Painter::Take(int row, const RowTrial& trial) {
  if (!trial.kept.complete) {
    PaintRowInOrder(row);
    return;
  }
  sink_->Put(trial.kept.bytes, trial.kept.length);
  shown_.column = trial.column;
  shown_.row = trial.row;
  shown_.pen = trial.pen;
}

// Everything a row's painting calls is built into it, where most calls are a
// few instructions each: a tenth fewer instructions a key for some 40 kB of code.
[[gnu::flatten]] void Painter::PaintRowInOrder(int row) {
  for (int column = differing_.Next(0); column < kColumns;) {
    if (erasing_ && GlyphAt(column, row).blank) {
      column = PaintBlanks(column, row);
      continue;
    }
    GoTo(column, row, NeedAt(column, row));
    // On while the cells differ, as painting them one by one would; a cell
    // short of the end differs.
    const int end = differing_.NextClear(column);
    column = WriteAlong(column, end, row, erasing_);
    if (column == end) column = differing_.Next(end);
  }
}

// Writes the cells from the cursor's up to `end`, the pen changed where a
// cell needs it, up to a blank where blanks go apart; returns where it stopped.
int Painter::WriteAlong(int column, int end, int row, bool blanks_apart) {
  assert(shown_.column == column && shown_.row == row);
  const int at = CellOffset(0, row);
  const std::uint8_t* const cells = &page_.cells[at];
  std::uint8_t* const shown = &shown_.cells[at];
  const GlyphTable& glyphs = glyphs_;
  Pen pen = shown_.pen;
  char* room = sink_->Room();
  char* put = room;
  const int from = column;
  for (; column < end; ++column) {
    const Glyph& glyph = glyphs[cells[column * 2]];
    if (glyph.blank && blanks_apart) break;
    const std::uint8_t attribute = cells[column * 2 + 1];
    if ((((attribute ^ pen.value) | ~pen.known) & glyph.seen) != 0) {
      sink_->Advance(static_cast<std::size_t>(put - room));
      const Need need{static_cast<std::uint8_t>(attribute & glyph.seen), glyph.seen};
      ChangePen(NeedWithNext(column, row, need));
      pen = shown_.pen;
      room = put = sink_->Room();
    }
    // All of a glyph's bytes and its length are copied, its length counted.
    std::memcpy(put, &glyph, kGlyphCopied);
    put += glyph.length;
    std::memcpy(&shown[column * 2], &cells[column * 2], 2);
  }
  sink_->Advance(static_cast<std::size_t>(put - room));
  if (row == differing_row_) differing_.Clear(from, column);
  // With autowrap off the cursor stays on the last column on most terminals,
  // but not on all.
  shown_.column = column < kColumns ? column : -1;
  return column;
}

// Each pass paints the cells of one pen, the pen in use first where it suits
// a cell, else the first cell's; blanks go with the pen of their background.
void Painter::PaintRowByColour(int row) {
  assert(row == differing_row_);
  int to_paint[kColumns];
  int count = 0;
  for (int column = differing_.Next(0); column < kColumns; column = differing_.Next(column + 1)) {
    to_paint[count++] = column;
  }
  // A cell painted on the way to another, or erased with a run, differs no more.
  for (int first = 0; !sink_->Over();) {
    while (first < count && !Differs(to_paint[first], row)) ++first;
    if (first == count) return;
    Need pen = NeedAt(to_paint[first], row);
    for (int i = first; i < count; ++i) {
      const Need need = NeedAt(to_paint[i], row);
      if (need.foreground() >= 0 && Meets(shown_.pen, need) && Differs(to_paint[i], row)) {
        pen = need;
        break;
      }
    }
    for (int i = first; i < count && !sink_->Over(); ++i) {
      const int column = to_paint[i];
      if (!HasPen(column, row, pen) || !Differs(column, row)) continue;
      if (erasing_ && GlyphAt(column, row).blank) {
        PaintBlanks(column, row);
      } else {
        PaintCell(column, row);
      }
    }
  }
}

// A cell's pen as one number: a character's attribute, or for a blank, which
// shows only its background, kBlankPens and the background.
constexpr int kBlankPens = 256;
constexpr int kPens = kBlankPens + 8;

constexpr int BlankPenOn(int pen) {
  return kBlankPens + (pen >= kBlankPens ? pen - kBlankPens : (pen >> 4) & 7);
}

constexpr Need NeedOf(int pen) {
  if (pen >= kBlankPens) return BackgroundOnly(pen - kBlankPens);
  return {static_cast<std::uint8_t>(pen), 0xFF};
}

// The cells to paint, by pen, each pen's in the page's order: pen p's are
// at[start[p]] to at[start[p + 1] - 1], those before first[p] painted.
struct Painter::CellsByPen {
  std::uint16_t at[kRows * kColumns];
  std::uint16_t start[kPens + 1];
  std::uint16_t first[kPens];
  // The pens with cells left to paint, in order: a page has few of them.
  std::uint16_t pens[kPens];
  int pen_count = 0;
  int last = -1;  // the pen of the page's last character to paint
};

// The whole page one pen at a time, a pass for each pen over every row, moving
// over the other pens' cells: in 24-bit colour a picture's few colours come
// back row after row, and each change costs several moves.
void Painter::PaintPageByColour() {
  RowMask left[kRows];
  CellsByPen cells;
  std::fill(std::begin(cells.start), std::end(cells.start), 0);
  for (int row = 0; row < rows_; ++row) {
    left[row] = DifferingIn(row);
    for (int column = left[row].Next(0); column < kColumns; column = left[row].Next(column + 1)) {
      const int pen = PenAt(column, row);
      if (pen < kBlankPens) cells.last = pen;
      ++cells.start[pen + 1];
    }
  }
  for (int pen = 0; pen < kPens; ++pen) {
    cells.start[pen + 1] = static_cast<std::uint16_t>(cells.start[pen + 1] + cells.start[pen]);
    cells.first[pen] = cells.start[pen];
  }
  for (int row = 0; row < rows_; ++row) {
    for (int column = left[row].Next(0); column < kColumns; column = left[row].Next(column + 1)) {
      cells.at[cells.first[PenAt(column, row)]++] =
          static_cast<std::uint16_t>(row * kColumns + column);
    }
  }
  std::copy(std::begin(cells.start), std::end(cells.start) - 1, std::begin(cells.first));
  for (int pen = 0; pen < kPens; ++pen) {
    if (cells.start[pen + 1] > cells.start[pen]) cells.pens[cells.pen_count++] = pen;
  }
  for (int pen; !sink_->Over() && (pen = NextPen(left, cells)) >= 0;) PaintPen(pen, left, cells);
  // As a page painted row by row does, the rows hold the page's own bytes.
  for (int row = 0; row < rows_; ++row) Remember(row, 0, kColumns);
  FinishPage();
}

// Whether a pen comes back after another among the cells to paint, the only
// case where painting the page one pen at a time can be the shorter.
bool Painter::APenComesBack() const {
  bool seen[kPens] = {};
  int last = -1;
  for (int row = 0; row < rows_; ++row) {
    const RowMask differing = DifferingIn(row);
    for (int column = differing.Next(0); column < kColumns; column = differing.Next(column + 1)) {
      const int pen = PenAt(column, row);
      if (pen == last) continue;
      if (seen[pen]) return true;
      seen[pen] = true;
      last = pen;
    }
  }
  return false;
}

int Painter::PenAt(int column, int row) const {
  const std::uint8_t attribute = page_.AttrAt(column, row);
  return GlyphAt(column, row).blank ? BlankPenOn(attribute & 0x70) : attribute;
}

// The pen in use where it suits a character left to paint, else of the pens
// of the cells left, the one that the shortest colour change gives, the first
// in the page of those as short; -1 when no cell is left.
int Painter::NextPen(const RowMask (&left)[kRows], CellsByPen& cells) const {
  int best = -1;
  int best_cost = 0;
  int kept = 0;
  for (int k = 0; k < cells.pen_count; ++k) {
    const int pen = cells.pens[k];
    std::uint16_t& first = cells.first[pen];
    const auto painted = [&](int at) { return !left[at / kColumns].Test(at % kColumns); };
    while (first < cells.start[pen + 1] && painted(cells.at[first])) ++first;
    // A pen whose cells are all painted is let go.
    if (first == cells.start[pen + 1]) continue;
    cells.pens[kept++] = static_cast<std::uint16_t>(pen);
    if (pen == cells.last) continue;
    const int cost = ChangeCost(palette_, shown_.pen, NeedOf(pen));
    // The pen in use goes on where it suits a character.
    if (cost == 0 && pen < kBlankPens) {
      // The pens after it are kept as they were.
      for (++k; k < cells.pen_count; ++k) cells.pens[kept++] = cells.pens[k];
      cells.pen_count = kept;
      return pen;
    }
    if (best >= 0 && (cost > best_cost ||
                      (cost == best_cost && cells.at[first] > cells.at[cells.first[best]]))) {
      continue;
    }
    best = pen;
    best_cost = cost;
  }
  cells.pen_count = kept;
  if (best >= 0 || cells.last < 0) return best;
  const int last = cells.last;
  cells.last = -1;
  return last;
}

// Paints the cells of the pen left to paint, and the blanks on its
// background, in the page's order, and takes off the ones painted, on the way
// or erased with a run too.
// Built whole, as a row painted in order is.
[[gnu::flatten]] void Painter::PaintPen(int pen, RowMask (&left)[kRows], const CellsByPen& cells) {
  const int blank = BlankPenOn(pen);
  int own = cells.first[pen];
  int blanks = blank == pen ? cells.start[blank + 1] : cells.first[blank];
  const int own_end = cells.start[pen + 1];
  const int blanks_end = cells.start[blank + 1];
  differing_row_ = -1;
  while ((own < own_end || blanks < blanks_end) && !sink_->Over()) {
    const bool take_own =
        blanks == blanks_end || (own < own_end && cells.at[own] < cells.at[blanks]);
    const int at = take_own ? cells.at[own++] : cells.at[blanks++];
    const int row = at / kColumns;
    const int column = at % kColumns;
    if (row != differing_row_) {
      if (differing_row_ >= 0) left[differing_row_] = differing_;
      differing_ = left[row];
      differing_row_ = row;
    }
    if (!differing_.Test(column)) continue;
    if (erasing_ && GlyphAt(column, row).blank) {
      PaintBlanks(column, row);
    } else {
      PaintCell(column, row);
    }
  }
  if (differing_row_ >= 0) left[differing_row_] = differing_;
}

// Whether a colour comes back after another among the cells to paint, the
// only case where painting one colour at a time can be shorter.
bool Painter::AColourReturns(int row) const {
  assert(row == differing_row_);
  bool seen[256] = {};
  int last = -1;
  for (int column = differing_.Next(0); column < kColumns; column = differing_.Next(column + 1)) {
    const std::uint8_t attribute = page_.AttrAt(column, row);
    const int pen = GlyphAt(column, row).blank ? attribute & 0x70 : attribute;
    if (pen == last) continue;
    if (seen[pen]) return true;
    seen[pen] = true;
    last = pen;
  }
  return false;
}

bool Painter::HasPen(int column, int row, const Need& pen) const {
  const Need need = NeedAt(column, row);
  if (need.background() != pen.background()) return false;
  return need.foreground() < 0 || (need.foreground() == pen.foreground() &&
                                   (pen.foreground() < 0 || need.blink() == pen.blink()));
}

void Painter::PaintCell(int column, int row) {
  GoTo(column, row, NeedAt(column, row));
  Write(column, row);
}

// A blank that differs starts a run of blanks on one background, some of which
// may differ too: they go out as spaces, or are erased with ECH, or with EL
// when the run reaches the end of the row. Returns the next column to paint.
int Painter::PaintBlanks(int column, int row) {
  assert(row == differing_row_);
  const BlankRun run = BlankRunAt(column, row);
  const Need need = NeedAt(column, row);
  GoTo(column, row, need);
  SetPen(NeedWithNext(column, row, need));
  const int erased = run.last - column + 1;
  // A lone blank is a byte, where erasing it costs three and leaves the
  // cursor a column further from what comes next.
  const BlankWay way = erased == 1 ? BlankWay::kSpaces
                                   : CheapestWayForBlanks(column, row, run, CountedLength(erased));
  switch (way) {
    case BlankWay::kSpaces:
      Write(column, row);
      return differing_.Next(column + 1);
    case BlankWay::kEraseLine:
      sink_->Put(Sequence("\x1b[K"));
      Remember(row, column, kColumns);
      return kColumns;
    case BlankWay::kEraseCharacters:
      break;
  }
  sink_->Put(ControlWithCount('X', erased));
  Remember(row, column, run.last + 1);
  return run.next;
}

BlankRun Painter::BlankRunAt(int column, int row) const {
  const std::uint8_t* const cells = &page_.cells[CellOffset(0, row)];
  const GlyphTable& glyphs = glyphs_;
  const int background = cells[column * 2 + 1] & kBackgroundBits;
  int end = column + 1;
  while (end < kColumns && glyphs[cells[end * 2]].blank &&
         (cells[end * 2 + 1] & kBackgroundBits) == background) {
    ++end;
  }
  return {end, std::max(column, differing_.Last(column + 1, end)), differing_.Next(end)};
}

// Each way is weighed up to the next cell to paint, with the cursor where that
// way leaves it: after the spaces, or still at the start of the run.
BlankWay Painter::CheapestWayForBlanks(int column, int row, const BlankRun& run,
                                       int erase_characters) const {
  int by_spaces = SpacesCost(column, run.last);
  int by_erasing_characters = erase_characters;
  if (run.next < kColumns) {
    const Need next_need = NeedAt(run.next, row);
    by_spaces += WayAlong(row, run.last + 1, run.next, shown_.pen, next_need).cost;
    by_erasing_characters += WayAlong(row, column, run.next, shown_.pen, next_need).cost;
  }
  if (run.end == kColumns && 3 < by_spaces && 3 <= by_erasing_characters) {
    return BlankWay::kEraseLine;
  }
  return by_erasing_characters < by_spaces ? BlankWay::kEraseCharacters : BlankWay::kSpaces;
}

// The blanks from `from` to `last` written where they differ, with the cursor
// stepped or written over the blanks between: all on one background.
int Painter::SpacesCost(int from, int last) const {
  int cost = 0;
  int cursor = from;
  for (int column = differing_.Next(from); column <= last; column = differing_.Next(column + 1)) {
    const int gap = column - cursor;
    if (gap > 0) {
      const int step = CountedLength(gap);
      cost += gap < step ? gap : step;
    }
    cost += 1;
    cursor = column + 1;
  }
  return cost;
}

// The cost includes the colour change that the cell at to_column needs.
Way Painter::WayAlong(int row, int from_column, int to_column, Pen pen, const Need& need) const {
  // Past the last column the cursor's place is not known.
  if (from_column >= kColumns) from_column = -1;
  // Along a row a move to the column is always shorter than one to the cell.
  const Horizontal across = HorizontalWay(from_column, to_column);
  Way way{0, false, {Path::kRelative, across, across.length}};
  Pen moved = pen;
  way.cost = way.move.length + SgrCost(palette_, moved, need);
  if (from_column < 0 || from_column >= to_column) return way;
  // Every cell rewritten costs a byte at least.
  if (to_column - from_column >= way.cost) return way;
  int by_rewriting = RewriteCost(row, from_column, to_column, pen, way.cost);
  if (by_rewriting >= way.cost) return way;
  by_rewriting += SgrCost(palette_, pen, need);
  if (by_rewriting < way.cost) {
    way.cost = by_rewriting;
    way.rewrite = true;
  }
  return way;
}

// Stops counting once past the limit.
int Painter::RewriteCost(int row, int from, int to, Pen& pen, int limit) const {
  const std::uint8_t* const cells = &page_.cells[CellOffset(0, row)];
  const GlyphTable& glyphs = glyphs_;
  int cost = 0;
  for (int column = from; column < to && cost < limit; ++column) {
    const Glyph& glyph = glyphs[cells[column * 2]];
    const Need need{static_cast<std::uint8_t>(cells[column * 2 + 1] & glyph.seen), glyph.seen};
    cost += SgrCost(palette_, pen, need) + glyph.length;
  }
  return cost;
}

void Painter::MoveTo(int column, int row, const Need& need) {
  // Only along a row can the colour a cell needs make writing over cells pay.
  const Way way = shown_.row == row
                      ? WayAlong(row, shown_.column, column, shown_.pen, need)
                      : Way{0, false, MoveWay(shown_.column, shown_.row, column, row)};
  if (way.rewrite) {
    WriteAlong(shown_.column, column, row, false);
    return;
  }
  sink_->Put(MoveSequence(way.move, shown_.column, shown_.row, column, row));
  shown_.column = column;
  shown_.row = row;
}

void Painter::Write(int column, int row) {
  WriteAlong(column, column + 1, row, false);
}

void Painter::ChangePen(const Need& need) {
  const SgrChange& change = SgrFor(palette_, shown_.pen, need);
  sink_->Put(change.sequence);
  shown_.pen = change.pen;
}

// Erased cells are remembered as the page's blanks, which look the same.
void Painter::Remember(int row, int from, int to) {
  const int at = CellOffset(from, row);
  std::memcpy(&shown_.cells[at], &page_.cells[at], static_cast<std::size_t>(to - from) * 2);
  if (row == differing_row_) differing_.Clear(from, to);
}

bool SameRow(const ScreenImage& a, int row_a, const ScreenImage& b, int row_b) {
  return std::memcmp(&a[CellOffset(0, row_a)], &b[CellOffset(0, row_b)], kColumns * 2) == 0;
}

// A row of one cell repeated, as a blank row is: cheap to paint anew, so that
// its moving is no reason to scroll.
bool Uniform(const ScreenImage& cells, int row) {
  const int at = CellOffset(0, row);
  return std::memcmp(&cells[at], &cells[at + 2], (kColumns - 1) * 2) == 0;
}

// The first cells of a row, to tell most rows apart before comparing them whole.
std::uint64_t RowStart(const ScreenImage& cells, int row) {
  std::uint64_t start;
  std::memcpy(&start, &cells[CellOffset(0, row)], sizeof start);
  return start;
}

// How far the page's rows have moved up from where the terminal shows them, as
// when a picture that does not clear the screen scrolls what was on it: the
// shift that leaves the most changed rows (not counting uniform ones) showing
// their new content already, or none.
struct Shift {
  int rows = 0;
  int rows_gained = 0;
};

Shift ShiftOf(const TextPage& page, const ShownScreen& shown, int shown_rows) {
  Shift best;
  if (!shown.cells_known) return best;
  // Scrolling costs a few sequences: it pays only where several rows moved.
  constexpr int kFewestRowsWorthScrolling = 2;
  bool moved[kRows];
  int candidates = 0;
  for (int row = 0; row < shown_rows; ++row) {
    moved[row] = !SameRow(page.cells, row, shown.cells, row) && !Uniform(page.cells, row);
    candidates += moved[row];
  }
  if (candidates < kFewestRowsWorthScrolling) return best;
  std::uint64_t page_start[kRows];
  std::uint64_t shown_start[kRows];
  for (int row = 0; row < shown_rows; ++row) {
    page_start[row] = RowStart(page.cells, row);
    shown_start[row] = RowStart(shown.cells, row);
  }
  // Each moved row is looked for below where it stands.
  int gained[kRows] = {};
  for (int row = 0; row < shown_rows; ++row) {
    if (!moved[row]) continue;
    for (int below = row + 1; below < shown_rows; ++below) {
      gained[below - row] +=
          page_start[row] == shown_start[below] && SameRow(page.cells, row, shown.cells, below);
    }
  }
  for (int rows = 1; rows + kFewestRowsWorthScrolling <= shown_rows; ++rows) {
    if (gained[rows] > best.rows_gained) best = {rows, gained[rows]};
  }
  if (best.rows_gained < kFewestRowsWorthScrolling) return Shift{};
  return best;
}

// The background of most of the blanks on the rows that a scroll brings in.
int IncomingBackground(const TextPage& page, int rows, int shown_rows) {
  int counts[8] = {};
  for (int at = CellOffset(0, shown_rows - rows); at < CellOffset(0, shown_rows); at += 2) {
    if (page.cells[at] == kBlank) ++counts[(page.cells[at + 1] >> 4) & 7];
  }
  return static_cast<int>(std::max_element(counts, counts + 8) - counts);
}

// How many of the page's blanks are on each background: tallied a lane a
// cell of sixteen, which at five cells a row stays below 256.
void CountBlanks(const TextPage& page, int rows, int (&counts)[8]) {
  Lanes tally[8] = {};
  for (int at = 0; at < CellOffset(0, rows); at += 32) {
    const SixteenCells cells = LoadCells(&page.cells[at]);
    // A cell that is not blank is on no background of the eight.
    const Lanes background =
        (cells.attributes & kBackgroundBits) | (~Blanks(cells.characters) & kBlinkBit);
    for (int on = 0; on < 8; ++on) {
      tally[on] -= reinterpret_cast<Lanes>(background == static_cast<std::uint8_t>(on << 4));
    }
  }
  for (int on = 0; on < 8; ++on) {
    std::uint64_t halves[2];
    std::memcpy(halves, &tally[on], sizeof halves);
    // The bytes summed in pairs, then the pairs' sums in the top sixteen bits.
    const auto pairs = [](std::uint64_t half) {
      return (half & 0x00FF00FF00FF00FF) + ((half >> 8) & 0x00FF00FF00FF00FF);
    };
    counts[on] =
        static_cast<int>(((pairs(halves[0]) + pairs(halves[1])) * 0x0001000100010001) >> 48);
  }
}

// The cells of a row that are not blanks on the background.
RowMask NotBlankOn(const TextPage& page, int row, int background) {
  RowMask blanks;
  for (int column = 0; column < kColumns; column += 16) {
    const SixteenCells cells = LoadCells(&page.cells[CellOffset(column, row)]);
    const auto on = reinterpret_cast<Lanes>((cells.attributes & kBackgroundBits) ==
                                            static_cast<std::uint8_t>(background << 4));
    blanks.SetSixteen(column, LaneBits(Blanks(cells.characters) & on));
  }
  return blanks.Others();
}

// The background to erase the screen in before painting the page, or -1
// where erasing cannot pay: only where more than a row's worth of cells change,
// and more of them than the page has cells that are not on that background.
// `differing` gets the cells of each row that the terminal shows otherwise.
// `not_blank` gets, where erasing may pay, the cells of each row that are not
// blanks on that background.
int ErasingBackground(const Style& style, const TextPage& page, const ShownScreen& shown,
                      RowMask (&differing)[kRows], RowMask (&not_blank)[kRows]) {
  ShownScreen looked_at = shown;
  ByteSink nowhere(nullptr);
  const Painter looker(style, page, looked_at, nowhere);
  int to_paint = 0;
  for (int row = 0; row < style.rows; ++row) {
    differing[row] = looker.DifferingIn(row);
    to_paint += differing[row].Count();
  }
  if (to_paint <= kColumns) return -1;
  int counts[8];
  CountBlanks(page, style.rows, counts);
  BlankCount most{0, counts[0]};
  for (int background = 1; background < 8; ++background) {
    if (counts[background] > most.count) most = {background, counts[background]};
  }
  if (kColumns * style.rows - most.count >= to_paint) return -1;
  for (int row = 0; row < style.rows; ++row) {
    not_blank[row] = NotBlankOn(page, row, most.background);
  }
  return most.background;
}

struct Weighing {
  std::size_t as_is;
  std::size_t erased;
};

// Paints the page after erasing the screen in the background (into `erased`,
// its bytes kept where `kept` is given), then as it stands only while that can
// still be no longer, following the first painter where it can. Either stops
// once past the limit.
Weighing WeighBoth(const Style& style, const TextPage& page, const ShownScreen& shown,
                   int background, const RowMask (&differing)[kRows],
                   const RowMask (&not_blank)[kRows], ShownScreen& erased, KeptBytes* kept,
                   std::size_t limit = SIZE_MAX) {
  erased = shown;
  ByteSink erased_sink(kept, limit);
  Painter erasing(style, page, erased, erased_sink);
  erasing.EraseScreen(background);
  Painter::Standing standing[kRows + 1];
  std::size_t bytes[kRows];
  bool alike[kRows] = {};
  int row = 0;
  for (; row < style.rows && !erased_sink.Over(); ++row) {
    // Erasing left every cell blank on the background, but for the corner.
    RowMask erased_differing = not_blank[row];
    if (row == 0) erased_differing.Clear(0);
    if (row == 0 && erasing.CellDiffers(0, 0)) erased_differing.Set(0);
    alike[row] = shown.cells_known && erased_differing == differing[row];
    standing[row] = erasing.Stands();
    const std::size_t before = erased_sink.count();
    erasing.PaintRow(row, erased_differing);
    bytes[row] = erased_sink.count() - before;
  }
  standing[row] = erasing.Stands();
  erasing.FinishPage();
  ShownScreen as_is_shown = shown;
  ByteSink as_is_sink(nullptr, std::min(erased_sink.count(), limit));
  Painter as_is(style, page, as_is_shown, as_is_sink);
  for (int row = 0; row < style.rows && !as_is_sink.Over(); ++row) {
    if (!alike[row] || !as_is.Follow(standing[row], standing[row + 1], row, bytes[row])) {
      as_is.PaintRow(row, differing[row]);
    }
  }
  as_is.FinishPage();
  return {as_is_sink.count(), erased_sink.count()};
}

// The bytes of the cheaper of painting what changed row by row and erasing
// first in `background` (-1 where erasing cannot pay), or more than the limit
// where neither is within it.
std::size_t RowBytes(const Style& style, const TextPage& page, const ShownScreen& shown,
                     int background, const RowMask (&differing)[kRows],
                     const RowMask (&not_blank)[kRows], std::size_t limit) {
  ShownScreen trial = shown;
  if (background < 0) {
    ByteSink as_is(nullptr, limit);
    Painter(style, page, trial, as_is).PaintPage();
    return as_is.count();
  }
  const Weighing weighed =
      WeighBoth(style, page, shown, background, differing, not_blank, trial, nullptr, limit);
  return std::min(weighed.as_is, weighed.erased);
}

// The same, the background worked out here.
std::size_t RowBytes(const Style& style, const TextPage& page, const ShownScreen& shown,
                     int& background) {
  RowMask differing[kRows];
  RowMask not_blank[kRows];
  background = style.erasing ? ErasingBackground(style, page, shown, differing, not_blank) : -1;
  return RowBytes(style, page, shown, background, differing, not_blank, SIZE_MAX);
}

// Room for the bytes of the two ways of painting by colour while they are
// weighed, shared as page_bytes is.
Kept<65536> colour_bytes[2];

struct ByColour {
  std::size_t bytes = SIZE_MAX;  // none shorter than the limit
  int background = -1;           // the one erased in first, or -1
  const KeptBytes* kept = nullptr;
  // Where it leaves the cursor and the pen.
  int column = -1;
  int row = -1;
  Pen pen;
};

// Whether painting one pen at a time is worth weighing: in 24-bit colour,
// where a pen comes back.
bool ByColourMayPay(const Style& style, const TextPage& page, const ShownScreen& shown) {
  if (!style.by_colour) return false;
  ShownScreen looked_at = shown;
  ByteSink nowhere(nullptr);
  return Painter(style, page, looked_at, nowhere).APenComesBack();
}

// The shorter of painting the page one pen at a time as the
// screen stands and after erasing it in `background` (where not -1), if
// shorter than `limit`; its bytes kept where asked and where they fit.
ByColour WeighByColour(const Style& style, const TextPage& page, const ShownScreen& shown,
                       int background, std::size_t limit, bool keep) {
  ByColour best;
  const auto weigh = [&](int erased_in, KeptBytes& kept) {
    const std::size_t shorter_than = std::min(limit, best.bytes);
    if (shorter_than == 0) return;
    kept.length = 0;
    kept.complete = true;
    ShownScreen trial = shown;
    ByteSink counted(keep ? &kept : nullptr, shorter_than - 1);
    Painter painter(style, page, trial, counted);
    if (erased_in >= 0) painter.EraseScreen(erased_in);
    painter.PaintPageByColour();
    if (counted.Over()) return;
    best = {counted.count(), erased_in, keep ? &kept : nullptr, trial.column, trial.row, trial.pen};
  };
  weigh(-1, colour_bytes[0]);
  if (background >= 0) weigh(background, colour_bytes[1]);
  return best;
}

// The bytes of the cheapest way to paint the page.
std::size_t WeighedBytes(const Style& style, const TextPage& page, const ShownScreen& shown) {
  int background;
  const std::size_t by_rows = RowBytes(style, page, shown, background);
  if (!ByColourMayPay(style, page, shown)) return by_rows;
  return std::min(by_rows, WeighByColour(style, page, shown, background, by_rows, false).bytes);
}

// The bytes of a page painted after erasing, kept to be sent once chosen:
// room outside the stack, shared by every renderer, since a program draws on
// one thread. A longer page is painted again when chosen.
Kept<65536> page_bytes;

}  // namespace

void Renderer::Render(const TextPage& page, OutputBuffer& out) {
  const bool erasing = erasing_ == Erasing::kBackgroundColour;
  // Bulletin-board terminals are not all known to insert and delete lines.
  if (erasing && charset_ != Charset::kCp437) ScrollWherePays(page, out);
  if (PaintedByColour(page, out)) return;
  if (erasing && PaintedByErasing(page, out)) return;
  ByteSink sink(&out);
  Painter(StyleOf(mode_, charset_, erasing_, rows_), page, shown_, sink).PaintPage();
}

// Scrolls the rows that the page shows moved up, where that and painting the
// rest cost fewer bytes than painting the rows anew.
void Renderer::ScrollWherePays(const TextPage& page, OutputBuffer& out) {
  const Shift shift = ShiftOf(page, shown_, rows_);
  if (shift.rows == 0) return;
  const Style style = StyleOf(mode_, charset_, erasing_, rows_);
  ShownScreen scrolled = shown_;
  Kept<64> kept;
  ByteSink scrolling(&kept, SIZE_MAX);
  Painter(style, page, scrolled, scrolling)
      .ScrollUp(shift.rows, IncomingBackground(page, shift.rows, rows_));
  const std::size_t as_is = WeighedBytes(style, page, shown_);
  if (kept.length + WeighedBytes(style, page, scrolled) >= as_is) return;
  out.Put(kept.bytes, kept.length);
  shown_ = scrolled;
}

// Paints the page one pen at a time where that is shorter than row by row.
bool Renderer::PaintedByColour(const TextPage& page, OutputBuffer& out) {
  const Style style = StyleOf(mode_, charset_, erasing_, rows_);
  if (!ByColourMayPay(style, page, shown_)) return false;
  RowMask differing[kRows];
  RowMask not_blank[kRows];
  const int background =
      style.erasing ? ErasingBackground(style, page, shown_, differing, not_blank) : -1;
  // Weighed first, painting by colour is mostly the shorter: painting row by
  // row is then weighed only up to it, and wins where it is no longer.
  const ByColour by_colour = WeighByColour(style, page, shown_, background, SIZE_MAX, true);
  if (by_colour.bytes == SIZE_MAX || RowBytes(style, page, shown_, background, differing, not_blank,
                                              by_colour.bytes) <= by_colour.bytes) {
    return false;
  }
  if (by_colour.kept->complete) {
    out.Put(by_colour.kept->bytes, by_colour.kept->length);
    // As after a page painted whole on erasing: the terminal shows the page's own bytes.
    shown_ = {page.cells, true, by_colour.column, by_colour.row, by_colour.pen};
    return true;
  }
  ByteSink sink(&out);
  Painter painter(style, page, shown_, sink);
  if (by_colour.background >= 0) painter.EraseScreen(by_colour.background);
  painter.PaintPageByColour();
  return true;
}

// When most of the screen changes, as for a new picture, erasing it in the
// page's most common background and painting only what is not blank on it
// may be shorter. Both are weighed by painting without sending.
bool Renderer::PaintedByErasing(const TextPage& page, OutputBuffer& out) {
  const Style style = StyleOf(mode_, charset_, erasing_, rows_);
  RowMask differing[kRows];
  RowMask not_blank[kRows];
  const int background = ErasingBackground(style, page, shown_, differing, not_blank);
  if (background < 0) return false;
  KeptBytes& kept = page_bytes;
  kept.length = 0;
  kept.complete = true;
  ShownScreen erased;
  const Weighing weighed =
      WeighBoth(style, page, shown_, background, differing, not_blank, erased, &kept);
  if (weighed.as_is <= weighed.erased) return false;
  if (kept.complete) {
    out.Put(kept.bytes, kept.length);
    // A page painted whole leaves the terminal showing the page's own bytes:
    // only where the cursor and the pen end need keeping.
    shown_ = {page.cells, true, erased.column, erased.row, erased.pen};
    return true;
  }
  ByteSink sink(&out);
  Painter(style, page, shown_, sink).EraseScreen(background);
  return false;
}

}  // namespace quelm

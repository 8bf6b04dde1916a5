#include "platform/key_decoder.h"

#include <array>
#include <string_view>

#include "platform/cp437.h"

namespace quelm {

namespace {

constexpr std::uint8_t kEsc = 0x1B;

// The scan codes that the PC's BIOS reports, with a character code of 0, for
// the keys that have no character.
enum Scan : std::uint8_t {
  kNulKey = 3,  // Ctrl-2 (Ctrl-@), the keyboard's one way to type NUL
  kShiftTab = 15,
  kHome = 71,
  kUp = 72,
  kPgUp = 73,
  kLeft = 75,
  kRight = 77,
  kEnd = 79,
  kDown = 80,
  kPgDn = 81,
  kIns = 82,
  kDel = 83,
  kCtrlLeft = 115,
  kCtrlRight = 116,
  kCtrlEnd = 117,
  kCtrlPgDn = 118,
  kCtrlHome = 119,
  kCtrlPgUp = 132,
  kCtrlUp = 141,
  kCtrlDown = 145,
  kCtrlIns = 146,
  kCtrlDel = 147,
  kAltHome = 151,
  kAltUp = 152,
  kAltPgUp = 153,
  kAltLeft = 155,
  kAltRight = 157,
  kAltEnd = 159,
  kAltDown = 160,
  kAltPgDn = 161,
  kAltIns = 162,
  kAltDel = 163,
};

// F1-F10 lie in a run of ten for each modifier; F11 and F12 came later, with
// the enhanced keyboard, and have runs of two of their own.
constexpr std::uint8_t FunctionScan(int n, int ten_start, int two_start) {
  return static_cast<std::uint8_t>(n <= 10 ? ten_start + n - 1 : two_start + n - 11);
}
constexpr std::uint8_t F(int n) {
  return FunctionScan(n, 59, 133);
}
constexpr std::uint8_t ShiftF(int n) {
  return FunctionScan(n, 84, 135);
}
constexpr std::uint8_t CtrlF(int n) {
  return FunctionScan(n, 94, 137);
}
constexpr std::uint8_t AltF(int n) {
  return FunctionScan(n, 104, 139);
}

constexpr PcKey Extended(std::uint8_t scan) {
  return {0, scan};
}
constexpr PcKey Char(char c) {
  return {static_cast<std::uint8_t>(c), 0};
}
// A sequence that stands for no key at all and is passed over.
constexpr PcKey kNoKey{0, 0};
constexpr bool IsKey(PcKey key) {
  return key.code != 0 || key.scan != 0;
}

constexpr std::uint8_t FamilyBit(TerminalFamily family) {
  return static_cast<std::uint8_t>(1u << static_cast<unsigned>(family));
}
constexpr std::uint8_t kXterm = FamilyBit(TerminalFamily::kXterm);
constexpr std::uint8_t kVt220 = FamilyBit(TerminalFamily::kVt220);
constexpr std::uint8_t kRxvt = FamilyBit(TerminalFamily::kRxvt);
constexpr std::uint8_t kLinux = FamilyBit(TerminalFamily::kLinux);
constexpr std::uint8_t kTmux = FamilyBit(TerminalFamily::kTmux);
constexpr std::uint8_t kScreen = FamilyBit(TerminalFamily::kScreen);
constexpr std::uint8_t kEvery = kXterm | kVt220 | kRxvt | kLinux | kTmux | kScreen;
// Shift-F1..F10 sent as F11..F20: rxvt, and the VT220 keyboard as xterm and
// PuTTY lay it out. Shift-F1 and Shift-F2 are then F11 and F12 themselves.
constexpr std::uint8_t kShiftAddsTen = kXterm | kVt220 | kRxvt;

struct SequenceRow {
  std::string_view after_escape;
  std::uint8_t families;
  PcKey key;
};

// A sequence that means the same key wherever it is sent is taken from every
// family, since TERM often names another terminal than the one in use (rxvt's
// users are told to fall back on TERM=xterm; tmux and screen pass on what
// their own terminal sends). Where the families disagree, each has its row.
// clang-format off
constexpr SequenceRow kSequences[] = {
    // Cursor keys, in the normal and the application cursor mode.
    {"[A",    kEvery, Extended(kUp)},
    {"OA",    kEvery, Extended(kUp)},
    {"[B",    kEvery, Extended(kDown)},
    {"OB",    kEvery, Extended(kDown)},
    {"[C",    kEvery, Extended(kRight)},
    {"OC",    kEvery, Extended(kRight)},
    {"[D",    kEvery, Extended(kLeft)},
    {"OD",    kEvery, Extended(kLeft)},
    // Home and End: xterm's, the VT220's Find and Select (the Linux console,
    // tmux and screen send those), and rxvt's.
    {"[H",    kEvery, Extended(kHome)},
    {"OH",    kEvery, Extended(kHome)},
    {"[F",    kEvery, Extended(kEnd)},
    {"OF",    kEvery, Extended(kEnd)},
    {"[1~",   kEvery, Extended(kHome)},
    {"[4~",   kEvery, Extended(kEnd)},
    {"[7~",   kEvery, Extended(kHome)},
    {"[8~",   kEvery, Extended(kEnd)},
    // The VT220's editing keypad: Insert Here, Remove, Prev and Next Screen.
    {"[2~",   kEvery, Extended(kIns)},
    {"[3~",   kEvery, Extended(kDel)},
    {"[5~",   kEvery, Extended(kPgUp)},
    {"[6~",   kEvery, Extended(kPgDn)},
    {"[Z",    kEvery, Extended(kShiftTab)},
    // F1-F4 as the VT100's PF1-PF4 (xterm, VT220, tmux, screen), as rxvt and
    // PuTTY send them, and the Linux console's F1-F5.
    {"OP",    kEvery, Extended(F(1))},
    {"OQ",    kEvery, Extended(F(2))},
    {"OR",    kEvery, Extended(F(3))},
    {"OS",    kEvery, Extended(F(4))},
    {"[11~",  kEvery, Extended(F(1))},
    {"[12~",  kEvery, Extended(F(2))},
    {"[13~",  kEvery, Extended(F(3))},
    {"[14~",  kEvery, Extended(F(4))},
    {"[[A",   kEvery, Extended(F(1))},
    {"[[B",   kEvery, Extended(F(2))},
    {"[[C",   kEvery, Extended(F(3))},
    {"[[D",   kEvery, Extended(F(4))},
    {"[[E",   kEvery, Extended(F(5))},
    // F5-F12 as the VT220's function keys.
    {"[15~",  kEvery, Extended(F(5))},
    {"[17~",  kEvery, Extended(F(6))},
    {"[18~",  kEvery, Extended(F(7))},
    {"[19~",  kEvery, Extended(F(8))},
    {"[20~",  kEvery, Extended(F(9))},
    {"[21~",  kEvery, Extended(F(10))},
    {"[23~",  kEvery, Extended(F(11))},
    {"[24~",  kEvery, Extended(F(12))},
    // F13-F20 are the shifted function keys, ten places on here...
    {"[25~",  kShiftAddsTen, Extended(ShiftF(3))},
    {"[26~",  kShiftAddsTen, Extended(ShiftF(4))},
    {"[28~",  kShiftAddsTen, Extended(ShiftF(5))},
    {"[29~",  kShiftAddsTen, Extended(ShiftF(6))},
    {"[31~",  kShiftAddsTen, Extended(ShiftF(7))},
    {"[32~",  kShiftAddsTen, Extended(ShiftF(8))},
    {"[33~",  kShiftAddsTen, Extended(ShiftF(9))},
    {"[34~",  kShiftAddsTen, Extended(ShiftF(10))},
    // ...and twelve places on in the Linux console's keymaps, which have no
    // strings for Shift-F9 and Shift-F10. tmux and screen are left out: tmux
    // sends modifiers the xterm way, and screen passes on whatever its own
    // terminal sends, which may mean either.
    {"[25~",  kLinux, Extended(ShiftF(1))},
    {"[26~",  kLinux, Extended(ShiftF(2))},
    {"[28~",  kLinux, Extended(ShiftF(3))},
    {"[29~",  kLinux, Extended(ShiftF(4))},
    {"[31~",  kLinux, Extended(ShiftF(5))},
    {"[32~",  kLinux, Extended(ShiftF(6))},
    {"[33~",  kLinux, Extended(ShiftF(7))},
    {"[34~",  kLinux, Extended(ShiftF(8))},
    // rxvt's modified keys: lower-case finals for the cursor keys, and the
    // suffixes $ for Shift, ^ for Ctrl and @ for Ctrl+Shift, where the PC
    // lets Ctrl win. Shift changes no cursor or editing key on the PC.
    {"[a",    kEvery, Extended(kUp)},
    {"[b",    kEvery, Extended(kDown)},
    {"[c",    kEvery, Extended(kRight)},
    {"[d",    kEvery, Extended(kLeft)},
    {"Oa",    kEvery, Extended(kCtrlUp)},
    {"Ob",    kEvery, Extended(kCtrlDown)},
    {"Oc",    kEvery, Extended(kCtrlRight)},
    {"Od",    kEvery, Extended(kCtrlLeft)},
    {"[1$",   kEvery, Extended(kHome)},
    {"[1^",   kEvery, Extended(kCtrlHome)},
    {"[1@",   kEvery, Extended(kCtrlHome)},
    {"[7$",   kEvery, Extended(kHome)},
    {"[7^",   kEvery, Extended(kCtrlHome)},
    {"[7@",   kEvery, Extended(kCtrlHome)},
    {"[4$",   kEvery, Extended(kEnd)},
    {"[4^",   kEvery, Extended(kCtrlEnd)},
    {"[4@",   kEvery, Extended(kCtrlEnd)},
    {"[8$",   kEvery, Extended(kEnd)},
    {"[8^",   kEvery, Extended(kCtrlEnd)},
    {"[8@",   kEvery, Extended(kCtrlEnd)},
    {"[2^",   kEvery, Extended(kCtrlIns)},
    {"[2@",   kEvery, Extended(kCtrlIns)},
    {"[3$",   kEvery, Extended(kDel)},
    {"[3^",   kEvery, Extended(kCtrlDel)},
    {"[3@",   kEvery, Extended(kCtrlDel)},
    {"[5^",   kEvery, Extended(kCtrlPgUp)},
    {"[5@",   kEvery, Extended(kCtrlPgUp)},
    {"[6^",   kEvery, Extended(kCtrlPgDn)},
    {"[6@",   kEvery, Extended(kCtrlPgDn)},
    {"[11^",  kEvery, Extended(CtrlF(1))},
    {"[12^",  kEvery, Extended(CtrlF(2))},
    {"[13^",  kEvery, Extended(CtrlF(3))},
    {"[14^",  kEvery, Extended(CtrlF(4))},
    {"[15^",  kEvery, Extended(CtrlF(5))},
    {"[17^",  kEvery, Extended(CtrlF(6))},
    {"[18^",  kEvery, Extended(CtrlF(7))},
    {"[19^",  kEvery, Extended(CtrlF(8))},
    {"[20^",  kEvery, Extended(CtrlF(9))},
    {"[21^",  kEvery, Extended(CtrlF(10))},
    {"[23^",  kEvery, Extended(CtrlF(11))},
    {"[24^",  kEvery, Extended(CtrlF(12))},
    {"[23$",  kEvery, Extended(ShiftF(11))},
    {"[24$",  kEvery, Extended(ShiftF(12))},
    {"[23@",  kEvery, Extended(CtrlF(11))},
    {"[24@",  kEvery, Extended(CtrlF(12))},
    {"[25^",  kEvery, Extended(CtrlF(3))},
    {"[26^",  kEvery, Extended(CtrlF(4))},
    {"[28^",  kEvery, Extended(CtrlF(5))},
    {"[29^",  kEvery, Extended(CtrlF(6))},
    {"[31^",  kEvery, Extended(CtrlF(7))},
    {"[32^",  kEvery, Extended(CtrlF(8))},
    {"[33^",  kEvery, Extended(CtrlF(9))},
    {"[34^",  kEvery, Extended(CtrlF(10))},
    // The numeric keypad in application mode types its characters.
    {"OM",    kEvery, Char('\r')},
    {"Oj",    kEvery, Char('*')},
    {"Ok",    kEvery, Char('+')},
    {"Ol",    kEvery, Char(',')},
    {"Om",    kEvery, Char('-')},
    {"On",    kEvery, Char('.')},
    {"Oo",    kEvery, Char('/')},
    {"OX",    kEvery, Char('=')},
    {"Op",    kEvery, Char('0')},
    {"Oq",    kEvery, Char('1')},
    {"Or",    kEvery, Char('2')},
    {"Os",    kEvery, Char('3')},
    {"Ot",    kEvery, Char('4')},
    {"Ou",    kEvery, Char('5')},
    {"Ov",    kEvery, Char('6')},
    {"Ow",    kEvery, Char('7')},
    {"Ox",    kEvery, Char('8')},
    {"Oy",    kEvery, Char('9')},
    // Bracketed paste: the markers go, the text between them is typed.
    {"[200~", kEvery, kNoKey},
    {"[201~", kEvery, kNoKey},
};
// clang-format on

// What Shift, Ctrl and Alt make of a key on the PC keyboard.
struct ModifiedForms {
  std::uint8_t plain, shift, ctrl, alt;
};

// clang-format off
constexpr ModifiedForms kModifiedForms[] = {
    {F(1),  ShiftF(1),  CtrlF(1),  AltF(1)},
    {F(2),  ShiftF(2),  CtrlF(2),  AltF(2)},
    {F(3),  ShiftF(3),  CtrlF(3),  AltF(3)},
    {F(4),  ShiftF(4),  CtrlF(4),  AltF(4)},
    {F(5),  ShiftF(5),  CtrlF(5),  AltF(5)},
    {F(6),  ShiftF(6),  CtrlF(6),  AltF(6)},
    {F(7),  ShiftF(7),  CtrlF(7),  AltF(7)},
    {F(8),  ShiftF(8),  CtrlF(8),  AltF(8)},
    {F(9),  ShiftF(9),  CtrlF(9),  AltF(9)},
    {F(10), ShiftF(10), CtrlF(10), AltF(10)},
    {F(11), ShiftF(11), CtrlF(11), AltF(11)},
    {F(12), ShiftF(12), CtrlF(12), AltF(12)},
    {kUp,    kUp,    kCtrlUp,    kAltUp},
    {kDown,  kDown,  kCtrlDown,  kAltDown},
    {kLeft,  kLeft,  kCtrlLeft,  kAltLeft},
    {kRight, kRight, kCtrlRight, kAltRight},
    {kHome,  kHome,  kCtrlHome,  kAltHome},
    {kEnd,   kEnd,   kCtrlEnd,   kAltEnd},
    {kPgUp,  kPgUp,  kCtrlPgUp,  kAltPgUp},
    {kPgDn,  kPgDn,  kCtrlPgDn,  kAltPgDn},
    {kIns,   kIns,   kCtrlIns,   kAltIns},
    {kDel,   kDel,   kCtrlDel,   kAltDel},
};
// clang-format on

// The bits of xterm's modifier parameter, less one.
constexpr int kShiftBit = 1;
constexpr int kAltBit = 2;
constexpr int kCtrlBit = 4;
constexpr int kMetaBit = 8;

// The PC's BIOS looks at Alt first, then Ctrl, then Shift.
std::uint8_t ApplyModifier(std::uint8_t scan, int parameter) {
  const int bits = parameter - 1;
  for (const ModifiedForms& forms : kModifiedForms) {
    if (forms.plain != scan) continue;
    if (bits & (kAltBit | kMetaBit)) return forms.alt;
    if (bits & kCtrlBit) return forms.ctrl;
    if (bits & kShiftBit) return forms.shift;
    return forms.plain;
  }
  return scan;
}

// Alt with a key gives the key's scan code with no character. A terminal sends
// it as ESC and what the key types, shifted or not, so each character is
// listed under the key of the US layout that types it.
struct AltRow {
  std::string_view typed;  // consecutive scan codes from first_scan
  std::uint8_t first_scan;
};

// clang-format off
constexpr AltRow kAltRows[] = {
    {"qwertyuiop", 16}, {"QWERTYUIOP", 16},
    {"asdfghjkl",  30}, {"ASDFGHJKL",  30},
    {"zxcvbnm",    44}, {"ZXCVBNM",    44},
    {"1234567890", 120}, {"!@#$%^&*()", 120},
    {"-=",  130}, {"_+",   130},
    {"[]",   26}, {"{}",    26},
    {";'`",  39}, {":\"~",  39},
    {"\\",   43}, {"|",     43},
    {",./",  51}, {"<>?",   51},
    {"\r",   28}, {"\b",    14}, {"\x7f", 14}, {"\t", 165},
};
// clang-format on

constexpr std::array<std::uint8_t, 128> MakeAltScans() {
  std::array<std::uint8_t, 128> scans{};
  for (const AltRow& row : kAltRows) {
    for (std::size_t i = 0; i < row.typed.size(); ++i) {
      scans[static_cast<unsigned char>(row.typed[i])] =
          static_cast<std::uint8_t>(row.first_scan + i);
    }
  }
  return scans;
}

constexpr std::array<std::uint8_t, 128> kAltScans = MakeAltScans();

std::uint8_t AltScan(std::uint8_t typed) {
  return typed < kAltScans.size() ? kAltScans[typed] : 0;
}

// A character typed beyond ASCII, as its code page 437 byte. The code page
// shows glyphs at the control codes (♪ at 0Dh, ← at 1Bh), but a key with such
// a code is Enter, Esc or an editing key to every reader of keys, so these
// characters, which no PC keyboard types as themselves, are typed as nothing.
void TypeCharacter(int byte, KeySink& sink) {
  if (byte >= 0x20) sink.Key({static_cast<std::uint8_t>(byte), 0});
}

// A key's character as the PC keyboard types it.
PcKey CharacterKey(std::uint8_t b) {
  if (b == 0x7F || b == 0x08) return Char('\b');  // Backspace, whichever the terminal sends
  if (b == 0) return Extended(kNulKey);
  return {b, 0};
}

// A sequence ends at its final byte; rxvt also ends one with $ (Shift).
bool EndsSequence(std::uint8_t b) {
  return (b >= 0x40 && b <= 0x7E) || b == '$';
}

// No key's sequence holds a control character or a byte past ASCII: such a
// byte was typed after a sequence that was cut short.
bool CanContinueSequence(std::uint8_t b) {
  return b >= 0x20 && b < 0x7F;
}

const SequenceRow* FindRow(std::string_view after_escape, TerminalFamily family) {
  const std::uint8_t bit = FamilyBit(family);
  for (const SequenceRow& row : kSequences) {
    if ((row.families & bit) != 0 && row.after_escape == after_escape) return &row;
  }
  return nullptr;
}

bool AllDigits(std::string_view text) {
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// One or two digits: xterm's modifier parameters run from 2 to 16.
bool ParseModifier(std::string_view text, int& modifier) {
  if (text.empty() || text.size() > 2 || !AllDigits(text)) return false;
  modifier = 0;
  for (char c : text) modifier = modifier * 10 + (c - '0');
  return modifier >= 1;
}

// xterm adds modifiers as a second parameter on the key's own sequence, and
// tmux does the same: CSI 1;5A is Ctrl-Up, CSI 15;2~ Shift-F5, CSI 1;2P
// Shift-F1 (whose own sequence is SS3 P). Older xterms put it in SS3: SS3 5 A.
bool FindModified(std::string_view after_escape, TerminalFamily family, PcKey& key) {
  if (after_escape.size() < 3) return false;
  const char introducer = after_escape.front();
  const char final_byte = after_escape.back();
  const std::string_view parameters = after_escape.substr(1, after_escape.size() - 2);
  std::string_view number;
  int modifier = 0;
  if (introducer == 'O') {
    if (!ParseModifier(parameters, modifier)) return false;
  } else {
    const std::size_t semicolon = parameters.find(';');
    if (semicolon == std::string_view::npos) return false;
    number = parameters.substr(0, semicolon);
    if (number.size() > 3 || !AllDigits(number)) return false;
    if (!ParseModifier(parameters.substr(semicolon + 1), modifier)) return false;
  }
  // The sequence without the modifier: ESC [ 1 ; 5 A loses its "1;5", ESC [ 15 ; 2 ~ its ";2".
  char base[8] = {introducer};
  std::size_t length = 1;
  const bool number_is_placeholder = final_byte != '~' && (number.empty() || number == "1");
  if (!number_is_placeholder) {
    for (char c : number) base[length++] = c;
  }
  base[length++] = final_byte;
  const SequenceRow* row = FindRow(std::string_view(base, length), family);
  if (row == nullptr && introducer == '[' && number_is_placeholder) {
    const char single_shift[2] = {'O', final_byte};
    row = FindRow(std::string_view(single_shift, 2), family);
  }
  if (row == nullptr) return false;
  key = row->key;
  if (key.code == 0 && key.scan != 0) key.scan = ApplyModifier(key.scan, modifier);
  return true;
}

// A number of one to three digits.
bool ParseSmallNumber(std::string_view text, int& number) {
  if (text.empty() || text.size() > 3 || !AllDigits(text)) return false;
  number = 0;
  for (char c : text) number = number * 10 + (c - '0');
  return true;
}

// The terminal's report of the cursor's place, CSI row ; column R. A row of
// 1 is left to the keys: xterm's modified F3 is CSI 1 ; modifier R.
bool ParseCursorPlace(std::string_view after_escape, int& row, int& column) {
  if (after_escape.size() < 5 || after_escape.front() != '[' || after_escape.back() != 'R') {
    return false;
  }
  const std::string_view parameters = after_escape.substr(1, after_escape.size() - 2);
  const std::size_t semicolon = parameters.find(';');
  if (semicolon == std::string_view::npos) return false;
  return ParseSmallNumber(parameters.substr(0, semicolon), row) &&
         ParseSmallNumber(parameters.substr(semicolon + 1), column) && row > 1 && column > 0;
}

struct TermName {
  std::string_view prefix;
  TerminalFamily family;
};

constexpr TermName kTermNames[] = {
    {"linux", TerminalFamily::kLinux}, {"rxvt", TerminalFamily::kRxvt},
    {"Eterm", TerminalFamily::kRxvt},  {"screen", TerminalFamily::kScreen},
    {"tmux", TerminalFamily::kTmux},   {"vt100", TerminalFamily::kVt220},
    {"vt102", TerminalFamily::kVt220}, {"vt220", TerminalFamily::kVt220},
    {"vt320", TerminalFamily::kVt220}, {"vt420", TerminalFamily::kVt220},
    {"vt520", TerminalFamily::kVt220},
};

}  // namespace

TerminalFamily FamilyFromTerm(const char* term) {
  if (term == nullptr) return TerminalFamily::kXterm;
  const std::string_view name(term);
  for (const TermName& known : kTermNames) {
    if (name.substr(0, known.prefix.size()) == known.prefix) return known.family;
  }
  return TerminalFamily::kXterm;
}

KeyDecoder::KeyDecoder(TerminalFamily family, int quit_byte, InputCharset charset)
    : family_(family), quit_byte_(quit_byte), charset_(charset) {}

KeyWait KeyDecoder::Wait() const {
  switch (state_) {
    case State::kGround:
      return KeyWait::kNothing;
    case State::kEscape:
      return KeyWait::kEscape;
    case State::kUtf8:
      // A byte that stands for a character of its own is not held long.
      if (charset_ != InputCharset::kUtf8) return KeyWait::kEscape;
      break;
    case State::kLateEscape:
    case State::kSequence:
    case State::kMouse:
      break;
  }
  return KeyWait::kRest;
}

void KeyDecoder::Feed(const std::uint8_t* bytes, std::size_t count, KeySink& sink) {
  for (std::size_t i = 0; i < count; ++i) Take(bytes[i], sink);
}

void KeyDecoder::Timeout(KeySink& sink) {
  if (state_ == State::kEscape) {
    sink.Key(Char(kEsc));
    state_ = State::kLateEscape;
    pending_length_ = 0;
    return;
  }
  Resolve(sink);
}

// The quit character is taken out of the stream wherever it comes, as the
// terminal driver takes it when it makes signals: what it interrupted goes on.
void KeyDecoder::Take(std::uint8_t b, KeySink& sink) {
  if (b == quit_byte_) {
    sink.Break();
    return;
  }
  switch (state_) {
    case State::kGround:
      Ground(b, sink);
      return;
    case State::kEscape:
      AfterEscape(b, sink);
      return;
    case State::kLateEscape:
      AfterLateEscape(b, sink);
      return;
    case State::kSequence:
      InSequence(b, sink);
      return;
    case State::kMouse:
      InMouseReport();
      return;
    case State::kUtf8:
      InUtf8(b, sink);
      return;
  }
}

void KeyDecoder::Ground(std::uint8_t b, KeySink& sink) {
  if (b == kEsc) {
    state_ = State::kEscape;
    pending_[0] = kEsc;
    pending_length_ = 1;
  } else if (b >= 0x80) {
    if (!StartUtf8(b)) OneByteCharacter(b, sink);
  } else {
    sink.Key(CharacterKey(b));
  }
}

void KeyDecoder::AfterEscape(std::uint8_t b, KeySink& sink) {
  if (b == '[' || b == 'O') {
    Append(b);
    state_ = State::kSequence;
    return;
  }
  state_ = State::kGround;
  if (const std::uint8_t scan = AltScan(b); scan != 0) {
    sink.Key(Extended(scan));
    return;
  }
  // ESC before a key with no Alt form was the Esc key, and the byte stands on
  // its own: ESC ESC [ A is Esc, then Up.
  sink.Key(Char(kEsc));
  Ground(b, sink);
}

void KeyDecoder::AfterLateEscape(std::uint8_t b, KeySink& sink) {
  state_ = State::kGround;
  if (b != '[' && b != 'O') {
    Ground(b, sink);
    return;
  }
  pending_[0] = kEsc;
  pending_[1] = b;
  pending_length_ = 2;
  escape_given_ = true;
  state_ = State::kSequence;
}

void KeyDecoder::InSequence(std::uint8_t b, KeySink& sink) {
  if (!CanContinueSequence(b)) {
    Resolve(sink);
    Ground(b, sink);
    return;
  }
  Append(b);
  // An X10 mouse report, ESC [ M and three bytes of any value, is read whole
  // so that none of it is typed.
  if (pending_length_ == 3 && pending_[1] == '[' && b == 'M') {
    state_ = State::kMouse;
    mouse_left_ = 3;
    pending_length_ = 0;
    escape_given_ = false;
    return;
  }
  // The Linux console's F1-F5 are ESC [ [ and a letter.
  const bool console_function_key = pending_length_ == 3 && pending_[1] == '[' && b == '[';
  if (!console_function_key && EndsSequence(b)) FinishSequence(sink);
}

// Unknown sequences are dropped whole, so that none of their bytes is typed.
void KeyDecoder::FinishSequence(KeySink& sink) {
  const std::string_view after_escape(reinterpret_cast<const char*>(pending_ + 1),
                                      static_cast<std::size_t>(pending_length_ - 1));
  state_ = State::kGround;
  pending_length_ = 0;
  escape_given_ = false;
  if (const SequenceRow* row = FindRow(after_escape, family_); row != nullptr) {
    if (IsKey(row->key)) sink.Key(row->key);
    return;
  }
  if (int row = 0, column = 0; ParseCursorPlace(after_escape, row, column)) {
    sink.CursorPlace(row, column);
    return;
  }
  PcKey key;
  if (FindModified(after_escape, family_, key) && IsKey(key)) sink.Key(key);
}

void KeyDecoder::InMouseReport() {
  if (--mouse_left_ == 0) state_ = State::kGround;
}

// ESC alone is the Esc key, and ESC [ or ESC O alone is Alt with that key, or
// the character itself where the Esc key was already given; a longer sequence
// cut short, or a mouse report, is dropped. A UTF-8 character cut short was
// never one: its bytes are characters of their own.
void KeyDecoder::Resolve(KeySink& sink) {
  if (state_ == State::kEscape) sink.Key(Char(kEsc));
  if (state_ == State::kUtf8) ReleaseUtf8Bytes(sink);
  if (state_ == State::kSequence && pending_length_ == 2) {
    sink.Key(escape_given_ ? Char(static_cast<char>(pending_[1])) : Extended(AltScan(pending_[1])));
  }
  state_ = State::kGround;
  pending_length_ = 0;
  escape_given_ = false;
}

// A sequence too long to hold keeps only its start, which lacks the final byte
// that every known sequence ends in, so it is dropped like any unknown one.
void KeyDecoder::Append(std::uint8_t b) {
  if (pending_length_ < static_cast<int>(sizeof pending_)) pending_[pending_length_++] = b;
}

// The well-formed leads and the range of the byte after each (the Unicode
// standard's table of well-formed byte sequences); later bytes are 80-BF.
bool KeyDecoder::StartUtf8(std::uint8_t lead) {
  next_low_ = 0x80;
  next_high_ = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    utf8_left_ = 1;
    code_point_ = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    utf8_left_ = 2;
    code_point_ = lead & 0x0F;
    if (lead == 0xE0) next_low_ = 0xA0;   // no overlong form
    if (lead == 0xED) next_high_ = 0x9F;  // no surrogate
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    utf8_left_ = 3;
    code_point_ = lead & 0x07;
    if (lead == 0xF0) next_low_ = 0x90;   // no overlong form
    if (lead == 0xF4) next_high_ = 0x8F;  // nothing past U+10FFFF
  } else {
    return false;  // a continuation byte out of place, or one that UTF-8 never holds
  }
  utf8_bytes_[0] = lead;
  utf8_length_ = 1;
  state_ = State::kUtf8;
  return true;
}

void KeyDecoder::InUtf8(std::uint8_t b, KeySink& sink) {
  if (b < next_low_ || b > next_high_) {
    // What came so far was not a character; the byte may begin one of its own.
    ReleaseUtf8Bytes(sink);
    Ground(b, sink);
    return;
  }
  utf8_bytes_[utf8_length_++] = b;
  code_point_ = (code_point_ << 6) | (b & 0x3F);
  next_low_ = 0x80;
  next_high_ = 0xBF;
  if (--utf8_left_ > 0) return;
  state_ = State::kGround;
  utf8_length_ = 0;
  TypeCharacter(Cp437FromUnicode(code_point_), sink);
}

// A byte past ASCII that begins no UTF-8 character: a byte of the charset
// itself where it is one byte a character, else a stray byte read as code page
// 437, as the caller of a board most likely meant it.
void KeyDecoder::OneByteCharacter(std::uint8_t b, KeySink& sink) {
  if (charset_ != InputCharset::kLatin1) {
    sink.Key({b, 0});
    return;
  }
  // ISO 8859-1 bytes are their own code points.
  TypeCharacter(Cp437FromUnicode(b), sink);
}

// The bytes held for a character that did not come whole: after the lead,
// each is a continuation byte, which begins nothing.
void KeyDecoder::ReleaseUtf8Bytes(KeySink& sink) {
  state_ = State::kGround;
  for (int i = 0; i < utf8_length_; ++i) OneByteCharacter(utf8_bytes_[i], sink);
  utf8_length_ = 0;
}

}  // namespace quelm

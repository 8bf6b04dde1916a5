#include "platform/drop_file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/ascii_case.h"
#include "platform/cp437.h"
#include "platform/options.h"

namespace quelm {

namespace {

constexpr int kMostLines = 64;

struct Line {
  const char* text = "";
  std::size_t length = 0;
};

// The file's lines with their CR and trailing blanks taken off.
struct Lines {
  Line line[kMostLines];
  int count = 0;

  // Line n, counted from 1; an empty line past the end.
  Line At(int n) const { return n >= 1 && n <= count ? line[n - 1] : Line{}; }
};

void SplitLines(const char* text, std::size_t length, Lines& lines) {
  std::size_t start = 0;
  while (start < length && lines.count < kMostLines) {
    std::size_t end = start;
    while (end < length && text[end] != '\n') ++end;
    std::size_t stop = end;
    while (stop > start && (text[stop - 1] == '\r' || text[stop - 1] == ' ' ||
                            text[stop - 1] == '\t' || text[stop - 1] == '\x1a')) {
      --stop;
    }
    lines.line[lines.count++] = {text + start, stop - start};
    start = end + 1;
  }
}

bool StartsWithNoCase(const Line& line, const char* prefix) {
  const std::size_t n = std::strlen(prefix);
  return line.length >= n && StartsIgnoringCase(line.text, prefix);
}

// A whole decimal number, blanks before it allowed.
bool ReadNumber(const Line& line, long low, long high, int& value) {
  char digits[24];
  std::size_t start = 0;
  while (start < line.length && line.text[start] == ' ') ++start;
  const std::size_t length = line.length - start;
  if (length == 0 || length >= sizeof digits) return false;
  std::memcpy(digits, line.text + start, length);
  digits[length] = '\0';
  char* end = nullptr;
  const long number = std::strtol(digits, &end, 10);
  if (*end != '\0' || number < low || number > high) return false;
  value = static_cast<int>(number);
  return true;
}

// A socket's number, blanks before it allowed.
bool ReadSocket(const Line& line, SocketNumber& socket) {
  std::size_t start = 0;
  while (start < line.length && line.text[start] == ' ') ++start;
  return ReadSocketNumber(line.text + start, line.length - start, socket);
}

bool IsNoHandle(const Line& line) {
  return line.length == 2 && std::memcmp(line.text, "-1", 2) == 0;
}

void CopyAlias(const Line& first, const Line& second, DropFacts& facts) {
  int length = 0;
  auto append = [&](const Line& part) {
    for (std::size_t i = 0; i < part.length && length < kAliasLimit; ++i) {
      facts.alias[length++] = part.text[i];
    }
  };
  append(first);
  if (second.length > 0 && length > 0 && length < kAliasLimit) facts.alias[length++] = ' ';
  append(second);
  facts.alias[length] = '\0';
}

// Windows boards name the file the DOS way too: C:\BBS\TEMP5\DORINFO5.DEF.
const char* BaseName(const char* path) {
  const char* name = path;
  for (const char* p = path; *p != '\0'; ++p) {
    if (*p == '/' || *p == '\\' || *p == ':') name = p + 1;
  }
  return name;
}

// DORINFOx.DEF: x is the node, 1-9 then A-Z for nodes 10 on; DORINFO.DEF has none.
bool DorInfoName(const char* name, int& node) {
  if (!StartsIgnoringCase(name, "DORINFO")) return false;
  const char* rest = name + 7;
  node = 0;
  if (EqualIgnoringCase(rest, ".DEF")) return true;
  // A name that ends at DORINFO has no x, nor anything past its end to read.
  if (rest[0] == '\0' || !EqualIgnoringCase(rest + 1, ".DEF")) return false;
  const char x = rest[0];
  if (x >= '1' && x <= '9')
    node = x - '0';
  else if (x >= 'A' && x <= 'Z')
    node = x - 'A' + 10;
  else if (x >= 'a' && x <= 'z')
    node = x - 'a' + 10;
  else
    return false;
  return true;
}

bool KindFromName(const char* path, DropFileKind& kind, int& node) {
  const char* name = BaseName(path);
  if (EqualIgnoringCase(name, "DOOR32.SYS")) {
    kind = DropFileKind::kDoor32;
    return true;
  }
  if (EqualIgnoringCase(name, "DOOR.SYS")) {
    kind = DropFileKind::kDoorSys;
    return true;
  }
  if (DorInfoName(name, node)) {
    kind = DropFileKind::kDorInfo;
    return true;
  }
  return false;
}

// A file renamed by the sysop is recognised by its first lines.
bool KindFromContents(const Lines& lines, DropFileKind& kind) {
  int number = 0;
  if (StartsWithNoCase(lines.At(1), "COM") && lines.count >= 21) {
    kind = DropFileKind::kDoorSys;
    return true;
  }
  if (StartsWithNoCase(lines.At(4), "COM") && lines.count >= 12) {
    kind = DropFileKind::kDorInfo;
    return true;
  }
  if (ReadNumber(lines.At(1), 0, 5, number) && lines.count >= 11) {
    kind = DropFileKind::kDoor32;
    return true;
  }
  return false;
}

struct Parse {
  const char* path;
  const Lines& lines;
  char* message;
  std::size_t size;

  bool Fail(int line, const char* what) const {
    std::snprintf(message, size, "quelm: drop file %s: line %d (%s) is not valid", path, line,
                  what);
    return false;
  }

  bool Number(int line, const char* what, long low, long high, int& value) const {
    return ReadNumber(lines.At(line), low, high, value) || Fail(line, what);
  }

  bool Enough(int needed, const char* kind) const {
    if (lines.count >= needed) return true;
    std::snprintf(message, size, "quelm: drop file %s: %s needs %d lines, this has %d", path, kind,
                  needed, lines.count);
    return false;
  }
};

constexpr long kMostMinutes = 100000;

// DOOR32.SYS: comm type, handle, baud, board, record, real name, alias,
// security, minutes left, emulation, node.
bool ParseDoor32(const Parse& p, DropFacts& facts) {
  int comm_type = 0;
  SocketNumber handle = kNoSocket;
  if (!p.Enough(11, "DOOR32.SYS") || !p.Number(1, "comm type", 0, 2, comm_type) ||
      !(IsNoHandle(p.lines.At(2)) || ReadSocket(p.lines.At(2), handle) ||
        p.Fail(2, "comm handle")) ||
      !p.Number(9, "time left", 0, kMostMinutes, facts.minutes_left) ||
      !p.Number(11, "node", 0, 65535, facts.node)) {
    return false;
  }
  if (comm_type == 2 && handle != kNoSocket) {
    facts.link = DoorLink::kSocket;
    facts.socket = handle;
  }
  const Line alias = p.lines.At(7);
  CopyAlias(alias.length > 0 ? alias : p.lines.At(6), Line{}, facts);
  return true;
}

// DOOR.SYS line 1: "COMn:", with "STDIO" or "SOCKETfd" behind the colon on
// boards that hand the door a socket.
bool ReadDoorSysPort(const Parse& p, DropFacts& facts) {
  const Line port = p.lines.At(1);
  const char* colon = static_cast<const char*>(std::memchr(port.text, ':', port.length));
  if (!StartsWithNoCase(port, "COM") || colon == nullptr) return p.Fail(1, "COM port");
  const Line rest{colon + 1, port.length - static_cast<std::size_t>(colon + 1 - port.text)};
  if (StartsWithNoCase(rest, "SOCKET")) {
    const Line fd{rest.text + 6, rest.length - 6};
    if (!ReadSocket(fd, facts.socket)) return p.Fail(1, "COM port");
    facts.link = DoorLink::kSocket;
  }
  return true;
}

// DOOR.SYS: port, baud, parity, node, ... user name (10), ... minutes left
// (19), graphics (20), screen length (21), ... alias (36), and 16 lines more.
// Boards that write only the first 21 lines, or no alias, name the caller by
// the real name.
bool ParseDoorSys(const Parse& p, DropFacts& facts) {
  if (!p.Enough(21, "DOOR.SYS") || !ReadDoorSysPort(p, facts) ||
      !p.Number(4, "node", 0, 65535, facts.node) ||
      !p.Number(19, "minutes left", 0, kMostMinutes, facts.minutes_left) ||
      !p.Number(21, "screen length", 0, 999, facts.screen_rows)) {
    return false;
  }
  const Line alias = p.lines.At(36);
  CopyAlias(alias.length > 0 ? alias : p.lines.At(10), Line{}, facts);
  return true;
}

// DORINFOx.DEF: board, sysop's first and last name, port, baud, network,
// caller's first and last name, city, graphics, security, minutes left.
bool ParseDorInfo(const Parse& p, DropFacts& facts) {
  if (!p.Enough(12, "DORINFO") || !p.Number(12, "time left", 0, kMostMinutes, facts.minutes_left)) {
    return false;
  }
  if (!StartsWithNoCase(p.lines.At(4), "COM")) return p.Fail(4, "COM port");
  CopyAlias(p.lines.At(7), p.lines.At(8), facts);
  return true;
}

// The length of the UTF-8 sequence that starts at text, 0 when none does:
// well-formed, shortest form, no surrogate. A sequence cut by the text's end
// counts as cut: `cut` is set and its length returned.
int Utf8SequenceLength(const unsigned char* text, bool& cut) {
  const unsigned char lead = text[0];
  int length = 0;
  if (lead >= 0xC2 && lead <= 0xDF) length = 2;
  if (lead >= 0xE0 && lead <= 0xEF) length = 3;
  if (lead >= 0xF0 && lead <= 0xF4) length = 4;
  if (length == 0) return 0;
  for (int i = 1; i < length; ++i) {
    if (text[i] == '\0') {
      cut = true;
      return i;
    }
    if ((text[i] & 0xC0) != 0x80) return 0;
  }
  const unsigned second = text[1];
  if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0) ||
      (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second >= 0x90)) {
    return 0;
  }
  return length;
}

// The length of the text as UTF-8 without a cut last character; -1 when it
// is not UTF-8, or holds nothing beyond ASCII, not even a cut character.
long Utf8Length(const unsigned char* text) {
  bool beyond_ascii = false;
  long at = 0;
  while (text[at] != '\0') {
    if (text[at] < 0x80) {
      ++at;
      continue;
    }
    bool cut = false;
    const int length = Utf8SequenceLength(text + at, cut);
    if (length == 0) return -1;
    beyond_ascii = true;
    if (cut) break;
    at += length;
  }
  return beyond_ascii ? at : -1;
}

}  // namespace

void AliasText(const char* alias, char* text, std::size_t size) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(alias);
  const long utf8_length = Utf8Length(bytes);
  std::size_t length = 0;
  for (long i = 0; bytes[i] != '\0' && (utf8_length < 0 || i < utf8_length); ++i) {
    char glyph[4];
    const unsigned char byte = bytes[i];
    const bool as_is =
        utf8_length >= 0 ? byte >= 0x20 && byte != 0x7F : byte >= 0x20 && byte < 0x7F;
    const int glyph_length =
        as_is ? (glyph[0] = static_cast<char>(byte), 1) : Cp437ToUtf8(byte, glyph);
    // A character goes whole or not at all.
    if (length + static_cast<std::size_t>(glyph_length) >= size) break;
    std::memcpy(text + length, glyph, static_cast<std::size_t>(glyph_length));
    length += static_cast<std::size_t>(glyph_length);
  }
  if (size > 0) text[length] = '\0';
}

bool ParseDropFile(const char* path, const char* text, std::size_t length, DropFacts& facts,
                   char* message, std::size_t size) {
  Lines lines;
  SplitLines(text, length, lines);
  facts = DropFacts{};
  int name_node = 0;
  DropFileKind kind;
  if (!KindFromName(path, kind, name_node) && !KindFromContents(lines, kind)) {
    std::snprintf(message, size,
                  "quelm: %s is not a DOOR32.SYS, DOOR.SYS or DORINFOx.DEF drop file", path);
    return false;
  }
  const Parse parse{path, lines, message, size};
  facts.kind = kind;
  switch (kind) {
    case DropFileKind::kDoor32:
      return ParseDoor32(parse, facts);
    case DropFileKind::kDoorSys:
      return ParseDoorSys(parse, facts);
    case DropFileKind::kDorInfo:
      facts.node = name_node;
      return ParseDorInfo(parse, facts);
  }
  return false;
}

}  // namespace quelm

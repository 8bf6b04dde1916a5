// The drop file that bulletin-board software writes for a door: who the caller
// is and how to reach them. DOOR32.SYS, DOOR.SYS and DORINFOx.DEF carry the
// same few facts in different places; they are told apart by name, and by
// their contents where the name says nothing.
#pragma once

#include <cstddef>

#include "platform/options.h"

namespace quelm {

enum class DropFileKind { kDoor32, kDoorSys, kDorInfo };

// Where the caller is: on standard input and output, or on an inherited socket.
enum class DoorLink { kStdio, kSocket };

inline constexpr int kAliasLimit = 40;

struct DropFacts {
  DropFileKind kind = DropFileKind::kDoor32;
  DoorLink link = DoorLink::kStdio;
  SocketNumber socket = kNoSocket;
  int node = 0;  // 0: not known
  char alias[kAliasLimit + 1] = {};
  int minutes_left = -1;  // -1: not known
  int screen_rows = 0;    // 0: not known
};

// The largest drop file read; DOOR.SYS, the longest, is well under 2 KB.
inline constexpr std::size_t kDropFileLimit = 8192;

// Reads the drop file's text; `path` gives its name. False, with one line in
// message saying what is wrong, when the text is not a drop file of any kind.
bool ParseDropFile(const char* path, const char* text, std::size_t length, DropFacts& facts,
                   char* message, std::size_t size);

// The alias as text, in UTF-8: a board's drop file holds code page 437, each
// byte one character; a board that writes UTF-8 is believed when every byte
// is (the character that the length limit cut at the end goes). Control
// characters become code page 437's glyphs, so that the text is one line.
void AliasText(const char* alias, char* text, std::size_t size);

// Reads the file at path and parses it; false, with a message, when it cannot
// be read or is not a drop file. Each port reads the file its own way.
bool ReadDropFile(const char* path, DropFacts& facts, char* message, std::size_t size);

}  // namespace quelm

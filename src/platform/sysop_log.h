// The sysop's log: a plain-text file, one line for each thing a sysop needs
// to know of a session that nobody watches: why it would not start, when it
// started and ended and how, each form stored, each start of the sysop's
// program and how that went. A door's standard error is often the caller's
// line or nowhere, so this is where such news goes. Several nodes share the
// file: each line goes to its end in one write. Nothing that happens to the
// log ever stops a session.
#pragma once

#include <cstddef>
#include <initializer_list>

#include "platform/drop_file.h"

namespace quelm {

inline constexpr int kLogPathLimit = 400;
// The alias in UTF-8: each byte of code page 437 is at most three.
inline constexpr int kAliasTextSize = 3 * kAliasLimit + 1;
// A log that has grown past this is moved to NAME.1, over any older one, and
// begun again: two files at most, whatever the years bring.
inline constexpr long kLogSizeLimit = 1024L * 1024L;
// The log's name in the data folder.
inline constexpr char kLogName[] = "quelm.log";

struct SysopLog {
  char path[kLogPathLimit] = {};  // empty: no log
  int node = 0;                   // 0: not known
  char alias[kAliasTextSize] = {};
  // The folder it is in is made when missing: a door's own data folder,
  // which its first answer would make anyway. One named on the command line
  // must be there.
  bool makes_folder = false;
};

// Appends one line: the time (UTC), the node, the caller's alias, and the
// event, its parts one after the other. Safe in a signal handler and in a
// child between fork and exec: no lock, no allocation.
void LogEvent(const SysopLog& log, std::initializer_list<const char*> event);

// The decimal digits of value, for the events.
struct NumberText {
  char text[24];
  explicit NumberText(long value);
};

// The port's part: appends the line to the file in one write, creating the
// file, and, if asked to, the folder it is in when that is missing; a file
// that would grow past limit is first moved to PATH.1. A failure changes
// nothing else.
void AppendToLogFile(const char* path, const char* line, std::size_t length, long limit,
                     bool make_folder);

// The port's part: the log that a hang-up or a crash writes its last line
// to; nullptr for none. It must stay in place while it is set.
void LogAtAbruptEnd(const SysopLog* log);

}  // namespace quelm

// A program of the sysop's, started apart from the session: found once at the
// start, then started with a few arguments and variables and never waited
// for. The caller never sees it, and nothing it does reaches the session: not
// its output, not its end, not its failure. No shell stands between: the
// arguments and variables reach it as they are.
#pragma once

#include <cstddef>

#include "platform/connection.h"
#include "platform/sysop_log.h"

namespace quelm {

inline constexpr int kProgramPathLimit = 1024;
inline constexpr int kDetachedArgumentLimit = 2;
inline constexpr int kDetachedArgumentSize = 1024;
inline constexpr int kDetachedVariableLimit = 3;
inline constexpr int kDetachedVariableSize = 256;
inline constexpr int kDetachedNoteSize = kDetachedArgumentSize + 64;
// A file handed over is copied to a name of its own for each call, numbered
// 001 to 999 in place of its extension.
inline constexpr char kCopyNumberPlace[] = "000";

struct DetachedProgram {
  char path[kProgramPathLimit] = {};  // absolute; empty: none
  // Standard error is the caller's line (or none at all), so the program's
  // output goes nowhere rather than onto the caller's screen.
  bool quiet = true;
  // Where each start, its end and a failure to start are told; nullptr: nowhere.
  const SysopLog* log = nullptr;
};

// One start of a program: the arguments after its name, and the variables,
// NAME=value, that its environment gets over the session's own.
struct DetachedCall {
  const DetachedProgram* program = nullptr;
  int argument_count = 0;
  int variable_count = 0;
  char arguments[kDetachedArgumentLimit][kDetachedArgumentSize] = {};
  char variables[kDetachedVariableLimit][kDetachedVariableSize] = {};
  // The event the log gets first, with or without a program; empty: none.
  char note[kDetachedNoteSize] = {};
  // A file that the program gets as it is at the call: copied, first, to the
  // path of the first argument, whose kCopyNumberPlace at copy_number_at
  // becomes the first number whose name is free. The copy is never written
  // again. Without a copy the program is not started.
  char copy_from[kDetachedArgumentSize] = {};
  int copy_number_at = -1;
};

// Each false, adding nothing, when the call has no room for it.
bool AddArgument(DetachedCall& call, const char* text);
bool AddVariable(DetachedCall& call, const char* name, const char* value);

// Finds the program named on the command line, once, at the start: a name
// with a slash in it is a path, from the current folder when relative; a bare
// name is looked for in the folders of PATH (where PATH is not set, in the
// system's default folders), as execvp would. False, with the reason in
// message, when that is not a file the system can start: not executable, or
// a script whose first line names no interpreter that is there. Also settles
// where its output goes, as SettleOutput does.
bool FindDetachedProgram(const char* name, const Connection& connection, DetachedProgram& program,
                         char* message, std::size_t size);

// Settles where the program's output goes: to standard error, unless that is
// the caller's terminal or connection. Called again once the line is open,
// since a door's line may have fallen back to standard input and output.
void SettleOutput(const Connection& connection, DetachedProgram& program);

// The path from the root, as a program started elsewhere needs it; the path
// as it is when that cannot be had.
void FullPath(const char* path, char* full, std::size_t size);

// Logs the call's note, copies its file, then starts the program and returns
// at once: it runs in a session of its own, without a terminal, standard
// input empty, and outlives the program. The log hears of its start and,
// where the system lets it be watched, of its end.
void StartDetached(DetachedCall& call);

// The call to start should the line be cut under the program, which then
// ends where it stands, or should the program crash; nullptr for none. The
// call must stay in place, and unchanged, as long as it is set.
void StartDetachedAtHangUp(DetachedCall* call);

// The copy's name for each number: path with the place for the number
// filled in; false when number is out of 1 to 999.
bool NumberCopy(char* path, int number_at, int number);

}  // namespace quelm

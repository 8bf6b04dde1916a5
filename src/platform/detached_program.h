// A program of the sysop's, started apart from the session: found once at the
// start, then started with a few arguments and variables and never waited
// for. The caller never sees it, and nothing it does reaches the session: not
// its output, not its end, not its failure. No shell stands between: the
// arguments and variables reach it as they are.
#pragma once

#include <cstddef>

#include "platform/connection.h"

namespace quelm {

inline constexpr int kProgramPathLimit = 1024;
inline constexpr int kDetachedArgumentLimit = 2;
inline constexpr int kDetachedArgumentSize = 1024;
inline constexpr int kDetachedVariableLimit = 3;
inline constexpr int kDetachedVariableSize = 256;

struct DetachedProgram {
  char path[kProgramPathLimit] = {};  // absolute; empty: none
  // Standard error is the caller's line (or none at all), so the program's
  // output goes nowhere rather than onto the caller's screen.
  bool quiet = true;
};

// One start of a program: the arguments after its name, and the variables,
// NAME=value, that its environment gets over the session's own.
struct DetachedCall {
  const DetachedProgram* program = nullptr;
  int argument_count = 0;
  int variable_count = 0;
  char arguments[kDetachedArgumentLimit][kDetachedArgumentSize] = {};
  char variables[kDetachedVariableLimit][kDetachedVariableSize] = {};
};

// Each false, adding nothing, when the call has no room for it.
bool AddArgument(DetachedCall& call, const char* text);
bool AddVariable(DetachedCall& call, const char* name, const char* value);

// Finds the program named on the command line, once, at the start: a name
// with a slash in it is a path, from the current folder when relative; a bare
// name is looked for in the folders of PATH, as a shell would. False, with
// the reason in message, when that is not an executable file. Also settles
// where its output goes: to standard error, unless that is the caller's
// terminal or connection.
bool FindDetachedProgram(const char* name, const Connection& connection, DetachedProgram& program,
                         char* message, std::size_t size);

// The path from the root, as a program started elsewhere needs it; the path
// as it is when that cannot be had.
void FullPath(const char* path, char* full, std::size_t size);

// Starts the program and returns at once: it runs in a session of its own,
// without a terminal, standard input empty, and outlives the program.
void StartDetached(const DetachedCall& call);

// The call to start should the line be cut under the program, which then
// ends where it stands; nullptr for none. The call must stay in place, and
// unchanged, as long as it is set.
void StartDetachedAtHangUp(const DetachedCall* call);

}  // namespace quelm

// The whole program from its command line to its exit code, the same on every
// system: each system's entry point hands it the arguments as UTF-8 and the
// line to the caller that its port gives.
#pragma once

#include "platform/line.h"

namespace quelm {

// Runs the program; returns its exit code. The pictures are looked for in the
// current folder, then the one named on the command line, then
// `installed_pictures`.
int RunFromCommandLine(int argc, const char* const* argv, Line& line,
                       const char* installed_pictures);

}  // namespace quelm

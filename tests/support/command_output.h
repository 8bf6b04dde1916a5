// A command interpreter's child read as the program reads it: waiting on its
// output and on its end, then taking what it typed, to the end.
#pragma once

#include <poll.h>

#include <string>

#include "platform/posix/command_interpreter.h"

namespace quelm::test {

// Everything the child typed, in order; then the child is finished. A child
// that types nothing for ten seconds is finished as it stands.
inline std::string AllCommandOutput(ChildProgram& child) {
  std::string output;
  char block[512];
  for (;;) {
    struct pollfd fds[2] = {{child.output_fd, POLLIN, 0}, {child.end_fd, POLLIN, 0}};
    if (poll(fds, child.end_fd >= 0 ? 2 : 1, 10000) <= 0) break;
    const long n = ReadCommandOutput(child, block, sizeof block);
    if (n == kCommandEnded) break;
    output.append(block, static_cast<std::size_t>(n));
  }
  FinishCommandInterpreter(child);
  return output;
}

}  // namespace quelm::test

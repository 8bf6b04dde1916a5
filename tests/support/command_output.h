// A command interpreter's child read as the program reads it: waiting on its
// output and on its end as the program's line does, then taking what it
// typed, to the end.
#pragma once

#include <gtest/gtest.h>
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
    struct pollfd fds[2];
    const nfds_t count = WatchCommand(child, fds);
    if (count > 0 && poll(fds, count, 10000) <= 0) break;
    if (!CommandReady(child, fds)) {
      ADD_FAILURE() << "a wait found the child's descriptors ready, and CommandReady did not";
      break;
    }
    const long n = ReadCommandOutput(child, block, sizeof block);
    if (n == kCommandEnded) break;
    output.append(block, static_cast<std::size_t>(n));
  }
  FinishCommandInterpreter(child);
  return output;
}

}  // namespace quelm::test

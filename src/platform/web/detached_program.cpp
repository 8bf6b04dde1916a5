// The web page starts no program of the sysop's: there is no sysop's machine
// behind it, only the caller's browser.
#include "platform/detached_program.h"

#include <cstdio>

namespace quelm {

bool FindDetachedProgram(const char*, const Connection&, DetachedProgram& program, char* message,
                         std::size_t size) {
  program = DetachedProgram{};
  std::snprintf(message, size, "not in the web page");
  return false;
}

void FullPath(const char* path, char* full, std::size_t size) {
  std::snprintf(full, size, "%s", path);
}

void SettleOutput(const Connection&, DetachedProgram&) {}

void StartDetached(DetachedCall&) {}

void StartDetachedAtHangUp(DetachedCall*) {}

}  // namespace quelm

// Finds the runtime error message on a screen's text: "Runtime error NNN at
// SSSS:OOOO." with the error number given and any code location.
#pragma once

#include <cctype>
#include <cstdio>
#include <string>
#include <string_view>

namespace quelm::test {

inline bool ContainsRuntimeError(std::string_view screen, int error) {
  char start[32];
  std::snprintf(start, sizeof start, "Runtime error %03d at ", error);
  for (std::size_t at = screen.find(start); at != std::string_view::npos;
       at = screen.find(start, at + 1)) {
    const std::string_view location = screen.substr(at + std::string_view(start).size(), 10);
    bool ok = location.size() == 10 && location[4] == ':' && location[9] == '.';
    for (int i : {0, 1, 2, 3, 5, 6, 7, 8}) {
      ok = ok && std::isxdigit(static_cast<unsigned char>(location[static_cast<std::size_t>(i)])) &&
           !std::islower(static_cast<unsigned char>(location[static_cast<std::size_t>(i)]));
    }
    if (ok) return true;
  }
  return false;
}

}  // namespace quelm::test

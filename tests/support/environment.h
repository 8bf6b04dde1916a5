// Sets and clears the process's environment variables, on every system the
// unit tests run on.
#pragma once

#include <cstdlib>

namespace quelm::test {

inline void SetVariable(const char* name, const char* value) {
#ifdef _WIN32
  _putenv_s(name, value);
#else
  setenv(name, value, 1);
#endif
}

// Windows' C library clears a variable that is set to nothing.
inline void ClearVariable(const char* name) {
#ifdef _WIN32
  _putenv_s(name, "");
#else
  unsetenv(name);
#endif
}

}  // namespace quelm::test

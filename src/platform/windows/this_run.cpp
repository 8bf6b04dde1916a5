/*
 * Asks the system for the process id and for a time's local calendar fields.
 */
#include "platform/this_run.h"

#include <windows.h>

namespace quelm {

long ProcessNumber() {
  return static_cast<long>(GetCurrentProcessId());
}

std::tm LocalTime(std::time_t now) {
  std::tm local{};
  localtime_s(&local, &now);
  return local;
}

}  // namespace quelm

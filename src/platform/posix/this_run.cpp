/*
 * Gets the process id and the local time from POSIX, without localtime's shared buffer.
 */
#include "platform/this_run.h"

#include <unistd.h>

namespace quelm {

long ProcessNumber() {
  return static_cast<long>(getpid());
}

std::tm LocalTime(std::time_t now) {
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

}  // namespace quelm

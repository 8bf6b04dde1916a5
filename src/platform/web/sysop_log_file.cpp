// The web page keeps no log: there is no sysop's machine behind it.
#include "platform/sysop_log.h"

namespace quelm {

void AppendToLogFile(const char*, const char*, std::size_t, long, bool) {}

void LogAtAbruptEnd(const SysopLog*) {}

}  // namespace quelm

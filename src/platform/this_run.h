// What the system tells of this run of the program, for the stamp that the
// form files carry.
#pragma once

#include <ctime>

namespace quelm {

// The system's number for the program's process.
long ProcessNumber();
// The local time that `now` stands for; all zero when the system cannot tell.
std::tm LocalTime(std::time_t now);

}  // namespace quelm

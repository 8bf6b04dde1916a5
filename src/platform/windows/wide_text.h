// The program's text is UTF-8 throughout; the system's calls take UTF-16.
// These convert between the two into buffers of the caller's, so that no
// conversion allocates.
#pragma once

#include <cstddef>

namespace quelm {

// Paths as the wide calls take them; longer ones are refused.
inline constexpr int kWidePathLimit = 4096;

// The UTF-8 text as UTF-16, terminated; false when it does not fit or is not
// well-formed UTF-8.
bool Widen(const char* text, wchar_t* wide, int capacity);

// The UTF-16 text as UTF-8, terminated: how many bytes, 0 when it does not
// fit (or is empty).
int Narrow(const wchar_t* wide, int length, char* text, int capacity);

}  // namespace quelm

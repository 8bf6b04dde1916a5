/*
 * Wraps the system's two conversion calls, one for each direction.
 */
#include "platform/windows/wide_text.h"

#include <windows.h>

namespace quelm {

bool Widen(const char* text, wchar_t* wide, int capacity) {
  // The length of -1 converts the terminator too, so empty text gives 1, not the 0 of a failure.
  const int written = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, wide, capacity);
  return written > 0;
}

int Narrow(const wchar_t* wide, int length, char* text, int capacity) {
  if (capacity <= 0) return 0;
  // The system call refuses a length of 0, so empty text goes round it.
  const int written = length == 0 ? 0
                                  : WideCharToMultiByte(CP_UTF8, 0, wide, length, text,
                                                        capacity - 1, nullptr, nullptr);
  text[written] = '\0';
  return written;
}

}  // namespace quelm

#include "platform/code_address.h"

#include <windows.h>

// The linker's name for the start of the program's own image.
extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace quelm {

std::uintptr_t CodeOffset(const void* address) {
  return reinterpret_cast<std::uintptr_t>(address) - reinterpret_cast<std::uintptr_t>(&__ImageBase);
}

}  // namespace quelm

/*
 * Turns a code address into its distance from the start of the loaded image, or returns it
 * unchanged where dladdr finds no image.
 */
#include "platform/code_address.h"

#if defined(__ELF__)
extern "C" char __executable_start;
#else
#include <dlfcn.h>
#endif

namespace quelm {

std::uintptr_t CodeOffset(const void* address) {
  const auto at = reinterpret_cast<std::uintptr_t>(address);
#if defined(__ELF__)
  return at - reinterpret_cast<std::uintptr_t>(&__executable_start);
#else
  Dl_info info{};
  if (dladdr(address, &info) == 0) return at;
  return at - reinterpret_cast<std::uintptr_t>(info.dli_fbase);
#endif
}

}  // namespace quelm

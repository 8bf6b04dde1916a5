// Where in the program a failing call stands, for the runtime error message.
#pragma once

#include <cstdint>

namespace quelm {

// The address's offset from the program's load base, so that addr2line finds
// it in the same build.
std::uintptr_t CodeOffset(const void* address);

}  // namespace quelm

// The offset of the call that is running the current function.
#define QUELM_CALLER_OFFSET() ::quelm::CodeOffset(__builtin_return_address(0))

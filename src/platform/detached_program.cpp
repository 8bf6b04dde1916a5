#include "platform/detached_program.h"

#include <cstring>
#include <initializer_list>

namespace quelm {

namespace {

// Writes the parts one after the other, ended by a NUL; false, writing
// nothing, when they do not fit.
bool Put(char* slot, std::size_t size, std::initializer_list<const char*> parts) {
  std::size_t length = 0;
  for (const char* part : parts) length += std::strlen(part);
  if (length >= size) return false;
  for (const char* part : parts) {
    const std::size_t part_length = std::strlen(part);
    std::memcpy(slot, part, part_length);
    slot += part_length;
  }
  *slot = '\0';
  return true;
}

}  // namespace

bool AddArgument(DetachedCall& call, const char* text) {
  if (call.argument_count == kDetachedArgumentLimit) return false;
  if (!Put(call.arguments[call.argument_count], kDetachedArgumentSize, {text})) return false;
  ++call.argument_count;
  return true;
}

bool AddVariable(DetachedCall& call, const char* name, const char* value) {
  if (call.variable_count == kDetachedVariableLimit) return false;
  if (!Put(call.variables[call.variable_count], kDetachedVariableSize, {name, "=", value})) {
    return false;
  }
  ++call.variable_count;
  return true;
}

bool NumberCopy(char* path, int number_at, int number) {
  if (number < 1 || number > 999 || number_at < 0) return false;
  path[number_at] = static_cast<char>('0' + number / 100);
  path[number_at + 1] = static_cast<char>('0' + number / 10 % 10);
  path[number_at + 2] = static_cast<char>('0' + number % 10);
  return true;
}

}  // namespace quelm

// The few system calls that the picture's child makes, made directly where the
// system allows it, so that they write no memory but their own arguments: not
// errno, nor anything else of the C library's. A child that shares the
// program's memory (see command_interpreter.cpp) may then call them while the
// program runs on. Each returns what the kernel returns: a negative error
// number on failure. Elsewhere they go through the C library.
#pragma once

#if defined(__linux__) && defined(__x86_64__)
#define QUELM_RAW_CALLS 1
#else
#define QUELM_RAW_CALLS 0
#endif

#include <fcntl.h>
#include <unistd.h>
#if QUELM_RAW_CALLS
#include <sys/syscall.h>
#endif

#include <cerrno>
#include <cstddef>

namespace quelm::raw {

#if QUELM_RAW_CALLS

inline long Call(long number, long a = 0, long b = 0, long c = 0, long d = 0) {
  long result;
  register long r10 asm("r10") = d;
  asm volatile("syscall"
               : "=a"(result)
               : "a"(number), "D"(a), "S"(b), "d"(c), "r"(r10)
               : "rcx", "r11", "memory");
  return result;
}

inline long OpenForReading(const char* path) {
  return Call(SYS_openat, AT_FDCWD, reinterpret_cast<long>(path), O_RDONLY | O_CLOEXEC | O_NOCTTY);
}
inline long Read(int fd, void* bytes, std::size_t count) {
  return Call(SYS_read, fd, reinterpret_cast<long>(bytes), static_cast<long>(count));
}
inline long Write(int fd, const void* bytes, std::size_t count) {
  return Call(SYS_write, fd, reinterpret_cast<long>(bytes), static_cast<long>(count));
}
inline long Close(int fd) {
  return Call(SYS_close, fd);
}

#else

inline long Result(long value) {
  return value < 0 ? -errno : value;
}
inline long OpenForReading(const char* path) {
  return Result(open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY));
}
inline long Read(int fd, void* bytes, std::size_t count) {
  return Result(read(fd, bytes, count));
}
inline long Write(int fd, const void* bytes, std::size_t count) {
  return Result(write(fd, bytes, count));
}
inline long Close(int fd) {
  return Result(close(fd));
}

#endif

}  // namespace quelm::raw

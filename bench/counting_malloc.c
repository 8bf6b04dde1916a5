/* Linked into a bench-only copy of the program, built and linked exactly as
   the shipped one is (static), in place of the C library's allocator: every
   malloc, calloc, realloc and aligned allocation is counted, from the first
   one before main to the last one at exit, and the count is written to the
   file that QUELM_MALLOC_COUNT names when the process ends normally. Memory
   comes from one reserved mapping and is never reused: only the count is of
   interest. A child that leaves by _exit writes nothing, so what a picture's
   child allocates is not in the count. */
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

enum { kHeader = 16 };

static char* g_arena;
static size_t g_used;
static const size_t g_reserved = (size_t)1 << 32;
static unsigned long g_allocations;

static void* Take(size_t size, size_t alignment) {
  if (g_arena == NULL) {
    void* arena = mmap(NULL, g_reserved, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (arena == MAP_FAILED) return NULL;
    g_arena = arena;
  }
  if (alignment < kHeader) alignment = kHeader;
  size_t at = (g_used + kHeader + alignment - 1) & ~(alignment - 1);
  if (size > g_reserved || at + size > g_reserved) {
    errno = ENOMEM;
    return NULL;
  }
  g_used = at + size;
  memcpy(g_arena + at - sizeof size, &size, sizeof size);
  ++g_allocations;
  return g_arena + at;
}

static size_t SizeOf(void* block) {
  size_t size;
  memcpy(&size, (char*)block - sizeof size, sizeof size);
  return size;
}

void* malloc(size_t size) { return Take(size, kHeader); }
void free(void* block) { (void)block; }
void* calloc(size_t count, size_t size) {
  if (size != 0 && count > SIZE_MAX / size) return NULL;
  return Take(count * size, kHeader); /* the mapping is zero and never reused */
}
void* realloc(void* old, size_t size) {
  void* block = Take(size, kHeader);
  if (block != NULL && old != NULL) {
    size_t old_size = SizeOf(old);
    memcpy(block, old, old_size < size ? old_size : size);
  }
  return block;
}
void* memalign(size_t alignment, size_t size) { return Take(size, alignment); }
void* aligned_alloc(size_t alignment, size_t size) { return Take(size, alignment); }
int posix_memalign(void** out, size_t alignment, size_t size) {
  *out = Take(size, alignment);
  return *out ? 0 : ENOMEM;
}
void* valloc(size_t size) { return Take(size, 4096); }
void* pvalloc(size_t size) { return Take((size + 4095) & ~(size_t)4095, 4096); }
size_t malloc_usable_size(void* block) { return block ? SizeOf(block) : 0; }

__attribute__((destructor)) static void WriteCount(void) {
  const char* path = getenv("QUELM_MALLOC_COUNT");
  if (path == NULL) return;
  int fd = open(path, O_WRONLY | O_CREAT | O_APPEND, 0600);
  if (fd < 0) return;
  char text[64];
  int n = snprintf(text, sizeof text, "%lu\n", g_allocations);
  if (write(fd, text, (size_t)n) != n) {
  }
  close(fd);
}

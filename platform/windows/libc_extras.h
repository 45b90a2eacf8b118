// What the Windows C library lacks of the C library the programs are written to,
// given to every Windows compilation (the build adds it with -include).
#pragma once
#include <limits.h>
#include <string.h>
#include <sys/types.h>

// The signal set type of the POSIX names (the console layer's signal block holds one).
#ifndef _POSIX
typedef _sigset_t sigset_t;
#endif

// A path in UTF-8 may take up to three bytes for each of the 32767 UTF-16 units a
// wide Windows path holds; 4096 bytes, as on Linux, are ample for the programs' files.
#undef PATH_MAX
#define PATH_MAX 4096

// A wipe the compiler may not drop as a dead store.
static inline void explicit_bzero(void* p, size_t n) {
  volatile unsigned char* q = static_cast<volatile unsigned char*>(p);
  while (n--) *q++ = 0;
}

// The first place of needle in haystack, or null.
static inline void* memmem(const void* haystack, size_t n, const void* needle, size_t m) {
  const unsigned char* h = static_cast<const unsigned char*>(haystack);
  if (m == 0) return const_cast<unsigned char*>(h);
  for (size_t i = 0; m <= n && i <= n - m; i++)
    if (h[i] == *static_cast<const unsigned char*>(needle) && memcmp(h + i, needle, m) == 0)
      return const_cast<unsigned char*>(h + i);
  return nullptr;
}

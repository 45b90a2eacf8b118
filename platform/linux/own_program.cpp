// The running program's own file, as the kernel names it.
#include "platform/own_program.h"

#include <fcntl.h>
#include <unistd.h>

int ownProgramPath(char* out, size_t cap) {
  if (cap == 0) return -1;
  ssize_t n = readlink("/proc/self/exe", out, cap - 1);
  if (n <= 0) return -1;
  out[n] = 0;
  return 0;
}

int openOwnProgram(void) { return open("/proc/self/exe", O_RDONLY | O_CLOEXEC); }

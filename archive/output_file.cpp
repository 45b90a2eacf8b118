#include <sys/random.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "archive/commands.h"
#include "console/dos_file.h"
#include "console/terminal.h"

int createOutputFile(const char* name) {
  // No signal may fall between the creation and the note that removes the file.
  sigset_t block, old;
  sigemptyset(&block);
  const int fatal[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
  for (int s : fatal) sigaddset(&block, s);
  sigprocmask(SIG_BLOCK, &block, &old);
  int fd = dosCreate(name);
  if (fd >= 0) termSetPendingRemoval(name);
  int saved = errno;
  sigprocmask(SIG_SETMASK, &old, nullptr);
  errno = saved;
  return fd;
}

void keepOutputFile(void) { termSetPendingRemoval(nullptr); }

namespace {

uint8_t drawByte(void) {
  uint8_t b;
  if (getrandom(&b, 1, 0) == 1) return b;
  return uint8_t(rand());  // the clock-seeded generator, should the kernel's fail
}

}  // namespace

uint32_t drawSalt(void) {
  uint32_t b0 = drawByte(), b1 = drawByte(), b2 = drawByte(), b3 = drawByte();
  return b0 | b1 << 8 | b2 << 16 | b3 << 24;
}

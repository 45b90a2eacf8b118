#include <cerrno>
#include <cstdlib>

#include "archive/commands.h"
#include "console/dos_file.h"
#include "console/random_source.h"
#include "console/terminal.h"

namespace {

// No signal may fall between a change of the file's name and the note of what to
// remove at exit.
struct SignalBlock {
  SignalBlock() { termHoldSignals(); }
  ~SignalBlock() { termReleaseSignals(); }
};

}  // namespace

int createOutputFile(const char* name, bool ownerOnly, DosNewFile* file) {
  SignalBlock b;
  int fd = dosCreateNew(name, ownerOnly ? 0600 : 0666, file);
  if (fd < 0) return -1;
  if (file->temp[0]) termSetPendingRemoval(file->temp);
  // Exactly owner-only, whatever the umask leaves.
  if (ownerOnly && dosSetOwnerOnly(fd) != 0) {
    int saved = errno;
    discardOutputFile(file);
    errno = saved;
    return -1;
  }
  return fd;
}

int linkOutputFile(DosNewFile* file) {
  SignalBlock b;
  if (dosLinkNew(file) != 0) return -1;
  termSetPendingRemoval(nullptr);
  return 0;
}

void discardOutputFile(DosNewFile* file) {
  SignalBlock b;
  dosDiscardNew(file);
  termSetPendingRemoval(nullptr);
}

namespace {

uint8_t drawByte(void) {
  uint8_t b;
  if (systemRandom(&b, 1) == 0) return b;
  return uint8_t(rand());  // the clock-seeded generator, should the kernel's fail
}

}  // namespace

uint32_t drawSalt(void) {
  uint32_t b0 = drawByte(), b1 = drawByte(), b2 = drawByte(), b3 = drawByte();
  return b0 | b1 << 8 | b2 << 16 | b3 << 24;
}

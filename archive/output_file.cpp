#include <cerrno>
#include <cstdlib>

#include "archive/commands.h"
#include "platform/dos_file.h"
#include "platform/random_source.h"
#include "platform/terminal.h"

int createOutputFile(const char* name, bool ownerOnly, DosNewFile* file) {
  FatalSignalBlock b;
  int fd = dosCreateNew(name, ownerOnly ? 0600 : 0666, file);
  if (fd < 0) return -1;
  if (file->temp[0]) termSetPendingRemoval(file->temp, fd);
  // Exactly owner-only, whatever the umask leaves. A file system without modes (FAT
  // through FUSE answers ENOSYS) keeps its own, and the caller warns.
  if (ownerOnly && dosSetOwnerOnly(fd) != 0) {
    if (errno == ENOSYS || errno == EPERM || errno == EOPNOTSUPP) {
      file->modeRefused = true;
      return fd;
    }
    int saved = errno;
    discardOutputFile(file);
    errno = saved;
    return -1;
  }
  return fd;
}

int linkOutputFile(DosNewFile* file) {
  FatalSignalBlock b;
  if (dosLinkNew(file) != 0) return -1;
  termSetPendingRemoval(nullptr);
  return 0;
}

void discardOutputFile(DosNewFile* file) {
  FatalSignalBlock b;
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

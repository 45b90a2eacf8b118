#include "platform/output_file.h"

#include <cerrno>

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

int publishOutputFile(DosNewFile* file) {
  FatalSignalBlock b;
  if (dosPublishNew(file) != 0) return -1;
  termSetPendingRemoval(nullptr);
  return 0;
}

void discardOutputFile(DosNewFile* file) {
  FatalSignalBlock b;
  dosDiscardNew(file);
  termSetPendingRemoval(nullptr);
}

/*
 * Opens whichever of descriptors 0 to 2 are closed, so that a file opened later cannot take one of
 * their numbers.
 */
#include "platform/std_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {

// An fcntl error other than EBADF still counts as open.
bool isOpen(int fd) { return fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

// Opens path onto exactly fd, the lowest closed one.
bool openOnto(int fd, const char* path, int flags) {
  int got = open(path, flags | O_NOCTTY);
  if (got == fd) return true;
  if (got >= 0) {
    int moved = dup2(got, fd);
    close(got);
    return moved == fd;
  }
  return false;
}

}  // namespace

int ensureStandardStreams(StdStreamsKeys keys) {
  int result = 0;
  // Going upwards matters: open returns the lowest free number, so each gap is filled directly.
  for (int fd = 0; fd <= 2; fd++) {
    if (isOpen(fd)) continue;
    if (fd == 0 && keys == STREAMS_KEYS_FROM_TERMINAL && isOpen(1) && isatty(1)) {
      const char* tty = ttyname(1);
      if (tty && openOnto(0, tty, O_RDWR)) continue;
    }
    if (!openOnto(fd, "/dev/null", O_RDWR)) result = -1;
  }
  return result;
}

// One record for every back end: the signal and console-event handlers read it, so it
// is a fixed buffer and flags, set in an order that a handler never sees half-written.
#include "platform/pending_removal.h"

#include <csignal>
#include <cstring>

#include "platform/terminal.h"

namespace {

char gPendingRemoval[4096];
volatile sig_atomic_t gHavePendingRemoval = 0;
volatile sig_atomic_t gPendingRemovalFd = -1;

}  // namespace

const char* takePendingRemoval(int* fd) {
  *fd = -1;
  if (!gHavePendingRemoval) return nullptr;
  gHavePendingRemoval = 0;
  *fd = gPendingRemovalFd;
  gPendingRemovalFd = -1;
  return gPendingRemoval;
}

void termSetPendingRemoval(const char* path, int fd) {
  gHavePendingRemoval = 0;
  gPendingRemovalFd = -1;
  if (!path) return;
  size_t n = strlen(path);
  if (n >= sizeof gPendingRemoval) return;
  memcpy(gPendingRemoval, path, n + 1);
  gPendingRemovalFd = fd;
  gHavePendingRemoval = 1;
}

// One fixed list of restorers for every back end: the signal and console-event handlers
// read it, so it is plain slots of function pointers, never allocated.
#include "platform/restorer_list.h"

#include <csignal>

#include "platform/terminal.h"

namespace {

constexpr int kMaxRestorers = 8;
void (*volatile gRestorers[kMaxRestorers])(void);
volatile sig_atomic_t gRestorerCount = 0;

}  // namespace

void runRegisteredRestorers(void) {
  for (int i = gRestorerCount - 1; i >= 0; i--)
    if (gRestorers[i]) gRestorers[i]();
}

void termAddRestorer(void (*fn)(void)) {
  for (int i = 0; i < gRestorerCount; i++)
    if (gRestorers[i] == fn) return;
  // A slot given up by termRemoveRestorer is taken again (one per print job otherwise).
  for (int i = 0; i < gRestorerCount; i++)
    if (!gRestorers[i]) {
      gRestorers[i] = fn;
      return;
    }
  if (gRestorerCount < kMaxRestorers) {
    gRestorers[gRestorerCount] = fn;
    gRestorerCount = gRestorerCount + 1;
  }
}

void termRemoveRestorer(void (*fn)(void)) {
  for (int i = 0; i < gRestorerCount; i++)
    if (gRestorers[i] == fn) gRestorers[i] = nullptr;
}

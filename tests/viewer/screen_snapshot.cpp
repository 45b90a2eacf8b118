/*
 * Filters the key queue of a command under test. The marker key copies the video memory and is
 * swallowed; every other key goes to the chained filter, and the shot functions read the copy
 * afterwards.
 */
#include "screen_snapshot.h"

#include <cstring>

#include "platform/screen.h"

namespace {

std::vector<ScreenCell> gShot;
std::vector<uint16_t> gQueue;
bool (*gNext)(uint16_t) = nullptr;

bool takeOrSnap(uint16_t key) {
  if (key == kSnapshotKey) {
    // Copies all kScreenMaxRows rows, whatever the current row count.
    gShot.assign(screenMemory(), screenMemory() + kScreenMaxRows * kScreenCols);
    return false;
  }
  return gNext ? gNext(key) : true;
}

// Coordinates count from 1, so (1, 2) is cell kScreenCols.
size_t cellIndex(int x, int y) { return size_t((y - 1) * kScreenCols + (x - 1)); }

}  // namespace

void snapshotKeys(bool (*next)(uint16_t)) {
  gNext = next;
  keysSetFilterHook(takeOrSnap);
}

void stopSnapshots(void) {
  keysSetFilterHook(nullptr);
  gNext = nullptr;
}

bool haveSnapshot(void) { return !gShot.empty(); }
void clearSnapshot(void) { gShot.clear(); }

uint8_t shotChar(int x, int y) { return gShot.empty() ? 0 : cellCp437(gShot[cellIndex(x, y)]); }
uint8_t shotAttr(int x, int y) { return gShot.empty() ? 0 : gShot[cellIndex(x, y)].attr; }

std::string shotRow(int y, int from, int to) {
  std::string s;
  for (int x = from; x <= to; x++) s += char(shotChar(x, y));
  return s;
}

void queueKeys(const std::vector<uint16_t>& keys) {
  gQueue = keys;
  keysUseQueue(gQueue.data(), int(gQueue.size()));
}

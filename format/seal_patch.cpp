// Kept apart from seal.cpp so that the marker constant is linked only into vrn-pkg:
// a second copy of the marker inside a sealed program would make its record ambiguous.
#include <cstddef>
#include <cstring>

#include "format/le.h"
#include "format/seal.h"

int64_t findSealRecord(const uint8_t* image, size_t n) {
  int64_t found = -1;
  if (n < kSealRecordSize) return -1;
  for (size_t i = 0; i + kSealRecordSize <= n; i++) {
    if (image[i] == uint8_t(kSealMarker[0]) && memcmp(image + i, kSealMarker, sizeof kSealMarker) == 0) {
      if (found >= 0) return -1;
      found = int64_t(i);
    }
  }
  return found;
}

void patchSealRecord(uint8_t* image, int64_t offset, uint32_t documentOffset, int32_t vrnSum, int32_t docSum) {
  uint8_t* rec = image + offset;
  writeLe32(rec + offsetof(SealRecord, documentOffset), documentOffset);
  writeLe32(rec + offsetof(SealRecord, expectedVrnSum), uint32_t(vrnSum));
  writeLe32(rec + offsetof(SealRecord, expectedDocSum), uint32_t(docSum));
  writeLe32(rec + offsetof(SealRecord, reserved), 0);
}

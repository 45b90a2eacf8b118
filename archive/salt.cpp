#include "archive/salt.h"

#include <cstdlib>

#include "platform/random_source.h"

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

// Offsets and line numbers are 32-bit signed and wrap like the machine's registers; a
// damaged header can push them to the edges, so the arithmetic must not overflow.
#pragma once
#include <cstdint>

inline int32_t add32(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
inline int32_t sub32(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
// Truncating division that survives INT32_MIN / -1 and a zero divisor.
inline int32_t div32(int32_t a, int32_t b) {
  if (b == 0) return 0;
  if (b == -1) return sub32(0, a);
  return a / b;
}

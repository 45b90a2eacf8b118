/*
 * Fills the caller's buffer from the system's preferred random generator; 0 means success, -1
 * failure.
 */
#include <windows.h>
// After windows.h, which it needs.
#include <bcrypt.h>

#include "platform/random_source.h"

int systemRandom(void* out, size_t n) {
  NTSTATUS s = BCryptGenRandom(nullptr, static_cast<PUCHAR>(out), ULONG(n), BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  return s == 0 ? 0 : -1;
}

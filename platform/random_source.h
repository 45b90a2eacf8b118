// The system's random source, for what must never repeat by accident (an archive's salt).
#pragma once
#include <cstddef>

// Fills out with n random bytes. 0, or -1 when the source gave none.
int systemRandom(void* out, size_t n);

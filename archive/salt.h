// The archive's salt: four bytes of the system's random source (the clock-seeded
// generator should it fail), drawn one after the other, as a little-endian word.
#pragma once
#include <cstdint>

uint32_t drawSalt(void);

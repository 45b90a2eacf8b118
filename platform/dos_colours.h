// DOS colour numbers on a terminal, for the line console and the screen renderer.
#pragma once
#include <cstdint>

// DOS numbers colours blue-green-red from bit 0; ANSI numbers them red-green-blue.
inline constexpr uint8_t kDosToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// ANSI colour number (0-7) of a DOS colour's low three bits.
inline int dosColorToAnsi(int dosColor) { return kDosToAnsi[dosColor & 7]; }

// One line typed at a screen position, each accepted character shown as the mask.
#pragma once
#include <cstdint>

inline constexpr char kPasswordMask = char(0xFE);

// buffer: maxLen + 1 bytes, zero-filled by the caller. 0 on Enter (the buffer holds
// what was typed), -1 on Esc.
int16_t readMaskedLine(int column, int row, int maxLen, char* buffer);

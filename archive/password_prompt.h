// The password of E and D: asked after its prompt and typed at the cursor, every
// accepted character shown as the mask.
#pragma once
#include <cstdint>

inline constexpr char kPasswordMask = char(0xFE);

// One line typed at a screen position. buffer: maxLen + 1 bytes, zero-filled by the
// caller. 0 on Enter (the buffer holds what was typed), -1 on Esc.
int16_t readMaskedLine(int column, int row, int maxLen, char* buffer);

// Prints the prompt and reads the password (at most kMaxPassword characters) after it,
// the cursor shown while it is typed. 0 on Enter, -1 on Esc (the cursor stays shown).
int askPassword(const char* prompt, char* buffer);

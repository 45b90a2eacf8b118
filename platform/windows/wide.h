// UTF-8 <-> UTF-16 for the Windows back end: every name the programs hold is UTF-8
// (code page 437 names converted as on Linux), every name Windows takes is UTF-16.
#pragma once
#include <cstddef>

// Converts a zero-terminated UTF-8 string into out (cap wide characters, always
// terminated). 0, or -1 when it does not fit or is not UTF-8.
int utf8ToWide(const char* utf8, wchar_t* out, size_t cap);
// The reverse; 0 or -1.
int wideToUtf8(const wchar_t* wide, char* out, size_t cap);

// Wide paths hold up to 32767 characters.
inline constexpr size_t kWidePathMax = 32768;

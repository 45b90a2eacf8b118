#include <windows.h>

#include "platform/windows/wide.h"

int utf8ToWide(const char* utf8, wchar_t* out, size_t cap) {
  if (cap == 0) return -1;
  int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, out, int(cap));
  if (n <= 0) {
    out[0] = 0;
    return -1;
  }
  return 0;
}

int wideToUtf8(const wchar_t* wide, char* out, size_t cap) {
  if (cap == 0) return -1;
  int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, out, int(cap), nullptr, nullptr);
  if (n <= 0) {
    out[0] = 0;
    return -1;
  }
  return 0;
}

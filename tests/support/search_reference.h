// The viewer's text search the plain way, window by window: the reference that the
// tests and the fuzz target hold the fast findText to, bit for bit. Header only: a
// binary that includes it links the viewer's store.
#pragma once
#include <cstdint>
#include <cstring>

#include "viewer/screen/viewer_state.h"
#include "viewer/store/doc_reader.h"
#include "viewer/store/page_geometry.h"

// The offset of the first occurrence of the lower-case `text` in the first 4000-byte
// window from `from` that holds one (each window reaching len - 1 bytes into the next,
// capitals A-Z matching, a zero byte ending the window's searched part), or -1.
inline int32_t findTextReference(int32_t from, int32_t end, const char* text) {
  static uint8_t window[kPageWindow + kMaxSearchText + 1];
  const int32_t len = int32_t(strnlen(text, kMaxSearchText + 1));
  if (len < 1 || len > kMaxSearchText) return -1;
  for (int64_t at = from; at < end; at += kPageWindow) {
    memset(window, 0, sizeof window);
    int64_t count = int64_t(end) - at < kPageWindow + len - 1 ? int64_t(end) - at : kPageWindow + len - 1;
    readTextAt(int32_t(at), int32_t(count), window);
    for (uint8_t* c = window; *c; c++)
      if (*c >= 'A' && *c <= 'Z') *c = uint8_t(*c + 32);
    const char* hit = strstr(reinterpret_cast<const char*>(window), text);
    if (hit) return int32_t(at + (hit - reinterpret_cast<const char*>(window)));
  }
  return -1;
}

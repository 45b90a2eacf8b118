// DOS path and name rules, the same on every host.
#include <climits>
#include <cstring>

#include "platform/dos_file.h"

namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Copies at most `limit` bytes of [from, from + n) and terminates.
void copyCut(char* dst, size_t limit, const char* from, size_t n) {
  if (n > limit) n = limit;
  memcpy(dst, from, n);
  dst[n] = 0;
}

}  // namespace

void splitDosPath(const char* path, DosPathParts* out) {
  memset(out, 0, sizeof *out);
  const char* p = path;
  if (isAsciiLetter(p[0]) && p[1] == ':') {
    copyCut(out->drive, 2, p, 2);
    p += 2;
  }
  const char* lastSep = nullptr;
  for (const char* q = p; *q; q++)
    if (isSeparator(*q)) lastSep = q;
  const char* file = lastSep ? lastSep + 1 : p;
  // "." and ".." name directories, not a file with an extension.
  if (strcmp(file, ".") == 0 || strcmp(file, "..") == 0) {
    copyCut(out->dir, 65, p, strlen(p));
    return;
  }
  copyCut(out->dir, 65, p, size_t(file - p));
  const char* dot = strrchr(file, '.');
  if (!dot) {
    copyCut(out->name, 8, file, strlen(file));
    return;
  }
  copyCut(out->name, 8, file, size_t(dot - file));
  copyCut(out->ext, 4, dot, strlen(dot));
}

void trimDosPadding(char* name) {
  char* last = name;
  for (char* p = name; *p; p++)
    if (isSeparator(*p)) last = p + 1;
  char* dot = strrchr(last, '.');
  char* end = last + strlen(last);
  while (end > (dot ? dot + 1 : last) && end[-1] == ' ') end--;
  *end = 0;
  if (!dot) return;
  char* nameEnd = dot;
  while (nameEnd > last && nameEnd[-1] == ' ') nameEnd--;
  memmove(nameEnd, dot, strlen(dot) + 1);
}

int safeRestoreName(const char* stored, char* out, size_t cap) {
  // A drive is no part of the name, as in the existence test.
  if (isAsciiLetter(stored[0]) && stored[1] == ':') stored += 2;
  const char* last = stored;
  for (const char* p = stored; *p; p++)
    if (isSeparator(*p)) last = p + 1;
  if (cap > 0) out[0] = 0;
  char trimmed[PATH_MAX];
  if (strlen(last) >= sizeof trimmed) return -1;
  strcpy(trimmed, last);
  trimDosPadding(trimmed);
  last = trimmed;
  if (!*last || strcmp(last, ".") == 0 || strcmp(last, "..") == 0) return -1;
  for (const char* p = last; *p; p++) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c == 0x7F) return -1;
  }
  if (strlen(last) >= cap) return -1;
  memcpy(out, last, strlen(last) + 1);
  return 0;
}

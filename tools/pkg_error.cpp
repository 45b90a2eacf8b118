/*
 * Builds every message as one string and writes it to standard error, and ends the run when an
 * allocation fails. The two printf-style calls only collect their arguments; report() formats
 * them, passes the result through shownText and adds prefix and newline. Running out of memory
 * takes a separate path: pkgSetOutOfMemoryName composes the message beforehand in a static buffer,
 * and pkgOutOfMemory writes that buffer without allocating.
 */
#include "tools/pkg_error.h"

#include <unicode/uclean.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "platform/cp437.h"
#include "platform/terminal.h"

namespace {

void report(const char* command, const char* fmt, va_list args) {
  std::string line = command ? std::string("vrn-pkg ") + command + ": " : std::string("vrn-pkg: ");
  va_list again;
  // The measuring vsnprintf uses up args, so the second pass needs its own copy.
  va_copy(again, args);
  int n = vsnprintf(nullptr, 0, fmt, args);
  if (n > 0) {
    std::string text(size_t(n) + 1, '\0');
    vsnprintf(&text[0], size_t(n) + 1, fmt, again);
    text.resize(size_t(n));
    line += shownText(text);
  }
  va_end(again);
  // Added after shownText, which would turn a newline into a visible glyph.
  line += '\n';
  // One write, so that messages of processes sharing the stream do not interleave.
  fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

std::string shownText(const std::string& text) {
  bool utf8 = localeIsUtf8();
  std::string out;
  out.reserve(text.size());
  const uint8_t* s = reinterpret_cast<const uint8_t*>(text.data());
  size_t n = text.size();
  char glyph[4];
  for (size_t i = 0; i < n;) {
    uint8_t b = s[i];
    uint32_t cp = 0;
    // ASCII needs no decoding and leaves cp at 0. The bytes C2 9B give len 2 and cp 0x9B, so one
    // '?' replaces both.
    int len = b < 0x80 ? 1 : decodeUtf8(s + i, n - i, &cp);
    bool control = b < 0x20 || b == 0x7F;
    if (!control && len > 0) {
      // C1 controls, which a terminal may act on even in UTF-8.
      if (b >= 0x80 && cp < 0xA0) out += '?';
      else out.append(text, i, size_t(len));
      i += size_t(len);
      continue;
    }
    // Only this one byte is replaced; decoding resumes at the next, so a broken sequence cannot
    // swallow valid text after it.
    out.append(glyph, size_t(shownGlyph(b, utf8, glyph)));
    i++;
  }
  return out;
}

void pkgError(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  report(nullptr, fmt, args);
  va_end(args);
}

void pkgCommandError(const char* command, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  report(command, fmt, args);
  va_end(args);
}

namespace {

char gOutOfMemoryMessage[4096 + 64] = "vrn-pkg: out of memory\n";

// A size of 0 becomes 1, because pkgCalloc lets a null result through for size 0.
void* icuAlloc(const void*, size_t size) { return pkgCalloc(1, size ? size : 1); }
void* icuRealloc(const void*, void* p, size_t size) { return pkgRealloc(p, size ? size : 1); }
void icuFree(const void*, void* p) { free(p); }

}  // namespace

void pkgSetOutOfMemoryName(const char* name) {
  std::string m = name ? "vrn-pkg: " + shownText(name) + ": out of memory\n" : "vrn-pkg: out of memory\n";
  // A name too long for the buffer is dropped whole, not cut.
  if (m.size() >= sizeof gOutOfMemoryMessage) m = "vrn-pkg: out of memory\n";
  memcpy(gOutOfMemoryMessage, m.c_str(), m.size() + 1);
}

void pkgOutOfMemory(void) {
  writeAll(STDERR_FILENO, gOutOfMemoryMessage, strlen(gOutOfMemoryMessage));
  // The restorers run at exit: the terminal put back, an unfinished output removed.
  exit(1);
}

void* pkgCalloc(size_t count, size_t size) {
  void* p = calloc(count, size);
  if (!p && count && size) pkgOutOfMemory();
  return p;
}

void* pkgRealloc(void* p, size_t size) {
  void* q = realloc(p, size);
  if (!q && size) pkgOutOfMemory();
  return q;
}

void pkgHandleOutOfMemory(void) {
  std::set_new_handler(pkgOutOfMemory);
  UErrorCode status = U_ZERO_ERROR;
  u_setMemoryFunctions(nullptr, icuAlloc, icuRealloc, icuFree, &status);
}

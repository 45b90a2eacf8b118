// vrn-pkg doc --raw: the lines of a raw text that the viewer cannot handle whole. The
// text is stored byte for byte all the same; the publisher is told where to look.
#include <cstdio>
#include <cstring>

#include "tools/pkg_doc.h"
#include "tools/pkg_error.h"

namespace {

constexpr int64_t kViewerLineCells = 137;  // the page view lays out no more
constexpr int64_t kViewerWindow = 4000;    // Down looks this far for the line's CR

void endShownLine(RawLineScan* s) {
  if (s->held) s->cells++;
  s->held = 0;
  if (s->cells > s->widest) s->widest = s->cells;
  s->cells = 0;
}

void endLine(RawLineScan* s, bool byCr) {
  endShownLine(s);
  s->letters = 0;
  if (s->widest > kViewerLineCells && s->wideLine == 0) {
    s->wideLine = s->line;
    s->wideCells = s->widest;
  }
  if (byCr && s->bytes >= kViewerWindow && s->longLine == 0) {
    s->longLine = s->line;
    s->longBytes = s->bytes;
  }
  s->line++;
  s->bytes = 0;
  s->widest = 0;
}

// One byte, as the page view lays it out: a TAB is eight cells, the inline codes none,
// and a code's first byte waits for the next.
void step(RawLineScan* s, uint8_t b) {
  if (s->afterCr) {
    s->afterCr = false;  // the viewer takes it for the LF
    return;
  }
  if (b == kCR) {
    endLine(s, true);
    s->afterCr = true;
    return;
  }
  s->bytes++;
  if (s->letters > 0) {
    s->letters--;
    return;
  }
  if (s->held) {
    uint8_t h = s->held;
    s->held = 0;
    if ((h == '!' && b == 0xFF) || (h == 0xFF && b == '#')) return;
    if (h == '#' && b == 0xFF) {
      s->letters = 2;
      return;
    }
    s->cells++;
  }
  if (b == 10 || b == 0) endShownLine(s);
  else if (b == '\t') s->cells += 8;
  else if (b == '!' || b == '#' || b == 0xFF) s->held = b;
  else s->cells++;
}

}  // namespace

void rawScanBegin(RawLineScan* s) {
  *s = {};
  s->line = 1;
}

void rawScanFeed(RawLineScan* s, const uint8_t* data, size_t n) {
  size_t i = 0;
  while (i < n && !(s->wideLine && s->longLine)) {
    // A whole line of at most 137 bytes and no TAB is neither too wide (a byte is one
    // cell at most) nor too long: it is only counted, at memchr's speed.
    bool atLineStart =
        !s->afterCr && s->bytes == 0 && s->cells == 0 && s->widest == 0 && s->held == 0 && s->letters == 0;
    if (atLineStart) {
      const void* cr = memchr(data + i, kCR, n - i);
      if (cr) {
        size_t len = size_t(static_cast<const uint8_t*>(cr) - (data + i));
        if (len <= size_t(kViewerLineCells) && !memchr(data + i, '\t', len)) {
          s->line++;
          s->afterCr = true;
          i += len + 1;
          continue;
        }
      }
    }
    step(s, data[i++]);
  }
}

void rawScanEnd(RawLineScan* s, const char* source) {
  endLine(s, false);  // the last line, which no CR ends
  if (s->wideLine)
    pkgError("warning: %s: line %lld is %lld cells wide: the viewer shows the first 137", source,
             static_cast<long long>(s->wideLine), static_cast<long long>(s->wideCells));
  if (s->longLine)
    pkgError("warning: %s: line %lld is %lld bytes long: the viewer cannot move down past a line of 4000 bytes or more",
             source, static_cast<long long>(s->longLine), static_cast<long long>(s->longBytes));
}

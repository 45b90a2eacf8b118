// vrn-pkg doc --raw: the lines of a raw text that the viewer cannot handle whole. The
// text is stored byte for byte all the same (unless --strict); the publisher is told
// where to look, every such line.
#include "tools/pkg_raw_lines.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "format/doc_format.h"
#include "platform/unicode_text.h"
#include "tools/pkg_error.h"

namespace {

constexpr int64_t kViewerLineCells = kLineCellLimit;

int64_t lineBytes(const RawLineScan* s) { return s->utf8 ? kUtf8LineBytes : kCp437LineBytes; }

// One byte of a UTF-8 character: its cells once the character is whole; a byte that
// fits no sequence is one cell, as the viewer shows it.
void utf8Cell(RawLineScan* s, uint8_t b) {
  if (s->need > 0 && (b & 0xC0) == 0x80) {
    s->code = (s->code << 6) | (b & 0x3F);
    if (--s->need == 0) s->cells += unicodeCellWidth(s->code);
    return;
  }
  if (s->need > 0) s->cells++;  // a cut sequence
  s->need = 0;
  if (b >= 0xC2 && b <= 0xF4) {
    s->need = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
    s->code = b & (b >= 0xF0 ? 0x07 : b >= 0xE0 ? 0x0F : 0x1F);
    return;
  }
  s->cells++;
}

void endShownLine(RawLineScan* s) {
  if (textMarkFeedEnd(&s->marks) != 0) s->cells++;  // a held byte was text
  if (s->need) s->cells++;
  s->need = 0;
  if (s->cells > s->widest) s->widest = s->cells;
  s->cells = 0;
}

// A line ends at a CR (its LF follows) or at an LF alone, as an editor numbers lines.
// Up looks back for a CR only, so the byte limit holds from one CR to the next.
void endLine(RawLineScan* s, bool byCr) {
  endShownLine(s);  // a mark the line end cuts is dropped
  int64_t bytes = byCr ? s->bytes + 2 : s->bytes - s->lineFrom;
  if (s->widest > kViewerLineCells || (byCr && bytes > lineBytes(s)))
    s->over.push_back(RawLineOver{s->line, s->widest, bytes});
  s->line++;
  if (byCr) s->bytes = 0;
  s->lineFrom = s->bytes;
  s->widest = 0;
}

// One byte, as the page view lays it out: a TAB is eight cells, the marks none.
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
  uint8_t released;
  TextFeedPart part = textMarkFeed(&s->marks, b, &released);
  if (released != 0) s->cells++;
  if (part != FEED_TEXT) return;
  if (b == 10) endLine(s, false);
  else if (b == 0) endShownLine(s);
  else if (b == '\t') s->cells += 8;
  else if (s->utf8) utf8Cell(s, b);
  else s->cells++;
}

}  // namespace

void rawScanBegin(RawLineScan* s, bool utf8) {
  *s = {};
  s->line = 1;
  s->utf8 = utf8;
}

void rawScanFeed(RawLineScan* s, const uint8_t* data, size_t n) {
  size_t i = 0;
  while (i < n) {
    // A whole line of at most 137 bytes and no TAB is neither too wide (a byte is one
    // cell at most) nor too long: it is only counted, at memchr's speed.
    bool atLineStart =
        !s->afterCr && s->need == 0 && s->bytes == 0 && s->cells == 0 && s->widest == 0 && textMarkFeedIdle(&s->marks);
    if (atLineStart) {
      const void* cr = memchr(data + i, kCR, n - i);
      if (cr) {
        size_t len = size_t(static_cast<const uint8_t*>(cr) - (data + i));
        if (len <= size_t(kViewerLineCells) && !memchr(data + i, '\t', len) && !memchr(data + i, '\n', len)) {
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

int rawScanEnd(RawLineScan* s, const char* source, bool strict) {
  endLine(s, false);  // the last line, which no CR ends
  const char* kind = strict ? "error" : "warning";
  for (const RawLineOver& o : s->over) {
    std::string what;
    if (o.cells > kViewerLineCells) what = std::to_string(o.cells) + " cells wide (the viewer shows 137)";
    if (o.bytes > lineBytes(s))
      what += (what.empty() ? "" : ", ") + std::to_string(o.bytes) +
              " bytes long with its CR LF (Up moves back across at most " + std::to_string(lineBytes(s)) + ")";
    pkgError("%s:%lld: %s: the line is %s", source, static_cast<long long>(o.line), kind, what.c_str());
  }
  if (s->over.empty()) return 0;
  pkgError("%s: %zu line%s over the viewer's limits%s", source, s->over.size(), s->over.size() == 1 ? "" : "s",
           strict ? " refused under --strict; nothing written" : "; stored as they are (--strict refuses them)");
  return strict ? -1 : 0;
}

size_t rawScanLines(RawLineScan* s) {
  endLine(s, false);
  return s->over.size();
}

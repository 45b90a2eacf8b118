// The stored text as a person reads it, for proofreading, diffs and pipes: the
// viewer's inline codes removed, code page 437 as UTF-8, CR LF as LF.
#include "format/plain_text.h"

#include "platform/cp437.h"

namespace {

size_t put(const PlainTextState* s, uint8_t b, char* out) {
  if (s->utf8) {
    out[0] = char(b);
    return 1;
  }
  return size_t(cp437ToUtf8(b, out));
}

}  // namespace

void plainTextBegin(PlainTextState* s, bool utf8) {
  *s = PlainTextState{};
  s->utf8 = utf8;
}

size_t plainTextFeed(PlainTextState* s, const uint8_t* p, size_t n, char* out) {
  size_t w = 0;
  for (size_t i = 0; i < n; i++) {
    uint8_t b = p[i];
    if (s->afterCr) {
      s->afterCr = false;  // the viewer takes it for the LF
      continue;
    }
    uint8_t released;
    TextFeedPart part = textMarkFeed(&s->marks, b, &released);
    if (released != 0) w += put(s, released, out + w);
    if (part != FEED_TEXT) continue;
    if (b == 13) {
      out[w++] = '\n';
      s->afterCr = true;
    } else if (b == 10) out[w++] = '\n';
    else if (b == 9) out[w++] = '\t';
    else if (b != 0) w += put(s, b, out + w);
  }
  return w;
}

size_t plainTextEnd(PlainTextState* s, char* out) {
  size_t w = 0;
  if (uint8_t held = textMarkFeedEnd(&s->marks); held != 0) w += put(s, held, out);
  s->afterCr = false;
  return w;
}

// The stored text as a person reads it, for proofreading, diffs and pipes: the
// viewer's inline codes removed, code page 437 as UTF-8 (a UTF-8 text as it is), CR LF
// as LF.
#include "format/plain_text.h"

#include "platform/cp437.h"

namespace {

enum PlainStep : uint8_t { PLAIN_TEXT, PLAIN_HASH, PLAIN_LETTERS, PLAIN_FF, PLAIN_BANG, PLAIN_CR };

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
    switch (s->step) {
      case PLAIN_HASH:
        if (b == 0xFF) {
          s->step = PLAIN_LETTERS;
          s->letters = 2;
          continue;
        }
        out[w++] = '#';
        break;
      case PLAIN_LETTERS:
        if (--s->letters == 0) s->step = PLAIN_TEXT;
        continue;
      case PLAIN_FF:
        s->step = PLAIN_TEXT;
        if (b == '#') continue;  // the colour reset
        w += put(s, 0xFF, out + w);
        break;
      case PLAIN_BANG:
        s->step = PLAIN_TEXT;
        if (b == 0xFF) continue;  // the hidden mark
        out[w++] = '!';
        break;
      case PLAIN_CR: s->step = PLAIN_TEXT; continue;  // the viewer takes it for the LF
      default: break;
    }
    s->step = PLAIN_TEXT;
    if (b == '#') s->step = PLAIN_HASH;
    else if (b == 0xFF) s->step = PLAIN_FF;
    else if (b == '!') s->step = PLAIN_BANG;
    else if (b == 13) {
      out[w++] = '\n';
      s->step = PLAIN_CR;
    } else if (b == 10) out[w++] = '\n';
    else if (b == 9) out[w++] = '\t';
    else if (b != 0) w += put(s, b, out + w);
  }
  return w;
}

size_t plainTextEnd(PlainTextState* s, char* out) {
  size_t w = 0;
  if (s->step == PLAIN_HASH) out[w++] = '#';
  else if (s->step == PLAIN_BANG) out[w++] = '!';
  else if (s->step == PLAIN_FF) w += put(s, 0xFF, out);
  s->step = PLAIN_TEXT;
  return w;
}

// vrn-pkg dump --text --utf8: the stored text as a person reads it, for proofreading and
// diffs: the viewer's inline codes removed, code page 437 as UTF-8 (a UTF-8 text as it
// is), CR LF as LF.
#include "platform/cp437.h"
#include "tools/pkg_doc.h"

namespace {

enum PlainStep : uint8_t { PLAIN_TEXT, PLAIN_HASH, PLAIN_LETTERS, PLAIN_FF, PLAIN_BANG, PLAIN_CR };

void put(const PlainTextState* s, uint8_t b, std::string* out) {
  if (s->utf8) {
    out->push_back(char(b));
    return;
  }
  char buf[4];
  out->append(buf, size_t(cp437ToUtf8(b, buf)));
}

}  // namespace

void plainTextBegin(PlainTextState* s, bool utf8) {
  *s = PlainTextState{};
  s->utf8 = utf8;
}

void plainTextFeed(PlainTextState* s, const uint8_t* p, size_t n, std::string* out) {
  for (size_t i = 0; i < n; i++) {
    uint8_t b = p[i];
    switch (s->step) {
      case PLAIN_HASH:
        if (b == 0xFF) {
          s->step = PLAIN_LETTERS;
          s->letters = 2;
          continue;
        }
        out->push_back('#');
        break;
      case PLAIN_LETTERS:
        if (--s->letters == 0) s->step = PLAIN_TEXT;
        continue;
      case PLAIN_FF:
        s->step = PLAIN_TEXT;
        if (b == '#') continue;  // the colour reset
        put(s, 0xFF, out);
        break;
      case PLAIN_BANG:
        s->step = PLAIN_TEXT;
        if (b == 0xFF) continue;  // the hidden mark
        out->push_back('!');
        break;
      case PLAIN_CR: s->step = PLAIN_TEXT; continue;  // the viewer takes it for the LF
      default: break;
    }
    s->step = PLAIN_TEXT;
    if (b == '#') s->step = PLAIN_HASH;
    else if (b == 0xFF) s->step = PLAIN_FF;
    else if (b == '!') s->step = PLAIN_BANG;
    else if (b == 13) {
      out->push_back('\n');
      s->step = PLAIN_CR;
    } else if (b == 10) out->push_back('\n');
    else if (b == 9) out->push_back('\t');
    else if (b != 0) put(s, b, out);
  }
}

void plainTextEnd(PlainTextState* s, std::string* out) {
  if (s->step == PLAIN_HASH) out->push_back('#');
  else if (s->step == PLAIN_BANG) out->push_back('!');
  else if (s->step == PLAIN_FF) put(s, 0xFF, out);
  s->step = PLAIN_TEXT;
}

// vrn-pkg dump --text --utf8: the stored text as a person reads it, for proofreading and
// diffs: the viewer's inline codes removed, code page 437 as UTF-8, CR LF as LF.
#include "tools/pkg_plain_text.h"

#include "platform/cp437.h"

namespace {

void put(uint8_t b, std::string* out) {
  char buf[4];
  out->append(buf, size_t(cp437ToUtf8(b, buf)));
}

}  // namespace

void plainTextBegin(PlainTextState* s) { *s = PlainTextState{}; }

void plainTextFeed(PlainTextState* s, const uint8_t* p, size_t n, std::string* out) {
  for (size_t i = 0; i < n; i++) {
    uint8_t b = p[i];
    if (s->afterCr) {
      s->afterCr = false;  // the viewer takes it for the LF
      continue;
    }
    uint8_t released;
    TextFeedPart part = textMarkFeed(&s->marks, b, &released);
    if (released != 0) put(released, out);
    if (part != FEED_TEXT) continue;
    if (b == 13) {
      out->push_back('\n');
      s->afterCr = true;
    } else if (b == 10) out->push_back('\n');
    else if (b == 9) out->push_back('\t');
    else if (b != 0) put(b, out);
  }
}

void plainTextEnd(PlainTextState* s, std::string* out) {
  if (uint8_t held = textMarkFeedEnd(&s->marks); held != 0) put(held, out);
  s->afterCr = false;
}

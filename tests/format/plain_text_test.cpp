// The text's plain form (dump --text --utf8, the viewer's output to a pipe).
#include "format/plain_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

std::string plainInPieces(const std::string& text, size_t piece) {
  PlainTextState s;
  plainTextBegin(&s);
  std::string out;
  char buf[plainTextRoom(64)];
  const uint8_t* p = reinterpret_cast<const uint8_t*>(text.data());
  for (size_t i = 0; i < text.size(); i += piece) {
    size_t n = std::min(piece, text.size() - i);
    out.append(buf, plainTextFeed(&s, p + i, n, buf));
  }
  out.append(buf, plainTextEnd(&s, buf));
  return out;
}

// The text without its codes, in UTF-8 with LF, wherever the reads
// cut a code or a CR LF apart.
TEST(PlainText, CodesRemovedWhereverTheTextIsCut) {
  const std::string text =
      "#\xFF"
      "E@Title\xFF#\r\n"
      "a!\xFF"
      "b #1 !x \xFF \x82\t\xCD\r\n"
      "end#";
  const std::string want = "Title\nab #1 !x \xC2\xA0 \xC3\xA9\t\xE2\x95\x90\nend#";
  for (size_t piece : {size_t(1), size_t(2), size_t(3), size_t(5), text.size()})
    EXPECT_EQ(plainInPieces(text, piece), want) << "pieces of " << piece;
}

}  // namespace

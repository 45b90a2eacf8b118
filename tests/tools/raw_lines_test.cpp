// The raw text's line check: the quick pass over short lines must name the same lines
// as the byte-by-byte layout, wherever the text is cut into reads.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tools/pkg_doc.h"

namespace {

RawLineScan scanInPieces(const std::vector<uint8_t>& text, size_t piece) {
  RawLineScan s;
  rawScanBegin(&s);
  for (size_t i = 0; i < text.size(); i += piece) rawScanFeed(&s, text.data() + i, std::min(piece, text.size() - i));
  return s;
}

// Short lines, tabs, inline codes, LF and zero bytes inside lines, now and then a wide
// or a very long line.
std::vector<uint8_t> randomText(std::mt19937* rng, size_t n) {
  static const uint8_t kBytes[] = {'a', 'b', ' ', '\t', '!', '#', 0xFF, 10, 0, 'x', 'y', 'z'};
  std::vector<uint8_t> t;
  while (t.size() < n) {
    uint32_t kind = (*rng)() % 50;
    size_t len = kind == 0 ? 4000 + (*rng)() % 200 : kind < 5 ? 120 + (*rng)() % 40 : (*rng)() % 90;
    for (size_t i = 0; i < len; i++) {
      uint32_t r = (*rng)() % 100;
      t.push_back(r < 88 ? uint8_t('a' + r % 26) : kBytes[r % sizeof kBytes]);
    }
    t.push_back(13);
    t.push_back(10);
  }
  return t;
}

TEST(RawLines, QuickPassNamesTheSameLinesAsTheLayout) {
  std::mt19937 rng(7);
  for (int round = 0; round < 40; round++) {
    std::vector<uint8_t> text = randomText(&rng, 20000 + rng() % 20000);
    RawLineScan whole = scanInPieces(text, text.size());
    RawLineScan bytewise = scanInPieces(text, 1);  // never a whole line in one piece
    RawLineScan odd = scanInPieces(text, 97);
    for (const RawLineScan* s : {&whole, &odd}) {
      EXPECT_EQ(s->wideLine, bytewise.wideLine) << "round " << round;
      EXPECT_EQ(s->wideCells, bytewise.wideCells) << "round " << round;
      EXPECT_EQ(s->longLine, bytewise.longLine) << "round " << round;
      EXPECT_EQ(s->longBytes, bytewise.longBytes) << "round " << round;
      EXPECT_EQ(s->line, bytewise.line) << "round " << round;
    }
  }
}

TEST(RawLines, ShortLinesWithTabsAreMeasured) {
  // 18 tabs are 144 cells in 18 bytes; 137 letters fit, 138 do not.
  struct Case {
    std::string text;
    int64_t wideLine, wideCells;
  } cases[] = {
      {"ok\r\n" + std::string(18, '\t') + "\r\n", 2, 144},
      {std::string(137, 'a') + "\r\n" + std::string(138, 'a') + "\r\nend", 2, 138},
      {"a#\xFF"
       "AB" +
           std::string(136, 'b') + "\r\n",
       0, 0},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> t(c.text.begin(), c.text.end());
    RawLineScan s = scanInPieces(t, t.size());
    EXPECT_EQ(s.wideLine, c.wideLine) << c.text.size();
    EXPECT_EQ(s.wideCells, c.wideCells) << c.text.size();
  }
}

}  // namespace

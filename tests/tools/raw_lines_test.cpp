// The raw text's line check: the quick pass over short lines must name the same lines
// as the byte-by-byte layout, wherever the text is cut into reads.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "format/plain_text.h"
#include "tools/pkg_raw_lines.h"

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
    ASSERT_FALSE(bytewise.over.empty()) << "round " << round;
    for (const RawLineScan* s : {&whole, &odd}) {
      ASSERT_EQ(s->over.size(), bytewise.over.size()) << "round " << round;
      for (size_t i = 0; i < s->over.size(); i++) {
        EXPECT_EQ(s->over[i].line, bytewise.over[i].line) << "round " << round;
        EXPECT_EQ(s->over[i].cells, bytewise.over[i].cells) << "round " << round;
        EXPECT_EQ(s->over[i].bytes, bytewise.over[i].bytes) << "round " << round;
      }
      EXPECT_EQ(s->line, bytewise.line) << "round " << round;
    }
  }
}

// Every line over either limit is listed: 137 cells (a tab counts 8, codes none) and
// 270 bytes with the CR LF (codes count).
TEST(RawLines, EveryLineOverEitherLimitIsListed) {
  std::string codes;
  for (int i = 0; i < 40; i++)
    codes +=
        "#\xFF"
        "E@x";  // 40 cells in 200 bytes
  struct Case {
    std::string text;
    std::vector<RawLineOver> over;
  } cases[] = {
      {"ok\r\n" + std::string(18, '\t') + "\r\n", {{2, 144, 20}}},
      {std::string(137, 'a') + "\r\n" + std::string(138, 'a') + "\r\nend\r\n" + std::string(140, 'b'),
       {{2, 138, 140}, {4, 140, 140}}},
      {"a#\xFF"
       "AB" +
           std::string(136, 'b') + "\r\n",
       {}},
      {codes + std::string(68, 'y') + "\r\n" + codes + std::string(69, 'y') + "\r\n", {{2, 109, 271}}},
      // LF line ends number lines as an editor does; Up's reach still runs from CR to CR.
      {"a\nb\n" + std::string(140, 'c') + "\nd\n" + std::string(138, 'e'), {{3, 140, 141}, {5, 138, 138}}},
      {"a\r\nb\n" + std::string(138, 'c') + "\r\n", {{3, 138, 142}}},
      {std::string(100, 'a') + "\n" + std::string(100, 'b') + "\n" + std::string(100, 'c') + "\r\n", {{3, 100, 304}}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> t(c.text.begin(), c.text.end());
    RawLineScan s = scanInPieces(t, t.size());
    rawScanLines(&s);
    ASSERT_EQ(s.over.size(), c.over.size()) << c.text.size();
    for (size_t i = 0; i < c.over.size(); i++) {
      EXPECT_EQ(s.over[i].line, c.over[i].line);
      EXPECT_EQ(s.over[i].cells, c.over[i].cells);
      EXPECT_EQ(s.over[i].bytes, c.over[i].bytes);
    }
  }
}

}  // namespace

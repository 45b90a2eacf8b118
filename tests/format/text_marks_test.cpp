// The text's marks: each kind whole and cut at every edge of a buffer, the feed that
// reads a text in pieces against the whole, the colour letters and the writers.
#include "format/text_marks.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/support/case_name.h"

namespace {

using vrn_test::PrintTo;

// Checks one grammar of marks through its two readers, textMarkAt over a buffer and textMarkFeed
// byte by byte, and through the functions that write marks. The case table fixes what textMarkAt
// answers when a buffer ends inside a mark. partsOfWhole and partsFed turn each reading into a
// string with one letter per byte, 't' for text and 'm' for mark, so random texts can be compared
// position by position. The last tests read written marks back with textMarkAt and the colour
// letter functions.
struct MarkCase {
  const char* name;
  std::string bytes;  // what follows in the text
  // May be less than bytes.size(); the bytes past it must not influence the answer.
  size_t held;        // how many of them the buffer holds
  TextMarkKind kind;
  // The full length of the mark even when the buffer holds less of it: 4 for a colour change with
  // held 2. It is 0 for an open or absent mark.
  int length;
};

// The literals are split after \xFF because a hex escape takes every hex digit that follows, so E1
// would become part of it.
const MarkCase kMarkCases[] = {
    {"ColorChangeWhole",
     "#\xFF"
     "E1",
     4, TEXT_COLOR_CHANGE, 4},
    {"ColorChangeCutAfterItsFirstLetter",
     "#\xFF"
     "E1",
     3, TEXT_COLOR_CHANGE, 4},
    {"ColorChangeCutAfterItsMarkByte",
     "#\xFF"
     "E1",
     2, TEXT_COLOR_CHANGE, 4},
    {"ColorChangeCutAfterItsLead",
     "#\xFF"
     "E1",
     1, TEXT_MARK_OPEN, 0},
    {"ResetWhole", "\xFF#", 2, TEXT_COLOR_RESET, 2},
    {"ResetCutAfterItsMarkByte", "\xFF#", 1, TEXT_MARK_OPEN, 0},
    {"HiddenWhole", "!\xFF", 2, TEXT_HIDDEN_MARK, 2},
    {"HiddenCutAfterItsLead", "!\xFF", 1, TEXT_MARK_OPEN, 0},
    {"EmptyBuffer", "#\xFF", 0, TEXT_NO_MARK, 0},
    {"PlainByte", "a\xFF", 2, TEXT_NO_MARK, 0},
    {"HashBeforeText", "#a", 2, TEXT_NO_MARK, 0},
    {"BangBeforeHash", "!#", 2, TEXT_NO_MARK, 0},
    {"TwoMarkBytes", "\xFF\xFF", 2, TEXT_NO_MARK, 0},
    {"BangBeforeReset", "!\xFF#", 3, TEXT_HIDDEN_MARK, 2},    // the hidden mark comes first
    {"HashBeforeReset", "#\xFF#@", 4, TEXT_COLOR_CHANGE, 4},  // likewise the change
};

class TextMarkCut : public ::testing::TestWithParam<MarkCase> {};

TEST_P(TextMarkCut, KindAndLength) {
  const MarkCase& c = GetParam();
  TextMark m = textMarkAt(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.held);
  EXPECT_EQ(m.kind, c.kind);
  EXPECT_EQ(m.length, c.length);
}

INSTANTIATE_TEST_SUITE_P(TextMarks, TextMarkCut, ::testing::ValuesIn(kMarkCases), CaseName());

// What each byte of a whole text is, as the viewer's readers walk it: a byte that may
// begin a mark but ends the text is text.
std::string partsOfWhole(const std::vector<uint8_t>& t) {
  std::string parts(t.size(), 't');
  for (size_t i = 0; i < t.size();) {
    TextMark m = textMarkAt(t.data() + i, t.size() - i);
    if (!isTextMark(m)) {
      i++;
      continue;
    }
    // A mark's length can reach past the end of the text: a final "#\xFF" has length 4 but only
    // two bytes to label, so the loop also stops at t.size().
    for (int k = 0; k < m.length && i < t.size(); k++) parts[i++] = 'm';
  }
  return parts;
}

// Labels a held byte 'h' until a later call decides it. For "##\xFF" the first '#' is released as
// 't' when the second arrives, and the second turns into 'm' when 0xFF joins it, giving "tmm".
std::string partsFed(const std::vector<uint8_t>& t, size_t piece) {
  std::string parts;
  TextMarkFeed f{};
  size_t heldAt = 0;
  for (size_t start = 0; start < t.size(); start += piece)
    for (size_t i = start; i < start + piece && i < t.size(); i++) {
      uint8_t released;
      TextFeedPart p = textMarkFeed(&f, t[i], &released);
      // The released byte must be settled before heldAt moves, since the same call can release one
      // byte and hold the next.
      if (released != 0) parts[heldAt] = 't';
      if (p == FEED_MARK && parts.size() > 0 && parts.back() == 'h') parts.back() = 'm';
      if (p == FEED_HELD) heldAt = parts.size();
      parts.push_back(p == FEED_TEXT ? 't' : p == FEED_MARK ? 'm' : 'h');
    }
  if (textMarkFeedEnd(&f) != 0) parts[heldAt] = 't';
  return parts;
}

TEST(TextMarkFeed, ReadsInPiecesAsTheWholeIsRead) {
  // Leads and mark bytes fill six of the ten entries, so marks and near misses come up often. Zero
  // is left out because a released value of 0 means that nothing was released.
  static const uint8_t kBytes[] = {'#', '#', '!', '!', 0xFF, 0xFF, 'a', '@', 13, 10};
  std::mt19937 rng(3);
  for (int round = 0; round < 200; round++) {
    std::vector<uint8_t> t(1 + rng() % 40);
    for (uint8_t& b : t) b = kBytes[rng() % sizeof kBytes];
    std::string whole = partsOfWhole(t);
    for (size_t piece : {size_t(1), size_t(2), size_t(3), size_t(5), t.size()})
      ASSERT_EQ(partsFed(t, piece), whole) << "round " << round << ", pieces of " << piece;
  }
}

TEST(TextMarkFeed, EndGivesBackAHeldByteAndDropsAnUnfinishedMark) {
  TextMarkFeed f{};
  uint8_t released;
  EXPECT_EQ(textMarkFeed(&f, '!', &released), FEED_HELD);
  EXPECT_EQ(textMarkFeedEnd(&f), '!');
  EXPECT_TRUE(textMarkFeedIdle(&f));
  EXPECT_EQ(textMarkFeed(&f, '#', &released), FEED_HELD);
  EXPECT_EQ(textMarkFeed(&f, 0xFF, &released), FEED_MARK);
  EXPECT_FALSE(textMarkFeedIdle(&f));
  // The lead and mark byte were already reported as FEED_MARK, so there is no held byte to give
  // back, only two owed letters to forget.
  EXPECT_EQ(textMarkFeedEnd(&f), 0);
  EXPECT_EQ(textMarkFeed(&f, 'E', &released), FEED_TEXT);  // no letter owed any more
}

TEST(TextMarks, ColourLetters) {
  for (int d = 0; d < 10; d++) EXPECT_EQ(colorChangeForeground(uint8_t('0' + d)), d);
  for (int d = 0; d < 6; d++) {
    EXPECT_EQ(colorChangeForeground(uint8_t('A' + d)), 10 + d);
    EXPECT_EQ(colorChangeForeground(uint8_t('a' + d)), 10 + d);
  }
  for (int d = 0; d < 8; d++) EXPECT_EQ(colorChangeBackground(uint8_t('0' + d)), d);
  EXPECT_EQ(colorChangeForeground('@'), kMarkOwnColor);
  EXPECT_EQ(colorChangeBackground('@'), kMarkOwnColor);
  // '/' and ':' are the neighbours of the digits in ASCII and 'G' follows the last hex letter, so
  // a range that is off by one shows here.
  for (int other : {int('G'), int('z'), int('/'), int(':'), 0, 0xFF})
    EXPECT_EQ(colorChangeForeground(uint8_t(other)), kMarkKeepsColor);
  // '8' and '9' are valid foregrounds, but backgrounds stop at 7.
  for (int other : {int('8'), int('9'), int('A'), int('a'), 0})
    EXPECT_EQ(colorChangeBackground(uint8_t(other)), kMarkKeepsColor);
}

TEST(TextMarks, WritersGiveTheDocumentedBytes) {
  uint8_t out[kLongestMark];
  ASSERT_EQ(writeColorChange(out, 14, 1), 4);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 4),
            "#\xFF"
            "E1");
  ASSERT_EQ(writeColorChange(out, kMarkOwnColor, kMarkOwnColor), 4);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 4), "#\xFF@@");
  ASSERT_EQ(writeHiddenMark(out), 2);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 2), "!\xFF");
  ASSERT_EQ(writeColorReset(out, false), 2);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 2), "\xFF#");
  // Reads back all 16 by 8 colour pairs, so the writer and the letter functions must agree on each
  // value.
  for (int fg = 0; fg < 16; fg++)
    for (int bg = 0; bg < 8; bg++) {
      writeColorChange(out, fg, bg);
      EXPECT_EQ(colorChangeForeground(out[2]), fg);
      EXPECT_EQ(colorChangeBackground(out[3]), bg);
    }
}

// A reset written after a literal '!' or '#' must still read as a reset, the literal
// as text.
TEST(TextMarks, ResetAfterAJoiningByteStaysAReset) {
  for (uint8_t literal : {'!', '#', 'a'}) {
    std::vector<uint8_t> t = {literal};
    uint8_t out[kLongestMark];
    // A plain "\xFF#" after '!' would give "!\xFF", a hidden mark, and after '#' the start of a
    // colour change. The flag tells the writer that such a byte comes before.
    int n = writeColorReset(out, joinsColorReset(literal));
    t.insert(t.end(), out, out + n);
    EXPECT_EQ(textMarkAt(t.data(), t.size()).kind, TEXT_NO_MARK) << literal;
    TextMark m = textMarkAt(t.data() + 1, t.size() - 1);
    ASSERT_TRUE(isTextMark(m)) << literal;
    EXPECT_EQ(m.length, n);
    // Either form of reset is accepted. In the colour change form the literal is t[0], the lead
    // and mark byte are t[1] and t[2], and the two '@' letters are t[3] and t[4].
    if (m.kind == TEXT_COLOR_CHANGE) {
      EXPECT_EQ(colorChangeForeground(t[3]), kMarkOwnColor);
      EXPECT_EQ(colorChangeBackground(t[4]), kMarkOwnColor);
    } else {
      EXPECT_EQ(m.kind, TEXT_COLOR_RESET);
    }
  }
  EXPECT_TRUE(joinsColorReset('!'));
  EXPECT_TRUE(joinsColorReset('#'));
  EXPECT_FALSE(joinsColorReset('a'));
}

}  // namespace

// The generated Unicode tables: cell widths of every kind of character and simple case
// folding in the scripts a reader types.
#include "platform/unicode_text.h"

#include <gtest/gtest.h>

#include "platform/cp437.h"
#include "tests/support/case_name.h"

namespace {

using vrn_test::PrintTo;

// The width and the mark flag are checked apart because zero width alone does not make a mark:
// U+0301 is 0 and true, while U+200D is 0 and false.
struct WidthCase {
  const char* name;
  uint32_t cp;
  int width;
  bool mark;
};

class CellWidth : public testing::TestWithParam<WidthCase> {};

TEST_P(CellWidth, IsTheTables) {
  EXPECT_EQ(unicodeCellWidth(GetParam().cp), GetParam().width);
  EXPECT_EQ(unicodeIsMark(GetParam().cp), GetParam().mark);
}

// CaseName makes each name part of the test's name, so names must be unique here and hold only
// letters, digits and underscores. U+1161 is a letter in Unicode, yet must count as a zero-width
// mark, since it joins the syllable begun before it.
INSTANTIATE_TEST_SUITE_P(
    Characters, CellWidth,
    testing::Values(WidthCase{"Ascii", 'A', 1, false}, WidthCase{"LatinExtended", 0x0151, 1, false},
                    WidthCase{"Cyrillic", 0x0416, 1, false}, WidthCase{"Greek", 0x03A3, 1, false},
                    WidthCase{"Arabic", 0x0628, 1, false}, WidthCase{"Thai", 0x0E01, 1, false},
                    WidthCase{"Devanagari", 0x0915, 1, false}, WidthCase{"CjkIdeograph", 0x4E2D, 2, false},
                    WidthCase{"CjkExtensionB", 0x20000, 2, false}, WidthCase{"Hiragana", 0x3042, 2, false},
                    WidthCase{"Katakana", 0x30AB, 2, false}, WidthCase{"ProlongedSoundMark", 0x30FC, 2, false},
                    WidthCase{"Hangul", 0xD55C, 2, false}, WidthCase{"FullwidthA", 0xFF21, 2, false},
                    WidthCase{"IdeographicFullStop", 0x3002, 2, false}, WidthCase{"EmojiFace", 0x1F600, 2, false},
                    WidthCase{"HalfwidthKatakana", 0xFF76, 1, false}, WidthCase{"CombiningAcute", 0x0301, 0, true},
                    WidthCase{"ThaiMaiEk", 0x0E48, 0, true}, WidthCase{"ArabicFatha", 0x064E, 0, true},
                    WidthCase{"DevanagariVirama", 0x094D, 0, true}, WidthCase{"ZeroWidthSpace", 0x200B, 0, false},
                    WidthCase{"ZeroWidthJoiner", 0x200D, 0, false}, WidthCase{"LeftToRightMark", 0x200E, 0, false},
                    WidthCase{"RightToLeftOverride", 0x202E, 0, false},
                    WidthCase{"FirstStrongIsolate", 0x2068, 0, false}, WidthCase{"ByteOrderMark", 0xFEFF, 0, false},
                    WidthCase{"SoftHyphen", 0x00AD, 0, false}, WidthCase{"HangulMedialVowel", 0x1161, 0, true},
                    WidthCase{"BoxDrawing", 0x2550, 1, false}),
    CaseName());

// Simple folding gives one code point for one code point, so a single `to` is enough; a character
// without a folding has `to` equal to `from`.
struct FoldCase {
  const char* name;
  uint32_t from, to;
};

class CaseFolding : public testing::TestWithParam<FoldCase> {};

TEST_P(CaseFolding, IsSimpleFolding) { EXPECT_EQ(unicodeFold(GetParam().from), GetParam().to); }

// U+00DF stays because its folding to two letters is not a simple one, and U+1E9E folds to it.
// U+03A3 and U+03C2 must meet at U+03C3 to compare equal. U+212A folds into ASCII, so folding can
// shorten a text's UTF-8 form.
INSTANTIATE_TEST_SUITE_P(
    Letters, CaseFolding,
    testing::Values(FoldCase{"AsciiUpper", 'Q', 'q'}, FoldCase{"AsciiLowerStays", 'q', 'q'},
                    FoldCase{"DigitStays", '7', '7'}, FoldCase{"LatinAUmlaut", 0xC4, 0xE4},
                    FoldCase{"LatinODoubleAcute", 0x150, 0x151}, FoldCase{"LatinGBreve", 0x11E, 0x11F},
                    FoldCase{"LatinEOgonek", 0x118, 0x119}, FoldCase{"SharpSStays", 0xDF, 0xDF},
                    FoldCase{"CapitalSharpS", 0x1E9E, 0xDF}, FoldCase{"KelvinSign", 0x212A, 'k'},
                    FoldCase{"CyrillicPe", 0x41F, 0x43F}, FoldCase{"CyrillicYo", 0x401, 0x451},
                    FoldCase{"CyrillicUkrainianYi", 0x407, 0x457}, FoldCase{"CyrillicLowerStays", 0x436, 0x436},
                    FoldCase{"GreekSigma", 0x3A3, 0x3C3}, FoldCase{"GreekFinalSigma", 0x3C2, 0x3C3},
                    FoldCase{"GreekIotaTonos", 0x38A, 0x3AF}, FoldCase{"GreekOmega", 0x3A9, 0x3C9},
                    FoldCase{"ArmenianAyb", 0x531, 0x561}, FoldCase{"FullwidthA", 0xFF21, 0xFF41},
                    FoldCase{"CjkStays", 0x4E2D, 0x4E2D}, FoldCase{"DeseretLong", 0x10400, 0x10428}),
    CaseName());

// The values cover every sequence length, from U+0024 in one byte to U+10FFFF in four. Decoding
// must consume exactly the n bytes written; the buffer has no room for a terminator after four.
TEST(Utf8, EncodesWhatDecodeReads) {
  for (uint32_t cp : {0x24u, 0xA2u, 0x939u, 0x20ACu, 0xD55Cu, 0x10348u, 0x10FFFFu}) {
    char u[4];
    int n = encodeUtf8(cp, u);
    uint32_t back = 0;
    EXPECT_EQ(decodeUtf8(reinterpret_cast<const uint8_t*>(u), size_t(n), &back), n) << cp;
    EXPECT_EQ(back, cp);
  }
  char u[4];
  EXPECT_EQ(encodeUtf8(0xD800, u), 3) << "a surrogate is written as U+FFFD";
  EXPECT_EQ(std::string(u, 3), "\xEF\xBF\xBD");
}

TEST(Utf8, CellsOfATextCountWidths) {
  EXPECT_EQ(utf8Cells("abc", 3), 3);
  // Nine bytes hold three characters of two cells each.
  EXPECT_EQ(utf8Cells("日本語", 9), 6);
  EXPECT_EQ(utf8Cells("e\xCC\x81", 3), 1) << "a combining mark joins its base";
  // The literal is split because a hex escape takes every hex digit that follows, and b is one.
  EXPECT_EQ(utf8Cells("a\xFF"
                      "b",
                      3),
            3)
      << "an invalid byte is one cell";
  // Four bytes are one whole character, 2 cells, and the lead byte of the next, 1 cell: 3.
  EXPECT_EQ(utf8Cells("日本語", 4), 3) << "a cut sequence counts once";
}

}  // namespace

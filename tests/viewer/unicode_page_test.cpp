// A UTF-8 document on the headless screen: every character in its cells (wide ones in
// two, marks on their base, zero-width controls in none), the right edge and the
// sideways shift cutting a wide character to a blank, the larger page window, and the
// movements giving the same positions as for the same text in code page 437.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "format/byte_scan.h"
#include "platform/cp437.h"
#include "platform/keys.h"
#include "platform/screen.h"
#include "platform/unicode_text.h"
#include "screen_snapshot.h"
#include "tests/support/case_name.h"
#include "tests/support/pkg_fixture.h"
#include "tests/support/viewer_fixture.h"
#include "viewer/commands/help.h"
#include "viewer/commands/search.h"
#include "viewer/screen/page_view.h"
#include "viewer/screen/viewer_state.h"

namespace {

using vrn_test::PrintTo;

std::string repeat(const std::string& s, int n) {
  std::string r;
  for (int i = 0; i < n; i++) r += s;
  return r;
}

class Utf8Page : public DocumentTest {
 protected:
  void open(const std::string& source, int rows = 25, std::vector<std::string> options = {}) {
    options.insert(options.begin(), {"--encoding", "utf-8", "--title", "日本語の文書"});
    openSource("utf8page", source, options, rows);
  }
};

TEST_F(Utf8Page, EveryCharacterTakesItsCells) {
  open(
      "日本語のテキスト\nПривет, мир\ne\xCC\x81t\xC3\xA9 a\xE2\x80\x8B"
      "b\nabc\n");
  EXPECT_EQ(screenText(1, 35, 46), "日本語の文書") << "the title centred by its cells";
  EXPECT_EQ(screenCellAt(35, 1)->part, CELL_LEAD);
  EXPECT_EQ(screenText(2, 1, 16), "日本語のテキスト");
  EXPECT_EQ(screenCodeAt(1, 2), 0x65E5u);
  EXPECT_EQ(screenCellAt(1, 2)->part, CELL_LEAD);
  EXPECT_EQ(screenCellAt(2, 2)->part, CELL_TRAIL);
  EXPECT_EQ(screenCodeAt(3, 2), 0x672Cu) << "the second character starts in column 3";
  EXPECT_EQ(screenText(3, 1, 11), "Привет, мир");
  // The acute joins its e; the zero-width space takes no cell.
  EXPECT_EQ(screenText(4, 1, 6), "e\xCC\x81t\xC3\xA9 ab");
  EXPECT_EQ(screenCellAt(1, 4)->marks[0], 0x301u);
  EXPECT_EQ(screenCodeAt(6, 4), uint32_t('b'));
  EXPECT_EQ(screenText(5, 1, 3), "abc");
}

struct EdgeCase {
  const char* name;
  std::string line;
  int shift;
  int column;   // a column to look at
  uint32_t ch;  // the character there (0xBB the right marker, 0xAB the left one)
  CellPart part;
};

class Utf8Edges : public DocumentTestWithParam<EdgeCase> {};

TEST_P(Utf8Edges, AWideCharacterCutByAnEdgeIsABlank) {
  const EdgeCase& c = GetParam();
  // Raw, so that a line may run past the 137 cells the layout keeps.
  openSource("edges", c.line + "\r\nnext\r\n", {"--raw", "--encoding", "utf-8"});
  for (int i = 0; i < c.shift; i++) pressKeys({KEY_RIGHT});
  ASSERT_EQ(gViewer.columnShift, c.shift);
  EXPECT_EQ(screenCodeAt(c.column, 2), c.ch) << screenText(2);
  EXPECT_EQ(screenCellAt(c.column, 2)->part, c.part);
}

INSTANTIATE_TEST_SUITE_P(Table, Utf8Edges,
                         testing::Values(
                             // 40 wide characters fill the 80 columns exactly: no marker, the last one whole.
                             EdgeCase{"FortyWideFitExactly", repeat("語", 40), 0, 79, 0x8A9E, CELL_LEAD},
                             EdgeCase{"FortyWideLastTrail", repeat("語", 40), 0, 80, 0, CELL_TRAIL},
                             // One more: the marker takes column 80, so the character in 79-80 loses its
                             // right half and shows as a blank.
                             EdgeCase{"FortyOneWideMarker", repeat("語", 41), 0, 80, 0xBB, CELL_SINGLE},
                             EdgeCase{"FortyOneWideCutToBlank", repeat("語", 41), 0, 79, ' ', CELL_SINGLE},
                             // Narrow then wide straddling 80/81: the marker covers it.
                             EdgeCase{"StraddleAtTheRightEdge", repeat("a", 79) + "語語", 0, 80, 0xBB, CELL_SINGLE},
                             // Shifted by one: the marker in column 1 covers the first character's right
                             // half; the second character starts whole in column 2.
                             EdgeCase{"ShiftOneMarker", repeat("語", 50), 1, 1, 0xAB, CELL_SINGLE},
                             EdgeCase{"ShiftOneNextWhole", repeat("語", 50), 1, 2, 0x8A9E, CELL_LEAD},
                             // Shifted by two: the marker covers a left half, whose right half in column 2
                             // is a blank.
                             EdgeCase{"ShiftTwoHalfBlank", repeat("語", 50), 2, 2, ' ', CELL_SINGLE},
                             EdgeCase{"ShiftTwoNextWhole", repeat("語", 50), 2, 3, 0x8A9E, CELL_LEAD},
                             // Cells beyond the 137th are dropped: a wide character in 137-138 is a blank.
                             EdgeCase{"LastCellOfTheLine", repeat("a", 136) + "語", 56, 80, 0xBB, CELL_SINGLE},
                             EdgeCase{"CutAtTheLineLimit", repeat("a", 136) + "語", 56, 79, 'a', CELL_SINGLE}),
                         CaseName());

TEST_F(Utf8Page, TheWindowHoldsAWholeTallPageOfLongLines) {
  // 150 lines of 130 Cyrillic letters: 262 bytes each, far more than 4000 bytes a page.
  std::string text;
  for (int i = 1; i <= 150; i++) text += std::to_string(i) + " " + repeat("ж", 126) + "\n";
  open(text, 50);
  EXPECT_EQ(screenText(2, 1, 3), "1 ж");
  EXPECT_EQ(screenText(49, 1, 4), "48 ж") << "the 48th line is on the last text row";
  pressKeys({KEY_PGDN});
  EXPECT_EQ(gViewer.topLine, 48);
  EXPECT_EQ(screenText(2, 1, 4), "48 ж");
  pressKeys({KEY_END});
  EXPECT_EQ(screenText(48, 1, 5), "150 ж") << "the last page ends with the empty last line";
  pressKeys({KEY_PGUP, KEY_PGUP, KEY_PGUP});
  EXPECT_EQ(gViewer.topLine, 1);
  EXPECT_EQ(screenText(2, 1, 3), "1 ж");
}

TEST_F(Utf8Page, DownThenUpGivesBackTheFirstScreen) {
  // Lines long in bytes (up to 135 wide characters cut to 68 cells, 3 bytes each) and
  // short ones, so that Up needs the larger look-back.
  std::string text;
  for (int i = 1; i <= 80; i++) text += std::to_string(i) + (i % 3 ? repeat("語", 60) : repeat("é", 130)) + "\n";
  open(text);
  std::vector<std::string> first;
  for (int y = 2; y <= 24; y++) first.push_back(screenText(y));
  for (int i = 0; i < 70; i++) pressKeys({KEY_DOWN});
  EXPECT_EQ(gViewer.topLine, 59);
  for (int i = 0; i < 70; i++) pressKeys({KEY_UP});
  EXPECT_EQ(gViewer.topLine, 1);
  for (int y = 2; y <= 24; y++) EXPECT_EQ(screenText(y), first[size_t(y - 2)]) << "row " << y;
}

struct FoldCase {
  const char* name;
  const char* typed;  // the search text as typed
  int line;           // the line found (0: none)
  int column;         // its screen column
  int cells;          // the highlighted cells
};

class Utf8Search : public DocumentTestWithParam<FoldCase> {};

const char kScripts[] =
    "first line\n"
    "Здесь написано: привет, мир\n"
    "Η σοφία των αρχαίων\n"
    "Große Straße\n"
    "表示は日本語で、検索も日本語\n"
    "ŁÓDŹ and Ğ and Ő\n"
    "tail\n";

TEST_P(Utf8Search, FindsByCaseFoldingAndHighlightsTheCells) {
  const FoldCase& c = GetParam();
  openSource("scripts", kScripts, {"--encoding", "utf-8"});
  snprintf(gViewer.searchText, sizeof gViewer.searchText, "%s", c.typed);
  static const uint16_t kAccept[] = {KEY_ENTER, KEY_ESC};
  keysUseQueue(kAccept, 2);  // the prompt offers the text; Enter takes it
  pressKeys({keyOf('s')});
  if (c.line == 0) {
    EXPECT_EQ(gViewer.searchHit, SEARCH_NOT_FOUND);
    return;
  }
  ASSERT_EQ(gViewer.searchHit, SEARCH_SHOWN);
  // The text fits on one page: every line keeps its row.
  int row = c.line + 1;
  EXPECT_EQ(gViewer.matchColumn, c.column);
  uint8_t bar = uint8_t(gViewer.barBackColor * 16 + gViewer.barTextColor);
  for (int x = 1; x <= 80; x++)
    EXPECT_EQ(screenAttrAt(x, row) == bar, x >= c.column && x < c.column + c.cells) << "column " << x;
}

INSTANTIATE_TEST_SUITE_P(Table, Utf8Search,
                         testing::Values(FoldCase{"CyrillicUpperFindsLower", "ПРИВЕТ", 2, 17, 6},
                                         FoldCase{"CyrillicMixed", "ЗдЕсЬ", 2, 1, 5},
                                         FoldCase{"GreekWithTonos", "ΣΟΦΊΑ", 3, 3, 5},
                                         FoldCase{"SharpSIsNotDoubleS", "STRASSE", 0, 0, 0},
                                         FoldCase{"SharpSItself", "STRAßE", 4, 7, 6},
                                         FoldCase{"JapaneseAfterWideCharacters", "日本語", 5, 7, 6},
                                         FoldCase{"JapaneseSecondOnLineNotFirst", "検索", 5, 17, 4},
                                         FoldCase{"LatinExtended", "łódź AND ğ AND ő", 6, 1, 16},
                                         FoldCase{"AsciiStillFolds", "TAIL", 7, 1, 4}),
                         CaseName());

TEST(Utf8Search, FindTextMatchesTheReferenceAcrossBlockEnds) {
  // A match cut by every possible block end: the text is long enough to span blocks.
  std::string text;
  for (int i = 0; i < 40000; i++) text += i % 997 ? "шум " : "ПРИВЕТ ";
  std::string doc = buildDocument("blocks", text + "\n", {"--raw", "--encoding", "utf-8"});
  ASSERT_EQ(openDocument(doc, 25), 0);
  const int32_t end = gViewer.textStart + gViewer.textLength;
  int32_t at = gViewer.textStart, n = 0;
  for (;;) {
    int32_t hit = findTextUtf8(at, end, "привет");
    if (hit < 0) break;
    size_t want = text.find("ПРИВЕТ", size_t(at - gViewer.textStart));
    ASSERT_EQ(size_t(hit - gViewer.textStart), want);
    at = hit + 1;
    n++;
  }
  EXPECT_EQ(n, 41);
  closeDocument();
}

// The same keys on the same text stored in either encoding land on the same lines.
TEST(BothEncodings, MovementsGiveTheSamePositions) {
  std::string text;
  for (int i = 1; i <= 200; i++) text += "line " + std::to_string(i) + " " + repeat("w", i % 120) + "\n";
  const std::vector<uint16_t> keys = {KEY_DOWN, KEY_PGDN, KEY_PGDN, KEY_UP,    KEY_END,  KEY_PGUP,
                                      KEY_UP,   KEY_HOME, KEY_DOWN, KEY_RIGHT, KEY_PGDN, KEY_UP};
  std::vector<std::vector<int32_t>> seen[2];
  std::vector<std::string> rows[2];
  for (int e = 0; e < 2; e++) {
    std::string doc = buildDocument(e ? "utf8moves" : "cp437moves", text, {"--encoding", e ? "utf-8" : "cp437"});
    ASSERT_EQ(openDocument(doc, 25), 0);
    drawPage();
    for (uint16_t k : keys) {
      pressKeys({k});
      seen[e].push_back({gViewer.topLine, gViewer.topOffset - gViewer.textStart, gViewer.columnShift});
      rows[e].push_back(screenRow(2) + screenRow(24));
    }
    closeDocument();
  }
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_EQ(rows[0], rows[1]);
}

}  // namespace

namespace {

// The shipped languages: each builds with its Markdown document (ja, ru and zh make it
// UTF-8), its texts show in the bars, and the help's rows stay inside their columns,
// counted in cells.
class ShippedLanguage : public DocumentTestWithParam<const char*> {
 protected:
  void SetUp() override { snapshotKeys(); }
  void TearDown() override {
    stopSnapshots();
    DocumentTest::TearDown();
  }
};

TEST_P(ShippedLanguage, FitsTheBarsAndTheHelp) {
  const std::string lang = GetParam();
  std::string source;
  for (int i = 1; i <= 60; i++) source += "Line " + std::to_string(i) + "\n\n";
  std::string doc = buildDocument("lang_" + lang, source, {"--markdown", "--language", lang});
  ASSERT_FALSE(doc.empty());
  RunResult dump = runPkg({"dump", doc});
  bool utf8 = lang == "ja" || lang == "ru" || lang == "zh";
  EXPECT_NE(dump.out.find(utf8 ? "encoding: utf-8" : "encoding: cp437"), std::string::npos) << dump.out;
  ASSERT_EQ(openDocument(doc, 25), 0);
  drawPage();
  std::string bar = screenText(25);
  auto d = parseDump(dump.out);
  EXPECT_EQ(bar.rfind("ESC - " + dumpValue(d, "escLabel") + ", F1 - " + dumpValue(d, "helpLabel"), 0), 0u) << bar;
  EXPECT_NE(bar.find(dumpValue(d, "pageLabel") + " 1 " + dumpValue(d, "pageOfLabel") + " "), std::string::npos) << bar;
  queueKeys({kSnapshotKey, KEY_ESC});
  clearSnapshot();
  pressKeys({KEY_F1});
  ASSERT_TRUE(haveSnapshot());
  const int top = helpTopRow(25);
  for (int row = top + 1; row < top + 18; row++) {
    EXPECT_EQ(shotChar(2, row), 0xBA) << "row " << row;
    EXPECT_EQ(shotChar(79, row), 0xBA) << "row " << row;
  }
  for (int row = top + 4; row < top + 16; row++) {  // the key rows
    EXPECT_EQ(shotChar(40, row), ' ') << "the left column's text ends before column 40, row " << row;
    EXPECT_EQ(shotChar(78, row), ' ') << "row " << row;
  }
}

INSTANTIATE_TEST_SUITE_P(Shipped, ShippedLanguage, testing::Values("de", "es", "fr", "ja", "ru", "zh"));

}  // namespace

namespace {

TEST(Utf8SearchFilter, MaskedPairAgreesWithThePortableForm) {
  std::mt19937 rng(5);
  const uint8_t alphabet[] = {0xD0, 0xD1, 0xB0, 0x90, 0x80, 0xA0, 'a', 'A', ' ', 0xE3};
  std::vector<uint8_t> data(3000 + 64);
  for (int round = 0; round < 2000; round++) {
    for (auto& b : data) b = alphabet[rng() % 10];
    uint8_t first = alphabet[rng() % 10], last = alphabet[rng() % 10];
    uint8_t fm = uint8_t(rng() % 2 ? 0x20 : 0x01), lm = uint8_t(rng() % 3 ? 0x20 : 0);
    int32_t gap = int32_t(rng() % 50), from = int32_t(rng() % 100), n = int32_t(rng() % 2900);
    ASSERT_EQ(findMaskedPair(data.data() + from, n, uint8_t(first | fm), fm, uint8_t(last | lm), lm, gap),
              findMaskedPairPortable(data.data() + from, n, uint8_t(first | fm), fm, uint8_t(last | lm), lm, gap))
        << round;
  }
}

// The plain search: at every character, the characters folded one by one.
int32_t findUtf8Reference(const std::string& text, const std::string& word) {
  std::vector<uint32_t> want;
  for (size_t i = 0; i < word.size();) {
    uint32_t c = 0;
    int n = decodeUtf8(reinterpret_cast<const uint8_t*>(word.data()) + i, word.size() - i, &c);
    want.push_back(unicodeFold(c));
    i += size_t(n);
  }
  const uint8_t* t = reinterpret_cast<const uint8_t*>(text.data());
  for (size_t p = 0; p < text.size(); p++) {
    if ((t[p] & 0xC0) == 0x80) continue;
    size_t i = p;
    size_t k = 0;
    for (; k < want.size() && i < text.size(); k++) {
      uint32_t c = 0;
      int n = decodeUtf8(t + i, text.size() - i, &c);
      if (n <= 0 || unicodeFold(c) != want[k]) break;
      i += size_t(n);
    }
    if (k == want.size()) return int32_t(p);
  }
  return -1;
}

TEST(Utf8SearchFilter, FindTextAgreesWithThePlainSearch) {
  std::mt19937 rng(9);
  const char* const letters[] = {"а", "А", "р",  "Р",  "ё", "Ё", "σ", "Σ",    "ς", "ά", "Ά", "ő",
                                 "Ő", "ß", "日", "本", "a", "A", " ", "\r\n", "ж", "Ж", "ĳ", "Ĳ"};
  const int kinds = int(sizeof letters / sizeof letters[0]);
  for (int round = 0; round < 12; round++) {
    std::string text;
    while (text.size() < 300000) text += letters[rng() % kinds];
    std::string doc = buildDocument("fold" + std::to_string(round), text, {"--raw", "--encoding", "utf-8"});
    ASSERT_EQ(openDocument(doc, 25), 0);
    for (int w = 0; w < 20; w++) {
      std::string word;
      for (int k = 0, n = 1 + int(rng() % 4); k < n; k++) {
        const char* l = letters[rng() % kinds];
        if (strcmp(l, "\r\n") != 0) word += l;
      }
      if (word.empty()) continue;
      int32_t from = int32_t(rng() % 1000);
      while (from > 0 && (uint8_t(text[size_t(from)]) & 0xC0) == 0x80) from--;
      int32_t got = findTextUtf8(gViewer.textStart + from, gViewer.textStart + int32_t(text.size()), word.c_str());
      int32_t want = findUtf8Reference(text.substr(size_t(from)), word);
      ASSERT_EQ(got < 0 ? -1 : got - gViewer.textStart - from, want) << "round " << round << " word " << word;
    }
    closeDocument();
  }
}

}  // namespace

namespace {

// The index, the jump and the continued search (C and n) on a UTF-8 document, with the
// line counter following them, as on a code page 437 one.
TEST_F(Utf8Page, IndexJumpAndContinueFollowTheirLines) {
  std::string md;
  for (int k = 1; k <= 5; k++) {
    md += "## Глава " + std::to_string(k) + "\n\n";
    for (int i = 1; i <= 20; i++) md += "Строка " + std::to_string(i) + " главы " + std::to_string(k) + ", слово.\n\n";
  }
  openSource("chapters", md, {"--markdown"});
  // The index lists the titles in their script; Down Down Enter opens the third.
  static const uint16_t kThird[] = {KEY_DOWN, KEY_DOWN, KEY_ENTER};
  keysUseQueue(kThird, 3);
  pressKeys({keyOf('i')});
  EXPECT_EQ(screenText(2, 1, 7), "Глава 3") << screenText(2);
  const int32_t third = gViewer.topLine;
  // J to page 1 and back to the line counter's page.
  static const uint16_t kPageOne[] = {keyOf('1'), KEY_ENTER};
  keysUseQueue(kPageOne, 2);
  pressKeys({keyOf('j')});
  EXPECT_EQ(gViewer.topLine, 1);
  // S finds the first "ГЛАВЫ 3", C and n the next ones, each a line further.
  snprintf(gViewer.searchText, sizeof gViewer.searchText, "%s", "ГЛАВЫ 3,");
  static const uint16_t kAccept[] = {KEY_ENTER};
  keysUseQueue(kAccept, 1);
  pressKeys({keyOf('s')});
  ASSERT_EQ(gViewer.searchHit, SEARCH_SHOWN);
  const int32_t hit = gViewer.topLine;
  EXPECT_GT(hit, third - 2);
  pressKeys({keyOf('c')});
  EXPECT_EQ(gViewer.topLine, hit + 2) << "two lines on: the blank line between paragraphs";
  pressKeys({keyOf('n')});
  EXPECT_EQ(gViewer.topLine, hit + 4);
  EXPECT_NE(screenText(3).find("главы 3,"), std::string::npos) << screenText(3);
  // N goes back to the match before the one shown.
  pressKeys({keyOf('N')});
  EXPECT_EQ(gViewer.topLine, hit + 2);
  EXPECT_NE(screenText(3).find("Строка 2 главы 3,"), std::string::npos) << screenText(3);
}

}  // namespace

// J, S and C: where the view lands, what the status row shows, and the fast scans
// checked against the plain ones.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <fstream>
#include <iterator>
#include <ostream>
#include <random>
#include <string>

#include "format/byte_scan.h"
#include "format/doc_format.h"
#include "format/le.h"
#include "platform/keys.h"
#include "platform/screen.h"
#include "tests/support/case_name.h"
#include "tests/support/screen_bytes.h"
#include "tests/support/search_reference.h"
#include "tests/support/viewer_fixture.h"
#include "viewer/commands/search.h"
#include "viewer/key_table.h"
#include "viewer/screen/line_count.h"
#include "viewer/screen/page_view.h"
#include "viewer/screen/viewer_state.h"
#include "viewer/store/doc_reader.h"

namespace {

using vrn_test::PrintTo;

// Keys the commands' fields read; Esc once they run out.
std::vector<uint16_t> gTyped;
// Replaces the whole queue, so keys an earlier command left unread are dropped. The queue is
// handed a pointer and a count, so the keys are kept in gTyped, whose storage outlives this call,
// rather than in the caller's temporary.
void typeKeys(const std::vector<uint16_t>& keys) {
  gTyped = keys;
  keysUseQueue(gTyped.data(), int(gTyped.size()));
}
// Each char goes through uint8_t so that a byte above 127 is not sign-extended on its way into the
// key code. typed("3") gives two keys, the digit and Enter; typed("") gives Enter alone.
std::vector<uint16_t> typed(const std::string& text, bool enter = true) {
  std::vector<uint16_t> keys;
  for (char c : text) keys.push_back(keyOf(uint8_t(c)));
  if (enter) keys.push_back(KEY_ENTER);
  return keys;
}
// A command key with what is typed into its field.
void command(char key, const std::vector<uint16_t>& field) {
  // The field's keys must be queued before the command key is pressed, because the command reads
  // its field while pressKeys is still running it.
  typeKeys(field);
  pressKeys({keyOf(uint8_t(key))});
}

// The whole text, read the plain way.
std::string wholeText(void) {
  // A negative textLength, like zero, gives an empty string and skips the loop; without the test,
  // the conversion to size_t would ask for a huge string.
  std::string s(size_t(gViewer.textLength > 0 ? gViewer.textLength : 0), '\0');
  for (int32_t at = 0; at < gViewer.textLength; at += 4000) {
    int32_t n = gViewer.textLength - at < 4000 ? gViewer.textLength - at : 4000;
    readTextAt(gViewer.textStart + at, n, reinterpret_cast<uint8_t*>(&s[size_t(at)]));
  }
  return s;
}

// pageWindow holds the text at topOffset, as Down and Page Down expect (checked in
// every build, unlike checkPageWindow).
void expectWindowAtTop(void) {
  // loadPageWindow overwrites pageWindow, so the old bytes are copied first and compared with the
  // freshly read ones. When they agree, the check leaves the window as it was.
  std::vector<uint8_t> kept(gViewer.pageWindow, gViewer.pageWindow + sizeof gViewer.pageWindow);
  loadPageWindow();
  EXPECT_TRUE(std::equal(kept.begin(), kept.end(), gViewer.pageWindow)) << "pageWindow is not the text at the top";
}

// A copy of a built document with other header numbers, its header sum made right.
std::string withFields(const std::string& from, const std::string& name, int32_t totalLines, int32_t indexSize = 0) {
  std::ifstream in(from, std::ios::binary);
  std::vector<uint8_t> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The header is patched in place inside the copied file, at the offset where the sealed document
  // begins. A caller that gives no indexSize sets that field to zero too.
  uint8_t* h = d.data() + sealedDocumentOffset(from);
  writeLe32(h + docHeaderAt::totalLines, uint32_t(totalLines));
  writeLe32(h + docHeaderAt::indexSize, uint32_t(indexSize));
  // The sum is computed last so that it covers both new numbers; computed earlier, it would belong
  // to the old header.
  writeLe32(h + docHeaderAt::headerSum, computeDocumentHeaderSum(h));
  std::string path = testTempDir() + "/" + name + ".EXE";
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(d.data()), std::streamsize(d.size()));
  // The stream's destructor flushes and closes the file as the function returns, so the caller can
  // open the path at once.
  return path;
}

// ---- J ------------------------------------------------------------------------

struct JumpCase {
  const char* name;
  int rows;
  std::vector<uint16_t> before;  // movement keys first
  std::vector<uint16_t> field;   // typed into the page field
  int topLine;
  const char* top;  // row 2 afterwards
};

class Jump : public DocumentTestWithParam<JumpCase> {};

// 99 numbered lines and the empty one after the last line break: 100 lines, four pages
// on 25 rows.
TEST_P(Jump, LandsOnThePageOrStays) {
  const JumpCase& c = GetParam();
  // Static, so that cases run in the same process share one built document; each case still opens
  // it afresh and TearDown closes it.
  static std::string doc = buildDocument("jump", numberedLines(99));
  ASSERT_FALSE(doc.empty());
  ASSERT_EQ(openDocument(doc, c.rows), 0);
  pressKeys(c.before);
  // Taken before the jump, to show that the page field is cleared from the row again. A jump also
  // changes the page counter in this row, so only columns 1 to 40 are compared.
  std::string status = screenRow(c.rows, 1, 40);
  command('j', c.field);
  EXPECT_EQ(gViewer.topLine, c.topLine);
  // The added space makes the match exact: without it, "L2" would also accept a row that shows
  // L23.
  std::string want = std::string(c.top) + " ";
  EXPECT_EQ(screenRow(2, 1, int(want.size())), want);
  EXPECT_EQ(screenRow(c.rows, 1, 40), status);
  EXPECT_FALSE(screenCursorVisible());
}

const uint16_t kEsc = KEY_ESC, kEnter = KEY_ENTER;

INSTANTIATE_TEST_SUITE_P(Table, Jump,
                         ::testing::Values(JumpCase{"OneGoesToTheStart", 25, {KEY_PGDN}, typed("1"), 1, "L1"},
                                           JumpCase{"ThreeIsLineFortySix", 25, {}, typed("3"), 46, "L46"},
                                           JumpCase{"FourIsTheLastPage", 25, {}, typed("4"), 69, "L69"},
                                           JumpCase{"FiveIsPastTheEnd", 25, {KEY_PGDN}, typed("5"), 23, "L23"},
                                           JumpCase{"ZeroDoesNothing", 25, {KEY_PGDN}, typed("0"), 23, "L23"},
                                           JumpCase{"EmptyDoesNothing", 25, {KEY_PGDN}, {kEnter}, 23, "L23"},
                                           JumpCase{"EscAfterDigits", 25, {KEY_PGDN}, {keyOf('2'), kEsc}, 23, "L23"},
                                           JumpCase{"LettersAreIgnored", 25, {}, typed("x2 "), 23, "L23"},
                                           JumpCase{"SixDigitsAtMost", 25, {}, typed("0000023"), 23, "L23"},
                                           JumpCase{"FiftyRowsPageTwo", 50, {}, typed("2"), 48, "L48"}),
                         CaseName());

// A header that claims far more lines than the text holds: page 2's first line is in
// the text but below the last page's top, so the jump leaves the view as it is.
TEST(JumpScreen, APageBelowTheLastPagesTopMovesNothing) {
  std::string doc = withFields(buildDocument("jump_short", numberedLines(30)), "jump_short_claims_more", 100000);
  ASSERT_EQ(openDocument(doc, 25), 0);
  drawPage();
  command('j', typed("2"));
  EXPECT_EQ(gViewer.topLine, 1);
  EXPECT_EQ(gViewer.topOffset, gViewer.textStart);
  EXPECT_EQ(screenRow(2, 1, 3), "L1 ");
  closeDocument();
}

TEST(JumpScreen, PageCounterFollows) {
  std::string doc = buildDocument("jump_counter", numberedLines(99));
  ASSERT_EQ(openDocument(doc, 25), 0);
  drawPage();
  EXPECT_NE(screenRow(25).find("Page 1 of 4"), std::string::npos) << screenRow(25);
  // The capital letter is pressed here and the small one in the table above, so both forms of the
  // key are covered.
  command('J', typed("3"));
  EXPECT_NE(screenRow(25).find("Page 3 of 4"), std::string::npos) << screenRow(25);
  closeDocument();
}

TEST(JumpScreen, ALineTheTextDoesNotReachLeavesTheView) {
  static std::string base = buildDocument("jump_short_base", numberedLines(99));
  // The header claims 1000 lines, so page 40 passes as a valid page number, and that the line does
  // not exist shows only when the text itself runs out.
  std::string doc = withFields(base, "jump_overcounted", 1000);
  ASSERT_EQ(openDocument(doc, 25), 0);
  pressKeys({KEY_DOWN});
  command('j', typed("40"));  // line 898: the text has 100
  EXPECT_EQ(gViewer.topLine, 2);
  EXPECT_EQ(screenRow(2, 1, 3), "L2 ");
  closeDocument();
}

// ---- damaged documents ----------------------------------------------------------

struct HostileCase {
  const char* name;
  std::string text;  // raw bytes
  // When this is false, totalLines and indexSize are ignored and the document keeps the numbers it
  // was built with.
  bool patch;        // the header numbers below replace the built ones
  int32_t totalLines, indexSize;
};
class Hostile : public DocumentTestWithParam<HostileCase> {};

// Every command ends, and the view stays on the text and the status row in place.
TEST_P(Hostile, CommandsEndCleanly) {
  const HostileCase& c = GetParam();
  std::string doc = buildDocument(std::string("hostile_") + c.name, c.text, {"--raw"});
  ASSERT_FALSE(doc.empty());
  if (c.patch) doc = withFields(doc, std::string("hostile_patched_") + c.name, c.totalLines, c.indexSize);
  ASSERT_EQ(openDocument(doc, 25), 0);
  drawPage();
  // The page numbers are taken after opening, so they follow the patched header: the first two
  // pages, the last, one past it, and the largest number six digits can hold.
  const std::string pages[] = {"1", "2", std::to_string(pageCount()), std::to_string(pageCount() + 1), "999999"};
  for (const std::string& p : pages) {
    command('j', typed(p));
    // Both keys go on from the window the jump left behind, so a jump that left it in a bad state
    // would show up here.
    pressKeys({KEY_PGDN, KEY_DOWN});
  }
  for (const char* word : {"x", "ab", "line", "b\\x", "zz"}) {
    pressKeys({KEY_HOME});
    // Clears the previous word, so that nothing of it remains in the search text when the next one
    // is typed.
    memset(gViewer.searchText, 0, sizeof gViewer.searchText);
    // A word that is not found brings up a message that waits for a key. The queue is empty by
    // then, so Esc answers it and the loop cannot hang.
    command('s', typed(word));
    for (int i = 0; i < 3; i++) {
      command('c', {});
      pressKeys({KEY_DOWN});
    }
    // Continuing from the last page covers the case where little or no text is left below the top.
    pressKeys({KEY_END});
    command('c', {});
    expectWindowAtTop();
  }
  // Two bytes before the text is still allowed, since a text shorter than a page has its last page
  // break at textStart - 2. The 64-bit arithmetic keeps the subtraction from overflowing.
  EXPECT_GE(int64_t(gViewer.topOffset), int64_t(gViewer.textStart) - 2);
  EXPECT_NE(screenRow(25).find("ESC - "), std::string::npos) << screenRow(25);
}

// Each line takes width + 5 bytes: the filler, "xab" and CR LF. The filler letter changes from
// line to line and starts over after 26 lines, while the "xab" gives the searches for "x" and "ab"
// a hit on every line.
std::string lines(int count, int width) {
  std::string s;
  for (int i = 0; i < count; i++) s += std::string(size_t(width), char('a' + i % 26)) + "xab\r\n";
  return s;
}

// In ZeroBytesInside the explicit length 15 keeps the embedded zeros, which would otherwise end
// the string after "xab", and takes in the literal's own terminator as well. lines(200, 30) is 200
// * 35 = 7000 bytes and 201 lines with the empty last one, so the cases with 201 have a true line
// count and only a bad index size; 7010 lies ten bytes past the text.
INSTANTIATE_TEST_SUITE_P(
    Table, Hostile,
    ::testing::Values(HostileCase{"NoCrAtAll", std::string(20000, 'x') + "ab", false, 0, 0},
                      HostileCase{"LinesOver4000Bytes", lines(12, 4500), false, 0, 0},
                      HostileCase{"ZeroBytesInside", std::string("xab\0line\r\n\0\0\r\n", 15) + lines(300, 20), false,
                                  0, 0},
                      HostileCase{"OnlyCrs", std::string(30000, '\r'), false, 0, 0},
                      HostileCase{"CrWithoutLfBeforeTheHit", std::string("\rab\rx\rline") + lines(100, 3), false, 0, 0},
                      HostileCase{"TotalLinesMax", lines(200, 30), true, INT32_MAX, 0},
                      HostileCase{"TotalLinesMin", lines(200, 30), true, INT32_MIN, 0},
                      HostileCase{"TotalLinesZero", lines(200, 30), true, 0, 0},
                      HostileCase{"TotalLinesFarTooMany", lines(200, 30), true, 50000000, 0},
                      HostileCase{"IndexSizeOdd", lines(200, 30), true, 201, 7},
                      HostileCase{"IndexSizeHuge", lines(200, 30), true, 201, 1 << 30},
                      HostileCase{"IndexSizeNegative", lines(200, 30), true, 201, -(1 << 30)},
                      HostileCase{"TextStartPastTheEnd", lines(200, 30), true, 201, 200 * 35 + 10}),
    CaseName());

// ---- the line-end scan against a plain count -----------------------------------

TEST(LineEnds, CountAndFindEveryLineEndAcrossReadBlocks) {
  // Lines of every length from 1 to 700 bytes, past several large read blocks, with
  // line ends on the last and first bytes of 4000-byte blocks among them.
  std::string text;
  // The fixed seed gives the same text on every run, so a failure can be repeated.
  std::mt19937 rng(7);
  while (text.size() < 700000) {
    size_t len = rng() % 700;
    // With 1500 bytes already in the current block, len is 4000 - 1500 - 1 = 2499, which puts the
    // CR at byte 3999 and its LF at the first byte of the next block.
    if (rng() % 50 == 0) len = 4000 - text.size() % 4000 - 1;  // CR as a block's last byte
    text += std::string(len, 'a' + char(rng() % 26)) + "\r\n";
  }
  std::string doc = buildDocument("line_ends", text, {"--raw"});
  ASSERT_EQ(openDocument(doc, 25), 0);
  std::string t = wholeText();
  // The expected offsets below are worked out from t, so the text read back must first be proved
  // equal to what was built.
  ASSERT_EQ(t, text);
  std::vector<int32_t> ends;
  for (size_t i = 0; i < t.size(); i++)
    if (t[i] == '\r') ends.push_back(int32_t(i));
  const int32_t s = gViewer.textStart;
  // The step grows with k (1 to 7 one by one, then 9, 11, 13, 15, 18), because each scan starts
  // again from the beginning of the text and trying every k would repeat too much work.
  for (size_t k = 1; k <= ends.size(); k += 1 + k / 7) {
    int32_t at = -1;
    // With a limit k the scan stops at the k-th CR, returns k and stores that CR's offset. The
    // offset counts from the same origin as textStart, hence the added s below.
    ASSERT_EQ(scanLineEnds(s, gViewer.textLength, int32_t(k), &at), int32_t(k));
    ASSERT_EQ(at, s + ends[k - 1]) << k;
  }
  int32_t at = -1;
  // Asking for one line end more than there are returns the number found, and the position stays
  // at -1.
  EXPECT_EQ(scanLineEnds(s, gViewer.textLength, int32_t(ends.size() + 1), &at), int32_t(ends.size()));
  EXPECT_EQ(at, -1);
  // Counts over ranges that start and end anywhere.
  for (int i = 0; i < 200; i++) {
    int32_t a = int32_t(rng() % t.size()), b = int32_t(rng() % t.size());
    if (a > b) std::swap(a, b);
    // The range is half open: a CR at a counts and one at b does not. When a equals b, the
    // expected count is zero.
    int32_t want = int32_t(std::count(t.begin() + a, t.begin() + b, '\r'));
    ASSERT_EQ(scanLineEnds(s + a, b - a, 0, nullptr), want) << a << " " << b;
  }
  // A limit of 0 with a null pointer means count everything, and an empty or negative length
  // counts nothing.
  EXPECT_EQ(scanLineEnds(s, 0, 0, nullptr), 0);
  EXPECT_EQ(scanLineEnds(s, -5, 0, nullptr), 0);
  closeDocument();
}

// ---- S and C -------------------------------------------------------------------

// 100 lines "Line n" with CR LF, some of them replaced, and the empty line after the
// last line break: 101 lines, the last page's top line is line 79 on 25 rows.
std::string searchText(void) {
  std::string s;
  for (int i = 1; i <= 100; i++) {
    // Lines that are not replaced keep their number, so the tests can tell from row 2 alone which
    // line is on top.
    std::string line = "Line " + std::to_string(i);
    switch (i) {
      case 1: line = "Alpha first line"; break;
      case 12: line = "\tx tabword"; break;
      case 14:
        // The literal is split after \xFF because a hex escape takes in every hex digit that
        // follows, and "E1c" would become part of it.
        line = std::string(
            "#\xFF"
            "E1colour\xFF# shown");
        break;
      case 16: line = std::string("zeb!\xFFra"); break;
      case 20: line = "   left word"; break;
      case 40: line = "the Needle here"; break;
      // The 99 filler letters put "far" in columns 100 to 102, beyond an unshifted 80-column
      // screen.
      case 50: line = std::string(99, 'y') + "far"; break;
      case 60: line = "dup dup"; break;
      case 70: line = "dup"; break;
      case 79: line = "toplast"; break;
      case 90: line = "belowtop"; break;
    }
    s += line + "\r\n";
  }
  return s;
}

struct Step {
  char key;                     // 's' or 'c'
  std::vector<uint16_t> field;  // typed into the prompt (S only)
};
struct SearchCase {
  const char* name;
  std::vector<uint16_t> before;  // movement keys first
  std::vector<Step> steps;
  // 1 after a hit, -1 when the text was not found, and 0 when no search was run.
  int searchHit;
  int topLine;
  const char* top;  // row 2 afterwards, or nullptr
  int hitRow;       // screen row of the highlight (searchHit 1)
  int matchColumn;
  const char* shown;  // the highlighted cells' characters
  int columnShift;
};

class Search : public DocumentTestWithParam<SearchCase> {};

TEST_P(Search, PlacesTheHitAndHighlightsIt) {
  const SearchCase& c = GetParam();
  static std::string doc = buildDocument("search", searchText(), {"--raw"});
  ASSERT_FALSE(doc.empty());
  ASSERT_EQ(openDocument(doc, 25), 0);
  drawPage();
  pressKeys(c.before);
  for (const Step& s : c.steps) command(s.key, s.field);
  EXPECT_EQ(gViewer.searchHit, c.searchHit);
  EXPECT_EQ(gViewer.topLine, c.topLine);
  EXPECT_EQ(gViewer.columnShift, c.columnShift);
  // Cases with a shifted view give nullptr here, because the start of the line is then off the
  // screen.
  if (c.top) EXPECT_EQ(screenRow(2, 1, int(strlen(c.top))), c.top);
  // Down and Page Down go on from the window of the page on screen.
  expectWindowAtTop();
  // The highlight is checked only after a hit; the other cases have no row or column to compare.
  if (c.searchHit != 1 || !c.shown) return;
  int len = int(strlen(c.shown));
  EXPECT_EQ(gViewer.matchColumn, c.matchColumn);
  EXPECT_EQ(screenRow(c.hitRow, c.matchColumn, c.matchColumn + len - 1), c.shown);
  // A cell's attribute holds the background colour in its upper four bits and the text colour in
  // the lower four, hence the factor 16.
  uint8_t bar = uint8_t(gViewer.barBackColor * 16 + gViewer.barTextColor);
  for (int x = 1; x <= 80; x++) {
    // Every column is tested both ways, so a highlight that is too long, too short or misplaced
    // fails as surely as a missing one.
    bool inside = x >= c.matchColumn && x < c.matchColumn + len;
    EXPECT_EQ(screenAttrAt(x, c.hitRow) == bar, inside) << "column " << x;
  }
}

std::vector<Step> S(const std::string& text) { return {{'s', typed(text)}}; }
const std::vector<uint16_t> kDown39(39, KEY_DOWN), kDown40(40, KEY_DOWN), kRight30(30, KEY_RIGHT);

INSTANTIATE_TEST_SUITE_P(
    Table, Search,
    ::testing::Values(
        SearchCase{"UpperCaseFindsMixedCase", {}, S("NEEDLE"), 1, 39, "Line 39", 3, 5, "Needle", 0},
        SearchCase{"HitOnTheFirstTextRow", kDown39, S("needle"), 1, 39, "Line 39", 3, 5, "Needle", 0},
        SearchCase{"NothingBelowTheTopNoWrap", kDown40, S("needle"), -1, 41, "Line 41", 0, 0, nullptr, 0},
        SearchCase{"FirstLineOfTheText", {}, S("alpha"), 1, 1, "Alpha", 2, 1, "Alpha", 0},
        SearchCase{"BelowTheLastPageTop", {}, S("belowtop"), 1, 79, "toplast", 13, 1, "belowtop", 0},
        SearchCase{"TopLineOfTheLastPage", {}, S("toplast"), 1, 78, "Line 78", 3, 1, "toplast", 0},
        SearchCase{"FarRightShiftsTheView", {}, S("far"), 1, 49, nullptr, 3, 78, "far", 22},
        // Column 1 of a shifted view holds the shift marker.
        SearchCase{"LeftOfTheShiftComesToColumnOne", kRight30, S("left"), 1, 19, nullptr, 3, 1,
                   "\xAE"
                   "eft",
                   3},
        SearchCase{"TabsCountEightCells", {}, S("tabword"), 1, 11, "Line 11", 3, 11, "tabword", 0},
        SearchCase{"CodesTakeNoCells", {}, S("shown"), 1, 13, "Line 13", 3, 8, "shown", 0},
        SearchCase{"HiddenMarkSplitsTheWord", {}, S("zebra"), -1, 1, "Alpha", 0, 0, nullptr, 0},
        SearchCase{
            "ContinueGoesPastTheFoundLine", {}, {{'s', typed("dup")}, {'c', {}}}, 1, 69, "Line 69", 3, 1, "dup", 0},
        // The last C finds nothing: the view stays, and the highlight counts as shown.
        SearchCase{"ContinueWithNothingFurther",
                   {},
                   {{'s', typed("dup")}, {'c', {}}, {'c', {}}},
                   1,
                   69,
                   "Line 69",
                   3,
                   1,
                   "dup",
                   0},
        SearchCase{"ContinueBeforeAnySearch", {KEY_DOWN}, {{'c', {}}}, 0, 2, "Line 2", 0, 0, nullptr, 0},
        SearchCase{"EscKeepsTheTextForContinue",
                   {},
                   {{'s', {keyOf('D'), keyOf('u'), keyOf('p'), kEsc}}, {'c', {}}},
                   1,
                   59,
                   "Line 59",
                   3,
                   1,
                   "dup",
                   0},
        SearchCase{"EmptyTextDoesNothing", {KEY_DOWN}, S(""), 0, 2, "Line 2", 0, 0, nullptr, 0}),
    CaseName());

class SearchScreen : public DocumentTest {
 protected:
  void SetUp() override {
    static std::string doc = buildDocument("search_screen", searchText(), {"--raw"});
    ASSERT_EQ(openDocument(doc, 25), 0);
    drawPage();
  }
};

TEST_F(SearchScreen, EscInThePromptPutsTheScreenBack) {
  pressKeys({KEY_PGDN});
  std::vector<uint8_t> before = screenBytes();
  command('s', {keyOf('a'), keyOf('b'), kEsc});
  EXPECT_EQ(screenBytes(), before);
  EXPECT_STREQ(gViewer.searchText, "ab");
  EXPECT_FALSE(screenCursorVisible());
}

TEST_F(SearchScreen, NotFoundWaitsForAKeyAndKeepsThePage) {
  std::vector<uint8_t> before = screenBytes();
  // The key after Enter answers the message and is not acted on.
  command('s', {keyOf('Q'), keyOf('q'), kEnter, KEY_PGDN});
  EXPECT_EQ(gViewer.searchHit, -1);
  EXPECT_EQ(gViewer.topLine, 1);
  EXPECT_EQ(screenBytes(), before);
  EXPECT_STREQ(gViewer.searchText, "qq");
}

TEST_F(SearchScreen, DownAfterAFruitlessContinueMovesOneLine) {
  command('s', typed("dup"));
  command('c', {});
  command('c', {});
  EXPECT_EQ(gViewer.topLine, 69);
  pressKeys({KEY_DOWN});
  EXPECT_EQ(gViewer.topLine, 70);
  EXPECT_EQ(screenRow(2, 1, 4), "dup ");
}

// Letters outside ASCII go into the field as their code page 437 bytes and are found
// as such; one the code page lacks (and the text's code byte 0xFF) is refused aloud.
TEST(SearchField, CodePageLettersAreSearchedForAndOthersBeep) {
  std::string source =
      "Fran\xC3\xA7"
      "ais first\n";
  for (int i = 2; i < 58; i++) source += "Line " + std::to_string(i) + "\n";
  source +=
      "wird unterst\xC3\xBC"
      "tzt f\xC3\xBC"
      "r alle\n";
  for (int i = 59; i < 80; i++) source += "Line " + std::to_string(i) + "\n";
  std::string doc = buildDocument("search_cp437", source);
  ASSERT_EQ(openDocument(doc, 25), 0);
  drawPage();
  const uint16_t uUmlaut = 0x0081;  // as the key reader gives a typed U+00FC
  struct Typed {
    const char* name;
    std::vector<uint16_t> keys;
    const char* field;
    int beeps;
    int32_t topLine;  // after the search, 0: not found
  } cases[] = {
      {"fuer", {keyOf('f'), uUmlaut, keyOf('r'), kEnter}, "f\x81r", 0, 57},
      {"unterstuetzt", typed("unterst", false), "unterst\x81tzt", 0, 57},
      {"a letter the code page lacks", {keyOf('f'), KEY_NOT_IN_CP437, keyOf('r'), kEnter}, "fr", 1, 1},
      {"the code byte", {keyOf('f'), 0x00FF, uUmlaut, keyOf('r'), kEnter}, "f\x81r", 1, 57},
  };
  cases[1].keys.push_back(uUmlaut);
  for (uint16_t k : typed("tzt")) cases[1].keys.push_back(k);
  for (const Typed& c : cases) {
    pressKeys({KEY_HOME});
    // The field offers the last text selected: Backspace empties it first.
    std::vector<uint16_t> keys(kMaxSearchText, KEY_BACKSPACE);
    keys.insert(keys.end(), c.keys.begin(), c.keys.end());
    keys.push_back(KEY_PGDN);  // answers "not found" where nothing is
    int beeps = screenBeepCount();
    command('s', keys);
    EXPECT_STREQ(gViewer.searchText, c.field) << c.name;
    EXPECT_EQ(screenBeepCount() - beeps, c.beeps) << c.name;
    EXPECT_EQ(gViewer.searchHit, c.topLine ? SEARCH_SHOWN : SEARCH_NOT_FOUND) << c.name;
    if (c.topLine) EXPECT_EQ(gViewer.topLine, c.topLine) << c.name;
  }
  closeDocument();
}

// N goes back from the match shown, hit by hit, and shows each where a forward hit
// goes; with none before it the message answers and everything stays.
TEST_F(SearchScreen, ShiftNFindsThePreviousHits) {
  command('s', typed("dup"));
  command('c', {});
  ASSERT_EQ(gViewer.topLine, 69);
  command('N', {});
  EXPECT_EQ(gViewer.searchHit, SEARCH_SHOWN);
  EXPECT_EQ(gViewer.topLine, 59);
  EXPECT_EQ(gViewer.matchColumn, 5);
  EXPECT_EQ(screenRow(3, 1, 7), "dup dup");
  uint8_t bar = uint8_t(gViewer.barBackColor << 4 | gViewer.barTextColor);
  EXPECT_EQ(screenAttrAt(5, 3), bar);
  EXPECT_NE(screenAttrAt(1, 3), bar);
  command('N', {});
  EXPECT_EQ(gViewer.topLine, 59);
  EXPECT_EQ(gViewer.matchColumn, 1);
  EXPECT_EQ(screenAttrAt(1, 3), bar);
  std::vector<uint8_t> before = screenBytes();
  // Nothing before it: the key after the message is taken by it.
  command('N', {KEY_PGDN});
  EXPECT_EQ(gViewer.topLine, 59);
  EXPECT_EQ(gViewer.searchHit, SEARCH_SHOWN);
  EXPECT_EQ(screenBytes(), before);
  // And C goes on forward from there.
  command('c', {});
  EXPECT_EQ(gViewer.topLine, 69);
}

// N with no match shown looks before the top of the page.
TEST_F(SearchScreen, ShiftNWithoutAMatchLooksAboveThePage) {
  command('s', typed("needle"));
  ASSERT_EQ(gViewer.topLine, 39);
  pressKeys({KEY_PGDN});
  command('N', {});
  EXPECT_EQ(gViewer.searchHit, SEARCH_SHOWN);
  EXPECT_EQ(gViewer.topLine, 39);
  EXPECT_EQ(screenRow(3, 1, 15), "the Needle here");
}

// Esc stops a scan that runs long; the screen and the position are as before it.
TEST(SearchStop, EscStopsALongScanAndChangesNothing) {
  std::string text;
  for (int i = 0; i < 12000; i++) text += "line " + std::to_string(i) + " of a text long enough to take blocks\r\n";
  std::string doc = buildDocument("search_stop", text, {"--raw"});
  ASSERT_EQ(openDocument(doc, 25), 0);
  drawPage();
  pressKeys({KEY_PGDN});
  std::vector<uint8_t> before = screenBytes();
  const int32_t top = gViewer.topOffset;
  setSearchPatience(0);
  for (char key : {'s', 'N'}) {
    std::vector<uint16_t> keys = key == 's' ? typed("absent") : std::vector<uint16_t>{};
    keys.push_back(kEsc);
    keys.push_back(KEY_PGDN);
    command(key, keys);
    EXPECT_EQ(gViewer.topOffset, top) << key;
    EXPECT_EQ(screenBytes(), before) << key;
    // Esc was taken by the scan; the key after it is still there.
    EXPECT_EQ(readBiosKey(), KEY_PGDN) << key;
  }
  setSearchPatience(kSearchPatienceMs);
  // Without Esc the same scan runs to its end.
  command('s', {kEnter, KEY_PGDN});
  EXPECT_EQ(gViewer.searchHit, SEARCH_NOT_FOUND);
  closeDocument();
}

// ---- the fast scan against the plain window-by-window one ------------------------

TEST(SearchFilter, PairOrZeroAgreesWithThePortableForm) {
  std::mt19937 rng(3);
  // 0xE1 and 0xC1 are 'a' and 'A' with the top bit set, so a comparison that ignores case but also
  // loses that bit would report false matches.
  const uint8_t alphabet[] = {'a', 'A', 'b', 'B', 0, '#', 0xFF, 0xE1, 0xC1, ' '};
  // The largest start, length and gap add up to 99 + 2899 + 49 = 3047, which stays inside these
  // 3064 bytes.
  std::vector<uint8_t> data(3000 + 64);
  for (int round = 0; round < 2000; round++) {
    for (auto& b : data) b = alphabet[rng() % (round % 2 ? 10 : 9)];
    // Every third round has no zeros at all, so the scan can run on to a distant pair or to the
    // end instead of stopping early.
    if (round % 3 == 0)
      for (auto& b : data)
        if (b == 0) b = 'x';
    uint8_t first = "ab #"[rng() % 4], last = "ab #"[rng() % 4];
    // Both n and gap can be 0: an empty range, and a pair whose two bytes are the same one.
    int32_t gap = int32_t(rng() % 50), from = int32_t(rng() % 100), n = int32_t(rng() % 2900);
    ASSERT_EQ(findPairOrZero(data.data() + from, n, first, last, gap),
              findPairOrZeroPortable(data.data() + from, n, first, last, gap))
        << round;
  }
}

// The linear matcher's lanes against its one-byte-at-a-time form, with matches placed
// on and around the lanes' and segments' edges, folded and not.
TEST(SearchScan, LinearMatcherLanesAgreeWithTheSerialForm) {
  std::mt19937 rng(5);
  std::vector<uint8_t> data(70000 + 64);
  const std::string patterns[] = {"a", "ab", std::string(48, 'a') + "ba", std::string(50, 'a'), "xyz\x81q"};
  for (const std::string& pat : patterns) {
    FoldedPattern f;
    foldedPatternInit(&f, reinterpret_cast<const uint8_t*>(pat.data()), int32_t(pat.size()));
    for (int round = 0; round < 60; round++) {
      for (auto& b : data) b = "aAab"[rng() % (round % 2 ? 4 : 1)];
      int32_t at =
          round < 20 ? 4096 * (1 + round % 12) - int32_t(round % 5) * int32_t(pat.size()) / 2 : int32_t(rng() % 69000);
      // Only the pattern's own bytes below 'b' stay; the rest of the text cannot match.
      for (auto& b : data) b = b == 'b' && pat.find('b') == std::string::npos ? 'q' : b;
      if (round % 3) memcpy(data.data() + at, pat.data(), pat.size());
      int32_t n = 16384 * 4 + int32_t(rng() % 3000);
      ASSERT_EQ(findFolded(data.data(), n, &f), findFoldedPortable(data.data(), n, &f)) << pat << " " << round;
    }
  }
}

// Patterns that make a filter verify at nearly every position (a repetitive text, a
// pattern that differs from it only near its end) give what the plain search gives.
TEST(SearchScan, AdversarialPatternsAgreeWithThePlainSearch) {
  struct Text {
    const char* name;
    std::string text;
  };
  std::string lines130;
  for (int i = 0; i < 400; i++) lines130 += std::string(130, 'a') + "\r\n";
  std::string withHit = lines130;
  withHit.replace(40000, 50, std::string(48, 'A') + "Ba");
  std::string periodic;
  for (int i = 0; i < 20000; i++) periodic += i % 97 == 96 ? "abb" : "ab";
  std::string zeros = lines130;
  for (size_t i = 1500; i < zeros.size(); i += 7919) zeros[i] = 0;
  zeros.replace(8100, 50, std::string(48, 'a') + "ba");
  zeros.replace(9000, 2, "\0\0");
  zeros.replace(13000, 50, std::string(48, 'a') + "ba");
  const Text texts[] = {{"lines130", lines130}, {"withHit", withHit}, {"periodic", periodic}, {"zeros", zeros}};
  const std::string patterns[] = {std::string(48, 'a') + "ba",
                                  std::string(50, 'a'),
                                  std::string(49, 'a') + "b",
                                  "abababababababababababababababababababababababb",
                                  "ababb",
                                  "aab",
                                  "b"};
  for (const Text& t : texts) {
    std::string doc = buildDocument(std::string("scan_adversarial_") + t.name, t.text, {"--raw"});
    ASSERT_EQ(openDocument(doc, 25), 0);
    const int32_t start = gViewer.textStart, end = start + gViewer.textLength;
    for (const std::string& pat : patterns)
      for (int32_t from : {0, 1, 3999, 4000, 8123, 12001, 39990}) {
        if (from >= gViewer.textLength) continue;
        ASSERT_EQ(findText(start + from, end, pat.c_str()), findTextReference(start + from, end, pat.c_str()))
            << t.name << " '" << pat << "' from " << from;
      }
    closeDocument();
  }
}

std::string randomText(std::mt19937& rng, size_t size, int zeroOneIn) {
  const char alphabet[] = "aAbB \r\n#!x\xFF\xE1\xC1";
  std::string s(size, 'a');
  // The - 1 leaves out the literal's terminator, so zero bytes come only from the step below, at a
  // rate the caller controls. A zeroOneIn of 0 means none and also avoids a division by zero.
  for (char& c : s) c = alphabet[rng() % (sizeof alphabet - 1)];
  if (zeroOneIn)
    for (char& c : s)
      if (rng() % size_t(zeroOneIn) == 0) c = 0;
  return s;
}

TEST(SearchScan, FastAndPlainAgreeOnRandomTexts) {
  std::mt19937 rng(11);
  struct Text {
    size_t size;
    int zeroOneIn;
  };
  const Text texts[] = {{30000, 0}, {30000, 5000}, {30000, 400}, {600000, 3000}};
  int n = 0, hits = 0, queriesRun = 0;
  for (const Text& t : texts) {
    std::string doc =
        buildDocument("scan_random_" + std::to_string(n++), randomText(rng, t.size, t.zeroOneIn), {"--raw"});
    ASSERT_EQ(openDocument(doc, 25), 0);
    const int32_t start = gViewer.textStart, end = start + gViewer.textLength;
    int queries = t.size > 100000 ? 60 : 400;
    for (int q = 0; q < queries; q++) {
      std::string pattern;
      size_t len = 1 + rng() % (q % 10 == 0 ? 50 : 7);
      // Patterns longer than six use only 'a' and 'b', since a long pattern drawn from all six
      // characters would hardly ever occur in the text.
      for (size_t i = 0; i < len; i++) pattern += "ab #!x"[rng() % (len > 6 ? 2 : 6)];
      int32_t from = start + int32_t(rng() % t.size);
      // Every fourth query starts up to 59 bytes before a multiple of 4000, for example at 2 *
      // 4000 - 30 = 7970, so that matches near a window boundary are tried. With a multiple of 0
      // this can fall before the text, which the next line corrects.
      if (q % 4 == 0) from = start + int32_t(rng() % 8) * 4000 - int32_t(rng() % 60);
      if (from < start) from = start;
      int32_t got = findText(from, end, pattern.c_str());
      hits += got >= 0;
      queriesRun++;
      ASSERT_EQ(got, findTextReference(from, end, pattern.c_str()))
          << "pattern '" << pattern << "' from " << from - start;
    }
    closeDocument();
  }
  // Both outcomes occur often, or the comparison proves little.
  EXPECT_GT(hits, queriesRun / 5);
  // The four texts make 3 * 400 + 60 = 1260 queries, so the hits must lie strictly between 252 and
  // 1008.
  EXPECT_LT(hits, queriesRun * 4 / 5);
}

// The backward scan against the plain last occurrence in the whole text.
TEST(SearchScan, BackwardScanFindsTheLastOccurrenceBefore) {
  std::mt19937 rng(3);
  std::string text = randomText(rng, 700000, 3000);
  std::string doc = buildDocument("scan_back", text, {"--raw"});
  ASSERT_EQ(openDocument(doc, 25), 0);
  const int32_t start = gViewer.textStart, end = start + gViewer.textLength;
  std::string folded = wholeText();
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  for (int q = 0; q < 300; q++) {
    std::string pattern;
    size_t len = 1 + rng() % (q % 10 == 0 ? 50 : 6);
    for (size_t i = 0; i < len; i++) pattern += "ab #!x"[rng() % (len > 6 ? 2 : 6)];
    int32_t before = int32_t(rng() % text.size());
    if (q % 7 == 0) before = int32_t(text.size());
    size_t want = before == 0 ? std::string::npos : folded.rfind(pattern, size_t(before - 1));
    int32_t got = findTextBack(start + before, start, end, pattern.c_str());
    ASSERT_EQ(got, want == std::string::npos ? -1 : start + int32_t(want)) << "'" << pattern << "' before " << before;
  }
  closeDocument();
}

struct EdgeCase {
  const char* name;
  int32_t needleAt;  // relative to the search's start
  int32_t zeroAt;    // -1 for none
  int32_t found;     // relative, or -1
};
class SearchEdges : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(SearchEdges, WindowBoundariesAndZeroBytes) {
  const EdgeCase& c = GetParam();
  std::string text(300000, 'x');
  // Six bytes replace six, so the text keeps its length and the offsets in the table stay true.
  // The mixed case checks that letter case is ignored.
  text.replace(size_t(c.needleAt), 6, "NeEdLe");
  if (c.zeroAt >= 0) text[size_t(c.zeroAt)] = 0;
  std::string doc = buildDocument(std::string("edge_") + c.name, text, {"--raw"});
  ASSERT_EQ(openDocument(doc, 25), 0);
  const int32_t start = gViewer.textStart, end = start + gViewer.textLength;
  int32_t want = c.found < 0 ? -1 : start + c.found;
  EXPECT_EQ(findText(start, end, "needle"), want);
  // The reference is held to the same table, so the two searches cannot pass by being wrong in the
  // same way.
  EXPECT_EQ(findTextReference(start, end, "needle"), want);
  closeDocument();
}

// Windows are 4000 bytes long, and a zero hides what follows it in its own window only. A zero at
// 3000 hides a match at 3997 but not one at 4100, and a zero at 7999 does not hide a match at
// 8000. A match that crosses a boundary is still found, unless a zero lies inside it, as at 4001.
INSTANTIATE_TEST_SUITE_P(
    Table, SearchEdges,
    ::testing::Values(EdgeCase{"AcrossAWindowBoundary", 3997, -1, 3997}, EdgeCase{"LastBytesOfAWindow", 3994, -1, 3994},
                      EdgeCase{"FirstBytesOfAWindow", 4000, -1, 4000},
                      EdgeCase{"AcrossTheReadBlock", 255997, -1, 255997}, EdgeCase{"AtTheTextEnd", 299994, -1, 299994},
                      EdgeCase{"ZeroEarlierInTheWindowHidesIt", 3997, 3000, -1},
                      EdgeCase{"ZeroInThePreviousWindowDoesNot", 4100, 3000, 4100},
                      EdgeCase{"ZeroInTheNextWindowDoesNot", 3997, 4010, 3997},
                      EdgeCase{"ZeroInsideTheMatch", 3997, 4001, -1}, EdgeCase{"ZeroJustBefore", 8000, 7999, 8000},
                      EdgeCase{"ZeroAcrossTheReadBlock", 256100, 255990, 256100}),
    CaseName());

}  // namespace

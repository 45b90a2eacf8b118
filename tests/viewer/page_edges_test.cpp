// Edges where the page once went wrong: a hit in the last cell of a long line, C
// without a search text, and lines longer than the look-backs of Up and Page Up.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/keys.h"
#include "platform/screen.h"
#include "screen_snapshot.h"
#include "tests/support/case_name.h"
#include "tests/support/viewer_fixture.h"
#include "viewer/key_table.h"
#include "viewer/screen/page_view.h"
#include "viewer/screen/viewer_state.h"

namespace {

using vrn_test::PrintTo;

// Lines of the raw text "name" + `fill` x's, each ended by CR LF.
std::string rawLines(int n, int fill, const char* name = "L") {
  std::string s;
  for (int i = 1; i <= n; i++) s.append(name).append(std::to_string(i)).append(size_t(fill), 'x').append("\r\n");
  return s;
}

class PageEdges : public DocumentTest {
 protected:
  void TearDown() override {
    stopSnapshots();
    DocumentTest::TearDown();
  }
  void open(const std::string& name, const std::string& source, const std::vector<std::string>& options = {"--raw"}) {
    openSource(name, source, options);
  }
  void press(uint16_t key, const std::vector<uint16_t>& forCommand = {}) {
    queueKeys(forCommand);
    pressKeys({key});
  }
};

// A hit that ends in the 137th cell: the search shifts the view by 57, and the page is
// drawn with that shift, so the highlight covers the hit itself.
TEST_F(PageEdges, AHitEndingInTheLastCellIsHighlightedWhereItIs) {
  open("edge_cell137", "first\r\n" + std::string(132, 'a') + "zqzqz\r\n" + rawLines(40, 0));
  press(keyOf('s'), typedKeys("zqzqz\n"));
  EXPECT_EQ(gViewer.columnShift, 57);
  EXPECT_EQ(gViewer.matchColumn, 76);
  EXPECT_EQ(screenRow(3, 76, 80), "zqzqz");
  uint8_t bar = uint8_t(gViewer.barBackColor << 4 | gViewer.barTextColor);
  for (int x = 76; x <= 80; x++) EXPECT_EQ(screenAttrAt(x, 3), bar) << x;
  EXPECT_NE(screenAttrAt(75, 3), bar);
  EXPECT_EQ(screenCharAt(1, 3), 0xAE);
  // The keys go back from there and keep their own limit.
  pressKeys({KEY_LEFT});
  EXPECT_EQ(gViewer.columnShift, 56);
  pressKeys({KEY_RIGHT, KEY_RIGHT});
  EXPECT_EQ(gViewer.columnShift, 56);
}

// C with no search text (the field emptied and left with Esc) changes nothing.
TEST_F(PageEdges, ContinueWithoutASearchTextChangesNothing) {
  open("edge_empty_c", rawLines(80, 3));
  press(keyOf('s'), typedKeys("L10x\n"));
  ASSERT_EQ(gViewer.topLine, 9);
  int32_t top = gViewer.topOffset;
  press(keyOf('s'), {KEY_BACKSPACE, KEY_BACKSPACE, KEY_BACKSPACE, KEY_BACKSPACE, KEY_ESC});
  ASSERT_STREQ(gViewer.searchText, "");
  press(keyOf('c'));
  EXPECT_EQ(gViewer.topOffset, top);
  EXPECT_EQ(gViewer.topLine, 9);
  EXPECT_EQ(screenRow(2, 1, 5), "L9xxx");
  pressKeys({KEY_DOWN});
  EXPECT_EQ(screenRow(2, 1, 6), "L10xxx");
}

struct LongCase {
  const char* name;
  int fill;  // x's after each line's number
  std::vector<uint16_t> keys;
  int32_t topLine;
};

class LongLines : public PageEdges, public ::testing::WithParamInterface<LongCase> {};

// Lines longer than the 274 bytes Up looks back, and pages longer than the 4000 bytes
// of Page Up and Page Down: the top lands on the line start and topLine counts it.
TEST_P(LongLines, TheTopAndItsLineStayExact) {
  const LongCase& c = GetParam();
  open(std::string("edge_long_") + c.name, "first\r\n" + rawLines(120, c.fill));
  pressKeys(c.keys);
  EXPECT_EQ(gViewer.topLine, c.topLine);
  // Line 122 is the empty one after the last CR LF.
  std::string want = c.topLine == 1 ? "first" : c.topLine == 122 ? "    " : "L" + std::to_string(c.topLine - 1) + "x";
  EXPECT_EQ(screenRow(2, 1, int(want.size())), want);
  // The counter follows the line.
  std::string page = "Page " + std::to_string(c.topLine / 23 + 1) + " of";
  EXPECT_NE(screenRow(25).find(page), std::string::npos) << screenRow(25);
}

const uint16_t D = KEY_DOWN, U = KEY_UP, PD = KEY_PGDN, PU = KEY_PGUP;

INSTANTIATE_TEST_SUITE_P(Table, LongLines,
                         ::testing::Values(LongCase{"UpOverALongLine", 1000, {D, D, D, U}, 3},
                                           LongCase{"UpToTheFirstLine", 1000, {D, D, U, U}, 1},
                                           LongCase{"UpOverAShortLineAfterLongOnes", 1000, {D, U}, 1},
                                           LongCase{"DownOverALineLongerThanTheWindow", 5000, {D, D}, 3},
                                           LongCase{"PageDownOverLongLines", 300, {PD}, 23},
                                           LongCase{"PageDownAndBack", 300, {PD, PD, PU}, 23},
                                           LongCase{"PageUpToTheStart", 300, {PD, PU}, 1},
                                           LongCase{"PageUpOverLinesLongerThanTheWindow", 5000, {PD, PD, PU, U}, 22},
                                           LongCase{"ShortLinesStayAsTheyWere", 20, {PD, PD, U, PU}, 22},
                                           // The last window holds the one CR that ends the last
                                           // long line: the last page is the empty line after it.
                                           LongCase{"EndOverLinesLongerThanTheWindow", 5000, {KEY_END}, 122},
                                           LongCase{"EndThenUpOverLongLines", 5000, {KEY_END, U}, 121}),
                         CaseName());

// The end of a tall page: the last lines must reach the screen whatever their length,
// also where a page of them holds more bytes than the window the drawing reads.
struct LastPageCase {
  const char* name;
  int rows;
  int fill;       // x's after each line's number
  bool coloured;  // each line carries colour codes, which take bytes and no cells
};

class LastPage : public PageEdges, public ::testing::WithParamInterface<LastPageCase> {};

// Row of the screen that shows line "L<n>", or 0.
int rowOfLine(int n, int rows) {
  std::string want = "L" + std::to_string(n) + "x";
  for (int y = 2; y < rows; y++)
    if (screenRow(y, 1, int(want.size())) == want) return y;
  return 0;
}

TEST_P(LastPage, EndShowsTheLastLineAndDownStaysThere) {
  const LastPageCase& c = GetParam();
  std::string text;
  for (int i = 1; i <= 200; i++) {
    std::string line = "L" + std::to_string(i) + std::string(size_t(c.fill), 'x');
    if (c.coloured)
      for (int k = 0; k < 10; k++) line += "#\xFF" + std::string(1, "0123456789"[k]) + "0#\xFF@@";
    text += line + "\r\n";
  }
  text += "L201xEND";
  openSource(std::string("last_page_") + c.name, text, {"--raw"}, c.rows);
  pressKeys({KEY_END});
  int last = rowOfLine(201, c.rows);
  ASSERT_GT(last, 0) << "the last line is not on the screen";
  // Every row above it down to the top shows the lines before it, in order.
  for (int y = last - 1; y >= 2; y--) EXPECT_EQ(rowOfLine(201 - (last - y), c.rows), y) << y;
  // The counter's line: the top line's number; the last page is the last of the count.
  EXPECT_EQ(gViewer.topLine, 201 - (last - 2));
  EXPECT_EQ(currentPage(), pageCount());
  std::string counter = "Page " + std::to_string(pageCount()) + " of " + std::to_string(pageCount());
  EXPECT_NE(screenRow(c.rows).find(counter), std::string::npos) << screenRow(c.rows);
  int32_t top = gViewer.topOffset;
  pressKeys({KEY_DOWN});
  EXPECT_EQ(gViewer.topOffset, top);
  EXPECT_EQ(rowOfLine(201, c.rows), last);
  // A hit in the last line is highlighted where that line stands.
  pressKeys({KEY_HOME});
  press(keyOf('s'), typedKeys("l201xend\n"));
  ASSERT_EQ(gViewer.searchHit, SEARCH_SHOWN);
  EXPECT_EQ(rowOfLine(201, c.rows), last);
  uint8_t bar = uint8_t(gViewer.barBackColor << 4 | gViewer.barTextColor);
  EXPECT_EQ(screenAttrAt(1, last), bar);
  EXPECT_EQ(gViewer.topLine, 201 - (last - 2));
  // Up from the last page and End again come back to it.
  pressKeys({KEY_UP, KEY_UP, KEY_END});
  EXPECT_EQ(gViewer.topOffset, top);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LastPage,
    ::testing::Values(LastPageCase{"Rows25Fill80", 25, 80, false}, LastPageCase{"Rows25Fill270", 25, 266, false},
                      LastPageCase{"Rows25Coloured", 25, 100, true}, LastPageCase{"Rows43Fill80", 43, 80, false},
                      LastPageCase{"Rows43Coloured", 43, 80, true}, LastPageCase{"Rows50Fill80", 50, 80, false},
                      LastPageCase{"Rows50Fill109", 50, 105, false}, LastPageCase{"Rows50Fill270", 50, 266, false},
                      LastPageCase{"Rows50Coloured", 50, 60, true}),
    CaseName());

}  // namespace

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
  std::string want = c.topLine == 1 ? "first" : "L" + std::to_string(c.topLine - 1) + "x";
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
                                           LongCase{"EndOverLinesLongerThanTheWindow", 5000, {KEY_END}, 100},
                                           LongCase{"EndThenUpOverLongLines", 5000, {KEY_END, U}, 99}),
                         CaseName());

}  // namespace

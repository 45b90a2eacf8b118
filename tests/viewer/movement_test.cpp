// Line, page and sideways movement: where the top lands, its line number, and which
// keys redraw.
#include "viewer/screen/movement.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/keys.h"
#include "platform/screen.h"
#include "tests/support/case_name.h"
#include "tests/support/viewer_fixture.h"
#include "viewer/key_table.h"
#include "viewer/screen/line_count.h"
#include "viewer/screen/page_view.h"
#include "viewer/screen/viewer_state.h"

namespace {

using vrn_test::PrintTo;

struct MoveCase {
  const char* name;
  int rows;
  std::vector<uint16_t> keys;
  const char* top;  // text of row 2 after the keys
  int topLine;
};

// 100 numbered lines with a final line break: 101 lines, the last one empty.
class Movement : public DocumentTestWithParam<MoveCase> {};

TEST_P(Movement, LandsOnTheLineAndCountsIt) {
  const MoveCase& c = GetParam();
  static std::string doc = buildDocument("hundred", numberedLines(100));
  ASSERT_FALSE(doc.empty());
  ASSERT_EQ(openDocument(doc, c.rows), 0);
  drawPage();
  pressKeys(c.keys);
  EXPECT_EQ(gViewer.topLine, c.topLine);
  std::string want = std::string(c.top) + " ";
  EXPECT_EQ(screenRow(2, 1, int(want.size())), want);
  // The window on screen is the one that Down and Page Down scan.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(gViewer.pageWindow), strlen(c.top)), c.top);
}

const uint16_t D = KEY_DOWN, U = KEY_UP, PD = KEY_PGDN, PU = KEY_PGUP, H = KEY_HOME, E = KEY_END;

INSTANTIATE_TEST_SUITE_P(
    Table, Movement,
    ::testing::Values(
        MoveCase{"Start", 25, {}, "L1", 1}, MoveCase{"Down", 25, {D}, "L2", 2},
        MoveCase{"DownDownDownUp", 25, {D, D, D, U}, "L3", 3}, MoveCase{"UpOnTheFirstPage", 25, {U}, "L1", 1},
        MoveCase{"UpAfterDownToLineTwo", 25, {D, U}, "L1", 1}, MoveCase{"PageDownMovesTwentyTwo", 25, {PD}, "L23", 23},
        MoveCase{"PageDownPageUpReturns", 25, {PD, PD, PU}, "L23", 23},
        MoveCase{"PageUpToTheStart", 25, {PD, PU}, "L1", 1}, MoveCase{"PageUpOnTheFirstPage", 25, {D, PU}, "L1", 1},
        MoveCase{"EndShowsTheLastPage", 25, {E}, "L79", 79},
        MoveCase{"DownOnTheLastPageDoesNothing", 25, {E, D}, "L79", 79},
        MoveCase{"PageDownOnTheLastPageKeepsIt", 25, {E, PD}, "L79", 79},
        MoveCase{"PageDownClampsToTheLastPage", 25, {PD, PD, PD, PD}, "L79", 79},
        MoveCase{"PageDownsBeforeTheClamp", 25, {PD, PD, PD}, "L67", 67},
        MoveCase{"UpFromTheLastPage", 25, {E, U}, "L78", 78}, MoveCase{"PageUpFromTheLastPage", 25, {E, PU}, "L57", 57},
        MoveCase{"HomeFromTheEnd", 25, {E, H}, "L1", 1},
        MoveCase{"DownToTheLastPageThenOnce", 25, std::vector<uint16_t>(79, D), "L79", 79},
        MoveCase{"FiftyRowsPageDown", 50, {PD}, "L48", 48}, MoveCase{"FiftyRowsEnd", 50, {E}, "L54", 54},
        MoveCase{"FiftyRowsEndPageUp", 50, {E, PU}, "L7", 7},
        MoveCase{"FiftyRowsEndPageUpPageUp", 50, {E, PU, PU}, "L1", 1},
        MoveCase{"TwentyFourRowsEnd", 24, {E}, "L80", 80}),
    CaseName());

class Moves : public DocumentTest {
 protected:
  void open(const std::string& name, const std::string& source, int rows = 25) { openSource(name, source, {}, rows); }
  // A cell that only a redraw would change.
  void mark() {
    const ScreenCell at = cp437Cell('@', 0x4F);
    screenPutRect(1, 2, 1, 2, &at);
  }
  bool redrawn() { return screenCharAt(1, 2) != '@'; }
};

TEST_F(Moves, UpOntoAnEmptyLineMovesOneLine) {
  open("empty_line", "first\n\nthird\nfourth\n" + numberedLines(40));
  pressKeys({KEY_DOWN, KEY_DOWN});
  EXPECT_EQ(screenRow(2, 1, 5), "third");
  pressKeys({KEY_UP});
  EXPECT_EQ(gViewer.topLine, 2);
  EXPECT_EQ(screenRow(2, 1, 5), "     ");
  EXPECT_EQ(screenRow(3, 1, 5), "third");
}

TEST_F(Moves, ShortTextKeepsTheFirstPage) {
  open("short", "one\ntwo\nthree\n");
  EXPECT_EQ(gViewer.lastPageBreak, gViewer.textStart - 2);
  mark();
  pressKeys({KEY_DOWN});
  EXPECT_FALSE(redrawn());
  pressKeys({KEY_PGDN});
  EXPECT_EQ(screenRow(2, 1, 3), "one");
  EXPECT_EQ(gViewer.topLine, 4 - 22);  // the last page's top line: totalLines - 22
  pressKeys({KEY_END});
  EXPECT_EQ(screenRow(2, 1, 3), "one");
  EXPECT_EQ(gViewer.topOffset, gViewer.textStart);
  EXPECT_NE(screenRow(25).find("Page 1 of 1"), std::string::npos) << screenRow(25);
  pressKeys({KEY_HOME});
  EXPECT_EQ(gViewer.topLine, 1);
}

TEST_F(Moves, TextWithoutFinalLineBreakShowsItsLastLine) {
  std::string s = numberedLines(40);
  s.pop_back();
  open("no_final_break", s);
  pressKeys({KEY_END});
  EXPECT_EQ(gViewer.topLine, 40 - 22);
  EXPECT_EQ(screenRow(2, 1, 3), "L18");
  EXPECT_EQ(screenRow(24, 1, 3), "L40");
}

TEST_F(Moves, TextEndingWithLineBreakHasItsEmptyLastLineInTheLastRow) {
  open("final_break", numberedLines(40));
  pressKeys({KEY_END});
  EXPECT_EQ(screenRow(23, 1, 3), "L40");
  EXPECT_EQ(screenRow(24, 1, 3), "   ");
}

TEST_F(Moves, SidewaysStopsAt56AndZeroWithoutRedrawing) {
  open("wide", std::string(137, 'w') + "\n");
  for (int i = 0; i < 56; i++) pressKeys({KEY_RIGHT});
  EXPECT_EQ(gViewer.columnShift, 56);
  mark();
  for (int i = 0; i < 4; i++) pressKeys({KEY_RIGHT});
  EXPECT_EQ(gViewer.columnShift, 56);
  EXPECT_FALSE(redrawn());
  pressKeys({KEY_LEFT});
  EXPECT_TRUE(redrawn());
  EXPECT_EQ(gViewer.columnShift, 55);
  pressKeys({KEY_CTRL_LEFT});
  EXPECT_EQ(gViewer.columnShift, 0);
  EXPECT_EQ(screenCharAt(1, 2), 'w');
  mark();
  pressKeys({KEY_LEFT});
  EXPECT_FALSE(redrawn());
  pressKeys({KEY_CTRL_LEFT});  // redraws even when the shift does not change
  EXPECT_TRUE(redrawn());
  pressKeys({KEY_CTRL_RIGHT});
  EXPECT_EQ(gViewer.columnShift, 56);
  EXPECT_EQ(screenCharAt(1, 2), 0xAE);
  EXPECT_EQ(screenCharAt(80, 2), 0xAF);
  mark();
  pressKeys({KEY_CTRL_RIGHT});
  EXPECT_TRUE(redrawn());
}

TEST_F(Moves, KeysWithoutACommandDoNothing) {
  open("others", numberedLines(50));
  pressKeys({KEY_DOWN});
  int32_t top = gViewer.topOffset;
  mark();
  // Alt+P and Ctrl+P in a document that does not allow printing, Enter, x.
  pressKeys({KEY_ALT_P, KEY_CTRL_P, KEY_ENTER, 0x2D78});
  EXPECT_FALSE(redrawn());
  EXPECT_EQ(gViewer.topOffset, top);
  EXPECT_EQ(gViewer.topLine, 2);
}

TEST_F(Moves, LineCountingAgreesWithTheLinesMoved) {
  open("counting", numberedLines(3000));
  // Far enough apart that the count spans several 4000-byte blocks.
  gViewer.savedTop = gViewer.topOffset;
  for (int i = 0; i < 100; i++) pressKeys({KEY_PGDN});
  int32_t far = gViewer.topOffset;
  int32_t farLine = gViewer.topLine;
  gViewer.topLine = 1;
  countLinesForward();
  EXPECT_EQ(gViewer.topLine, farLine);
  gViewer.savedTop = far;
  gViewer.topOffset = gViewer.textStart;
  countLinesBack();
  EXPECT_EQ(gViewer.topLine, 1);
}

TEST_F(Moves, LineStartBeforeFindsTheLineAndLeavesTheStateAlone) {
  open("line_start", "alpha\nbravo charlie\ndelta\n");
  EXPECT_EQ(lineStartBefore(gViewer.textStart + 13), gViewer.textStart + 7);  // the 'c' of charlie
  EXPECT_EQ(lineStartBefore(gViewer.textStart + 3), gViewer.textStart);       // inside the first line
  EXPECT_EQ(gViewer.topOffset, gViewer.textStart);
  EXPECT_EQ(gViewer.topLine, 1);
}

}  // namespace

// A first line longer than the window in a text shorter than a page: the page drawn
// from the start never reaches the second line, so the last page starts there; Down
// goes to it and no further.
TEST(LongLines, DownStopsAtTheLastPage) {
  std::string doc = buildDocument("long_first_line", std::string(4000, 'x') + "\r\nsecond\r\n", {"--raw"});
  ASSERT_FALSE(doc.empty());
  ASSERT_EQ(openDocument(doc, 25), 0);
  drawPage();
  EXPECT_EQ(gViewer.lastPageBreak, gViewer.textStart + 4000);
  pressKeys({KEY_DOWN});
  EXPECT_EQ(gViewer.topOffset, gViewer.textStart + 4002);
  EXPECT_EQ(gViewer.topLine, 2);
  EXPECT_EQ(screenRow(2, 1, 6), "second");
  pressKeys({KEY_DOWN});
  EXPECT_EQ(gViewer.topOffset, gViewer.textStart + 4002);
  EXPECT_EQ(gViewer.topLine, 2);
  closeDocument();
}

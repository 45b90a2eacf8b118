// What readers bring from other viewers: the aliases beside the document's own keys,
// the mouse wheel and clicks, the offered search text, a beep for a page the document
// does not have, and the page laid out for the window's rows on every resize.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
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
#include "viewer/screen/window_size.h"

namespace {

using vrn_test::PrintTo;

std::vector<uint16_t> join2(std::vector<uint16_t> a, const std::vector<uint16_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Built on the first call and kept in a static, so the tests that use it share one file. It has
// 101 lines, L1 to L100 and the empty line after the last line end. On 25 rows the page shows 23
// of them, so the lowest possible top line is 101 - 22 = 79.
const std::string& hundred(void) {
  static std::string doc = buildDocument("reader_hundred", numberedLines(100));
  return doc;
}

// Each test starts with the hundred-line document freshly opened on 25 rows and its first page
// drawn, so top lines are counted from 1. Text starts on screen row 2, which puts line n on row n
// - topLine + 2.
class ReaderKeys : public DocumentTest {
 protected:
  void SetUp() override {
    ASSERT_FALSE(hundred().empty());
    ASSERT_EQ(openDocument(hundred(), 25), 0);
    drawPage();
  }
  void TearDown() override {
    stopSnapshots();
    keysSetFilterHook(nullptr);
    DocumentTest::TearDown();
  }
  // One key of the loop, with the keys its command reads queued.
  void press(uint16_t key, const std::vector<uint16_t>& forCommand = {}) {
    // The queue has to be filled first, because the command reads its own keys while pressKeys is
    // still running it.
    queueKeys(forCommand);
    pressKeys({key});
  }
};

struct AliasCase {
  const char* name;
  std::vector<uint16_t> before;  // document keys first
  uint16_t alias;
  std::vector<uint16_t> forCommand;
  int32_t topLine;  // after the alias; 0: the viewer has ended
};

class Aliases : public ReaderKeys, public ::testing::WithParamInterface<AliasCase> {};

TEST_P(Aliases, DoWhatTheirDocumentKeyDoes) {
  const AliasCase& c = GetParam();
  pressKeys(c.before);
  press(c.alias, c.forCommand);
  // Lines count from 1, so 0 is free to mean that the viewer has quit. There is no page left to
  // compare then, hence the early return.
  if (c.topLine == 0) {
    EXPECT_FALSE(screenIsOpen());
    return;
  }
  ASSERT_TRUE(screenIsOpen());
  EXPECT_EQ(gViewer.topLine, c.topLine);
  // The blank after the number is part of the check: without it "L2" would also match a row that
  // shows L23.
  std::string want = "L" + std::to_string(c.topLine) + " ";
  EXPECT_EQ(screenRow(2, 1, int(want.size())), want);
}

INSTANTIATE_TEST_SUITE_P(Table, Aliases,
                         ::testing::Values(AliasCase{"LowerQQuits", {}, keyOf('q'), {}, 0},
                                           AliasCase{"UpperQQuits", {KEY_DOWN}, keyOf('Q'), {}, 0},
                                           AliasCase{"SpacePagesDown", {}, keyOf(' '), {}, 23},
                                           AliasCase{"SpaceStopsAtTheLastPage", {KEY_END}, keyOf(' '), {}, 79},
                                           AliasCase{"SlashSearches", {}, keyOf('/'), typedKeys("L50\n"), 49},
                                           AliasCase{"NBeforeAnySearchDoesNothing", {KEY_DOWN}, keyOf('n'), {}, 2},
                                           AliasCase{"GGoesToTheEnd", {}, keyOf('G'), {}, 79},
                                           AliasCase{"LowerGGoesHome", {KEY_END}, keyOf('g'), {}, 1}),
                         CaseName());

TEST_F(ReaderKeys, NContinuesTheSearchAsC) {
  press(keyOf('s'), typedKeys("L5\n"));
  EXPECT_EQ(gViewer.topLine, 4);
  press(keyOf('n'));
  EXPECT_EQ(gViewer.topLine, 49);
  EXPECT_EQ(screenRow(3, 1, 4), "L50 ");
}

TEST_F(ReaderKeys, QuestionMarkAndHOpenTheHelp) {
  for (uint16_t key : {keyOf('?'), keyOf('h')}) {
    snapshotKeys();
    // Cleared on every pass, so that the second key cannot succeed on the picture taken for the
    // first.
    clearSnapshot();
    press(key, {kSnapshotKey, KEY_ESC});
    ASSERT_TRUE(haveSnapshot());
    EXPECT_NE(shotRow(8).find("DOWN       -"), std::string::npos) << shotRow(8);
    stopSnapshots();
    // The page is back and the viewer still runs.
    EXPECT_TRUE(screenIsOpen());
    EXPECT_EQ(screenRow(2, 1, 3), "L1 ");
  }
}

TEST_F(ReaderKeys, TheDocumentsOwnLettersKeepTheirMeaning) {
  int16_t back = gViewer.backColor;
  press(keyOf('b'));
  EXPECT_NE(gViewer.backColor, back);
  press(keyOf('o'));
  EXPECT_EQ(gViewer.backColor, back);
  // Page n after the first starts at line (n - 1) * 23, so page 3 starts at 46.
  press(keyOf('j'), typedKeys("3\n"));
  EXPECT_EQ(gViewer.topLine, 46);
}

// The top line goes 1, 4, 7, 4, 1, and the last notch up finds it at 1 already and leaves it
// there. At the end, two steps up from 79 give 77, where a full notch would reach 80 and is held
// at 79.
TEST_F(ReaderKeys, TheWheelMovesThreeLinesAndCountsThem) {
  press(KEY_WHEEL_DOWN);
  EXPECT_EQ(gViewer.topLine, 4);
  EXPECT_EQ(screenRow(2, 1, 3), "L4 ");
  press(KEY_WHEEL_DOWN);
  press(KEY_WHEEL_UP);
  EXPECT_EQ(gViewer.topLine, 4);
  EXPECT_EQ(screenRow(2, 1, 3), "L4 ");
  press(KEY_WHEEL_UP);
  press(KEY_WHEEL_UP);
  EXPECT_EQ(gViewer.topLine, 1);
  // Two lines before the last page's top: the notch stops there.
  pressKeys({KEY_END, KEY_UP, KEY_UP});
  press(KEY_WHEEL_DOWN);
  EXPECT_EQ(gViewer.topLine, 79);
  EXPECT_EQ(screenRow(2, 1, 4), "L79 ");
}

TEST_F(ReaderKeys, AClickOnThePageDoesNothing) {
  pressKeys({KEY_DOWN});
  const ScreenCell at = cp437Cell('@', 0x4F);
  screenPutRect(1, 2, 1, 2, &at);
  press(mouseClickKey(10, 5));
  EXPECT_EQ(gViewer.topLine, 2);
  EXPECT_EQ(screenCharAt(1, 2), '@') << "nothing redrawn";
}

// A wheel notch while the help or a message waits is no key: the help stays.
TEST_F(ReaderKeys, TheWheelClosesNoHelp) {
  snapshotKeys();
  clearSnapshot();
  // The notch and the click are queued ahead of the snapshot, so the picture shows whether the
  // help outlived them. Esc then closes it, and the unchanged top line shows that the notch did
  // not reach the page either.
  press(KEY_F1, {KEY_WHEEL_DOWN, mouseClickKey(40, 10), kSnapshotKey, KEY_ESC});
  ASSERT_TRUE(haveSnapshot());
  EXPECT_NE(shotRow(8).find("DOWN       -"), std::string::npos) << shotRow(8);
  EXPECT_EQ(gViewer.topLine, 1);
}

// Topic k of 20 starts on line 3k - 2.
class IndexMouse : public DocumentTest {
 protected:
  void SetUp() override {
    static std::string doc = buildDocument("reader_topics", indexedTopics(20));
    ASSERT_FALSE(doc.empty());
    ASSERT_EQ(openDocument(doc, 25), 0);
    drawPage();
  }
  void TearDown() override {
    stopSnapshots();
    DocumentTest::TearDown();
  }
};

TEST_F(IndexMouse, TheWheelMovesTheBarAndAClickOpensTheEntry) {
  snapshotKeys();
  queueKeys({KEY_WHEEL_DOWN, KEY_WHEEL_DOWN, KEY_WHEEL_UP, kSnapshotKey, KEY_ESC});
  pressKeys({keyOf('i')});
  ASSERT_TRUE(haveSnapshot());
  EXPECT_EQ(gViewer.indexSelected, 4);
  EXPECT_EQ(gViewer.indexCursorRow, 10);
  EXPECT_EQ(shotRow(10, 15, 20), " T4   ");
  EXPECT_EQ(shotAttr(15, 10), 0x70) << "the bar";
  EXPECT_EQ(gViewer.topLine, 1) << "Esc: nothing moved";

  // The 13 rows of the list show T1..T13; the click on row 9 is T3's.
  queueKeys({mouseClickKey(30, 9)});
  pressKeys({keyOf('i')});
  EXPECT_EQ(gViewer.indexSelected, 3);
  EXPECT_EQ(gViewer.topLine, 7);
  EXPECT_EQ(screenRow(2, 1, 10), "T3 heading");

  // Outside the list (the frame, a blank row below the entries) nothing happens.
  queueKeys({mouseClickKey(14, 9), mouseClickKey(70, 9), mouseClickKey(30, 5), kSnapshotKey, KEY_ESC});
  clearSnapshot();
  pressKeys({keyOf('i')});
  ASSERT_TRUE(haveSnapshot()) << "the menu was still open";
  EXPECT_EQ(gViewer.indexSelected, 3);
  EXPECT_EQ(gViewer.topLine, 7);
}

TEST_F(IndexMouse, AClickOnAShortListsBlankRowDoesNothing) {
  static std::string doc = buildDocument("reader_topics3", indexedTopics(3));
  ASSERT_EQ(openDocument(doc, 25), 0);
  drawPage();
  snapshotKeys();
  // In the twenty-topic list row 12 would be T6. With three topics nothing is there to select, and
  // the snapshot shows that the menu went on reading keys after the click.
  queueKeys({mouseClickKey(30, 12), kSnapshotKey, KEY_ESC});
  pressKeys({keyOf('i')});
  ASSERT_TRUE(haveSnapshot());
  EXPECT_EQ(gViewer.indexSelected, 1);
}

// The offered text is selected: typing replaces it, an editing key keeps it.
struct FieldCase {
  const char* name;
  std::vector<uint16_t> second;  // the keys of the second search
  const char* text;              // the search text afterwards
  int32_t topLine;
};

class SearchField : public ReaderKeys, public ::testing::WithParamInterface<FieldCase> {};

// Going home between the searches makes the second result readable: a top line of 1 means that
// nothing was found or the search was cancelled. The stored text is in lower case whatever was
// typed.
TEST_P(SearchField, OffersThePreviousTextSelected) {
  const FieldCase& c = GetParam();
  press(keyOf('s'), typedKeys("L20\n"));
  ASSERT_EQ(gViewer.topLine, 19);
  pressKeys({KEY_HOME});
  press(keyOf('s'), c.second);
  EXPECT_STREQ(gViewer.searchText, c.text);
  EXPECT_EQ(gViewer.topLine, c.topLine);
}

const uint16_t kBs = KEY_BACKSPACE, kL = KEY_LEFT, kR = KEY_RIGHT;

INSTANTIATE_TEST_SUITE_P(Table, SearchField,
                         ::testing::Values(FieldCase{"TypingReplacesIt", typedKeys("L7\n"), "l7", 6},
                                           FieldCase{"EnterTakesIt", typedKeys("\n"), "l20", 19},
                                           FieldCase{"BackspaceEditsIt", join2({kBs}, typedKeys("9\n")), "l29", 28},
                                           FieldCase{"LeftKeepsIt", join2({kL}, typedKeys("7\n")), "l270", 1},
                                           FieldCase{"HomeKeepsIt", join2({KEY_HOME, KEY_DELETE}, typedKeys("L\n")),
                                                     "l20", 19},
                                           FieldCase{"RightAtTheEndKeepsIt", join2({kR}, typedKeys("0\n")), "l200", 1},
                                           FieldCase{"EscKeepsIt", {KEY_ESC}, "l20", 1}),
                         CaseName());

// Shown reversed while selected; the characters typed later in the field's colours.
TEST_F(ReaderKeys, TheSelectedTextShowsInTheFieldsColoursReversed) {
  press(keyOf('s'), typedKeys("L20\n"));
  snapshotKeys();
  clearSnapshot();
  press(keyOf('s'), {kSnapshotKey, KEY_ESC});
  ASSERT_TRUE(haveSnapshot());
  int at = int(shotRow(25).find("l20"));
  // A text that was not found gives npos, which becomes -1 as an int and fails here. The position
  // counts from 0 and columns from 1, so at + 1 is the "l" and at + 3 the "0".
  ASSERT_GT(at, 0) << shotRow(25);
  // An attribute byte holds the background in its high four bits and the text colour in the low
  // ones; the reversed one swaps the two.
  uint8_t bar = uint8_t(gViewer.barBackColor << 4 | gViewer.barTextColor);
  uint8_t reversed = uint8_t(gViewer.barTextColor << 4 | gViewer.barBackColor);
  EXPECT_EQ(shotAttr(at + 1, 25), reversed);
  EXPECT_EQ(shotAttr(at + 3, 25), reversed);
  clearSnapshot();
  press(keyOf('s'), {kL, kSnapshotKey, KEY_ESC});
  EXPECT_EQ(shotAttr(at + 1, 25), bar) << "kept: plain again";
}

// Jump and Ctrl+P to pages the document does not have: a beep, and nothing changes.
TEST_F(ReaderKeys, AJumpToAPageTheDocumentLacksBeeps) {
  pressKeys({KEY_DOWN});
  struct {
    const char* typed;
    bool beeps;
  } cases[] = {{"99\n", true}, {"0\n", true}, {"5\n", true}, {"\n", false}, {"2\x1b", false}};
  for (const auto& c : cases) {
    int before = screenBeepCount();
    std::vector<uint16_t> keys;
    for (const char* p = c.typed; *p; p++)
      keys.push_back(*p == '\n' ? uint16_t(KEY_ENTER) : *p == 0x1b ? uint16_t(KEY_ESC) : keyOf(uint8_t(*p)));
    press(keyOf('J'), keys);
    EXPECT_EQ(screenBeepCount() - before, c.beeps ? 1 : 0) << c.typed;
    EXPECT_EQ(gViewer.topLine, 2) << c.typed;
  }
  int before = screenBeepCount();
  press(keyOf('J'), typedKeys("4\n"));
  EXPECT_EQ(screenBeepCount(), before);
  // A jump goes to the page's own start, 3 * 23 = 69, and not to 79, where the End key stops.
  EXPECT_EQ(gViewer.topLine, 69);
}

// Runs without a fixture, so it closes the document and clears LPT1 itself. The "y" queued after
// each range would confirm the job if the range were accepted, and the file is removed beforehand
// so that its presence can only come from this attempt.
TEST(PrintRange, AnImpossibleRangeBeepsAndPrintsNothing) {
  static std::string doc = buildDocument("reader_print", numberedLines(100), {"--print"});
  ASSERT_FALSE(doc.empty());
  std::string out = testTempDir() + "/reader_range.prn";
  setenv("LPT1", out.c_str(), 1);
  ASSERT_EQ(openDocument(doc, 25), 0);
  drawPage();
  for (const char* range : {"0\n2\n", "3\n2\n", "1\n5\n"}) {
    unlink(out.c_str());
    int before = screenBeepCount();
    queueKeys(typedKeys(std::string(range) + "y"));
    pressKeys({KEY_CTRL_P});
    EXPECT_EQ(screenBeepCount() - before, 1) << range;
    EXPECT_NE(access(out.c_str(), F_OK), 0) << range << ": nothing printed";
  }
  closeDocument();
  unsetenv("LPT1");
}

// The window's rows, as at start, on every change; the top clamped to the new last page.
TEST_F(ReaderKeys, EveryResizeLaysThePageOutForTheWindowsRows) {
  pressKeys({KEY_DOWN});
  for (int rows : {30, 28, 43, 20, 50}) {
    fitWindow(80, rows);
    EXPECT_EQ(gViewer.screenRows, rows);
    EXPECT_EQ(screenRows(), rows);
    EXPECT_EQ(screenRow(rows, 1, 6), "ESC - ") << rows;
    EXPECT_EQ(screenRow(rows - 1, 1, 4), "L" + std::to_string(rows - 1) + " ") << rows;
    EXPECT_EQ(gViewer.topLine, 2);
  }
  // Taller than 50: the page keeps 50 rows.
  fitWindow(80, 60);
  EXPECT_EQ(gViewer.screenRows, 50);
}

TEST_F(ReaderKeys, AtTheEndAShrinkKeepsTheLastPage) {
  pressKeys({KEY_END});
  fitWindow(80, 20);
  // 20 rows leave 18 for text, so the last page begins at 101 - 17 = 84 and row 19 holds the empty
  // last line. Growing back to 25 rows has to lower the top to 79 again, or blank rows would
  // follow the text.
  EXPECT_EQ(gViewer.topLine, 101 - 17);
  EXPECT_EQ(screenRow(2, 1, 4), "L84 ");
  EXPECT_EQ(screenRow(18, 1, 5), "L100 ");
  EXPECT_NE(screenRow(20).find("Page 5 of 5"), std::string::npos) << screenRow(20);
  fitWindow(80, 25);
  EXPECT_EQ(gViewer.topLine, 79);
  EXPECT_EQ(screenRow(23, 1, 5), "L100 ");
}

TEST_F(ReaderKeys, AHitOnTheLastLineStaysInViewAfterAShrink) {
  press(keyOf('s'), typedKeys("L100\n"));
  ASSERT_EQ(screenRow(23, 1, 5), "L100 ");
  fitWindow(80, 21);
  EXPECT_EQ(screenRow(19, 1, 5), "L100 ");
}

}  // namespace

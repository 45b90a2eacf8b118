// The index menu: where every key puts the bar and the list, what the box looks like,
// where Enter lands and how the lines are counted, what is kept between openings, and
// index fields from a hostile document.
#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <string>

#include "format/doc_format.h"
#include "format/le.h"
#include "platform/keys.h"
#include "platform/screen.h"
#include "screen_snapshot.h"
#include "tests/support/case_name.h"
#include "tests/support/screen_bytes.h"
#include "tests/support/viewer_fixture.h"
#include "viewer/key_table.h"
#include "viewer/screen/line_count.h"
#include "viewer/screen/page_view.h"
#include "viewer/screen/viewer_state.h"
#include "viewer/store/doc_reader.h"
#include "viewer/store/index_reader.h"

namespace {

using vrn_test::PrintTo;

const uint16_t kI = keyOf('I');
const uint16_t D = KEY_DOWN, U = KEY_UP, PD = KEY_PGDN, PU = KEY_PGUP, H = KEY_HOME, E = KEY_END;

// indexedTopics (topic k starts on line 3k - 2) with every heading coloured: "#", 0xFF,
// "E", "1" before its title.
std::string coloredTopics(int n) {
  std::string s;
  for (int k = 1; k <= n; k++) {
    std::string t = std::to_string(k).insert(0, 1, 'T');
    s.append("{index ").append(t).append("}{#E1}").append(t).append("{#} heading\nbody of ").append(t).append("\n");
  }
  return s;
}

std::string topicsDocument(int n, bool heading = false) {
  static std::map<std::pair<int, bool>, std::string> built;
  auto key = std::make_pair(n, heading);
  if (!built.count(key))
    built[key] = buildDocument("topics_" + std::to_string(n) + (heading ? "h" : ""), indexedTopics(n, heading));
  return built[key];
}

// Opens the menu, presses the keys, takes a snapshot and lets the menu close with Esc.
void inMenu(const std::vector<uint16_t>& keys) {
  std::vector<uint16_t> q = keys;
  q.push_back(kSnapshotKey);
  queueKeys(q);
  clearSnapshot();
  pressKeys({kI});
}

class IndexMenu : public DocumentTest {
 protected:
  void SetUp() override { snapshotKeys(); }
  void TearDown() override {
    stopSnapshots();
    DocumentTest::TearDown();
  }
};

struct MenuCase {
  const char* name;
  int entries;
  int rows;
  std::vector<uint16_t> keys;
  int selected, cursorRow, first;
};

class MenuKeys : public IndexMenu, public ::testing::WithParamInterface<MenuCase> {};

// The bar and the list after the keys: the state, the highlighted row, the first and
// the last list row, blank rows below the last entry.
TEST_P(MenuKeys, PlaceTheBarAndTheList) {
  const MenuCase& c = GetParam();
  std::string doc = topicsDocument(c.entries);
  ASSERT_FALSE(doc.empty());
  ASSERT_EQ(openDocument(doc, c.rows), 0);
  drawPage();
  inMenu(c.keys);
  ASSERT_TRUE(haveSnapshot());
  EXPECT_EQ(gViewer.indexSelected, c.selected);
  EXPECT_EQ(gViewer.indexCursorRow, c.cursorRow);
  EXPECT_EQ(gViewer.indexFirst, c.first);
  int last = c.rows - 6;
  for (int row = 7; row <= last; row++) {
    int entry = c.first + row - 6;
    std::string want = entry <= c.entries ? " T" + std::to_string(entry) : " ";
    want.resize(52, ' ');
    EXPECT_EQ(shotRow(row, 15, 66), want) << "row " << row;
    uint8_t attr = row == c.cursorRow ? 0x70 : uint8_t(0x0B | (5 << 4));  // the page is on blue: box magenta
    EXPECT_EQ(shotAttr(15, row), attr) << "row " << row;
    EXPECT_EQ(shotAttr(66, row), attr) << "row " << row;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, MenuKeys,
    ::testing::Values(
        MenuCase{"Opening", 30, 25, {}, 1, 7, 0}, MenuCase{"FiveEntriesEndStopsOnTheFifthRow", 5, 25, {E}, 5, 11, 0},
        MenuCase{"FiveEntriesDownAtTheLastIsIgnored", 5, 25, {E, D}, 5, 11, 0},
        MenuCase{"FiveEntriesPageDownIsEnd", 5, 25, {PD}, 5, 11, 0},
        MenuCase{"UpAtTheFirstIsIgnored", 30, 25, {U}, 1, 7, 0},
        MenuCase{"DownScrollsAtTheLastRow", 30, 25, {D, D, D, D, D, D, D, D, D, D, D, D, D}, 14, 19, 1},
        MenuCase{"PageDownKeepsTheBarOnItsRow", 30, 25, {PD}, 13, 7, 12},
        MenuCase{"SecondPageDownIsEnd", 30, 25, {PD, PD}, 30, 19, 17},
        MenuCase{"UpScrollsBackAtTheFirstRow", 30, 25, {E, U, U, U, U, U, U, U, U, U, U, U, U, U}, 17, 7, 16},
        MenuCase{"PageUpPastTheTopIsHome",
                 30,
                 25,
                 {D, D, D, D, D, D, D, D, D, D, D, D, D, D, U, U, U, U, U, U, U, U, U, U, PU},
                 1,
                 7,
                 0},
        MenuCase{
            "PageUpScrolledPastTheTopPullsTheBarUp", 30, 25, {D, D, D, D, D, D, D, D, D, D, D, D, D, D, PU}, 3, 9, 0},
        MenuCase{"HomeAfterEnd", 30, 25, {E, H}, 1, 7, 0},
        MenuCase{"OtherKeysAreIgnored", 30, 25, {D, keyOf('x'), KEY_LEFT, KEY_F1}, 2, 8, 0},
        MenuCase{"TwentyRowsListEight", 30, 20, {PD}, 8, 7, 7},
        MenuCase{"FiftyRowsStepThirtySeven", 100, 50, {PD}, 38, 7, 37},
        MenuCase{"FiftyRowsEnd", 100, 50, {E}, 100, 44, 62},
        // Beyond the 606 entries that 16-bit record positions would allow.
        MenuCase{"TenThousandEnd", 10000, 25, {E}, 10000, 19, 9987},
        MenuCase{"TenThousandPagesAndBack", 10000, 25, {PD, PD, PD, PU}, 25, 7, 24}),
    CaseName());

TEST_F(IndexMenu, FrameShadowAndBoxColourFollowTheBackground) {
  std::string doc = topicsDocument(30);
  ASSERT_FALSE(doc.empty());
  ASSERT_EQ(openDocument(doc, 25), 0);
  drawPage();
  uint8_t underShadow = screenCharAt(20, 21);
  for (int back : {1, 2}) {
    if (back == 2) pressKeys({keyOf('b')});  // the next background: green
    ASSERT_EQ(gViewer.backColor, back);
    int box = back == 1 ? 5 : 1;
    inMenu({});
    ASSERT_TRUE(haveSnapshot());
    uint8_t frame = uint8_t(box << 4 | 15);
    EXPECT_EQ(shotChar(14, 6), 0xC9);
    EXPECT_EQ(shotChar(67, 6), 0xBB);
    EXPECT_EQ(shotChar(14, 20), 0xC8);
    EXPECT_EQ(shotChar(67, 20), 0xBC);
    EXPECT_EQ(shotChar(40, 6), 0xCD);
    EXPECT_EQ(shotChar(14, 12), 0xBA);
    EXPECT_EQ(shotAttr(14, 6), frame);
    EXPECT_EQ(shotAttr(67, 13), frame);
    // The shadow greys what lies under it: the row below from column 16, two columns right.
    EXPECT_EQ(shotAttr(16, 21), 0x08);
    EXPECT_EQ(shotAttr(69, 21), 0x08);
    EXPECT_EQ(shotAttr(15, 21), uint8_t(back << 4 | 15));
    EXPECT_EQ(shotChar(20, 21), underShadow);
    EXPECT_EQ(shotAttr(68, 7), 0x08);
    EXPECT_EQ(shotAttr(69, 20), 0x08);
    EXPECT_EQ(shotAttr(68, 6), uint8_t(back << 4 | 15));
    EXPECT_EQ(shotAttr(20, 8), uint8_t(box << 4 | 11));
  }
}

struct EnterCase {
  const char* name;
  std::vector<uint16_t> before;  // a first opening, left with Enter (or Esc)
  std::vector<uint16_t> keys;    // the second opening
  int topLine;                   // 0: the top stays where it was
  const char* top;               // row 2 afterwards
};

class MenuEnter : public IndexMenu, public ::testing::WithParamInterface<EnterCase> {};

// 40 topics behind a heading entry: entry k + 1 is topic k on line 3k - 2.
TEST_P(MenuEnter, LandsOnTheTopicAndCountsItsLine) {
  const EnterCase& c = GetParam();
  std::string doc = topicsDocument(40, true);
  ASSERT_FALSE(doc.empty());
  ASSERT_EQ(openDocument(doc, 25), 0);
  drawPage();
  if (!c.before.empty()) {
    queueKeys(c.before);
    pressKeys({kI});
  }
  int32_t top = gViewer.topOffset, line = gViewer.topLine;
  queueKeys(c.keys);
  pressKeys({kI});
  if (c.topLine == 0) {
    EXPECT_EQ(gViewer.topOffset, top);
    EXPECT_EQ(gViewer.topLine, line);
  } else {
    EXPECT_EQ(gViewer.topLine, c.topLine);
  }
  // Redrawn after the menu: the page, not the box.
  std::string want = std::string(c.top) + " ";
  EXPECT_EQ(screenRow(2, 1, int(want.size())), want);
  EXPECT_EQ(screenCharAt(14, 6), ' ') << screenRow(6);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(gViewer.pageWindow), strlen(c.top)), c.top);
}

std::vector<uint16_t> downs(int n, std::vector<uint16_t> then) {
  std::vector<uint16_t> k(size_t(n), KEY_DOWN);
  k.insert(k.end(), then.begin(), then.end());
  return k;
}

INSTANTIATE_TEST_SUITE_P(
    Table, MenuEnter,
    ::testing::Values(EnterCase{"EscKeepsTheTop", {}, {D, D}, 0, "T1 heading"},
                      EnterCase{"EnterOnTopicOne", {}, {D, KEY_ENTER}, 1, "T1 heading"},
                      EnterCase{"EnterInTheMiddle", {}, downs(10, {KEY_ENTER}), 28, "T10 heading"},
                      // The heading has no target: Enter does nothing and the menu stays.
                      EnterCase{"EnterOnTheHeadingIsIgnored", {}, {KEY_ENTER, D, D, KEY_ENTER}, 4, "T2 heading"},
                      // Back from topic 30 to topic 5: the lines are counted back.
                      EnterCase{"EnterBackward", downs(30, {KEY_ENTER}), downs(0, {H, D, D, D, D, D, KEY_ENTER}), 13,
                                "T5 heading"},
                      // Topic 40 lies on the last page: the top stops at the last page's top.
                      EnterCase{"EnterNearTheEndStopsAtTheLastPage", {}, {E, KEY_ENTER}, 99, "more of T33"}),
    CaseName());

// Far beyond 606 entries: the record of entry 7,000 is its own, not one that a 16-bit
// position would wrap to.
TEST_F(IndexMenu, EnterOnTenThousandEntriesLandsOnTheEntry) {
  std::string doc = topicsDocument(10000);
  ASSERT_FALSE(doc.empty());
  ASSERT_EQ(openDocument(doc, 25), 0);
  drawPage();
  std::vector<uint16_t> keys(583, PD);  // 1 + 583 x 12 = entry 6997
  keys.insert(keys.end(), {D, D, D, KEY_ENTER});
  queueKeys(keys);
  pressKeys({kI});
  EXPECT_EQ(gViewer.indexSelected, 7000);
  EXPECT_EQ(gViewer.topLine, 3 * 7000 - 2);
  EXPECT_EQ(screenRow(2, 1, 14), "T7000 heading ");
}

TEST_F(IndexMenu, ReopeningShowsTheSameEntryAndTheModeSwitchResetsIt) {
  std::string doc = topicsDocument(30);
  ASSERT_FALSE(doc.empty());
  ASSERT_EQ(openDocument(doc, 25), 0);
  drawPage();
  queueKeys(downs(10, {KEY_ENTER}));
  pressKeys({kI});
  EXPECT_EQ(gViewer.topLine, 31);
  inMenu({});
  EXPECT_EQ(gViewer.indexSelected, 11);
  EXPECT_EQ(shotRow(17, 15, 18), " T11");
  EXPECT_EQ(shotAttr(15, 17), 0x70);
  pressKeys({keyOf('m')});
  inMenu({});
  EXPECT_EQ(gViewer.indexSelected, 1);
  EXPECT_EQ(shotAttr(15, 7), 0x70);
  EXPECT_EQ(shotRow(7, 15, 17), " T1");
}

TEST_F(IndexMenu, AnEmptyIndexShowsNothing) {
  std::string doc = buildDocument("no_index", numberedLines(60));
  ASSERT_FALSE(doc.empty());
  ASSERT_EQ(openDocument(doc, 25), 0);
  pressKeys({KEY_DOWN});
  std::vector<uint8_t> before = screenBytes();
  inMenu({D, KEY_ENTER});
  // No key was read: the snapshot marker and the keys are still queued.
  EXPECT_FALSE(haveSnapshot());
  EXPECT_EQ(gViewer.topLine, 2);
  EXPECT_EQ(screenBytes(), before);
}

// Index records and header fields patched into a built document: the header sum is
// made right again, so the viewer takes them.
struct Patch {
  int64_t at;  // from the start of the document block; -1: the index record `record`
  int record;
  uint32_t value;
};

std::string patched(const std::string& from, const std::string& name, const std::vector<Patch>& patches) {
  std::ifstream in(from, std::ios::binary);
  std::vector<uint8_t> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  uint32_t off = sealedDocumentOffset(from);
  uint8_t* block = d.data() + off;
  int64_t indexStart = kDocHeaderSize + int32_t(readLe32(block + docHeaderAt::languageSize));
  for (const Patch& p : patches) {
    int64_t at = p.at >= 0 ? p.at : indexStart + int64_t(p.record) * kIndexEntrySize + kIndexOffsetAt;
    writeLe32(block + at, p.value);
  }
  writeLe32(block + docHeaderAt::headerSum, computeDocumentHeaderSum(block));
  std::string path = testTempDir() + "/hostile_" + name + ".EXE";
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(d.data()), std::streamsize(d.size()));
  return path;
}

struct HostileCase {
  const char* name;
  std::vector<Patch> patches;
  int entriesAtMost;     // what the menu may list
  bool colored = false;  // the base document has a colour code at the start of every heading
};

class HostileIndex : public IndexMenu, public ::testing::WithParamInterface<HostileCase> {};

const std::vector<uint16_t> kEveryMenuKey = {D, D, PD, PD, E, D, KEY_ENTER};
const std::vector<uint16_t> kMoreMenuKeys = {PU, U, H, U, D, KEY_ENTER};

// Every menu key and Enter on every kind of record: the top stays on the text, the
// bars in place, and the list never holds more than the file does.
TEST_P(HostileIndex, EndsCleanly) {
  const HostileCase& c = GetParam();
  static std::string coloredBase = buildDocument("coloured_topics", coloredTopics(40));
  std::string base = c.colored ? coloredBase : topicsDocument(40);
  ASSERT_FALSE(base.empty());
  std::string doc = patched(base, c.name, c.patches);
  ASSERT_EQ(openDocument(doc, 25), 0);
  drawPage();
  EXPECT_LE(indexEntryCount(), c.entriesAtMost);
  for (int entry = 0; entry < 6; entry++) {
    std::vector<uint16_t> keys = {H};
    keys.insert(keys.end(), size_t(entry), D);
    keys.push_back(KEY_ENTER);
    queueKeys(keys);
    pressKeys({kI});
    EXPECT_GE(gViewer.topOffset, gViewer.textStart);
    EXPECT_LE(int64_t(gViewer.topOffset), int64_t(gViewer.lastPageBreak) + 2);
  }
  for (const auto* keys : {&kEveryMenuKey, &kMoreMenuKeys}) {
    queueKeys(*keys);
    pressKeys({kI});
    pressKeys({KEY_DOWN, KEY_PGDN, KEY_UP, KEY_PGUP});
  }
  EXPECT_GE(gViewer.topOffset, gViewer.textStart);
  EXPECT_NE(screenRow(25).find("ESC - "), std::string::npos) << screenRow(25);
}

INSTANTIATE_TEST_SUITE_P(
    Table, HostileIndex,
    ::testing::Values(
        HostileCase{
            "TargetsBeforeTheText", {{-1, 0, uint32_t(-2)}, {-1, 1, uint32_t(INT_MIN)}, {-1, 2, uint32_t(-54)}}, 40},
        HostileCase{"TargetsPastTheEnd", {{-1, 0, uint32_t(INT_MAX)}, {-1, 1, 1u << 30}, {-1, 2, 5000}}, 40},
        HostileCase{"TargetsIntoALine", {{-1, 0, 1}, {-1, 1, 3}, {-1, 2, 13}}, 40},
        HostileCase{"TargetsIntoAColourCode", {{-1, 0, 1}, {-1, 1, 2}, {-1, 2, 3}, {-1, 3, 27}}, 40, true},
        HostileCase{"IndexSizeNotAMultiple", {{docHeaderAt::indexSize, 0, 40 * 54 - 7}}, 39},
        HostileCase{"IndexSizeHuge", {{docHeaderAt::indexSize, 0, uint32_t(INT_MAX)}}, 40 + 1000},
        HostileCase{"IndexSizeNegative", {{docHeaderAt::indexSize, 0, uint32_t(-54)}}, 0},
        HostileCase{"IndexSizeMin", {{docHeaderAt::indexSize, 0, uint32_t(INT_MIN)}}, 0},
        HostileCase{"TotalLinesWrong", {{docHeaderAt::totalLines, 0, uint32_t(INT_MAX)}}, 40},
        HostileCase{"TotalLinesNegative", {{docHeaderAt::totalLines, 0, uint32_t(INT_MIN)}}, 40}),
    CaseName());

// Where Enter puts the top for targets no builder writes: before the text at the text
// start, past the last page's top at that top, -1 nowhere.
TEST_F(IndexMenu, TargetsOutsideTheTextAreClamped) {
  std::string base = topicsDocument(40);
  ASSERT_FALSE(base.empty());
  const uint32_t targets[] = {uint32_t(-2), uint32_t(INT_MIN), uint32_t(INT_MAX), 1u << 30, 100000, uint32_t(-1)};
  std::vector<Patch> patches;
  for (int i = 0; i < 6; i++) patches.push_back({-1, i, targets[i]});
  std::string doc = patched(base, "clamps", patches);
  ASSERT_EQ(openDocument(doc, 25), 0);
  drawPage();
  pressKeys({KEY_PGDN});
  const int32_t start = gViewer.textStart, lastTop = gViewer.lastPageBreak + 2, middle = gViewer.topOffset;
  const int32_t want[] = {start, start, lastTop, lastTop, lastTop, -1};
  for (int i = 0; i < 6; i++) {
    gViewer.topOffset = middle;
    gViewer.topLine = 23;
    drawPage();
    std::vector<uint16_t> keys = {H};
    keys.insert(keys.end(), size_t(i), D);
    keys.push_back(KEY_ENTER);
    queueKeys(keys);
    pressKeys({kI});
    EXPECT_EQ(gViewer.topOffset, want[i] == -1 ? middle : want[i]) << "entry " << i;
    EXPECT_EQ(gViewer.topLine, want[i] == start ? 1 : want[i] == lastTop ? 121 - 22 : 23) << "entry " << i;
  }
}

// A target on the LF just after the last page's break lies beyond the break: the top
// of the last page, never a page that starts with an empty row. The CR before it and
// the last page's own top stay where they are.
TEST_F(IndexMenu, ATargetOnTheLastBreaksLfGoesToTheLastPage) {
  std::string base = topicsDocument(40);
  ASSERT_FALSE(base.empty());
  ASSERT_EQ(openDocument(base, 25), 0);
  const int32_t breakAt = gViewer.lastPageBreak - gViewer.textStart;
  closeDocument();
  std::string doc = patched(base, "last_lf", {{-1, 0, uint32_t(breakAt + 1)}, {-1, 1, uint32_t(breakAt + 2)}});
  ASSERT_EQ(openDocument(doc, 25), 0);
  drawPage();
  for (int entry = 0; entry < 2; entry++) {
    std::vector<uint16_t> keys = {H};
    keys.insert(keys.end(), size_t(entry), D);
    keys.push_back(KEY_ENTER);
    pressKeys({KEY_HOME});
    queueKeys(keys);
    pressKeys({kI});
    EXPECT_EQ(gViewer.topOffset, gViewer.lastPageBreak + 2) << "entry " << entry;
    EXPECT_EQ(gViewer.topLine, 121 - 22) << "entry " << entry;
    EXPECT_EQ(screenRow(2, 1, 12), "more of T33 ") << "entry " << entry;
  }
}

// Texts the builder never makes, with entries on them from a raw index file.
struct OddTextCase {
  const char* name;
  std::string text;
  std::string index;  // OFFSET<TAB>TITLE lines
};

class OddTextIndex : public IndexMenu, public ::testing::WithParamInterface<OddTextCase> {};

TEST_P(OddTextIndex, EnterAndEveryKeyEndCleanly) {
  const OddTextCase& c = GetParam();
  std::string idx = testTempDir() + "/odd_index_" + c.name + ".idx";
  {
    std::ofstream f(idx, std::ios::binary);
    f << c.index;
  }
  std::string doc = buildDocument(std::string("odd_index_") + c.name, c.text, {"--raw", "--index", idx});
  ASSERT_FALSE(doc.empty());
  ASSERT_EQ(openDocument(doc, 25), 0);
  drawPage();
  for (const auto* keys : {&kEveryMenuKey, &kMoreMenuKeys}) {
    queueKeys(*keys);
    pressKeys({kI});
    EXPECT_GE(gViewer.topOffset, gViewer.textStart);
    EXPECT_LE(int64_t(gViewer.topOffset), int64_t(gViewer.lastPageBreak) + 2);
    pressKeys({KEY_DOWN, KEY_PGDN, KEY_UP, KEY_PGUP, KEY_END});
  }
  EXPECT_NE(screenRow(25).find("ESC - "), std::string::npos) << screenRow(25);
}

std::string longLines(int lines, int width) {
  std::string s;
  for (int i = 0; i < lines; i++) s += std::string(size_t(width), char('a' + i % 26)) + "\r\n";
  return s;
}

INSTANTIATE_TEST_SUITE_P(
    Table, OddTextIndex,
    ::testing::Values(OddTextCase{"NoCrAtAll", std::string(20000, 'x'), "0\tstart\n-1\tnone\n"},
                      OddTextCase{"LinesOf5000Bytes", longLines(12, 5000), "0\tfirst\n15006\tfourth\n55022\tlast\n"},
                      OddTextCase{"ZeroBytesInTheText", std::string("a\0b\r\n\0\0\r\nc\r\n", 12) + longLines(60, 9),
                                  "0\ta\r\n5\tzeros\r\n9\tc\r\n"},
                      OddTextCase{"CrsWithoutLf", std::string(9000, '\r'), "0\tstart\n"}),
    CaseName());

}  // namespace

namespace {

std::string upper(std::string s) {
  for (char& ch : s) ch = char(toupper(static_cast<unsigned char>(ch)));
  return s;
}

// The shipped manual: Enter on every entry with a target shows its heading in row 2,
// or, for a heading on the last page, on that page.
TEST_F(IndexMenu, ShippedManualEntriesLandOnTheirHeadings) {
  std::string manual = std::string(VRN_DIST_DIR) + "/VRN_DOC.EXE";
  ASSERT_EQ(openDocument(manual, 25), 0);
  drawPage();
  int32_t count = indexEntryCount();
  ASSERT_GE(count, 10);
  int targets = 0;
  for (int32_t entry = 0; entry < count; entry++) {
    uint8_t record[kIndexEntrySize];
    ASSERT_EQ(readIndexEntries(entry, 1, record), 1);
    char title[kIndexTitleSize + 1];
    decodeIndexTitle(record, title);
    std::vector<uint16_t> keys = {H};
    keys.insert(keys.end(), size_t(entry), D);
    keys.push_back(KEY_ENTER);
    queueKeys(keys);
    int32_t before = gViewer.topOffset;
    pressKeys({kI});
    if (readIndexTarget(entry) == -1) {
      EXPECT_EQ(gViewer.topOffset, before) << title;
      continue;
    }
    targets++;
    int row = 2;
    if (gViewer.topOffset == gViewer.lastPageBreak + 2)
      while (row < 24 && upper(screenRow(row)).rfind(upper(title), 0) != 0) row++;
    EXPECT_EQ(upper(screenRow(row)).rfind(upper(title), 0), 0u) << title << " / " << screenRow(2);
    // The counter agrees with a count from the start.
    int32_t line = gViewer.topLine;
    gViewer.savedTop = gViewer.textStart;
    gViewer.topLine = 1;
    if (gViewer.topOffset > gViewer.textStart) countLinesForward();
    EXPECT_EQ(gViewer.topLine, line) << title;
  }
  EXPECT_GE(targets, 10);
}

}  // namespace

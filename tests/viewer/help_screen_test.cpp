// The help screen: every row and column on 25, 43 and 50 rows, the M row under a
// document font, the print rows under DOC_PRINT, and the page as it was afterwards.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <ostream>
#include <string>

#include "platform/keys.h"
#include "platform/screen.h"
#include "screen_snapshot.h"
#include "tests/support/case_name.h"
#include "tests/support/screen_bytes.h"
#include "tests/support/viewer_fixture.h"
#include "viewer/key_table.h"
#include "viewer/screen/page_view.h"
#include "viewer/screen/viewer_state.h"

namespace {

using vrn_test::PrintTo;

// Descriptions of the full 23 characters, so that a cut one shows.
std::string description(int k) {
  // Adding 100 and dropping the first digit keeps two digits: k = 7 gives "107", then "desc 07".
  // Dots fill it to 22 characters and the bar is the 23rd, so losing even one character at the
  // right loses the bar.
  std::string d = "desc " + std::to_string(100 + k).substr(1);
  d.resize(22, '.');
  return d + "|";
}

std::string writeFile(const std::string& name, const std::string& content) {
  std::string path = testTempDir() + "/" + name;
  std::ofstream f(path, std::ios::binary);
  f << content;
  return path;
}

// The language file numbers its descriptions from 1 to 22, while kLabels counts from 0. The font
// and print flags each add an option and a part of the name, so the four combinations have names
// of their own.
std::string helpDocument(bool font, bool print) {
  std::string lang = "helpTitle=Help title\nhelpFooter=Help footer\n";
  for (int k = 1; k <= 22; k++) lang += "keyHelp" + std::to_string(k) + "=" + description(k) + "\n";
  std::vector<std::string> options = {"--language", writeFile("help.lang", lang)};
  if (font) {
    options.push_back("--font");
    options.push_back(writeFile("help_font.bin", std::string(4096, '\x3C')));
  }
  if (print) options.push_back("--print");
  std::string name = std::string("help_") + (font ? "font" : "plain") + (print ? "_print" : "");
  return buildDocument(name, numberedLines(200), options);
}

// Each label is 12 characters wide. With one space and a 23-character description a row takes 36
// cells: columns 4 to 39 on the left, 42 to 77 on the right.
const char* const kLabels[22] = {
    "DOWN       -", "UP         -", "RIGHT      -", "LEFT       -", "CTRL+RIGHT -", "CTRL+LEFT  -",
    "PAGE DOWN  -", "PAGE UP    -", "HOME       -", "END        -", "ESC        -", "F1         -",
    "M          -", "S          -", "C, SHIFT+N -", "I          -", "J          -", "O          -",
    "F, SHIFT+F -", "B, SHIFT+B -", "ALT+P      -", "CTRL+P     -",
};

struct HelpCase {
  const char* name;
  int rows;
  bool font, print;
  // The frame is 19 rows high and an odd spare row goes above it: 50 rows leave 31, 16 of them
  // above, so it starts on row 17.
  int top;  // the frame's first row
};

class HelpScreen : public DocumentTestWithParam<HelpCase> {
 protected:
  void SetUp() override { snapshotKeys(); }
  void TearDown() override {
    stopSnapshots();
    DocumentTest::TearDown();
  }
};

std::string labelAndText(int k) { return std::string(kLabels[k]) + " " + description(k + 1); }

TEST_P(HelpScreen, ShowsEveryRowAndPutsThePageBack) {
  const HelpCase& c = GetParam();
  std::string doc = helpDocument(c.font, c.print);
  ASSERT_FALSE(doc.empty());
  ASSERT_EQ(openDocument(doc, c.rows), 0);
  drawPage();
  // Leaves the start of the text, so that a return to the first page would fail the offset check
  // below.
  pressKeys({KEY_PGDN});
  std::vector<uint8_t> page = screenBytes();
  int32_t top = gViewer.topOffset;
  // The snapshot is taken while the box is up, Esc then closes it, and Down has to be still unread
  // at the end.
  queueKeys({kSnapshotKey, KEY_ESC, KEY_DOWN});
  clearSnapshot();
  pressKeys({KEY_F1});
  ASSERT_TRUE(haveSnapshot());

  const int r = c.top, box = 5;  // the page is on blue: the box is magenta
  EXPECT_EQ(shotChar(2, r), 0xC9);
  EXPECT_EQ(shotChar(79, r + 18), 0xBC);
  EXPECT_EQ(shotAttr(2, r), uint8_t(box << 4 | 15));
  // Read from the live screen after the help has closed, so it is the page's own attribute to hold
  // against the snapshot.
  const uint8_t pageAttr = screenAttrAt(80, r + 1);
  EXPECT_EQ(shotAttr(80, r + 1), pageAttr);         // no shadow
  EXPECT_EQ(shotRow(r + 2, 36, 45), "Help title");  // centred: from column (80 - 10) / 2 + 1
  EXPECT_EQ(shotAttr(36, r + 2), uint8_t(box << 4 | 7));
  EXPECT_EQ(shotRow(r + 16, 35, 45), "Help footer");
  for (int k = 0; k < 11; k++) {
    EXPECT_EQ(shotRow(r + 4 + k, 4, 39), labelAndText(k)) << "left row " << k;
    EXPECT_EQ(shotAttr(4, r + 4 + k), uint8_t(box << 4 | 14));
    EXPECT_EQ(shotAttr(17, r + 4 + k), uint8_t(box << 4 | 11));
  }
  // Indexes into kLabels in the order expected on screen. Leaving out 12, the M row, moves the
  // later ones up a row instead of leaving a gap.
  std::vector<int> right = {11};
  if (!c.font) right.push_back(12);
  for (int k = 13; k <= 19; k++) right.push_back(k);
  if (c.print) right.insert(right.end(), {20, 21});
  for (size_t i = 0; i < right.size(); i++) {
    EXPECT_EQ(shotRow(r + 4 + int(i), 42, 77), labelAndText(right[i])) << "right row " << i;
    EXPECT_EQ(shotAttr(42, r + 4 + int(i)), uint8_t(box << 4 | 14));
    EXPECT_EQ(shotAttr(55, r + 4 + int(i)), uint8_t(box << 4 | 11));
  }
  // Rows the list doesn't reach must be blank across the full width: with font and no print 8
  // entries end on r + 11, so r + 12 to r + 15 are checked.
  for (int row = r + 4 + int(right.size()); row <= r + 15; row++)
    EXPECT_EQ(shotRow(row, 42, 77), std::string(36, ' ')) << "row " << row;

  // Esc closed the help, not the viewer; the page is back as it was, not redrawn, and
  // the key after it is still the loop's.
  EXPECT_TRUE(screenIsOpen());
  EXPECT_EQ(gViewer.topOffset, top);
  EXPECT_EQ(screenBytes(), page);
  EXPECT_EQ(readBiosKey(), KEY_DOWN);
}

INSTANTIATE_TEST_SUITE_P(
    Table, HelpScreen,
    ::testing::Values(HelpCase{"Plain25", 25, false, false, 4}, HelpCase{"Print25", 25, false, true, 4},
                      HelpCase{"FontAndPrint25", 25, true, true, 4}, HelpCase{"Font25", 25, true, false, 4},
                      HelpCase{"Rows43", 43, false, true, 13}, HelpCase{"Rows50", 50, false, false, 17}),
    CaseName());

}  // namespace

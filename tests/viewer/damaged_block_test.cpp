// Header fields that pass the header sum but hold nonsense, and texts that break the
// builder's line limits: the viewer draws and moves without reading outside a buffer.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>

#include "format/byte_scan.h"
#include "format/le.h"
#include "platform/keys.h"
#include "platform/screen.h"
#include "tests/support/case_name.h"
#include "tests/support/viewer_fixture.h"
#include "viewer/key_table.h"
#include "viewer/screen/line_count.h"
#include "viewer/screen/movement.h"
#include "viewer/screen/page_view.h"
#include "viewer/screen/viewer_state.h"
#include "viewer/store/doc_reader.h"
#include "viewer/store/language.h"

namespace {

using vrn_test::PrintTo;

// Feeds the viewer documents that open without an error but carry impossible sizes or awkward
// text, then presses a long series of keys and checks that the status row is still drawn. One half
// patches header fields of a good document through withFields, the other builds documents from odd
// raw text. Both go through pressEverything, so a new case needs only a table row.
struct FieldCase {
  const char* name;
  int totalLines;
  int indexSize;
  int languageSize;
};

// Writes a patched copy under the case's own name and leaves the source file as it is, since the
// other cases start from it too.
std::string withFields(const std::string& from, const FieldCase& c) {
  std::ifstream in(from, std::ios::binary);
  std::vector<uint8_t> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  uint32_t off = sealedDocumentOffset(from);
  uint8_t* h = d.data() + off;
  writeLe32(h + docHeaderAt::totalLines, uint32_t(c.totalLines));
  writeLe32(h + docHeaderAt::indexSize, uint32_t(c.indexSize));
  writeLe32(h + docHeaderAt::languageSize, uint32_t(c.languageSize));
  // Has to follow the three writes, because the sum is taken over the patched header; with the old
  // sum the document would be refused on opening and nothing would be drawn.
  writeLe32(h + docHeaderAt::headerSum, computeDocumentHeaderSum(h));
  std::string path = testTempDir() + "/damaged_" + c.name + ".EXE";
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(d.data()), std::streamsize(d.size()));
  return path;
}

// KEY_ESC is left out because it would close the screen the tests read afterwards. 0x326D appears
// twice, so End and two Page Ups run in the other row count and a document opened with 25 rows
// finishes the round with 25 again.
const std::vector<uint16_t> kEveryKey = {
    KEY_DOWN,  KEY_PGDN,       KEY_END,  KEY_DOWN,      KEY_PGDN, KEY_UP, KEY_PGUP, KEY_HOME, KEY_UP,  KEY_PGUP,
    KEY_RIGHT, KEY_CTRL_RIGHT, KEY_LEFT, KEY_CTRL_LEFT, 0x2166,   0x2146, 0x3062,   0x3042,   0x186F,  0x326D,
    KEY_END,   KEY_PGUP,       KEY_PGUP, 0x326D,        KEY_END,  KEY_UP, KEY_PGDN, KEY_HOME, KEY_PGDN};

void pressEverything(void) {
  for (int round = 0; round < 3; round++) pressKeys(kEveryKey);
  // With 25 rows a pair moves 22 + 1 = 23 lines, so 40 pairs cover 920, far beyond the 201 lines
  // of the base document; the keys go on being pressed at the end, and in the next loop at the
  // top.
  for (int i = 0; i < 40; i++) pressKeys({KEY_PGDN, KEY_DOWN});
  for (int i = 0; i < 40; i++) pressKeys({KEY_PGUP, KEY_UP});
}

class DamagedFields : public DocumentTestWithParam<FieldCase> {};

TEST_P(DamagedFields, DrawAndMoveStayInsideTheScreen) {
  static std::string good = buildDocument("damage_base", numberedLines(200));
  ASSERT_FALSE(good.empty());
  std::string doc = withFields(good, GetParam());
  // Opening must succeed: the sum matches, so the odd values reach the drawing and moving code,
  // which has to cope with them.
  ASSERT_EQ(openDocument(doc, 25), 0);
  drawPage();
  pressEverything();
  EXPECT_GE(gViewer.columnShift, 0);
  EXPECT_LE(gViewer.columnShift, 56);
  // The status row still ends with a counter and the bars kept their place.
  EXPECT_NE(screenRow(25).find("ESC - "), std::string::npos) << screenRow(25);
  EXPECT_EQ(screenRows(), 25);
}

// The undamaged values are 201 lines, index size 0 and language size 1226. Except for
// BothMaxWrapAround, a row changes just one of them. INT_MIN has no positive counterpart in 32
// bits, and INT_MAX overflows as soon as a positive size is added to it.
INSTANTIATE_TEST_SUITE_P(
    Table, DamagedFields,
    ::testing::Values(FieldCase{"TotalLinesZero", 0, 0, 1226}, FieldCase{"TotalLinesMinusOne", -1, 0, 1226},
                      FieldCase{"TotalLinesMin", INT_MIN, 0, 1226}, FieldCase{"TotalLinesMax", INT_MAX, 0, 1226},
                      FieldCase{"IndexMinusOne", 201, -1, 1226}, FieldCase{"IndexOdd", 201, 7, 1226},
                      FieldCase{"IndexMin", 201, INT_MIN, 1226}, FieldCase{"IndexMax", 201, INT_MAX, 1226},
                      FieldCase{"IndexPastTheEnd", 201, 1 << 30, 1226},
                      FieldCase{"IndexBeforeTheFile", 201, -(1 << 30), 1226}, FieldCase{"LanguageZero", 201, 0, 0},
                      FieldCase{"LanguageMinusOne", 201, 0, -1}, FieldCase{"LanguageMin", 201, 0, INT_MIN},
                      FieldCase{"LanguageMax", 201, 0, INT_MAX},
                      FieldCase{"BothMaxWrapAround", INT_MAX, INT_MAX, INT_MAX},
                      FieldCase{"TextStartAtTheLastByte", 201, 200 * 6, 1226}),
    CaseName());

struct TextCase {
  const char* name;
  // A std::string and not a C string, as some cases contain zero bytes.
  std::string text;  // raw code page 437 bytes
  int rows;
};

class OddTexts : public DocumentTestWithParam<TextCase> {};

TEST_P(OddTexts, DrawAndMoveWithoutAFault) {
  const TextCase& c = GetParam();
  std::string doc = buildDocument(std::string("odd_") + c.name, c.text, {"--raw"});
  ASSERT_FALSE(doc.empty());
  ASSERT_EQ(openDocument(doc, c.rows), 0);
  drawPage();
  pressEverything();
  // Looks the row up in gViewer because the cases open with 25 or 50 rows and pressEverything
  // switches between them.
  EXPECT_NE(screenRow(gViewer.screenRows).find("ESC - "), std::string::npos);
}

// The width leaves out the CR LF, so a width of 300 gives lines of 302 bytes.
std::string longLines(int lines, int width) {
  std::string s;
  for (int i = 0; i < lines; i++) s += std::string(size_t(width), char('a' + i % 26)) + "\r\n";
  return s;
}

// Adds 10 bytes a round, so codes(400) is a single line of 4000 bytes. The literal is split after
// \xFF because the E and 1 that follow are hex digits and would be read as part of the escape.
std::string codes(int n) {
  std::string s;
  for (int i = 0; i < n; i++)
    s += std::string(
        "#\xFF"
        "E1x\xFF#!\xFF\t",
        10);
  return s;
}

// In CodeAtTheWindowEnd the # and 0xFF take offsets 3998 and 3999, so a 4000-byte window from the
// start of the text cuts the code before its E1. ZeroBytesEverywhere passes the length 10, without
// which the string would end at its first zero byte.
INSTANTIATE_TEST_SUITE_P(
    Table, OddTexts,
    ::testing::Values(TextCase{"Empty", "", 25}, TextCase{"OneByte", "x", 25}, TextCase{"OnlyCr", "\r", 25},
                      TextCase{"CrsWithoutLf", std::string(9000, '\r'), 25},
                      TextCase{"NoLineBreakAt10000", std::string(10000, 'x'), 25},
                      TextCase{"LinesOf300Bytes", longLines(100, 300), 25},
                      TextCase{"LinesOf5000Bytes", longLines(8, 5000), 50},
                      TextCase{"TabsAndCodesPastTheCells", codes(400) + "\r\n" + codes(3) + "\r\n", 25},
                      TextCase{"ZeroBytesEverywhere", std::string("a\0b\r\n\0\0\r\nc", 10) + longLines(60, 9), 25},
                      TextCase{"CodeAtTheWindowEnd",
                               std::string(3998, 'y') +
                                   "#\xFF"
                                   "E1" +
                                   longLines(40, 3),
                               25}),
    CaseName());

}  // namespace

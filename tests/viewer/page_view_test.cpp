// The page as drawn: glyphs, inline codes, tabs, shift markers, blank rows, counter.
#include "viewer/screen/page_view.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/screen.h"
#include "tests/support/case_name.h"
#include "tests/support/viewer_fixture.h"
#include "viewer/screen/viewer_state.h"

namespace {

using vrn_test::PrintTo;

// Text 7 (light grey) on 1 (blue), bars 14 (yellow) on 3 (cyan).
const std::vector<std::string> kColors = {"--text-colors", "7,1", "--bar-colors", "14,3"};
// An attribute byte holds the background in its high four bits and the foreground in its low four,
// so 7 on 1 gives 1 << 4 | 7 = 0x17 and 14 on 3 gives 0x3E. These constants hold only for
// documents built with the colours in kColors.
constexpr uint8_t kText = 0x17;
constexpr uint8_t kMarker = 0x1E;  // bar foreground on the text background
constexpr uint8_t kBar = 0x3E;

// Columns count from 1 as on the screen, and ch is the raw code page 437 byte in the cell, not a
// Unicode character.
struct Cell {
  int x;
  uint8_t ch;
  uint8_t attr;
};

struct LineCase {
  const char* name;
  std::string source;  // one line of marked-up source
  int shift;
  std::vector<Cell> cells;  // expected in row 2
  bool raw = false;         // source is code page 437 bytes, lines ended by CR LF
};

// The digit in a cell tells which source cell was drawn there: cell n holds (n - 1) % 10, so cell
// 80 holds 9 and cell 136 holds 5. That makes an error of one column in the shift visible.
std::string repeatDigits(int n) {
  std::string s;
  for (int i = 0; i < n; i++) s += char('0' + i % 10);
  return s;
}

class LineLayout : public DocumentTestWithParam<LineCase> {};

// A second line, "next", follows the tested one so that row 3 can show whether colours or the
// shift leak from one line into the next. The document is opened first, then the shift is set and
// the page drawn again.
TEST_P(LineLayout, DrawsRowTwo) {
  const LineCase& c = GetParam();
  std::vector<std::string> options = kColors;
  // The raw option goes into a copy of kColors, since the shared list must stay the same for the
  // other cases.
  if (c.raw) options.push_back("--raw");
  std::string doc =
      buildDocument(std::string("line_") + c.name, c.source + (c.raw ? "\r\nnext\r\n" : "\nnext\n"), options);
  ASSERT_FALSE(doc.empty());
  ASSERT_EQ(openDocument(doc, 25), 0);
  // The shift is written straight into the viewer state, so a case does not depend on the limits
  // the arrow keys keep. It has no effect on the screen until drawPage runs.
  gViewer.columnShift = int16_t(c.shift);
  drawPage();
  for (const Cell& e : c.cells) {
    EXPECT_EQ(screenCharAt(e.x, 2), e.ch) << "column " << e.x << " row: " << screenRow(2);
    EXPECT_EQ(screenAttrAt(e.x, 2), e.attr) << "column " << e.x;
  }
  // Colours never carry over a line end.
  if (c.shift == 0) {
    // Only an unshifted page shows the whole word. With a shift of 1, column 1 holds the marker
    // and column 2 already shows the third cell, the x.
    EXPECT_EQ(screenRow(3, 1, 4), "next");
  }
  // The left marker stands on every shifted line, even one like "next" that a shift of 56 moves
  // wholly out of view. Its colour differs from the text, so column 2 is checked as well.
  EXPECT_EQ(screenAttrAt(1, 3), c.shift ? kMarker : kText);
  EXPECT_EQ(screenAttrAt(2, 3), kText);
}

// Column x shows source cell x + shift, except where a marker covers it. At shift 56, column 2
// shows cell 58, a 7, and column 80 shows cell 136, a 5, unless cell 137 exists and the right
// marker takes its place. In a raw code the first letter after # and 0xFF is the foreground and
// the second the background, so c2 gives 0x2C; a background digit above 7 is ignored, so 99 gives
// 0x19. The literals are split after \xFF because a hex escape would swallow hex digits that
// follow it.
INSTANTIATE_TEST_SUITE_P(
    Table, LineLayout,
    ::testing::Values(
        LineCase{"Plain", "Hello", 0, {{1, 'H', kText}, {5, 'o', kText}, {6, ' ', kText}, {80, ' ', kText}}},
        LineCase{"TabIsEightBlanksAtAnyColumn",
                 "ab\tc",
                 0,
                 {{2, 'b', kText}, {3, ' ', kText}, {10, ' ', kText}, {11, 'c', kText}, {12, ' ', kText}}},
        LineCase{"ColourCodeColoursTheTabBlanks",
                 "{#E1}\tx",
                 0,
                 {{1, ' ', 0x1E}, {8, ' ', 0x1E}, {9, 'x', 0x1E}, {10, ' ', kText}}},
        LineCase{"ColourChangeAndReset", "a{#E1}b{#}c", 0, {{1, 'a', kText}, {2, 'b', 0x1E}, {3, 'c', kText}}},
        LineCase{"LowerCaseHexDigit",
                 "#\xFF"
                 "c2x",
                 0,
                 {{1, 'x', 0x2C}},
                 true},
        LineCase{"NineNineSetsForegroundOnly",
                 "#\xFF"
                 "99x",
                 0,
                 {{1, 'x', 0x19}},
                 true},
        LineCase{"UnknownLettersChangeNothingButAreConsumed",
                 "#\xFF"
                 "z9x",
                 0,
                 {{1, 'x', kText}},
                 true},
        LineCase{"HighBackgroundDigitIsIgnored",
                 "#\xFF"
                 "E8x",
                 0,
                 {{1, 'x', 0x1E}},
                 true},
        LineCase{"LoneCodeBytesAreCharacters",
                 "#x\xFFy!",
                 0,
                 {{1, '#', kText}, {2, 'x', kText}, {3, 0xFF, kText}, {4, 'y', kText}, {5, '!', kText}},
                 true},
        LineCase{"AtSignsRestoreTheTextColours", "{#E2}a{#@@}b", 0, {{1, 'a', 0x2E}, {2, 'b', kText}}},
        LineCase{"AtSignForegroundOnly", "{#E2}a{#@0}b", 0, {{1, 'a', 0x2E}, {2, 'b', 0x07}}},
        LineCase{"HiddenMarkTakesNoCell", "a{!}b", 0, {{1, 'a', kText}, {2, 'b', kText}, {3, ' ', kText}}},
        LineCase{"GraphicGlyphsAreCells",
                 "\xE2\x95\x94\xE2\x95\x90\xE2\x98\xBA",
                 0,
                 {{1, 0xC9, kText}, {2, 0xCD, kText}, {3, 0x01, kText}}},
        LineCase{"EightyCellsNoMarker", repeatDigits(80), 0, {{79, '8', kText}, {80, '9', kText}}},
        LineCase{"EightyOneCellsRightMarker", repeatDigits(81), 0, {{79, '8', kText}, {80, 0xAF, kMarker}}},
        LineCase{
            "ShiftOneShortLine", "abcdef", 1, {{1, 0xAE, kMarker}, {2, 'c', kText}, {5, 'f', kText}, {6, ' ', kText}}},
        LineCase{"ShiftOneEmptyLine", "", 1, {{1, 0xAE, kMarker}, {2, ' ', kText}}},
        LineCase{"Shift56OnA137CellLine",
                 repeatDigits(137),
                 56,
                 {{1, 0xAE, kMarker}, {2, '7', kText}, {79, '4', kText}, {80, 0xAF, kMarker}}},
        LineCase{"Shift56ShowsCell136OfA137CellLine", repeatDigits(136), 56, {{79, '4', kText}, {80, '5', kText}}},
        LineCase{"ShiftedColourCode", "{#E1}abc", 1, {{1, 0xAE, kMarker}, {2, 'c', 0x1E}, {3, ' ', kText}}}),
    CaseName());

class Page : public DocumentTest {
 protected:
  // Passing kColors here is what lets the tests compare attributes with kText. Tests that need raw
  // bytes or a title call buildDocument with their own options instead.
  void open(const std::string& name, const std::string& source, int rows = 25) {
    openSource(name, source, kColors, rows);
  }
};

// On 25 rows the text area is rows 2 to 24, with bars above and below it. Three lines fill rows 2
// to 4, and the first, a middle and the last column stand for each row left over.
TEST_F(Page, RowsBelowTheLastLineAreBlankInTheTextColours) {
  open("three_lines", "one\ntwo\nthree");
  EXPECT_EQ(screenRow(4, 1, 6), "three ");
  for (int y = 5; y <= 24; y++)
    for (int x : {1, 40, 80}) {
      EXPECT_EQ(screenCharAt(x, y), ' ') << x << "," << y;
      EXPECT_EQ(screenAttrAt(x, y), kText) << x << "," << y;
    }
}

TEST_F(Page, LoneLineFeedEndsADisplayedLineAndAZeroByteEndsThePage) {
  // The length 16 must be given, because a string built from the bare literal would stop at the
  // zero byte. If the literal changes, the count has to change with it.
  std::string doc = buildDocument("lf_zero", std::string("ab\ncd\r\ne\0f\r\ngh\r\n", 16), {"--raw"});
  ASSERT_FALSE(doc.empty());
  ASSERT_EQ(openDocument(doc, 25), 0);
  drawPage();
  EXPECT_EQ(screenRow(2, 1, 3), "ab ");
  EXPECT_EQ(screenRow(3, 1, 3), "cd ");
  EXPECT_EQ(screenRow(4, 1, 3), "e  ");
  // The bytes "f" and "gh" after the zero must not appear, so the row after "e" is blank.
  EXPECT_EQ(screenRow(5, 1, 3), "   ");
}

// The text ends right after the two opening bytes, with no colour letters behind them. The pair
// must take no cell, so a blank follows "cd" and not the # sign.
TEST_F(Page, ColourCodeCutByTheEndOfTheTextStillEndsTheLine) {
  std::string doc = buildDocument("cut_code", "ab\r\ncd#\xFF", {"--raw"});
  ASSERT_FALSE(doc.empty());
  ASSERT_EQ(openDocument(doc, 25), 0);
  drawPage();
  EXPECT_EQ(screenRow(3, 1, 3), "cd ");
}

// The same with one colour letter of the code left: three bytes before the end.
TEST_F(Page, ColourCodeCutAfterItsFirstLetterStillEndsTheLine) {
  // The E sits in a literal of its own because \xFFE would be read as one escape that is too large
  // for a char.
  std::string doc = buildDocument("cut_code3",
                                  "ab\r\ncd#\xFF"
                                  "E",
                                  {"--raw"});
  ASSERT_FALSE(doc.empty());
  ASSERT_EQ(openDocument(doc, 25), 0);
  drawPage();
  EXPECT_EQ(screenRow(3, 1, 3), "cd ");
  EXPECT_EQ(screenRow(2, 1, 3), "ab ");
}

TEST_F(Page, EveryOrdinaryByteIsOneCellShowingItself) {
  // All byte values but the line ends, the tab and zero; '#', '!' and 0xFF stand
  // where no inline code can form (never next to each other).
  std::string bytes;
  // Each excluded byte would end a line, spread over several cells, end the page or risk forming
  // an inline code, which would break the one byte to one cell count checked below.
  for (int b = 1; b < 256; b++)
    if (b != 9 && b != 10 && b != 13 && b != '#' && b != '!' && b != 0xFF) bytes += char(b);
  // The three code bytes come last, kept apart by letters: # is followed by a, ! by b, and 0xFF by
  // the line end.
  bytes += "#a!b";
  bytes += '\xFF';
  std::string text;
  // Cutting the bytes into lines of 80 fills the rows exactly without a right marker. Byte i then
  // lands in column i % 80 + 1 of row i / 80 + 2, so byte 80 is in column 1 of row 3.
  for (size_t i = 0; i < bytes.size(); i += 80) text += bytes.substr(i, 80) + "\r\n";
  std::string doc = buildDocument("all_bytes", text, {"--raw", "--text-colors", "7,1"});
  ASSERT_FALSE(doc.empty());
  ASSERT_EQ(openDocument(doc, 25), 0);
  drawPage();
  for (size_t i = 0; i < bytes.size(); i++) {
    int x = int(i % 80) + 1, y = int(i / 80) + 2;
    // The cast matters where char is signed: bytes from 0x80 up would otherwise compare as
    // negative numbers.
    EXPECT_EQ(screenCharAt(x, y), uint8_t(bytes[i])) << "byte " << i;
    EXPECT_EQ(screenAttrAt(x, y), kText) << "byte " << i;
  }
}

// The lines x1 to x22 take rows 2 to 23, which leaves row 24 as the single blank text row above
// the bottom bar.
TEST_F(Page, TextFillingAllRowsButTheLastLeavesItBlank) {
  std::string s;
  for (int i = 1; i <= 22; i++) s.append("x").append(std::to_string(i)).append("\n");
  s.pop_back();  // 22 lines, no final line break
  open("rows_but_one", s);
  EXPECT_EQ(screenRow(23, 1, 3), "x22");
  EXPECT_EQ(screenRow(24, 1, 3), "   ");
  EXPECT_EQ(screenAttrAt(1, 24), kText);
}

TEST_F(Page, BarsShowTitleAndKeyLabels) {
  std::string doc =
      buildDocument("bars", "text\n", {"--text-colors", "7,1", "--bar-colors", "14,3", "--title", "Ten chars!"});
  ASSERT_FALSE(doc.empty());
  ASSERT_EQ(openDocument(doc, 25), 0);
  // Ten characters centred in 80 columns leave 35 blanks on each side, so the title starts in
  // column 36.
  EXPECT_EQ(screenRow(1, 36, 45), "Ten chars!");
  // At the left end of the title bar foreground and background are both 3, which gives 0x33, while
  // the title itself has the full bar colours.
  EXPECT_EQ(screenAttrAt(1, 1), 0x33);
  EXPECT_EQ(screenAttrAt(36, 1), kBar);
  std::string status = screenRow(25);
  // Searching backwards from position 0 can match only at the start, so this checks that the row
  // begins with the label.
  EXPECT_EQ(status.rfind("ESC - ", 0), 0u) << status;
  EXPECT_NE(status.find(", F1 - "), std::string::npos) << status;
  EXPECT_EQ(screenAttrAt(1, 25), kBar);
}

struct CounterCase {
  int lines;  // numbered lines, each with a line break (so totalLines = lines + 1)
  int rows;
  int topLine;
  const char* expected;
};

class PageCounter : public DocumentTestWithParam<CounterCase> {};

TEST_P(PageCounter, IsRightAlignedToColumn79) {
  const CounterCase& c = GetParam();
  std::string doc = buildDocument("counter" + std::to_string(c.lines), numberedLines(c.lines), kColors);
  ASSERT_FALSE(doc.empty());
  ASSERT_EQ(openDocument(doc, c.rows), 0);
  // Only the line number is set and topOffset stays as it was, so the case tests the counter
  // without any scrolling.
  gViewer.topLine = c.topLine;
  drawPage();
  std::string row = screenRow(c.rows);
  std::string want = std::string(" ") + c.expected + " ";
  // The wanted text ends with a blank in column 80, which puts the last digit in column 79.
  EXPECT_EQ(row.substr(80 - want.size()), want) << row;
  EXPECT_EQ(screenAttrAt(79, c.rows), kBar);
  // Columns 50 to 80 are cleared first: nothing of an earlier, longer counter stays.
  for (int x = 50; x < 80 - int(want.size()); x++) EXPECT_EQ(screenCharAt(x, c.rows), ' ') << x;
}

// Where assertions are on (the sanitizer suite), drawPage checks the state it leaves:
// a state broken behind its back stops the program there.
TEST_F(Page, BrokenStateStopsTheDrawingWhereAssertionsAreOn) {
#ifdef NDEBUG
  GTEST_SKIP() << "assertions are off in this build";
#else
  // In this style the child process runs the test again from its start up to the death check,
  // instead of going on from a fork. Everything before the check must therefore be repeatable.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct {
    const char* name;
    void (*breakIt)(ViewerState*);
    const char* message;
  } cases[] = {
      {"index row", [](ViewerState* v) { v->indexCursorRow++; }, "highlighted row"},
      {"top past the last page", [](ViewerState* v) { v->lastPageBreak = v->textStart - 2, v->topOffset += 4; },
       "the last page"},
      {"colour", [](ViewerState* v) { v->barBackColor = 16; }, "console colours"},
  };
  open("broken_state", "one\ntwo\nthree");
  for (auto& c : cases) {
    // The state is broken in this process too, not just in the child that dies, so it is kept and
    // put back. Without that, a later case would meet an earlier fault and might stop with the
    // wrong message.
    ViewerState kept = gViewer;
    c.breakIt(&gViewer);
    // The message is matched as a regular expression against what the child writes to standard
    // error, so a crash for another reason does not pass.
    EXPECT_DEATH(drawPage(), c.message) << c.name;
    gViewer = kept;
  }
  drawPage();  // intact again
#endif
}

// The counter reads "<pageLabel> n <pageOfLabel> m"; the test documents use the built-in
// English texts.
INSTANTIATE_TEST_SUITE_P(
    Table, PageCounter,
    ::testing::Values(CounterCase{99, 25, 1, "Page 1 of 4"}, CounterCase{99, 25, 22, "Page 1 of 4"},
                      CounterCase{99, 25, 23, "Page 2 of 4"}, CounterCase{99, 50, 1, "Page 1 of 2"},
                      CounterCase{2, 25, -19, "Page 1 of 1"}, CounterCase{9999, 25, 9977, "Page 434 of 434"}));

}  // namespace

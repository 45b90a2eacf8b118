/*
 * Checks the 80-column screen memory through the headless back end: text, rectangles and clears go
 * in through the drawing calls, then characters, attributes and the cursor are read back. Columns
 * and rows count from 1. The open screen, its cursor and its colours are shared by these calls, so
 * a test first builds a Headless, which closes the screen at the end of the scope. The last test
 * only works out row counts and opens nothing.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/keys.h"
#include "platform/screen.h"
#include "platform/screen_backend.h"

namespace {

// The colours must be set before the clear, which fills with them: untouched cells then hold a
// space and attribute 0x07. The destructor also closes the screen when an ASSERT leaves the test
// early.
struct Headless {
  explicit Headless(int rows = 25) {
    EXPECT_EQ(screenOpen(SCREEN_HEADLESS, rows), 0);
    screenSetColors(7, 0);
    screenClear();
  }
  ~Headless() { screenClose(); }
};

}  // namespace

TEST(ScreenMemory, TextAtTheCursorInTheCurrentColours) {
  Headless h;
  screenSetColors(14, 1);
  screenGotoXY(5, 3);
  screenPutText("Hi\xC9");
  EXPECT_EQ(screenCharAt(5, 3), 'H');
  EXPECT_EQ(screenCharAt(6, 3), 'i');
  EXPECT_EQ(screenCharAt(7, 3), 0xC9);  // written literally, any byte
  // The attribute is background times 16 plus foreground: 1 * 16 + 14 = 0x1E. Column 8, just past
  // the text, keeps 0x07.
  for (int x = 5; x <= 7; x++) EXPECT_EQ(screenAttrAt(x, 3), 0x1E);
  EXPECT_EQ(screenAttrAt(8, 3), 0x07);
  EXPECT_EQ(screenWhereX(), 8);
  EXPECT_EQ(screenWhereY(), 3);
}

TEST(ScreenMemory, AttributeIsComputedInEightBits) {
  Headless h;
  screenSetColors(15, 12);  // a bright background is kept, not taken for blinking
  screenGotoXY(1, 1);
  screenPutText("x");
  EXPECT_EQ(screenAttrAt(1, 1), 0xCF);
}

TEST(ScreenMemory, TextWrapsToTheNextRowAndStaysOnTheBottomRow) {
  Headless h;
  screenGotoXY(79, 4);
  screenPutText("abc");
  EXPECT_EQ(screenCharAt(79, 4), 'a');
  EXPECT_EQ(screenCharAt(80, 4), 'b');
  EXPECT_EQ(screenCharAt(1, 5), 'c');
  EXPECT_EQ(screenWhereX(), 2);
  EXPECT_EQ(screenWhereY(), 5);
  // The bottom row does not scroll the window: the text goes on over its start.
  screenGotoXY(80, 25);
  // y stays in column 80 of row 25, so nothing moved up; z wraps to column 1 of the same row.
  screenPutText("yz");
  EXPECT_EQ(screenCharAt(80, 25), 'y');
  EXPECT_EQ(screenCharAt(1, 25), 'z');
  EXPECT_EQ(screenCharAt(1, 24), ' ');
}

TEST(ScreenMemory, CharacterUnderTheCursor) {
  Headless h;
  screenGotoXY(10, 2);
  screenPutText("Q");
  screenGotoXY(10, 2);
  EXPECT_EQ(screenCharAtCursor(), 'Q');
  screenGotoXY(11, 2);
  EXPECT_EQ(screenCharAtCursor(), ' ');
}

TEST(ScreenMemory, CursorIsKeptInsideTheWindow) {
  Headless h;
  // Each coordinate is limited on its own: for (-5, 10) the column becomes 1 and row 10 stays.
  const struct {
    int x, y, wantX, wantY;
  } cases[] = {{0, 0, 1, 1}, {81, 26, 80, 25}, {-5, 10, 1, 10}, {40, 99, 40, 25}};
  for (const auto& c : cases) {
    screenGotoXY(c.x, c.y);
    EXPECT_EQ(screenWhereX(), c.wantX) << c.x << "," << c.y;
    EXPECT_EQ(screenWhereY(), c.wantY) << c.x << "," << c.y;
  }
}

TEST(ScreenMemory, RectangleCopiesRoundTrip) {
  Headless h(50);
  for (int y = 1; y <= 50; y++)
    for (int x = 1; x <= 80; x++) {
      // The character is column plus row and the attribute is the row, so a cell tells where it
      // was read from.
      ScreenCell cell = cp437Cell(uint8_t(x + y), uint8_t(y));
      screenPutRect(x, y, x, y, &cell);
    }
  // Both corners belong to the rectangle: columns 10 to 13 by rows 20 to 22 make 12 cells.
  std::vector<ScreenCell> saved(4 * 3);
  screenGetRect(10, 20, 13, 22, saved.data());
  // Row by row.
  EXPECT_EQ(cellCp437(saved[0]), uint8_t(30));
  EXPECT_EQ(saved[0].attr, 20);
  EXPECT_EQ(cellCp437(saved[1]), uint8_t(31));
  EXPECT_EQ(cellCp437(saved[4]), uint8_t(31));  // (10, 21)
  EXPECT_EQ(saved[4].attr, 21);
  screenSetColors(0, 0);
  screenClear();
  screenPutRect(10, 20, 13, 22, saved.data());
  EXPECT_EQ(screenCharAt(13, 22), uint8_t(35));
  EXPECT_EQ(screenAttrAt(13, 22), 22);
  EXPECT_EQ(screenCharAt(14, 22), ' ');
  EXPECT_EQ(screenCharAt(9, 20), ' ');
}

TEST(ScreenMemory, WholeScreenCopyOfFourThousandCells) {
  Headless h(50);
  std::vector<ScreenCell> all(4000), back(4000);
  // Code points reach 3999 * 7 = 27993, far past one byte, while the attribute wraps at 256.
  for (size_t i = 0; i < all.size(); i++) all[i] = unicodeCell(uint32_t(i * 7), uint8_t(i * 3));
  screenPutRect(1, 1, 80, 50, all.data());
  EXPECT_EQ(memcmp(screenMemory(), all.data(), 4000 * sizeof(ScreenCell)), 0);
  screenGetRect(1, 1, 80, 50, back.data());
  EXPECT_EQ(memcmp(back.data(), all.data(), 4000 * sizeof(ScreenCell)), 0);
}

TEST(ScreenMemory, RectanglePartlyOffTheScreenKeepsTheBufferLayout) {
  Headless h;
  ScreenCell buf[3 * 2];
  for (int i = 0; i < 6; i++) buf[i] = cp437Cell(uint8_t('a' + i), 7);
  screenPutRect(79, 1, 81, 2, buf);  // column 81 does not exist
  EXPECT_EQ(screenCharAt(79, 1), 'a');
  EXPECT_EQ(screenCharAt(80, 1), 'b');
  // c, meant for column 81, is dropped; stepping by the two visible columns would put c here
  // instead of d.
  EXPECT_EQ(screenCharAt(79, 2), 'd');  // the second row starts after three cells
  EXPECT_EQ(screenCharAt(80, 2), 'e');
}

TEST(ScreenMemory, RectangleAboveTheScreenKeepsTheBufferLayout) {
  Headless h;
  ScreenCell buf[2 * 2];
  for (int i = 0; i < 4; i++) buf[i] = cp437Cell(uint8_t('a' + i), uint8_t('A' + i));
  screenPutRect(1, 0, 2, 1, buf);  // row 0 does not exist; row 1 gets the second half
  EXPECT_EQ(screenCharAt(1, 1), 'c');
  EXPECT_EQ(screenAttrAt(1, 1), 'C');
  EXPECT_EQ(screenCharAt(2, 1), 'd');
  ScreenCell back[4] = {};
  screenGetRect(1, 0, 2, 1, back);
  EXPECT_EQ(cellCp437(back[2]), 'c');
  EXPECT_EQ(cellCp437(back[3]), 'd');
}

TEST(ScreenMemory, ClearUsesTheCurrentColoursAndHomesTheCursor) {
  Headless h;
  screenGotoXY(30, 10);
  screenSetColors(2, 4);
  screenClear();
  EXPECT_EQ(screenWhereX(), 1);
  EXPECT_EQ(screenWhereY(), 1);
  // Row 50 is looked at although 25 rows are open: the clear fills the memory below the window
  // too.
  for (int y : {1, 25, 50})
    for (int x : {1, 80}) {
      EXPECT_EQ(screenCharAt(x, y), ' ');
      EXPECT_EQ(screenAttrAt(x, y), 0x42);
    }
}

TEST(ScreenMemory, HeadlessTextModes) {
  Headless h;
  EXPECT_EQ(screenRows(), 25);
  screenSetTextMode(1);
  EXPECT_EQ(screenRows(), 50);
  screenSetTextMode(0);
  EXPECT_EQ(screenRows(), 25);
  screenClose();
  ASSERT_EQ(screenOpen(SCREEN_HEADLESS, 43), 0);
  EXPECT_EQ(screenRows(), 43);
  screenSetTextMode(1);
  EXPECT_EQ(screenRows(), 43);
}

TEST(ScreenMemory, CellsOutsideTheMemoryReadAsZero) {
  Headless h;
  // The OR is 0 only when both reads are. Row 51 is the first below the 50 rows of memory.
  for (auto [x, y] : {std::pair{0, 1}, {81, 1}, {1, 0}, {1, 51}, {-100000, 5}})
    EXPECT_EQ(screenCharAt(x, y) | screenAttrAt(x, y), 0) << x << "," << y;
}

TEST(ScreenMemory, CursorVisibility) {
  Headless h;
  screenSetCursorVisible(false);
  EXPECT_FALSE(screenCursorVisible());
  screenSetCursorVisible(true);
  EXPECT_TRUE(screenCursorVisible());
}

TEST(ScreenMemory, HeadlessKeysComeFromTheQueueThenEsc) {
  Headless h;
  const uint16_t keys[] = {KEY_DOWN, 0x2166, KEY_CTRL_P};
  keysUseQueue(keys, 3);
  // The BIOS read gives the whole 16-bit code, the console read its low byte: 0x2166 gives 0x66.
  EXPECT_EQ(readBiosKey(), KEY_DOWN);
  EXPECT_EQ(readConsoleChar(), 0x66);
  EXPECT_EQ(readConsoleChar(), 0x10);
  EXPECT_EQ(readBiosKey(), KEY_ESC);
  const uint16_t ext[] = {KEY_F1};
  keysUseQueue(ext, 1);
  EXPECT_EQ(readConsoleChar(), 0);  // an extended key: 0, then its scan code
  EXPECT_EQ(readConsoleChar(), 0x3B);
}

TEST(ScreenRows, ModesOnTerminalsOfEverySize) {
  // Wanting 50 gives 50 rows, or 43 on terminals of 43 to 49, or else the terminal's own count;
  // wanting 25 gives the smaller of 25 and the terminal.
  const struct {
    int wanted, termRows, rows;
  } cases[] = {
      {25, 25, 25}, {25, 24, 24}, {25, 60, 25}, {25, 20, 20}, {50, 50, 50}, {50, 60, 50},
      {50, 49, 43}, {50, 43, 43}, {50, 42, 42}, {50, 25, 25}, {50, 24, 24},
  };
  for (const auto& c : cases)
    EXPECT_EQ(screenRowsForMode(c.wanted, c.termRows), c.rows) << c.wanted << " on " << c.termRows;
}

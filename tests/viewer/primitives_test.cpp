// Window primitives on the headless screen: cells and attributes as drawn.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "format/byte_scan.h"
#include "platform/keys.h"
#include "platform/screen.h"
#include "tests/support/case_name.h"
#include "viewer/screen/input_fields.h"
#include "viewer/screen/viewer_state.h"
#include "viewer/screen/window_primitives.h"
#include "viewer/store/doc_reader.h"
#include "viewer/store/language.h"

namespace {

using vrn_test::PrintTo;

class Primitives : public ::testing::Test {
 protected:
  void SetUp() override {
    // The viewer state is one global shared by the tests, so it is zeroed before each of them; a
    // test sets just the fields its primitive reads.
    memset(&gViewer, 0, sizeof gViewer);
    ASSERT_EQ(screenOpen(SCREEN_HEADLESS, 25), 0);
    gViewer.screenRows = 25;
    // Light grey on black makes 0x07 the attribute of a cell nothing has drawn on, which the tests
    // below rely on.
    screenSetColors(7, 0);
    screenClear();
  }
  void TearDown() override { screenClose(); }

  // Both end columns are included, so row(3, 36, 45) returns ten characters, as code page 437
  // bytes.
  static std::string row(int y, int from = 1, int to = 80) {
    std::string s;
    for (int x = from; x <= to; x++) s += char(screenCharAt(x, y));
    return s;
  }
  // The keys are kept in a member because keysUseQueue is given a pointer, and the list passed in
  // is gone once this returns.
  void keys(std::initializer_list<uint16_t> k) {
    queue.assign(k);
    keysUseQueue(queue.data(), int(queue.size()));
  }
  std::vector<uint16_t> queue;
};

// The 70 free columns split into 35 on each side. The neighbours in columns 35 and 46 must stay
// blank, and column 35 must keep its old colour.
TEST_F(Primitives, PutTextCenteredTenCharactersSpansColumns36To45) {
  putTextCentered(3, "0123456789", 14, 1);
  EXPECT_EQ(row(3, 36, 45), "0123456789");
  EXPECT_EQ(screenCharAt(35, 3), ' ');
  EXPECT_EQ(screenCharAt(46, 3), ' ');
  EXPECT_EQ(screenAttrAt(36, 3), 0x1E);
  EXPECT_EQ(screenAttrAt(35, 3), 0x07);
}

// The first four arguments are the left, top, right and bottom cells, all inside the area. The
// loops go one cell further on each side to catch a fill that is too large.
TEST_F(Primitives, FillAreaColoursEveryCellOfTheRectangleOnly) {
  fillArea(3, 4, 6, 5, 'x', 12, 2);
  for (int y = 3; y <= 6; y++)
    for (int x = 2; x <= 7; x++) {
      bool inside = x >= 3 && x <= 6 && y >= 4 && y <= 5;
      EXPECT_EQ(screenCharAt(x, y), inside ? 'x' : ' ') << x << "," << y;
      EXPECT_EQ(screenAttrAt(x, y), inside ? 0x2C : 0x07) << x << "," << y;
    }
}

TEST_F(Primitives, FrameBoxWithShadowGreysTheTextUnderTheShadow) {
  // Column x holds the letter 'a' + x - 1, so a cell under the shadow can be checked for its
  // character as well as its new colour.
  for (int y = 1; y <= 8; y++) putTextAt(1, y, "abcdefghijklmnopqrstuvwxyz", 7, 1);
  // The box covers columns 3 to 8 and rows 2 to 5. Its shadow lies two columns to the right and
  // one row down, so the bottom strip starts at column 5 and the side strip at row 3.
  drawFrameBox(3, 2, 8, 5, 15, 4, 1);
  // The three expected rows are the double-line corners and edges of code page 437, with a blank
  // interior that replaces the letters there.
  EXPECT_EQ(row(2, 3, 8), "\xC9\xCD\xCD\xCD\xCD\xBB");
  EXPECT_EQ(row(3, 3, 8), "\xBA    \xBA");
  EXPECT_EQ(row(5, 3, 8), "\xC8\xCD\xCD\xCD\xCD\xBC");
  EXPECT_EQ(screenAttrAt(3, 2), 0x4F);
  EXPECT_EQ(screenAttrAt(5, 3), 0x44);  // the interior shows only the background
  // Shadow: row 6 from column 5 to 10, columns 9 and 10 from row 3 to 6; text stays.
  for (int x = 5; x <= 10; x++) {
    EXPECT_EQ(screenCharAt(x, 6), 'a' + x - 1) << x;
    EXPECT_EQ(screenAttrAt(x, 6), 0x08) << x;
  }
  for (int y = 3; y <= 6; y++)
    for (int x = 9; x <= 10; x++) {
      EXPECT_EQ(screenCharAt(x, y), 'a' + x - 1);
      EXPECT_EQ(screenAttrAt(x, y), 0x08) << x << "," << y;
    }
  EXPECT_EQ(screenAttrAt(4, 6), 0x17);   // left of the bottom strip
  EXPECT_EQ(screenAttrAt(9, 2), 0x17);   // above the side strip
  EXPECT_EQ(screenAttrAt(11, 4), 0x17);  // right of it
  EXPECT_EQ(screenAttrAt(5, 7), 0x17);   // below it
}

// The box ends in column 80, so its shadow would begin at column 81. Nothing of it may wrap round
// to another row or be pushed back onto the screen, which the checks of row 5 and column 78 would
// show.
TEST_F(Primitives, ShadowWhollyOffScreenGreysNothing) {
  for (int y = 1; y <= 6; y++) putTextAt(1, y, std::string(80, 'x').c_str(), 7, 1);
  drawFrameBox(79, 2, 80, 4, 15, 4, 1);
  for (int x = 1; x <= 80; x++) EXPECT_EQ(screenAttrAt(x, 5), 0x17) << x;
  for (int y = 1; y <= 6; y++) EXPECT_EQ(screenAttrAt(78, y), 0x17) << y;
}

TEST_F(Primitives, FrameBoxWithoutShadowLeavesTheSurroundings) {
  putTextAt(1, 6, "abcdefghijklmnop", 7, 1);
  drawFrameBox(3, 2, 8, 5, 15, 4, 0);
  EXPECT_EQ(screenAttrAt(6, 6), 0x17);
  // This cell was never drawn on, so it keeps the attribute from SetUp, while the text in row 6
  // keeps 0x17.
  EXPECT_EQ(screenAttrAt(9, 3), 0x07);
}

// The result is 0 when Enter ends the edit and -1 for Esc; either way the buffer holds the text as
// edited. The maximum length does not count the closing zero, so "abcde" fills a field of 5. Mode
// 1 accepts digits only.
struct EditCase {
  const char* name;
  const char* initial;
  int maxLength;
  int mode;
  std::vector<uint16_t> keys;
  int result;
  const char* text;
};

class EditFieldCases : public Primitives, public ::testing::WithParamInterface<EditCase> {};

TEST_P(EditFieldCases, EditsTheBufferAndTheScreen) {
  const EditCase& c = GetParam();
  char buffer[64];
  memset(buffer, 0, sizeof buffer);
  strcpy(buffer, c.initial);
  queue = c.keys;
  keysUseQueue(queue.data(), int(queue.size()));
  EXPECT_EQ(editField(10, 25, c.maxLength, buffer, 14, 1, c.mode), c.result);
  EXPECT_STREQ(buffer, c.text);
  // The field shows the text as edited, with a blank behind it.
  std::string shown = row(25, 10, 10 + int(strlen(c.text)));
  EXPECT_EQ(shown, std::string(c.text) + " ");
}

// The low byte is the character and the high byte the PC scan code of its key: 0x1E61 is the A key
// giving 'a', 0x61.
const uint16_t kA = 0x1E61, kB = 0x3062, k1 = 0x0231, k2 = 0x0332, kSpace = 0x3920, kDot = 0x342E;

// Editing starts with the cursor behind the text. In "abcd" two steps left put it between b and c,
// so Backspace removes b and leaves "acd". Steps beyond either end are ignored: three times Right
// from the start of "ab" and then a gives "aba".
INSTANTIATE_TEST_SUITE_P(
    Table, EditFieldCases,
    ::testing::Values(
        EditCase{"TypeAndEnter", "", 5, 0, {kA, kB, KEY_ENTER}, 0, "ab"},
        EditCase{"EscKeepsTheEditedText", "", 5, 0, {kA, KEY_ESC}, -1, "a"},
        EditCase{"FullBufferIgnoresTyping", "abcde", 5, 0, {kA, KEY_ENTER}, 0, "abcde"},
        EditCase{"FullBufferBackspaceWorks", "abcde", 5, 0, {KEY_BACKSPACE, KEY_ENTER}, 0, "abcd"},
        EditCase{"FullBufferDeleteAtHome", "abcde", 5, 0, {KEY_HOME, KEY_DELETE, KEY_ENTER}, 0, "bcde"},
        EditCase{"BackspaceAtFirstCharacterDoesNothing", "abc", 5, 0, {KEY_HOME, KEY_BACKSPACE, KEY_ENTER}, 0, "abc"},
        EditCase{"DeleteAtTheEndDoesNothing", "abc", 5, 0, {KEY_DELETE, KEY_ENTER}, 0, "abc"},
        EditCase{"BackspaceInsideRemovesTheCharacterBefore",
                 "abcd",
                 9,
                 0,
                 {KEY_LEFT, KEY_LEFT, KEY_BACKSPACE, KEY_ENTER},
                 0,
                 "acd"},
        EditCase{"InsertInsideShiftsTheRest", "ad", 9, 0, {KEY_LEFT, kB, KEY_ENTER}, 0, "abd"},
        EditCase{
            "RightStopsAtTheEnd", "ab", 9, 0, {KEY_HOME, KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, kA, KEY_ENTER}, 0, "aba"},
        EditCase{"LeftStopsAtTheStart", "ab", 9, 0, {KEY_LEFT, KEY_LEFT, KEY_LEFT, kB, KEY_ENTER}, 0, "bab"},
        EditCase{"EndThenType", "ab", 9, 0, {KEY_HOME, KEY_END, k1, KEY_ENTER}, 0, "ab1"},
        EditCase{"DigitsModeIgnoresLettersBlanksPunctuation", "", 6, 1, {kA, k1, kSpace, kDot, k2, KEY_ENTER}, 0, "12"},
        EditCase{"DigitsModeEmptyEnter", "", 6, 1, {KEY_ENTER}, 0, ""},
        EditCase{"ExtendedKeysAreNotCharacters", "", 6, 0, {KEY_F1, KEY_UP, kA, KEY_ENTER}, 0, "a"}),
    CaseName());

TEST_F(Primitives, EditFieldPaintsTheCellUnderTheCursorInFieldColours) {
  // The row is first painted black on light grey, 0x70, so that the cells the field has painted
  // stand out.
  putTextAt(1, 25, "                                        ", 0, 7);
  char buffer[8] = "ab";
  keys({KEY_HOME, KEY_ENTER});
  editField(10, 25, 5, buffer, 14, 1, 0);
  EXPECT_EQ(screenAttrAt(10, 25), 0x1E);
  EXPECT_EQ(screenAttrAt(12, 25), 0x1E);  // the cell behind the text, where it began
  // The field may hold 5 characters, yet only the text and the cell behind it are painted: column
  // 13 lies inside that length and keeps the colour of the row.
  EXPECT_EQ(screenAttrAt(13, 25), 0x70);
}

struct MaskCase {
  const char* name;
  std::vector<uint16_t> keys;
  int result;
  const char* text;
};

class MaskedFieldCases : public Primitives, public ::testing::WithParamInterface<MaskCase> {};

TEST_P(MaskedFieldCases, ReadsAndMasks) {
  const MaskCase& c = GetParam();
  char buffer[64];
  memset(buffer, 'q', sizeof buffer);  // always starts empty, whatever the buffer holds
  // The closing zero keeps the string comparison inside the buffer even if the q's were left in
  // place.
  buffer[63] = 0;
  queue = c.keys;
  keysUseQueue(queue.data(), int(queue.size()));
  EXPECT_EQ(readMaskedField(5, 4, 3, buffer, 14, 0), c.result);
  EXPECT_STREQ(buffer, c.text);
  std::string stars(strlen(c.text), '*');
  EXPECT_EQ(row(4, 5, 4 + int(strlen(c.text))), stars);
  // The cell behind the last asterisk must be blank, which is what proves that Backspace removed
  // the asterisk along with its character.
  EXPECT_EQ(screenCharAt(5 + int(strlen(c.text)), 4), ' ');
}

// The field takes at most 3 characters, so a, b and 1 fill it and the 2 is dropped, while Enter
// still ends the input.
INSTANTIATE_TEST_SUITE_P(
    Table, MaskedFieldCases,
    ::testing::Values(MaskCase{"Enter", {kA, kB, KEY_ENTER}, 0, "ab"},
                      MaskCase{"EscKeepsTyped", {kA, KEY_ESC}, -1, "a"},
                      MaskCase{"ArrowAddsNothing", {KEY_UP, kA, KEY_LEFT, KEY_ENTER}, 0, "a"},
                      MaskCase{"BackspaceOnEmptyDoesNothing", {KEY_BACKSPACE, kA, KEY_ENTER}, 0, "a"},
                      MaskCase{"BackspaceErasesItsAsterisk", {kA, kB, KEY_BACKSPACE, KEY_ENTER}, 0, "a"},
                      MaskCase{"CharacterBeyondTheMaximumIgnored", {kA, kB, k1, k2, KEY_ENTER}, 0, "ab1"},
                      MaskCase{"TabIsIgnored", {KEY_TAB, kA, KEY_ENTER}, 0, "a"}),
    CaseName());

TEST_F(Primitives, BottomAlertShowsTheMessageAndRestoresTheRow) {
  strcpy(gLanguage.printerErrorMessage, "No printer");
  gViewer.barTextColor = 15;
  gViewer.barBackColor = 3;
  // The row gets colours other than those of the bar, so the check of 0x70 at the end shows that
  // attributes are restored along with the characters.
  putTextAt(1, 25, "status row as it was", 0, 7);
  std::string before = row(25);
  // The queued key stands for the press that dismisses the alert.
  keys({kA});
  bottomAlert();
  EXPECT_EQ(row(25), before);
  EXPECT_EQ(screenAttrAt(1, 25), 0x70);
}

TEST_F(Primitives, ZeroFillIgnoresCountsBelowOne) {
  char b[4] = {'a', 'b', 'c', 'd'};
  zeroFill(b, 0);
  // A negative count must be caught before it becomes an unsigned size, where -5 would turn into a
  // huge length.
  zeroFill(b, -5);
  EXPECT_EQ(b[0], 'a');
  zeroFill(b, 2);
  EXPECT_EQ(b[0], 0);
  EXPECT_EQ(b[1], 0);
  // The byte right after the two cleared ones shows that the fill stops at its count.
  EXPECT_EQ(b[2], 'c');
}

}  // namespace

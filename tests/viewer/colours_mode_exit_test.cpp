// Colour keys with their wrap-arounds, the row-count switch, and the exit sequence.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <ostream>
#include <string>

#include "format/byte_scan.h"
#include "platform/keys.h"
#include "platform/screen.h"
#include "tests/support/case_name.h"
#include "tests/support/version_text.h"
#include "tests/support/viewer_fixture.h"
#include "viewer/key_table.h"
#include "viewer/screen/colours.h"
#include "viewer/screen/exit_sequence.h"
#include "viewer/screen/line_count.h"
#include "viewer/screen/movement.h"
#include "viewer/screen/page_view.h"
#include "viewer/screen/screen_mode.h"
#include "viewer/screen/viewer_state.h"
#include "viewer/store/doc_reader.h"
#include "viewer/store/language.h"

namespace {

using vrn_test::PrintTo;

// Presses keys on an opened document and checks the outcome both in the global gViewer and in the
// cells on the screen. A test builds a document, opens it with a row count, sends key codes and
// reads back colours, rows and text. The colour table covers stepping and restoring, the Mode
// tests follow the top line through changes of the row count, and the Exit tests compare stdout
// with what stays on the screen. Since gViewer and the screen are shared, a test must open its
// document before it sets fields or draws.
struct ColorCase {
  const char* name;
  int text, back;
  uint16_t key;
  int wantText, wantBack;
};

class ColourKeys : public DocumentTestWithParam<ColorCase> {};

TEST_P(ColourKeys, ChangeTheTextColoursAndRedraw) {
  const ColorCase& c = GetParam();
  // Static, so the document is built once and reused by the later cases of the table in the same
  // process.
  static std::string doc =
      buildDocument("colours", numberedLines(30), {"--text-colors", "7,1", "--bar-colors", "14,3"});
  ASSERT_FALSE(doc.empty());
  ASSERT_EQ(openDocument(doc, 25), 0);
  // Must come after openDocument, which puts the header's colours into gViewer and would overwrite
  // the case's own.
  gViewer.textColor = int16_t(c.text);
  gViewer.backColor = int16_t(c.back);
  drawPage();
  pressKeys({c.key});
  EXPECT_EQ(gViewer.textColor, c.wantText);
  EXPECT_EQ(gViewer.backColor, c.wantBack);
  // The background sits in the high four bits: text 8 on background 1 gives 1 * 16 + 8 = 0x18.
  // Rows 2 and 24 are the first and last text rows of a 25-row screen, so both ends of the redraw
  // are checked.
  EXPECT_EQ(screenAttrAt(1, 2), uint8_t(c.wantBack * 16 + c.wantText));
  EXPECT_EQ(screenAttrAt(1, 24), uint8_t(c.wantBack * 16 + c.wantText));
  // The bars keep their own colours.
  EXPECT_EQ(screenAttrAt(1, 25), 0x3E);
  EXPECT_EQ(screenAttrAt(1, 1), 0x33);
}

// The low byte is the letter itself, 0x66 for f and 0x46 for F; both cases of a letter share the
// high byte.
const uint16_t kf = 0x2166, kF = 0x2146, kb = 0x3062, kB = 0x3042, ko = 0x186F, kO = 0x184F;

// Text colours run through 0 to 15 and skip the one equal to the background: f on 15 over 0 wraps
// to 0, meets the background and goes on to 1. Backgrounds wrap within 0 to 7, so b from 12 lands
// on 0 and B from 0 on 7, yet B from 12 counts down to 11. The restore rows expect 7 and 1, the
// colours the document was built with.
INSTANTIATE_TEST_SUITE_P(
    Table, ColourKeys,
    ::testing::Values(
        ColorCase{"NextText", 7, 1, kf, 8, 1}, ColorCase{"NextTextSkipsTheBackground", 7, 8, kf, 9, 8},
        ColorCase{"NextTextWrapsThenSkips", 15, 0, kf, 1, 0}, ColorCase{"NextTextWraps", 15, 1, kf, 0, 1},
        ColorCase{"NextTextSkipsAndWraps", 14, 15, kf, 0, 15}, ColorCase{"PreviousText", 7, 1, kF, 6, 1},
        ColorCase{"PreviousTextWraps", 0, 1, kF, 15, 1}, ColorCase{"PreviousTextWrapsThenSkips", 0, 15, kF, 14, 15},
        ColorCase{"PreviousTextSkipsAndWraps", 1, 0, kF, 15, 0}, ColorCase{"NextBack", 7, 1, kb, 7, 2},
        ColorCase{"NextBackWrapsThenSkips", 0, 7, kb, 0, 1}, ColorCase{"NextBackSkipsAndWraps", 7, 6, kb, 7, 0},
        ColorCase{"NextBackFromAHeaderBackgroundAbove7", 5, 12, kb, 5, 0},
        ColorCase{"NextBackFromAbove7UnderText0", 0, 12, kb, 0, 1}, ColorCase{"PreviousBack", 7, 2, kB, 7, 1},
        ColorCase{"PreviousBackWrapsThenSkips", 7, 0, kB, 7, 6}, ColorCase{"PreviousBackWraps", 3, 0, kB, 3, 7},
        ColorCase{"PreviousBackCountsDownAbove7", 3, 12, kB, 3, 11},
        ColorCase{"PreviousBackSkipsDown", 11, 12, kB, 11, 10}, ColorCase{"RestoreLower", 2, 5, ko, 7, 1},
        ColorCase{"RestoreUpper", 2, 5, kO, 7, 1}),
    CaseName());

TEST(ColourKeysAfter, RestoreBringsBackEqualHeaderColoursToo) {
  // Works on the globals alone, with no document open. Zeroing leaves backColor at 0 and textColor
  // is set to 9, so the 4 expected in both can only come from the restore.
  memset(&gViewer, 0, sizeof gViewer);
  gViewer.origTextColor = 4;
  gViewer.origBackColor = 4;
  gViewer.textColor = 9;
  restoreDocumentColors();
  EXPECT_EQ(gViewer.textColor, 4);
  EXPECT_EQ(gViewer.backColor, 4);
  // After any of f, F, b, B the two differ again.
  nextBackColor();
  // The background steps from 4 to 5 while the text stays 4.
  EXPECT_NE(gViewer.textColor, gViewer.backColor);
}

class Mode : public DocumentTest {
 protected:
  // The document name carries only the number of extra options, so two calls with different
  // options but the same count would share a name.
  void open(int rows, const std::vector<std::string>& extra = {}) {
    openSource("mode" + std::to_string(extra.size()), numberedLines(100), extra, rows);
  }
};

const uint16_t km = 0x326D, kM = 0x324D;

TEST_F(Mode, TwiceReturnsTo25RowsAtTheSameLine) {
  open(25);
  pressKeys({KEY_PGDN});
  pressKeys({km});
  EXPECT_EQ(gViewer.tallMode, 1);
  EXPECT_EQ(gViewer.screenRows, 50);
  EXPECT_EQ(gViewer.topLine, 23);
  EXPECT_EQ(screenRow(2, 1, 4), "L23 ");
  EXPECT_EQ(screenRow(49, 1, 4), "L70 ");
  EXPECT_NE(screenRow(50).find("ESC - "), std::string::npos);
  EXPECT_NE(screenRow(50).find("Page 1 of 2"), std::string::npos) << screenRow(50);
  EXPECT_EQ(gViewer.indexSelected, 1);
  EXPECT_EQ(gViewer.indexCursorRow, 7);
  // The last page for 48 text rows.
  EXPECT_EQ(gViewer.lastPageBreak + 2 - gViewer.textStart, 9 * 4 + 44 * 5) << "start of line 54";
  pressKeys({kM});
  EXPECT_EQ(gViewer.tallMode, 0);
  EXPECT_EQ(gViewer.screenRows, 25);
  EXPECT_EQ(screenRow(2, 1, 4), "L23 ");
  EXPECT_NE(screenRow(25).find("ESC - "), std::string::npos);
  EXPECT_NE(screenRow(25).find("Page 2 of 4"), std::string::npos) << screenRow(25);
  pressKeys({KEY_END});
  EXPECT_EQ(screenRow(2, 1, 4), "L79 ");
}

TEST_F(Mode, TopBeyondTheNewLastPageMovesBackToIt) {
  open(25);
  pressKeys({KEY_END, km});
  EXPECT_EQ(gViewer.topLine, 54);
  EXPECT_EQ(screenRow(2, 1, 4), "L54 ");
  EXPECT_EQ(screenRow(49, 1, 4), "    ");  // the empty last line
  pressKeys({km});
  EXPECT_EQ(gViewer.topLine, 54);
  EXPECT_EQ(screenRow(2, 1, 4), "L54 ");
}

// The switch follows tallMode and not the current row count: the first press sets the flag and
// asks for 50 rows, which are already there, and only the second goes to 25.
TEST_F(Mode, StartedWithFiftyRowsTheFirstSwitchKeepsFifty) {
  open(50);
  EXPECT_EQ(screenRow(49, 1, 4), "L48 ");
  pressKeys({km});
  EXPECT_EQ(gViewer.screenRows, 50);
  EXPECT_EQ(gViewer.tallMode, 1);
  pressKeys({km});
  EXPECT_EQ(gViewer.screenRows, 25);
  EXPECT_EQ(gViewer.tallMode, 0);
  EXPECT_EQ(screenRow(24, 1, 4), "L23 ");
}

TEST_F(Mode, DocumentWithItsOwnFontIgnoresTheSwitch) {
  std::string font = testTempDir() + "/mode_font.bin";
  {
    // The inner block closes the stream, so the font is completely written before open() passes
    // its path to the builder.
    std::ofstream f(font, std::ios::binary);
    f << std::string(4096, '\x18');
  }
  open(25, {"--font", font});
  // A marker no line of the text contains: redrawing the page would overwrite it. Two working
  // switches would also end at tallMode 0 and 25 rows, so the surviving '@' is what shows that
  // neither key drew.
  ScreenCell at = cp437Cell('@', 0x4F);
  screenPutRect(1, 2, 1, 2, &at);
  pressKeys({km, kM});
  EXPECT_EQ(gViewer.tallMode, 0);
  EXPECT_EQ(gViewer.screenRows, 25);
  EXPECT_EQ(screenCharAt(1, 2), '@');
}

class Exit : public DocumentTest {};

TEST_F(Exit, EscLeavesOnlyTheBannerAndEndsTheLoop) {
  std::string doc = buildDocument("exit_plain", numberedLines(30));
  ASSERT_FALSE(doc.empty());
  ASSERT_EQ(openDocument(doc, 50), 0);
  pressKeys({KEY_PGDN, 0x2166});
  // Capturing has to begin before Esc, because the exit sequence prints the banner while the key
  // is handled.
  testing::internal::CaptureStdout();
  int done = dispatchKey(KEY_ESC);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(done, 1);
  char banner[81];
  formatExitBanner(banner, sizeof banner);
  EXPECT_EQ(banner, vrn_test::viewerBanner());
  EXPECT_EQ(out, std::string(banner) + "\n");
  EXPECT_FALSE(screenIsOpen());
  // The document was opened with 50 rows, so this shows that leaving sets 25.
  EXPECT_EQ(screenRows(), 25);
  EXPECT_EQ(screenRow(1, 1, int(strlen(banner))), banner);
  EXPECT_EQ(screenAttrAt(1, 1), 0x0F);
  for (int y = 2; y <= 25; y++) EXPECT_EQ(screenRow(y), std::string(80, ' ')) << y;
  EXPECT_EQ(screenAttrAt(1, 2), 0x07);
  EXPECT_EQ(screenWhereX(), 1);
  EXPECT_EQ(screenWhereY(), 2);
  EXPECT_TRUE(screenCursorVisible());
}

TEST_F(Exit, ExitNoteFollowsTheBannerBehindItsLabel) {
  std::string doc = buildDocument("exit_note", numberedLines(3), {"--exit-note", "See you"});
  ASSERT_FALSE(doc.empty());
  ASSERT_EQ(openDocument(doc, 25), 0);
  testing::internal::CaptureStdout();
  dispatchKey(KEY_ESC);
  std::string out = testing::internal::GetCapturedStdout();
  char banner[81];
  formatExitBanner(banner, sizeof banner);
  EXPECT_EQ(out, std::string(banner) + "\n\n" + gLanguage.exitNoteLabel + " See you\n");
  int label = int(strlen(gLanguage.exitNoteLabel));
  EXPECT_EQ(screenRow(3, 1, label), gLanguage.exitNoteLabel);
  // The label fills columns 1 to label, a space follows, and the seven letters of the note take
  // label + 2 to label + 8.
  EXPECT_EQ(screenRow(3, label + 2, label + 8), "See you");
  EXPECT_EQ(screenAttrAt(1, 3), 0x0F);
  EXPECT_EQ(screenAttrAt(label + 2, 3), 0x0E);
}

// A crafted exit note with a BEL in it rings no bell at exit: the byte is shown as its
// glyph, as ESC is.
TEST_F(Exit, ABellInTheExitNoteIsShownNotRung) {
  std::string doc = buildDocument("exit_bell", numberedLines(3), {"--exit-note", "See you"});
  ASSERT_FALSE(doc.empty());
  ASSERT_EQ(openDocument(doc, 25), 0);
  // As a document block written by hand would hold it.
  snprintf(gDocument.header.exitNote, sizeof gDocument.header.exitNote, "Ring\a\x1b[2J");
  testing::internal::CaptureStdout();
  dispatchKey(KEY_ESC);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.find('\a'), std::string::npos) << out;
  EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
  // Two renderings are accepted: a plain question mark, or the UTF-8 bytes of the bullet, which is
  // code page 437's glyph for byte 7.
  bool glyph = out.find("Ring?") != std::string::npos || out.find("Ring\xE2\x80\xA2") != std::string::npos;
  EXPECT_TRUE(glyph) << out;
}

TEST_F(Exit, RunKeyLoopDrawsFirstAndStopsAtEsc) {
  std::string doc = buildDocument("loop", numberedLines(60));
  ASSERT_FALSE(doc.empty());
  ASSERT_EQ(openDocument(doc, 25), 0);
  // Page Down and Down move the top from 1 to 23 and then 24, and 0x1E61 leaves it there. The last
  // KEY_DOWN must stay in the queue, where the closing readBiosKey finds it.
  static const uint16_t keys[] = {KEY_PGDN, KEY_DOWN, 0x1E61, KEY_ESC, KEY_DOWN};
  keysUseQueue(keys, 5);
  testing::internal::CaptureStdout();
  runKeyLoop();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(gViewer.topLine, 24);
  EXPECT_EQ(readBiosKey(), KEY_DOWN) << "nothing is read after Esc";
}

}  // namespace

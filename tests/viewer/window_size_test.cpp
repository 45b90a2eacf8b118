// A window below 80 x 20 while the viewer runs: the request line over the kept screen,
// only Esc taken, and the screen as it was once the window is large enough again.
#include "viewer/screen/window_size.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/keys.h"
#include "platform/screen.h"
#include "screen_snapshot.h"
#include "tests/support/screen_bytes.h"
#include "tests/support/viewer_fixture.h"
#include "viewer/key_table.h"
#include "viewer/screen/page_view.h"
#include "viewer/screen/viewer_state.h"

namespace {

std::vector<uint8_t> memoryNow(void) { return screenBytes(); }

// A marker key (F11, which nothing takes) shrinks the window to 60 x 15 in the middle of
// a key sequence.
bool shrinkOnMarker(uint16_t key) {
  if (key == KEY_F11) {
    fitWindow(60, 15);
    return false;
  }
  return takeKeyForWindow(key);
}

class SmallWindow : public DocumentTest {
 protected:
  void SetUp() override {
    static std::string built = buildDocument("small_window", numberedLines(100));
    doc = built;
    ASSERT_FALSE(doc.empty());
    ASSERT_EQ(openDocument(doc, 25), 0);
    drawPage();
  }
  void TearDown() override {
    keysSetFilterHook(nullptr);
    DocumentTest::TearDown();
  }
  std::string doc;
};

TEST_F(SmallWindow, AsksForALargerWindowAndComesBackUnchanged) {
  pressKeys({KEY_PGDN});
  std::vector<uint8_t> page = memoryNow();
  struct Size {
    int cols, rows;
    int row, column;  // where the request starts
  };
  // Centred on what the terminal shows; cut to its width.
  for (Size s : {Size{60, 15, 8, 11}, Size{80, 19, 10, 21}, Size{79, 30, 13, 21}, Size{30, 5, 3, 1}}) {
    fitWindow(s.cols, s.rows);
    EXPECT_TRUE(windowTooSmall());
    std::string request = "Please make the window at least 80 x 20";
    if (int(request.size()) > s.cols) request.resize(size_t(s.cols));
    EXPECT_EQ(screenRow(s.row, s.column, s.column + int(request.size()) - 1), request) << s.cols << "x" << s.rows;
    EXPECT_EQ(screenCharAt(s.column - 1 < 1 ? 80 : s.column - 1, s.row), ' ');
    EXPECT_FALSE(screenCursorVisible());
  }
  fitWindow(80, 25);
  EXPECT_FALSE(windowTooSmall());
  EXPECT_EQ(memoryNow(), page);
  EXPECT_EQ(gViewer.topLine, 23);
  EXPECT_EQ(screenRows(), 25);
}

struct FilterCase {
  const char* name;
  uint16_t key;
  bool taken;
};

TEST_F(SmallWindow, TakesOnlyEscBelowTheMinimum) {
  const FilterCase cases[] = {{"Down", KEY_DOWN, false},
                              {"F1", KEY_F1, false},
                              {"I", keyOf('I'), false},
                              {"Enter", KEY_ENTER, false},
                              {"Esc", KEY_ESC, true}};
  for (const FilterCase& c : cases) EXPECT_TRUE(takeKeyForWindow(c.key)) << c.name << " with a large window";
  EXPECT_FALSE(leaveRequested());
  fitWindow(70, 25);
  for (const FilterCase& c : cases) EXPECT_EQ(takeKeyForWindow(c.key), c.taken) << c.name;
  EXPECT_TRUE(leaveRequested());
}

// The loop itself: keys below the minimum are dropped, Esc leaves through the exit
// sequence, and nothing after it is read.
TEST_F(SmallWindow, EscInTheLoopLeaves) {
  keysSetFilterHook(takeKeyForWindow);
  fitWindow(60, 15);
  queueKeys({KEY_PGDN, KEY_END, keyOf('I'), KEY_ESC, KEY_DOWN});
  runKeyLoop();
  EXPECT_FALSE(screenIsOpen());
  EXPECT_EQ(gViewer.topLine, 1);
  keysSetFilterHook(nullptr);
  EXPECT_EQ(readBiosKey(), KEY_DOWN);
}

// Esc taken by a command that waits (here the index menu) leaves the viewer as well,
// once the command has returned to the loop.
TEST_F(SmallWindow, EscInsideACommandLeavesTheViewer) {
  std::string indexed = buildDocument("small_window_index", "{index A}a\n{index B}b\n{index C}c\n");
  ASSERT_FALSE(indexed.empty());
  ASSERT_EQ(openDocument(indexed, 25), 0);
  keysSetFilterHook(shrinkOnMarker);
  queueKeys({keyOf('I'), KEY_DOWN, KEY_F11, KEY_DOWN, KEY_ENTER, KEY_ESC, KEY_DOWN});
  runKeyLoop();
  EXPECT_FALSE(screenIsOpen());
  EXPECT_EQ(gViewer.indexSelected, 2);
  EXPECT_EQ(gViewer.topLine, 1);
  keysSetFilterHook(nullptr);
  EXPECT_EQ(readBiosKey(), KEY_DOWN);
}

}  // namespace
